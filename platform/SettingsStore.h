// The settings store in place of the registry: typed values by key path and value name,
// read from text files in the registry-export form:
//
//   [HKEY_CURRENT_USER\Software\Pelliqor\Zarvotune]
//   "Default Zoom"=hex:00,00,00,00,00,00,20,40
//   "Output Device"=dword:00000000
//   "Plugins Folder"="/usr/lib/vst"
//   "Search Path"=expand:"$HOME/zv"
//
// The user's file is $XDG_CONFIG_HOME/zarvotune/settings.reg (default ~/.config); machine-wide
// keys may also come from /etc/zarvotune/settings.reg (the user's file wins). Key paths and
// value names compare without regard to ASCII case. Strings are UTF-8 in the file and kept so;
// a query hands them out in 8 bits (Windows-1252), or whole (SettingsQueryValueUtf8). The
// install folder "Install Folder" under HKEY_LOCAL_MACHINE\Software\Pelliqor\zarvotune_0_9_5
// defaults to $XDG_DATA_HOME/zarvotune (~/.local/share/zarvotune) when no file sets it.
//
// Each file is read in one pass into a compact index (names and values in one text, a sorted
// table of 16-byte entries) and read again only when it changes (its identity, size or times
// differ, or were stamped too close to the read to tell). A value whose text after "=" is
// longer than 65536 characters is refused with a message naming it and the limit, and counts
// as missing; so is a file over 256 MiB, and a UTF-16 one, and a path that holds no regular
// file (a folder, a FIFO, a device, a loop of symbolic links) or one that does not open: such a
// file is refused at once, never opened to wait (a FIFO's open waits for a writer). A line
// that is no setting (a value line whose value cannot be read, a key of no known root, words, a
// value before any key) is named with its file, its line number and why, and skipped (the
// first 20 of a file, the rest counted); a value line also says what counts in its place. A
// registry export's first line and comments (";", "#") are no refusals. Each refusal is shown
// once per reading of the file, the refusals of one reading together in one box
// (ReportRefusedSettings).
// Any thread; a query that reads the file holds the store's lock meanwhile.
#pragma once

#include <string>
#include <vector>

#include "platform/String.h"
#include "platform/Types.h"

typedef DWORD SettingsRoot;
const SettingsRoot HKEY_CLASSES_ROOT = 0x80000000u;
const SettingsRoot HKEY_CURRENT_USER = 0x80000001u;
const SettingsRoot HKEY_LOCAL_MACHINE = 0x80000002u;
const SettingsRoot HKEY_USERS = 0x80000003u;
const SettingsRoot HKEY_CURRENT_CONFIG = 0x80000005u;

enum : DWORD { REG_NONE = 0, REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4 };

CString SettingsUserFile();
// Takes the user's settings file and the install folder from folder for the rest of the run,
// child processes included (XDG_CONFIG_HOME and XDG_DATA_HOME name it): the tools that build
// the demo and the prefab panels work in a scratch folder so, never in the user's. Called
// before anything reads the settings, while the process has one thread.
void UseSettingsFolder(const CString& folder);
bool SettingsKeyExists(SettingsRoot root, const CString& keyPath);
// Answers false when the key or the value is missing. Strings come back as their 8-bit
// bytes plus a terminating NUL, as the registry hands them out. *file (when given) becomes
// the path of the file that holds the value (empty for the install folder's default).
bool SettingsQueryValue(SettingsRoot root, const CString& keyPath, const CString& name,
                        DWORD* type, std::vector<BYTE>* data, CString* file = nullptr);
// The same, but a string comes back in UTF-8 as its file writes it, every character kept:
// the file names a setting gives (a WAV file's path), which Windows-1252 may not spell.
bool SettingsQueryValueUtf8(SettingsRoot root, const CString& keyPath, const CString& name,
                            DWORD* type, std::vector<BYTE>* data, CString* file = nullptr);
// A string value's text as a query hands it out: its bytes up to the terminating NUL.
std::string SettingText(const std::vector<BYTE>& data);
// Adds the key to the user's file when no file has it; false when the file cannot be written.
bool SettingsCreateKey(SettingsRoot root, const CString& keyPath);

// Settings that are refused (the store's values and files above, and texts a reader of the
// settings cannot hold), each message naming the setting and its file: shown in one box
// (caption "Settings", the warning icon), one message after the other; nothing for none.
// While held, they are kept instead, and shown together at the release: the start-up holds
// them from its first read until it knows whether anybody watches (an unattended run writes
// them to the standard error) and, on a desktop, until the window system runs and the
// settings record has been read, so that one box shows every refusal of the start.
void ReportRefusedSettings(const std::vector<CString>& messages);
// Gathers what is refused on its thread while it lives (the store's refusals of a file it reads
// meanwhile, and its readers') and says it together, in one box, when the outermost one ends:
// one reading of a reader's settings (a driver's, the record's) shows one box.
class CSettingsReading {
public:
    CSettingsReading();
    ~CSettingsReading();
    CSettingsReading(const CSettingsReading&) = delete;
    CSettingsReading& operator=(const CSettingsReading&) = delete;
};
// A reader's refusal of a value the store handed it (out of the reader's range, of another
// type), said as ReportRefusedSettings says it, and not again until a settings file is read
// with other bytes: a reader that reads the same file often (a driver at every open) says it once.
void ReportRefusedSettingOnce(const CString& message);
// How a refusal names a value: `The setting "NAME" under [ROOT\KEY] in FILE`.
CString SettingPlace(SettingsRoot root, const CString& keyPath, const CString& name, const CString& file);
// What a stored value of that type is, as a refusal says it ("a DWORD", "a text", "binary
// data (hex:)").
const char* SettingTypeWords(DWORD type);
void HoldRefusedSettings();
// Shows what was held (one box) and holds no more; nothing when not held.
void ReleaseRefusedSettings();
