// Reading a driver's own settings: the values under HKEY_CURRENT_USER
// "Software\Pelliqor\Zarvotune\Drivers\<driver>". A missing value, or one of another type,
// gives the default.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

namespace audio {

// A DWORD value as a signed 32-bit number.
int ReadDriverInt(const char* driver, const char* name, int defaultValue);
// A string value (plain or with environment references, not expanded).
CString ReadDriverString(const char* driver, const char* name, const CString& defaultValue);

}  // namespace audio
