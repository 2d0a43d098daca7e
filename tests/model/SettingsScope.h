// CSettingsScope: the application settings as they were when the scope began are put back
// when it ends, so a test may change any setting the model reads.
// CSettingsFileScope: besides, the settings store reads a file of the scope's own, and
// Read(lines) writes those lines under the program's key and reads the record from it anew,
// as the player's start does.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/AppSettings.h"
#include "platform/FileSystem.h"
#include "tests/support/TestSupport.h"

namespace modeltest {

class CSettingsScope {
public:
    CSettingsScope() : m_saved(GetAppSettings()) {}
    ~CSettingsScope() { GetAppSettings() = m_saved; }
    CSettingsScope(const CSettingsScope&) = delete;
    CSettingsScope& operator=(const CSettingsScope&) = delete;

private:
    CAppSettings m_saved;
};

class CSettingsFileScope {
public:
    CSettingsFileScope()
    {
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        m_hadPrevious = previous != nullptr;
        m_previous = previous ? previous : "";
        setenv("XDG_CONFIG_HOME", m_dir.File("config").c_str(), 1);
        MakeFolderPath(m_dir.File("config/zarvotune").c_str());
    }
    ~CSettingsFileScope()
    {
        if (m_hadPrevious)
            setenv("XDG_CONFIG_HOME", m_previous.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    CSettingsFileScope(const CSettingsFileScope&) = delete;
    CSettingsFileScope& operator=(const CSettingsFileScope&) = delete;

    void Read(const std::string& lines)
    {
        std::ofstream(File(), std::ios::binary)
            << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune]\n" << lines;
        GetAppSettings() = CAppSettings();
    }
    std::string File() const { return m_dir.File("config/zarvotune/settings.reg"); }

private:
    CSettingsScope m_record;
    zvtest::TempDir m_dir;
    std::string m_previous;
    bool m_hadPrevious = false;
};

}  // namespace modeltest
