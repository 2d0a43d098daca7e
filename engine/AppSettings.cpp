#include "engine/AppSettings.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <variant>

#include "model/module/InstModule.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

const char* const kSettingsKey = "Software\\Pelliqor\\Zarvotune";
const char* const kInstallKey = "Software\\Pelliqor\\zarvotune_0_9_5";

namespace {

// Registry error numbers kept in CRegistry::m_lastError.
enum : int {
    kErrorSuccess = 0,
    kErrorFileNotFound = 2,
    kErrorAccessDenied = 5,
    kErrorInvalidData = 13,
    kErrorMoreData = 234,
};

// The most letters a text of the settings record holds. A letter Windows-1252 lacks, kept as
// its UTF-8 (platform/String.h), is one letter, as the message that names the limit says:
// the bound is the record's, not that of the bytes a text takes.
const int kRecordLetters = 254;

// Whether a text read from the settings fits the record; when not, m_lastError says so.
bool FitsTheRecord(const CString& text, int* lastError)
{
    if (LetterCount(text) <= kRecordLetters)
        return true;
    *lastError = kErrorMoreData;
    return false;
}

}  // namespace

// --- CRegistry -----------------------------------------------------------------------------

CRegistry::CRegistry() = default;

CRegistry::~CRegistry()
{
    m_strKey.Empty();
    m_hRoot = HKEY_CURRENT_USER;
    m_bNoFlush = 1;
}

BOOL CRegistry::SetRoot(SettingsRoot root)
{
    if (root != HKEY_CLASSES_ROOT && root != HKEY_CURRENT_USER && root != HKEY_LOCAL_MACHINE &&
        root != HKEY_USERS)
        return FALSE;
    m_hRoot = root;
    return TRUE;
}

BOOL CRegistry::OpenKey(const CString& keyPath, BOOL create, BOOL readOnly)
{
    if (keyPath.IsEmpty()) {
        m_strKey.Empty();
        return TRUE;
    }
    if (create)
        m_lastError = SettingsCreateKey(m_hRoot, keyPath) ? kErrorSuccess : kErrorAccessDenied;
    else
        m_lastError = SettingsKeyExists(m_hRoot, keyPath) ? kErrorSuccess : kErrorFileNotFound;
    if (m_lastError != kErrorSuccess)
        return FALSE;
    m_strKey = keyPath;
    return TRUE;
}

bool CRegistry::Query(const CString& name, DWORD type1, DWORD type2, size_t minSize, size_t maxSize,
                      std::vector<BYTE>* data, bool utf8)
{
    DWORD type = REG_NONE;
    if (!(utf8 ? SettingsQueryValueUtf8 : SettingsQueryValue)(m_hRoot, m_strKey, name, &type, data, nullptr)) {
        m_lastError = kErrorFileNotFound;
        return false;
    }
    if (data->size() > maxSize) {
        m_lastError = kErrorMoreData;
        return false;
    }
    // Another type or a short value would leave part of the reader's buffer undefined.
    if ((type != type1 && type != type2) || data->size() < minSize) {
        m_lastError = kErrorInvalidData;
        return false;
    }
    m_lastError = kErrorSuccess;
    return true;
}

DWORD CRegistry::GetValueType(const CString& name)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!SettingsQueryValue(m_hRoot, m_strKey, name, &type, &data))
        return 0;
    return type;
}

CString CRegistry::GetValueFile(const CString& name)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    CString file;
    if (!SettingsQueryValue(m_hRoot, m_strKey, name, &type, &data, &file))
        return CString();
    return file;
}

int CRegistry::ReadInt(const CString& name, int defaultValue)
{
    std::vector<BYTE> data;
    if (!Query(name, REG_DWORD, REG_DWORD, 4, 4, &data))
        return defaultValue;
    int32_t v;
    std::memcpy(&v, data.data(), 4);
    return v;
}

BOOL CRegistry::ReadBool(const CString& name, BOOL defaultValue)
{
    return ReadInt(name, defaultValue);
}

double CRegistry::ReadDouble(const CString& name, double defaultValue)
{
    std::vector<BYTE> data;
    if (!Query(name, REG_BINARY, REG_BINARY, 8, 8, &data))
        return defaultValue;
    double v;
    std::memcpy(&v, data.data(), 8);
    return v;
}

CString CRegistry::ReadString(const CString& name, const CString& defaultValue)
{
    std::vector<BYTE> data;
    if (!Query(name, REG_SZ, REG_EXPAND_SZ, 0, SIZE_MAX, &data))
        return defaultValue;
    const CString text(SettingText(data));
    return FitsTheRecord(text, &m_lastError) ? text : defaultValue;
}

