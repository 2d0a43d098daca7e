// CDlgVstSelect: lets the user pick a VST plug-in from a list.
//
// The caller may put the names to offer into m_plugins; without them the list offers the
// plug-in libraries ("*.so") of m_folder, or of the settings' "Plugins Folder" when m_folder is
// empty, in name order. After IDOK
// the caller reads m_strSelected, the chosen name (empty when nothing was selected), and
// m_nSelected, its index (-1 for none). A double-click on an item chooses it as OK does.
// Controls: the list 1043, OK and Cancel.
//
// GUI thread only.
#pragma once

#include "app/AppDialog.h"
#include "model/faces/PluginSelectDialog.h"
#include "platform/window/App.h"
#include "platform/Collections.h"

enum : UINT { IDC_VST_SELECT_LIST = 1043 };

class CDlgVstSelect : public CAppDialog {
public:
    explicit CDlgVstSelect(gui::Window* parent = nullptr);

    // IDOK or IDCANCEL.
    int DoModal();
    bool OnInitDialog() override;
    // The user selected another item: remembers its index and text.
    void OnSelChange();

    gui::ListBox m_list;
    int m_nSelected = -1;
    CString m_strSelected;
    // The names the list offers, in order (filled from the plug-ins folder when empty).
    CStringArray m_plugins;
    // The folder whose libraries are offered when no names are given (empty: "Plugins Folder").
    CString m_folder;
};

// The dialog as plug-in components see it (model/faces/PluginSelectDialog.h): the names go in
// before the run, the choice comes back after it.
class CAppPluginSelectDialog : public CPluginSelectDialog {
public:
    int DoModal() override;

    CDlgVstSelect m_dialog{gui::App::GetMainWindow()};
};

// Installs the maker of CAppPluginSelectDialog; called once at start-up.
void InstallPluginSelectDialog();
