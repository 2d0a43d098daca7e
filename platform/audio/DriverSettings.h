// Reading a driver's own settings: the values under HKEY_CURRENT_USER
// "Software\Pelliqor\Zarvotune\Drivers\<driver>". A missing value gives the default. A value
// the driver does not take (of another type, outside its range, none of its choices) gives
// the default too, and is said in the settings box (ReportRefusedSettingOnce: once per
// reading of the file), naming the setting, its file, what the driver takes and the default.
#pragma once

#include <climits>
#include <initializer_list>
#include <string>

#include "platform/String.h"
#include "platform/Types.h"

namespace audio {

// A DWORD value as a signed 32-bit number from minimum to maximum; `takes` says in words what
// the driver takes ("8000 to 384000 Hz"), for the message about a value outside.
int ReadDriverInt(const char* driver, const char* name, int defaultValue, int minimum = INT_MIN,
                  int maximum = INT_MAX, const char* takes = "");
// A string value (plain or with environment references, not expanded); *file (when given)
// becomes the file that holds it (empty when it is missing or refused).
CString ReadDriverString(const char* driver, const char* name, const CString& defaultValue, CString* file = nullptr);
// A file name (a string value) whole, as the file system names the file: the value's bytes
// with "/" separators (a path as the system gives it, PathFromDisk, then DiskPath), every
// letter kept, also those Windows-1252 lacks, and a byte that is no UTF-8 (a Latin-1 name) as
// it is; empty when it is missing. *file as for ReadDriverString.
std::string ReadDriverPath(const char* driver, const char* name, CString* file = nullptr);
// A string value that is one of choices (ASCII case ignored): its index, else defaultIndex.
int ReadDriverChoice(const char* driver, const char* name, std::initializer_list<const char*> choices,
                     int defaultIndex);
// How a message that asks the user to set a driver's setting names it and where it goes:
// "NAME" under [HKEY_CURRENT_USER\...\Drivers\DRIVER] in the user's settings file.
CString DriverSettingToSet(const char* driver, const char* name);
// Says that the driver does not take its setting `name` of `file` as `shown` (the value as the
// message quotes it): it takes `takes`, and uses `used`, its default. Once per reading.
void RefuseDriverSetting(const char* driver, const char* name, const CString& file, const CString& shown,
                         const CString& takes, const CString& used);

}  // namespace audio