CString CRegistry::ReadPath(const CString& name, const CString& defaultValue)
{
    std::vector<BYTE> data;
    if (!Query(name, REG_SZ, REG_EXPAND_SZ, 0, SIZE_MAX, &data, true))
        return defaultValue;
    const CString path = PathFromDisk(SettingText(data));
    return FitsTheRecord(path, &m_lastError) ? path : defaultValue;
}

bool CRegistry::ReadBinary(const CString& name, void* destination, size_t size)
{
    std::vector<BYTE> data;
    if (!Query(name, REG_BINARY, REG_BINARY, size, size, &data))
        return false;
    std::memcpy(destination, data.data(), size);
    return true;
}

// --- CAppSettings --------------------------------------------------------------------------

namespace {

// A record member of one of the stored widths; its type picks the reader.
typedef std::variant<int CAppSettings::*, short CAppSettings::*, bool CAppSettings::*, float CAppSettings::*,
                     CString CAppSettings::*>
    SettingMember;

struct StoredSetting {
    const char* name;
    SettingMember member;
};

// Values 2 to 44 in their stored order ("Window Position" is read on its own).
const StoredSetting kStoredSettings[] = {
    {"Toolbox Width", &CAppSettings::m_toolboxWidth},
    {"Toolbox Prev Width", &CAppSettings::m_toolboxPrevWidth},
    {"Navigator Width", &CAppSettings::m_navigatorWidth},
    {"Navigator Prev Width", &CAppSettings::m_navigatorPrevWidth},
    {"Order by Group", &CAppSettings::m_orderByGroup},
    {"Show Modules", &CAppSettings::m_showModules},
    {"Show Primitives", &CAppSettings::m_showPrimitives},
    {"Advanced Mode", &CAppSettings::m_advancedMode},
    {"Drag Select Enclose", &CAppSettings::m_dragSelectEnclose},
    {"Right-click Out of Module", &CAppSettings::m_rightClickOutOfModule},
    {"Enable Auto Recovery", &CAppSettings::m_enableAutoRecovery},
    {"Recovery Save Frequency", &CAppSettings::m_recoverySaveFrequency},
    {"Enable Auto Link", &CAppSettings::m_enableAutoLink},
    {"Auto Complete", &CAppSettings::m_autoComplete},
    {"Complete Delay", &CAppSettings::m_completeDelay},
    {"Default Zoom", &CAppSettings::m_defaultZoom},
    {"Auto Link Proximity", &CAppSettings::m_autoLinkProximity},
    {"Plugins Folder", &CAppSettings::m_pluginsFolder},
    {"Output Device", &CAppSettings::m_outputDevice},
    {"Link Curvature", &CAppSettings::m_linkCurvature},
    {"Navigator Updates", &CAppSettings::m_navigatorUpdates},
    {"Show Beta Components", &CAppSettings::m_showBetaComponents},
    {"Show Measurements in Pixels", &CAppSettings::m_showMeasurementsInPixels},
    {"Last Plugin Name", &CAppSettings::m_lastPluginName},
    {"Last Plugins ID", &CAppSettings::m_lastPluginsId},
    {"Startup Option", &CAppSettings::m_startupOption},
    {"Pgup Out of Module", &CAppSettings::m_pgupOutOfModule},
    {"PC Kekbd MIDI Channel", &CAppSettings::m_pcKeyboardMidiChannel},
    {"MRU List Size", &CAppSettings::m_mruListSize},
    {"Compile as you type", &CAppSettings::m_compileAsYouType},
    {"Animate modules", &CAppSettings::m_animateModules},
    {"Auto close properties", &CAppSettings::m_autoCloseProperties},
    {"Module animation speed", &CAppSettings::m_moduleAnimationSpeed},
    {"Links on top", &CAppSettings::m_linksOnTop},
    {"Last Vendor Name", &CAppSettings::m_lastVendorName},
    {"Last Plugin Version", &CAppSettings::m_lastPluginVersion},
    {"File Compression", &CAppSettings::m_fileCompression},
    {"Memory over speed", &CAppSettings::m_memoryOverSpeed},
    {"Show Module Statistics", &CAppSettings::m_showModuleStatistics},
    {"Exe Folder", &CAppSettings::m_exeFolder},
    {"Last Exe Name", &CAppSettings::m_lastExeName},
    {"Last Exe Version", &CAppSettings::m_lastExeVersion},
};

// Plug-in libraries of Linux hosts live in ~/.vst (or /usr/lib/vst without a home).
CString DefaultPluginsFolder()
{
    CString home = HomeFolder();
    return home.IsEmpty() ? CString("/usr/lib/vst") : JoinPath(home, ".vst");
}

// The environment installs an "Executables" folder inside its install folder. The install
// folder is asked without the message of ReadInstallFolder: a default must not speak up.
CString DefaultExeFolder()
{
    CRegistry registry;
    registry.SetRoot(HKEY_LOCAL_MACHINE);
    CString folder;
    if (registry.OpenKey(kInstallKey, FALSE, TRUE))
        folder = registry.ReadPath("Install Folder", CString());
    if (folder.IsEmpty()) {
        CString home = HomeFolder();
        folder = home.IsEmpty() ? CString("/tmp/Zarvotune") : JoinPath(home, "Zarvotune");
    }
    return JoinPath(folder, "Executables");
}

}  // namespace

