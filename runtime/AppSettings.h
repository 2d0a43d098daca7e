// The application settings record: the values that this program reads of the settings it
// shares with the design environment. Built once on first use and never written back.
//
// For now the record holds its built-in defaults only; reading the stored settings over them
// (and the values this program does not use itself) is the settings store's part.
//
// Threads: built on the first call (on the GUI thread, before any device runs); afterwards
// only read, from any thread.
#pragma once

#include "platform/String.h"

class CAppSettings {
public:
    CAppSettings();

    // "Advanced Mode": every module may be opened, whatever components it holds.
    bool m_advancedMode = true;
    // "Default Zoom": pixels per grid square of new modules and windows.
    float m_defaultZoom = 8.0f;
    // "Plugins Folder" and "Exe Folder": target folders of the two exports.
    CString m_pluginsFolder;
    // "Link Curvature": tension of the curve drawn through a link's bend points.
    float m_linkCurvature = 0.5f;
    // "Animate modules", "Auto close properties", "Module animation speed", "Links on top".
    bool m_animateModules = true;
    bool m_autoCloseProperties = true;
    int m_moduleAnimationSpeed = 3;
    bool m_linksOnTop = false;
    // "File Compression": exported module streams are zipped and scrambled.
    bool m_fileCompression = true;
    // "Memory over speed".
    bool m_memoryOverSpeed = false;
    CString m_exeFolder;
};

// The settings record, built on the first call.
CAppSettings& GetAppSettings();

// The install folder: the string value "Install Folder" under HKEY_LOCAL_MACHINE
// "Software\Pelliqor\zarvotune_0_9_5". Without that key the message "The install folder could
// not be found. Try re-installing the software" is shown (once per call) and the answer is
// empty; a key without the value, or a value that is no string or longer than 254
// characters, also answers empty, silently. Callers append "\name" to it. Any thread.
// Two identical operations: ReadInstallFolder for the export path, GetInstallFolder for the
// table and plug-in loaders.
CString ReadInstallFolder();
CString GetInstallFolder();
