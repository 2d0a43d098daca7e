/*
 * Supplies the built-in defaults for the settings record and looks up the install folder in the
 * registry. The two parts share no state: the record is a function-local static, while the folder
 * is queried afresh on each call.
 */
#include "runtime/AppSettings.h"

#include <cstring>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"

CAppSettings::CAppSettings()
    : m_pluginsFolder("C:\\Program Files\\Steinberg\\VstPlugins"),
      m_exeFolder("C:\\Program Files\\Pelliqor\\Zarvotune_0_9_5\\Executables")
{
}

CAppSettings& GetAppSettings()
{
    static CAppSettings settings;
    return settings;
}

CString ReadInstallFolder()
{
    const char* key = "Software\\Pelliqor\\zarvotune_0_9_5";
    if (!SettingsKeyExists(HKEY_LOCAL_MACHINE, key)) {
        ShowMessageBox("The install folder could not be found. Try re-installing the software");
        return CString();
    }
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    // A string value is read into 255 bytes, its terminator included.
    const size_t kMaxBytes = 255;
    if (!SettingsQueryValue(HKEY_LOCAL_MACHINE, key, "Install Folder", &type, &data) ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || data.empty() || data.size() > kMaxBytes)
        return CString();
    const char* text = reinterpret_cast<const char*>(data.data());
    // The stored bytes may lack a terminator, so the scan is bounded by their count; 254
    // characters plus terminator just fit the limit.
    return CString(text, int(strnlen(text, data.size())));
}

CString GetInstallFolder()
{
    return ReadInstallFolder();
}
