#include "runtime/AppSettings.h"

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