CAppSettings::CAppSettings() : m_pluginsFolder(DefaultPluginsFolder()), m_exeFolder(DefaultExeFolder())
{
    Load();
}

bool CAppSettings::LoadWindowPosition(CWindowPlacement* destination)
{
    CRegistry registry;
    registry.SetRoot(HKEY_CURRENT_USER);
    if (!registry.OpenKey(kSettingsKey, FALSE, FALSE))
        return false;
    return registry.ReadBinary("Window Position", destination, sizeof(CWindowPlacement));
}

namespace {

// What a stored value of the settings key is, as a refusal names it; *file the file that holds it.
CString StoredValueWords(const CString& name, CString* file)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    SettingsQueryValue(HKEY_CURRENT_USER, kSettingsKey, name, &type, &data, file);
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_DWORD)
        return SettingTypeWords(type);
    return FormatString("%zu bytes of %s", data.size(), SettingTypeWords(type));
}

// A record member's value as a refusal quotes it.
CString ShownValue(const CAppSettings& record, const SettingMember& member)
{
    if (auto p = std::get_if<int CAppSettings::*>(&member))
        return FormatString("%d", record.**p);
    if (auto p = std::get_if<short CAppSettings::*>(&member))
        return FormatString("%d", record.**p);
    if (auto p = std::get_if<bool CAppSettings::*>(&member))
        return record.**p ? "1 (on)" : "0 (off)";
    if (auto p = std::get_if<float CAppSettings::*>(&member))
        return FormatString("%g", double(record.**p));
    return "\"" + ShortenedText(record.*std::get<CString CAppSettings::*>(member), 80) + "\"";
}

// A stored real as a refusal quotes it: NaN and the infinities in words.
CString RealWords(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+infinity" : "-infinity";
    return FormatString("%g", value);
}

// The settings that name folders, read as paths (CRegistry::ReadPath).
bool IsFolder(const SettingMember& member)
{
    auto p = std::get_if<CString CAppSettings::*>(&member);
    return p && (*p == &CAppSettings::m_pluginsFolder || *p == &CAppSettings::m_exeFolder);
}

bool IsDefaultZoom(const SettingMember& member)
{
    auto p = std::get_if<float CAppSettings::*>(&member);
    return p && *p == &CAppSettings::m_defaultZoom;
}

// "Default Zoom" as the record holds it (*zoom), from the stored value: a zoom a view takes
// (CInstModule::ViewZoom, 1 to 1024 pixels per grid square) as it is; one below or above those
// at the view's bound; one that is no positive number (0, negative, NaN, infinite) keeps the
// default. Every reader of the setting divides by it or scales pixels with it, so it is held
// here once. Answers the words that follow the setting's place in a refusal, or nothing when
// the value is taken as stored.
CString HoldDefaultZoom(double value, float* zoom)
{
    const char* const kRange = ", but a zoom is from 1 to 1024 pixels per grid square, so the player uses ";
    if (!(value > 0.0) || !std::isfinite(value))
        return FormatString(" is %s%s%g, its default.", RealWords(value).c_str(), kRange, double(*zoom));
    *zoom = CInstModule::ViewZoom(float(std::min(value, double(FLT_MAX))));
    if (*zoom == float(value))
        return CString();
    return FormatString(" is %g%s%g, the %s.", value, kRange, double(*zoom), *zoom < value ? "largest" : "smallest");
}

// How the record's reader of the member wants its value written.
const char* WantedWords(const SettingMember& member)
{
    if (std::holds_alternative<float CAppSettings::*>(member))
        return "a real (hex: and the 8 bytes of a double)";
    if (std::holds_alternative<CString CAppSettings::*>(member))
        return "a text (\"...\")";
    return "a DWORD (dword:)";
}

}  // namespace

