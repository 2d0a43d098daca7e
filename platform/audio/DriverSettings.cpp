/*
 * Reads a driver's values from the settings store, checks them and falls back to the caller's
 * default. The readers go through Query, which checks the stored type; the text readers reach it
 * by way of ReadText, and ReadDriverChoice builds on ReadDriverString. A missing value falls back
 * silently, while a refused type, range or choice is reported with the place of the setting and
 * the default used instead.
 */
#include "platform/audio/DriverSettings.h"

#include <cstring>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/SettingsStore.h"

namespace audio {

namespace {

CString DriverKey(const char* driver)
{
    return CString("Software\\Pelliqor\\Zarvotune\\Drivers\\") + driver;
}

// The value's bytes when it is there; a value of another type than wanted (wanted2 another
// that will do) is refused, and answers false like a missing one.
bool Query(const char* driver, const char* name, DWORD wanted, DWORD wanted2, const char* wantedWords,
           const CString& defaultShown, std::vector<BYTE>* data, CString* file, bool utf8 = false)
{
    DWORD type = REG_NONE;
    if (!(utf8 ? SettingsQueryValueUtf8 : SettingsQueryValue)(HKEY_CURRENT_USER, DriverKey(driver), name, &type, data,
                                                              file))
        return false;
    // A caller that accepts a single type passes it twice, as ReadDriverInt does with REG_DWORD.
    if (type == wanted || type == wanted2)
        return true;
    ReportRefusedSettingOnce(FormatString("%s is %s, but the %s driver reads %s there, so it uses %s, its default.",
                                          SettingPlace(HKEY_CURRENT_USER, DriverKey(driver), name, *file).c_str(),
                                          SettingTypeWords(type), driver, wantedWords, defaultShown.c_str()));
    return false;
}

CString QuotedText(const CString& text)
{
    // The quotes go on after the shortening, so a long text still ends in one.
    return "\"" + ShortenedText(text, 80) + "\"";
}

}  // namespace

CString DriverSettingToSet(const char* driver, const char* name)
{
    return FormatString("\"%s\" under [HKEY_CURRENT_USER\\%s] in %s", name, DriverKey(driver).c_str(),
                        SettingsUserFile().c_str());
}

void RefuseDriverSetting(const char* driver, const char* name, const CString& file, const CString& shown,
                         const CString& takes, const CString& used)
{
    // The shown text goes in as it is, so callers quote strings themselves: ReadDriverInt passes
    // bare digits, ReadDriverChoice a quoted text.
    ReportRefusedSettingOnce(FormatString("%s is %s, but the %s driver takes %s, so it uses %s, its default.",
                                          SettingPlace(HKEY_CURRENT_USER, DriverKey(driver), name, file).c_str(),
                                          shown.c_str(), driver, takes.c_str(), used.c_str()));
}

int ReadDriverInt(const char* driver, const char* name, int defaultValue, int minimum, int maximum, const char* takes)
{
    std::vector<BYTE> data;
    CString file;
    const CString shownDefault = FormatString("%d", defaultValue);
    // (The store hands a DWORD out as its 4 bytes.)
    if (!Query(driver, name, REG_DWORD, REG_DWORD, "a DWORD (dword:)", shownDefault, &data, &file) || data.size() != 4)
        return defaultValue;
    // The four bytes are taken as signed, so a stored ffffffff reads as -1. Both bounds are
    // inclusive, and a value outside them is replaced by the default, not clamped: with 0 to 32, a
    // 33 does not become 32.
    int32_t value;
    std::memcpy(&value, data.data(), 4);
    if (value >= minimum && value <= maximum)
        return value;
    RefuseDriverSetting(driver, name, file, FormatString("%d", value), takes, shownDefault);
    return defaultValue;
}

namespace {

// A string value's text (SettingText); false (defaultShown in the refusal of another type)
// when it is missing or refused.
bool ReadText(const char* driver, const char* name, const CString& defaultShown, bool utf8, std::string* text,
              CString* file)
{
    std::vector<BYTE> data;
    // Kept local so that *file is assigned only for an accepted value. ReadJackSettings relies on
    // this to tell a name stored as empty from a missing one.
    CString found;
    if (!Query(driver, name, REG_SZ, REG_EXPAND_SZ, "a text (\"...\")", defaultShown, &data, &found, utf8))
        return false;
    if (file)
        *file = found;
    *text = SettingText(data);
    return true;
}

}  // namespace

CString ReadDriverString(const char* driver, const char* name, const CString& defaultValue, CString* file)
{
    std::string text;
    if (!ReadText(driver, name, QuotedText(defaultValue), false, &text, file))
        return defaultValue;
    return CString(text.c_str(), int(text.size()));
}

std::string ReadDriverPath(const char* driver, const char* name, CString* file)
{
    std::string text;
    if (!ReadText(driver, name, QuotedText(CString()), true, &text, file))
        return std::string();
    return DiskPath(PathFromDisk(text));
}

int ReadDriverChoice(const char* driver, const char* name, std::initializer_list<const char*> choices,
                     int defaultIndex)
{
    // Not checked: defaultIndex must be a valid position in choices, which therefore cannot be
    // empty.
    const char* const fallback = choices.begin()[defaultIndex];
    CString file;
    // With the fallback as default, a missing value matches its own choice in the loop and gives
    // no message. A value of the wrong type, already reported by Query, is likewise not reported
    // twice.
    const CString value = ReadDriverString(driver, name, fallback, &file);
    CString takes;
    int index = 0;
    for (const char* choice : choices) {
        if (value.CompareNoCase(choice) == 0)
            return index;
        // Grows with each failed comparison, so the list is complete when the refusal below needs
        // it. Three choices read "a", "b" or "c"; two read "a" or "b".
        takes += CString(index == 0 ? "" : index + 1 == int(choices.size()) ? " or " : ", ") + "\"" + choice + "\"";
        ++index;
    }
    RefuseDriverSetting(driver, name, file, QuotedText(value), takes, QuotedText(fallback));
    return defaultIndex;
}

}  // namespace audio
