// CSettingsScope: the application settings as they were when the scope began are put back
// when it ends, so a test may change any setting the model reads.
#pragma once

#include "engine/AppSettings.h"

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

}  // namespace modeltest
