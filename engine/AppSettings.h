// The application settings record, the small registry reader behind it, the install folder
// and the folder-creating operation of the export path.
//
// The program shares its settings with the design environment that exported it: one record
// of values under HKEY_CURRENT_USER\Software\Pelliqor\Zarvotune in the settings store
// (platform/SettingsStore.h), read once on first use over built-in defaults and never
// written back. The export dialogs change the last names, vendor, versions, plug-in id and
// folders in memory only.
//
// Threads: GetAppSettings builds the record on its first call without a lock; that call
// happens on the GUI thread (the engine's construction) before any device runs. Afterwards
// the record is read from any thread and changed only by the export dialogs on the GUI thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/SettingsStore.h"
#include "platform/String.h"
#include "platform/Types.h"

// A key of the settings store and typed reads of its values. Each read looks the value up
// afresh under the remembered key and answers the caller's default when the key or the
// value is missing, has another type than the reader's, or has another size (the 4- and
// 8-byte readers) or more than 254 characters (strings; a letter Windows-1252 lacks, kept as its
// UTF-8, counts one).
class CRegistry {
public:
    CRegistry();
    // Empties the key path and resets the root and the flag to their constructed values.
    ~CRegistry();
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    // Accepts HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE and HKEY_USERS;
    // refuses (FALSE, root unchanged) every other handle.
    BOOL SetRoot(SettingsRoot root);
    // Remembers keyPath when the key opens (with create: when it exists or could be added
    // to the user's settings file); an empty path empties the remembered key and succeeds.
    // On failure nothing is remembered. readOnly only tells the access asked for.
    BOOL OpenKey(const CString& keyPath, BOOL create, BOOL readOnly);

    // Type of the value under the remembered key (REG_DWORD, REG_SZ, ...); 0 when missing.
    DWORD GetValueType(const CString& name);
    // The settings file that holds the value under the remembered key; empty when missing.
    CString GetValueFile(const CString& name);
    // REG_DWORD values.
    int ReadInt(const CString& name, int defaultValue);
    // A REG_DWORD value as the 4-byte number stored (callers treat non-zero as true).
    BOOL ReadBool(const CString& name, BOOL defaultValue);
    // A REG_BINARY value of 8 bytes holding a little-endian IEEE double.
    double ReadDouble(const CString& name, double defaultValue);
    // A REG_SZ or REG_EXPAND_SZ value of at most 254 characters, as stored (references to
    // the environment are not expanded).
    CString ReadString(const CString& name, const CString& defaultValue);
    // The same for a folder the settings name: read whole, as the file writes it, and held as
    // a path the system names is held (PathFromDisk), so that a folder spelt with letters
    // Windows-1252 lacks is still that folder; at most 254 characters, each such letter one.
    CString ReadPath(const CString& name, const CString& defaultValue);
    // A REG_BINARY value of exactly size bytes copied to destination; false (destination
    // untouched) otherwise.
    bool ReadBinary(const CString& name, void* destination, size_t size);

    // Error code of the last open or read: 0 success, else a registry error number.
    int m_lastError = 0;
    SettingsRoot m_hRoot = HKEY_CURRENT_USER;
    // Opening a key does not flush it (the store has nothing to flush; kept for the layout).
    BYTE m_bNoFlush = 1;
    // Path of the opened key below the root.
    CString m_strKey;

private:
    // The value's bytes when it has one of the two wanted types and minSize to maxSize bytes
    // (a text in UTF-8 with utf8, else in 8 bits); records the outcome in m_lastError.
    bool Query(const CString& name, DWORD type1, DWORD type2, size_t minSize, size_t maxSize,
               std::vector<BYTE>* data, bool utf8 = false);
};

// The window placement of the design environment's main window, as it stores it: eleven
// little-endian int32 (length, flags, show command, minimised and maximised positions,
// normal rectangle). Nothing in this program reads it.
struct CWindowPlacement {
    int32_t length, flags, showCmd;
    int32_t minX, minY, maxX, maxY;
    int32_t left, top, right, bottom;
};
static_assert(sizeof(CWindowPlacement) == 44, "the stored placement is 44 bytes");

// The settings record: one member per stored value, in the stored order. Values this program
// does not read are kept so that the record is complete; their meaning belongs to the design
// environment. The value name follows each member; widths are those of the record.
class CAppSettings {
public:
    // Every default, then Load.
    CAppSettings();

    // Reads every stored value over the current ones; a missing settings key leaves them all,
    // a missing value leaves that one. A value the record does not take (of another type or
    // size, a text longer than 254 characters, a real that is no finite number, an "Output
    // Device" of no known choice) leaves it too, and a "Default Zoom" outside the zooms a view
    // takes is held at their bound; each is named in one message with its file and what the
    // record keeps.
    void Load();
    // "Window Position" into destination; whether it was read.
    bool LoadWindowPosition(CWindowPlacement* destination);