void CAppSettings::Load()
{
    // The store's refusals of the file it reads now join the record's, in one box.
    const CSettingsReading reading;
    CRegistry registry;
    registry.SetRoot(HKEY_CURRENT_USER);
    if (!registry.OpenKey(kSettingsKey, FALSE, FALSE))
        return;
    // What the record does not take, said together once the record is read: each message names
    // the value, its file and what the record keeps instead.
    std::vector<CString> refused;
    auto place = [&registry](const char* name) {
        return SettingPlace(HKEY_CURRENT_USER, kSettingsKey, name, registry.GetValueFile(name));
    };
    m_windowPlacementValid = LoadWindowPosition(&m_windowPlacement);
    if (!m_windowPlacementValid && registry.GetValueType("Window Position") != 0) {
        CString file;
        const CString stored = StoredValueWords("Window Position", &file);
        refused.push_back(FormatString("%s is %s, but the player reads 44 bytes of binary data (hex:) there, so it "
                                       "keeps none.",
                                       SettingPlace(HKEY_CURRENT_USER, kSettingsKey, "Window Position", file).c_str(),
                                       stored.c_str()));
    }
    for (const StoredSetting& setting : kStoredSettings) {
        const CString name(setting.name);
        if (auto p = std::get_if<int CAppSettings::*>(&setting.member)) {
            this->**p = registry.ReadInt(name, this->**p);
        } else if (auto p = std::get_if<short CAppSettings::*>(&setting.member)) {
            this->**p = short(uint16_t(registry.ReadInt(name, this->**p)));
        } else if (auto p = std::get_if<bool CAppSettings::*>(&setting.member)) {
            this->**p = registry.ReadBool(name, this->**p) != 0;
        } else if (IsDefaultZoom(setting.member)) {
            const double value = registry.ReadDouble(name, m_defaultZoom);
            const CString refusal = HoldDefaultZoom(value, &m_defaultZoom);
            if (!refusal.IsEmpty())
                refused.push_back(place(setting.name) + refusal);
        } else if (auto p = std::get_if<float CAppSettings::*>(&setting.member)) {
            // Held as float; a value that is no finite float (NaN, infinity, beyond the float
            // range) keeps the default: curve tensions must stay numbers.
            const double value = registry.ReadDouble(name, this->**p);
            if (std::isfinite(value) && std::fabs(value) <= FLT_MAX)
                this->**p = float(value);
            else
                refused.push_back(FormatString("%s is %s, but the player reads a finite number there, so it keeps %s, "
                                               "its default.",
                                               place(setting.name).c_str(), RealWords(value).c_str(),
                                               ShownValue(*this, setting.member).c_str()));
        } else if (auto p = std::get_if<CString CAppSettings::*>(&setting.member)) {
            this->**p = IsFolder(setting.member) ? registry.ReadPath(name, this->**p)
                                                 : registry.ReadString(name, this->**p);
            // A text the record cannot hold is not cut short (a cut path names another
            // folder): it keeps the default, and the user learns why.
            if (registry.m_lastError == kErrorMoreData &&
                (registry.GetValueType(name) == REG_SZ || registry.GetValueType(name) == REG_EXPAND_SZ)) {
                refused.push_back(FormatString("%s is longer than %d characters, the most the settings record holds: "
                                               "it keeps its default %s.",
                                               place(setting.name).c_str(), kRecordLetters,
                                               ShownValue(*this, setting.member).c_str()));
                continue;
            }
        }
        // A value of another type or size than the reader's is not taken, and said.
        if (registry.m_lastError == kErrorInvalidData || registry.m_lastError == kErrorMoreData) {
            CString file;
            const CString stored = StoredValueWords(name, &file);
            refused.push_back(FormatString("%s is %s, but the player reads %s there, so it keeps %s, its default.",
                                           SettingPlace(HKEY_CURRENT_USER, kSettingsKey, name, file).c_str(),
                                           stored.c_str(), WantedWords(setting.member),
                                           ShownValue(*this, setting.member).c_str()));
        }
    }
    // Which of our audio drivers comes first: three choices, and any other value chooses as 0
    // does (audio::ListDrivers). The record keeps the value as stored.
    if (m_outputDevice < 0 || m_outputDevice > 2)
        refused.push_back(FormatString("%s is %d, but it is 0 (JACK when a JACK server runs, else WAV File), 1 (JACK) "
                                       "or 2 (WAV File), so the player chooses as for 0, its default.",
                                       place("Output Device").c_str(), m_outputDevice));
    ReportRefusedSettings(refused);
}

CAppSettings& GetAppSettings()
{
    static CAppSettings settings;
    return settings;
}

// --- Install folder and folder creation ----------------------------------------------------

CString ReadInstallFolder()
{
    CRegistry registry;
    registry.SetRoot(HKEY_LOCAL_MACHINE);
    if (registry.OpenKey(kInstallKey, FALSE, TRUE))
        return registry.ReadPath("Install Folder", CString());
    ShowMessageBox("The install folder could not be found. Try re-installing the software", MB_OK | MB_ICONERROR);
    return CString();
}

CString GetInstallFolder()
{
    return ReadInstallFolder();
}

bool CreateFolderPath(const CString& path)
{
    return MakeFolderPath(path);
}
