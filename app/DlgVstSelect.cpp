/*
 * Shows a modal list of plug-in names and records the selected row. Names flow from the adapter's
 * fields into the dialog and on into its list box; the row's index and text flow back once the run
 * ends. Start-up registers a maker, through which plug-in components get the adapter without
 * knowing this dialog.
 */
#include "app/DlgVstSelect.h"

#include <algorithm>
#include <vector>

#include "engine/AppSettings.h"
#include "platform/FileSystem.h"

using namespace dialog_layout;

namespace {

// Client area in pixels.
const int kDialogWidth = 360;
const int kListHeight = 260;

// The plug-in libraries of the folder, in name order.
void ListPlugins(const CString& folder, CStringArray* names)
{
    CStringArray found;
    ListFolder(folder, "*.so", &found);
    std::vector<CString> sorted;
    for (int i = 0; i < found.GetSize(); i++)
        sorted.push_back(found[i]);
    std::sort(sorted.begin(), sorted.end());
    for (const CString& name : sorted)
        names->Add(name);
}

}  // namespace

CDlgVstSelect::CDlgVstSelect(gui::Window* parent) : CAppDialog(parent) {}

int CDlgVstSelect::DoModal()
{
    // Margin, list, gap, button row and margin add up to 14 + 260 + 12 + 32 + 14 = 332 pixels.
    return RunModal("Select a VST Plug-in", kDialogWidth, kMargin + kListHeight + 12 + kRowHeight + kMargin);
}

bool CDlgVstSelect::OnInitDialog()
{
    m_list.Create(this, CRect(kMargin, kMargin, kDialogWidth - kMargin, kMargin + kListHeight), IDC_VST_SELECT_LIST);
    // Names found stay in m_plugins, so a later run of this object lists them without another
    // scan.
    if (m_plugins.GetSize() == 0)
        ListPlugins(m_folder.IsEmpty() ? GetAppSettings().m_pluginsFolder : m_folder, &m_plugins);
    for (int i = 0; i < m_plugins.GetSize(); i++)
        m_list.AddString(m_plugins[i]);
    m_list.SetOnSelChange([this] { OnSelChange(); });
    // A double-click chooses the item at once, as OK does.
    m_list.SetOnDoubleClick([this] {
        // Recorded first, since OnOK ends the run.
        OnSelChange();
        OnOK();
    });
    CreateOkCancel(kMargin + kListHeight + 12, kDialogWidth);
    m_list.SetFocus();
    return true;
}

void CDlgVstSelect::OnSelChange()
{
    m_nSelected = m_list.GetCurSel();
    m_strSelected = m_list.GetText(m_nSelected);
}

// ---- the plug-in components' maker ----------------------------------------------------

int CAppPluginSelectDialog::DoModal()
{
    m_dialog.m_plugins = m_plugins;
    m_dialog.m_folder = m_folder;
    const int result = m_dialog.DoModal();
    // Copied after a cancel too: only IDOK tells a choice from a row merely clicked.
    m_nSelected = m_dialog.m_nSelected;
    m_strSelected = m_dialog.m_strSelected;
    return result;
}

namespace {

std::unique_ptr<CPluginSelectDialog> MakeAppPluginSelectDialog()
{
    return std::make_unique<CAppPluginSelectDialog>();
}

}  // namespace

void InstallPluginSelectDialog()
{
    SetPluginSelectDialogMaker(MakeAppPluginSelectDialog);
}
