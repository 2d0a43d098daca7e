// CExportDialog: the export dialogs as a module's export sees them.
//
// Exporting a module asks the user for the properties of the exported file in a modal
// dialog: CVSTDlg for a plug-in, CEXEDlg for an application. The export fills the fields
// with its proposals, runs the dialog and, unless it was cancelled, takes the fields back.
// On OK the dialog itself stores name, folder, vendor, version and plug-in id in the settings
// record held in memory ("Plugins Folder" / "Exe Folder" and the last names), where the
// export then finds the target folder.
//
// The dialogs belong to the application, which installs their maker at start-up
// (SetExportDialogMaker). Without a maker no dialog can be shown, and an export behaves as
// though the user had cancelled it.
//
// Threads: GUI thread only.
#pragma once

#include <memory>

#include "platform/String.h"

class CExportDialog {
public:
    enum EKind { kPlugin, kApplication };

    virtual ~CExportDialog() = default;
    // Runs the dialog modally: IDOK, or IDCANCEL (2) when the user cancelled.
    virtual int DoModal() = 0;

    CString m_strName;
    CString m_strFolder;
    CString m_strPluginId;  // plug-in dialog only: the four-character id
    int m_nKind = 0;        // plug-in dialog only: 1 instrument, 0 effect
    CString m_strVendor;
    CString m_strVersion;   // version number as text
};

typedef std::unique_ptr<CExportDialog> (*ExportDialogMaker)(CExportDialog::EKind kind);

// A new dialog of the kind, fields at their construction values; null without a maker.
std::unique_ptr<CExportDialog> MakeExportDialog(CExportDialog::EKind kind);
// Installs the maker (null removes it); answers the one that was installed.
ExportDialogMaker SetExportDialogMaker(ExportDialogMaker maker);
