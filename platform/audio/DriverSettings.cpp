#include "platform/audio/DriverSettings.h"

#include <cstring>
#include <vector>

#include "platform/SettingsStore.h"

namespace audio {

namespace {

CString DriverKey(const char* driver)
{
    return CString("Software\\Pelliqor\\Zarvotune\\Drivers\\") + driver;
}

}  // namespace

int ReadDriverInt(const char* driver, const char* name, int defaultValue)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!SettingsQueryValue(HKEY_CURRENT_USER, DriverKey(driver), name, &type, &data) || type != REG_DWORD ||
        data.size() != 4)
        return defaultValue;
    int32_t value;
    std::memcpy(&value, data.data(), 4);
    return value;
}

CString ReadDriverString(const char* driver, const char* name, const CString& defaultValue)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!SettingsQueryValue(HKEY_CURRENT_USER, DriverKey(driver), name, &type, &data) ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return defaultValue;
    // The store hands strings out with their terminating NUL.
    size_t length = 0;
    while (length < data.size() && data[length] != 0)
        ++length;
    return CString(reinterpret_cast<const char*>(data.data()), int(length));
}

}  // namespace audio
