// CPluginSelectDialog: the plug-in chooser as a plug-in component sees it.
//
// A plug-in component whose library is not chosen yet asks the user for one in a modal list:
// the component may put the names to offer into m_plugins; with none the dialog offers the
// "*.so" libraries of m_folder, in name order, or of the settings' "Plugins Folder" when that
// is empty. After
// IDOK it reads m_strSelected, the chosen name (empty when nothing was selected), and
// m_nSelected, its index (-1 for none).
//
// The dialog belongs to the application, which installs its maker at start-up
// (SetPluginSelectDialogMaker). Without a maker no list can be shown, and the component
// behaves as though the user had cancelled.
//
// Threads: GUI thread only.
#pragma once

#include <memory>

#include "platform/Collections.h"
#include "platform/String.h"

class CPluginSelectDialog {
public:
    virtual ~CPluginSelectDialog() = default;
    // Runs the list modally: IDOK, or IDCANCEL (2) when the user cancelled.
    virtual int DoModal() = 0;

    CStringArray m_plugins;  // the names to offer, in order; empty: the libraries of the folder
    CString m_folder;        // the folder whose libraries are offered; empty: "Plugins Folder"
    int m_nSelected = -1;
    CString m_strSelected;
};

typedef std::unique_ptr<CPluginSelectDialog> (*PluginSelectDialogMaker)();

// A new chooser with nothing offered or selected; null without a maker.
std::unique_ptr<CPluginSelectDialog> MakePluginSelectDialog();
// Installs the maker (null removes it); answers the one that was installed.
PluginSelectDialogMaker SetPluginSelectDialogMaker(PluginSelectDialogMaker maker);