    CWindowPlacement m_windowPlacement = {};    // "Window Position"
    bool m_windowPlacementValid = false;        //   whether it was read
    int m_toolboxWidth = 285;                   // "Toolbox Width"
    int m_toolboxPrevWidth = -1;                // "Toolbox Prev Width"
    int m_navigatorWidth = 170;                 // "Navigator Width"
    int m_navigatorPrevWidth = -1;              // "Navigator Prev Width"
    bool m_orderByGroup = true;                 // "Order by Group"
    bool m_showModules = true;                  // "Show Modules"
    bool m_showPrimitives = true;               // "Show Primitives"
    // "Advanced Mode": every module may be opened, whatever components it holds.
    bool m_advancedMode = true;
    bool m_dragSelectEnclose = true;            // "Drag Select Enclose"
    bool m_rightClickOutOfModule = false;       // "Right-click Out of Module"
    bool m_enableAutoRecovery = false;          // "Enable Auto Recovery"
    int m_recoverySaveFrequency = 5;            // "Recovery Save Frequency"
    bool m_enableAutoLink = true;               // "Enable Auto Link"
    bool m_autoComplete = true;                 // "Auto Complete"
    int m_completeDelay = 350;                  // "Complete Delay"
    // "Default Zoom": pixels per grid square of new modules and windows, and of the components
    // that convert between grid squares and pixels. Held by Load to the zooms a view takes (1
    // to 1024): its readers divide by it and scale pictures with it as it is.
    float m_defaultZoom = 8.0f;
    int m_autoLinkProximity = 8;                // "Auto Link Proximity"
    // "Plugins Folder": where plug-in components load their libraries from and where plug-in
    // exports go. Default: $HOME/.vst, the usual per-user folder of VST plug-ins on Linux.
    CString m_pluginsFolder;
    int m_outputDevice = 0;                     // "Output Device"
    // "Link Curvature": tension of the curve drawn through a link's bend points.
    float m_linkCurvature = 0.5f;
    int m_navigatorUpdates = 2;                 // "Navigator Updates"
    bool m_showBetaComponents = false;          // "Show Beta Components"
    bool m_showMeasurementsInPixels = true;     // "Show Measurements in Pixels"
    CString m_lastPluginName;                   // "Last Plugin Name"
    CString m_lastPluginsId;                    // "Last Plugins ID"
    int m_startupOption = 0;                    // "Startup Option"
    int m_pgupOutOfModule = 0;                  // "Pgup Out of Module"
    // "PC Kekbd MIDI Channel": MIDI channel of the PC keyboard (the low 16 bits are kept).
    short m_pcKeyboardMidiChannel = 1;
    int m_mruListSize = 4;                      // "MRU List Size"
    bool m_compileAsYouType = false;            // "Compile as you type"
    bool m_animateModules = true;               // "Animate modules"
    bool m_autoCloseProperties = true;          // "Auto close properties"
    int m_moduleAnimationSpeed = 3;             // "Module animation speed"
    bool m_linksOnTop = false;                  // "Links on top"
    CString m_lastVendorName = "Zarvotune";     // "Last Vendor Name"
    int m_lastPluginVersion = 1;                // "Last Plugin Version"
    // "File Compression": exported module streams are zipped and scrambled.
    bool m_fileCompression = true;
    bool m_memoryOverSpeed = false;             // "Memory over speed"
    bool m_showModuleStatistics = false;        // "Show Module Statistics"
    // "Exe Folder": where application exports go. Default: the "Executables" folder of the
    // install folder (as the environment's installer lays it out).
    CString m_exeFolder;
    CString m_lastExeName;                      // "Last Exe Name"
    int m_lastExeVersion = 1;                   // "Last Exe Version"
};

// The settings record, built on the first call and destroyed at program exit.
CAppSettings& GetAppSettings();

// The settings key below HKEY_CURRENT_USER and the install key below HKEY_LOCAL_MACHINE.
extern const char* const kSettingsKey;
extern const char* const kInstallKey;

// The install folder ("Install Folder" under the install key). When the install key does not
// open: the message "The install folder could not be found. Try re-installing the software"
// (once per call) and an empty string. The two are one operation under two names: the
// export path calls ReadInstallFolder, the table and plug-in loaders GetInstallFolder.
CString ReadInstallFolder();
CString GetInstallFolder();

// Creates the folder and every missing parent ("\" or "/" separated); answers whether the
// folder already existed. Failures to create are not reported.
bool CreateFolderPath(const CString& path);
