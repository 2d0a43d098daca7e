/*
 * Runs the two export dialogs on one shared base and makes the random plug-in ids. The base lays
 * out the common rows and drives the sequence: fields go to the controls, empty fields take
 * defaults, and OK reads the controls back, stores the settings and closes. The derived dialogs
 * join in through virtual calls, so the base's UpdateData, TakeDefaults and StoreSettings calls
 * also reach the plug-in's id. Member pointers in m_place tell the base which settings belong to
 * which dialog. The fields are the working copy: code that changes one must write the controls
 * again, and code that rewrites the controls must read them first.
 */
#include "app/ExportDialogs.h"

#include "engine/AppSettings.h"
#include "platform/FileSystem.h"
#include "platform/Numbers.h"
#include "platform/window/App.h"

using namespace dialog_layout;

namespace {

// Client area and columns, in pixels.
const int kWidth = 470;
const int kFieldLeft = 130;
const int kFieldRight = kWidth - kMargin;
const int kShortFieldWidth = 120;

CRect Row(int left, int top, int right)
{
    return CRect(left, top, right, top + kRowHeight);
}

// A random plug-in id from the generator seeded with the time now.
CString NewPluginId()
{
    CUtcTime now = {};
    GetUtcTime(&now);
    CrtSrand(PluginIdSeed(now));
    return DrawPluginId();
}

}  // namespace

// ---- CExportDlg ----------------------------------------------------------------------

CExportDlg::CExportDlg(gui::Window* parent, const SExportSettingsPlace& place) : CAppDialog(parent), m_place(place)
{
    // The member pointer picks this dialog's own folder from the settings, so plug-in and
    // application exports remember different ones.
    m_strFolder = GetAppSettings().*m_place.folder;
    m_nKind = 0;
}

int CExportDlg::DoModal()
{
    // Four shared rows and the dialog's own, then the progress bar and the buttons.
    const int height = kMargin + (4 + OwnRowCount()) * kRowStep + 8 + kRowHeight + kMargin;
    // The height is fixed before any control exists, so OwnRowCount must agree with the rows
    // CreateOwnRows really adds: the plug-in dialog counts 4 + 2 = 6 rows, the application dialog
    // 4.
    return RunModal(Title(), kWidth, height);
}

bool CExportDlg::OnInitDialog()
{
    int top = kMargin;
    AddLabel("Name:", Row(kMargin, top, kFieldLeft - 8));
    m_nameEdit.Create(this, Row(kFieldLeft, top, kFieldRight), IDC_EXPORT_NAME);
    top += kRowStep;
    AddLabel("Target folder:", Row(kMargin, top, kFieldLeft - 8));
    const int browseLeft = kFieldRight - kButtonWidth;
    m_folderEdit.Create(this, Row(kFieldLeft, top, browseLeft - 8), IDC_EXPORT_FOLDER);
    m_browse.Create(this, "Browse...", Row(browseLeft, top, kFieldRight), IDC_EXPORT_BROWSE);
    top += kRowStep;
    // The dialog's own rows go between folder and vendor; the returned top moves the remaining
    // rows down.
    top = CreateOwnRows(top);
    AddLabel("Vendor:", Row(kMargin, top, kFieldLeft - 8));
    m_vendorEdit.Create(this, Row(kFieldLeft, top, kFieldRight), IDC_EXPORT_VENDOR);
    top += kRowStep;
    AddLabel("Version:", Row(kMargin, top, kFieldLeft - 8));
    m_versionEdit.Create(this, Row(kFieldLeft, top, kFieldLeft + kShortFieldWidth), IDC_EXPORT_VERSION);
    top += kRowStep;
    // The progress bar shares the buttons' row, left of them.
    const int progressRight = kWidth - kMargin - 2 * kButtonWidth - 16;
    m_progress.Create(this, CRect(kMargin, top + 16, progressRight, top + 32), IDC_EXPORT_PROGRESS);
    CreateOkCancel(top + 8, kWidth);

    m_folderEdit.SetOnKillFocus([this] { OnFolderEdit(); });
    m_browse.SetOnClicked([this] { OnBrowse(); });

    UpdateData(false);
    m_progress.ShowWindow(false);
    TakeDefaults();
    // TakeDefaults changes only the fields, so the controls are written a second time to show what
    // it filled in.
    UpdateData(false);
    m_nameEdit.SetFocus();
    return true;
}

// The table pairs each edit box with its field by reference, so one loop serves both directions
// and a new text row needs one more entry.
void CExportDlg::UpdateData(bool save)
{
    struct Exchange {
        gui::EditBox& edit;
        CString& field;
    } rows[] = {
        {m_nameEdit, m_strName},
        {m_folderEdit, m_strFolder},
        {m_vendorEdit, m_strVendor},
        {m_versionEdit, m_strVersion},
    };
    for (Exchange& row : rows) {
        if (save)
            row.field = row.edit.GetWindowText();
        else
            row.edit.SetWindowText(row.field);
    }
}

void CExportDlg::OnFolderEdit()
{
    // Kept before the read below, which overwrites m_strFolder with the typed text. The kept
    // folder is put back without being checked itself.
    const CString shown = m_strFolder;
    UpdateData(true);
    // Only a folder will do: a file of that name could not take the exported file.
    if (!IsDirectory(m_strFolder)) {
        m_strFolder = shown;
        m_folderEdit.SetWindowText(m_strFolder);
    }
}

void CExportDlg::OnBrowse()
{
    // Takes what was typed in the other controls first; otherwise the write at the end would
    // replace it with older field values.
    UpdateData(true);
    // The chooser works on a copy, so the field changes only when a folder was really chosen.
    CString folder = m_strFolder;
    if (gui::BrowseForFolder(this, "Please select a folder and press 'OK'.", &folder))
        m_strFolder = folder;
    UpdateData(false);
}

void CExportDlg::TakeDefaults()
{
    const CAppSettings& settings = GetAppSettings();
    // The name has three sources in order: the export's proposal, the last export's name, then the
    // dialog's built-in first name.
    if (m_strName.IsEmpty())
        m_strName = settings.*m_place.lastName;
    if (m_strName.IsEmpty())
        m_strName = m_place.firstName;
    if (m_strVendor.IsEmpty())
        m_strVendor = settings.m_lastVendorName;
    if (m_strVersion.IsEmpty())
        m_strVersion.Format("%d", settings.*m_place.lastVersion);
}

void CExportDlg::StoreSettings()
{
    CAppSettings& settings = GetAppSettings();
    settings.*m_place.lastName = m_strName;
    settings.*m_place.folder = m_strFolder;
    // The vendor has no entry in m_place: both dialogs share this one setting.
    settings.m_lastVendorName = m_strVendor;
    // Settings keep the version as a number, while m_strVersion keeps the text as typed.
    settings.*m_place.lastVersion = Atoi(m_strVersion);
}

void CExportDlg::OnOK()
{
    // Checks the folder again for an OK that comes while its edit box still has the focus. A
    // refused folder is put back in the control too, so the read that follows takes the restored
    // one.
    OnFolderEdit();
    UpdateData(true);
    StoreSettings();
    m_bAccepted = TRUE;
    EndDialog(IDOK);
}

// ---- CVSTDlg -------------------------------------------------------------------------

CVSTDlg::CVSTDlg(gui::Window* parent)
    : CExportDlg(parent, {&CAppSettings::m_lastPluginName, "ZarvotuneVST", &CAppSettings::m_pluginsFolder,
                          &CAppSettings::m_lastPluginVersion})
{
}

CString CVSTDlg::Title() const
{
    return "Export as Plug-in";
}

// Adds exactly the two rows announced by OwnRowCount, id and kind, and returns the top of the row
// after them.
int CVSTDlg::CreateOwnRows(int top)
{
    AddLabel("Plug-in ID:", Row(kMargin, top, kFieldLeft - 8));
    m_pluginIdEdit.Create(this, Row(kFieldLeft, top, kFieldLeft + kShortFieldWidth), IDC_EXPORT_PLUGIN_ID);
    // A plug-in's id is four characters; hosts know it as one 32-bit number.
    m_pluginIdEdit.SetLimitText(4);
    const int randomLeft = kFieldLeft + kShortFieldWidth + 8;
    m_randomId.Create(this, "Random", Row(randomLeft, top, randomLeft + kButtonWidth), IDC_EXPORT_RANDOM_ID);
    m_randomId.SetOnClicked([this] { MakeRandomPluginId(); });
    top += kRowStep;
    AddLabel("Kind:", Row(kMargin, top, kFieldLeft - 8));
    m_effect.Create(this, "Effect", Row(kFieldLeft, top, kFieldLeft + 110), IDC_EXPORT_KIND, true);
    m_instrument.Create(this, "Instrument", Row(kFieldLeft + 118, top, kFieldRight), IDC_EXPORT_KIND + 1, false);
    return top + kRowStep;
}

void CVSTDlg::UpdateData(bool save)
{
    CExportDlg::UpdateData(save);
    if (save) {
        m_strPluginId = m_pluginIdEdit.GetWindowText();
        // With neither button checked the kind is -1, and writing -1 back leaves both unchecked.
        m_nKind = m_effect.GetCheck() ? 0 : m_instrument.GetCheck() ? 1 : -1;
    } else {
        m_pluginIdEdit.SetWindowText(m_strPluginId);
        m_effect.SetCheck(m_nKind == 0);
        m_instrument.SetCheck(m_nKind == 1);
    }
}

void CVSTDlg::TakeDefaults()
{
    CExportDlg::TakeDefaults();
    if (m_strPluginId.IsEmpty())
        m_strPluginId = GetAppSettings().m_lastPluginsId;
    if (m_strPluginId.IsEmpty()) {
        // Made straight into the field: reading the controls here would drop the defaults
        // just taken, which they do not show yet.
        m_strPluginId = NewPluginId();
    }
}

void CVSTDlg::MakeRandomPluginId()
{
    // The other fields must hold what was typed before UpdateData(false) rewrites every control.
    UpdateData(true);
    m_strPluginId = NewPluginId();
    UpdateData(false);
}

void CVSTDlg::OnOK()
{
    // Tested before the base's OnOK, which would store the settings and end the dialog. Letters
    // and length differ as soon as one letter takes more than one byte.
    const CString id = m_pluginIdEdit.GetWindowText();
    if (LetterCount(id) != id.GetLength()) {
        ShowMessageBox("The plug-in ID \"" + id + "\" holds a letter a plug-in ID cannot take: a host knows the ID as "
                       "four bytes, one for each letter, so its letters are those of Windows-1252 (Latin letters, "
                       "digits and signs).",
                       MB_OK | MB_ICONEXCLAMATION);
        m_pluginIdEdit.SetFocus();
        return;
    }
    CExportDlg::OnOK();
}

void CVSTDlg::StoreSettings()
{
    CExportDlg::StoreSettings();
    GetAppSettings().m_lastPluginsId = m_strPluginId;
}

// ---- CEXEDlg -------------------------------------------------------------------------

CEXEDlg::CEXEDlg(gui::Window* parent)
    : CExportDlg(parent, {&CAppSettings::m_lastExeName, "Zarvotune Application", &CAppSettings::m_exeFolder,
                          &CAppSettings::m_lastExeVersion})
{
}

CString CEXEDlg::Title() const
{
    return "Export as Application";
}

// ---- the random plug-in id -----------------------------------------------------------

unsigned PluginIdSeed(const CUtcTime& time)
{
    // Seconds and milliseconds together reach at most 59999, below the minute's factor, so
    // different times within an hour give different seeds: 12 min 34 s 567 ms gives 1200000 +
    // 34000 + 567 = 1234567. The hour is left out, so seeds recur hourly.
    return unsigned(time.wMinute) * 100000u + unsigned(time.wSecond) * 1000u + unsigned(time.wMilliseconds);
}

CString DrawPluginId()
{
    // Single-precision factors, as the ids of earlier exports were made with.
    const float scale = 1.0f / float(CRT_RAND_MAX);
    CString id;
    for (int i = 0; i < 4; i++) {
        int c;
        do {
            // A draw at half the range gives 0.5 * 93 + 32 = 78.5, cut to 78, the letter N. A draw
            // of 0 gives 32, a space, and is repeated. Each repeat uses up another number of the
            // generator, yet the same seed still yields the same id.
            c = int(float(CrtRand()) * scale * 93.0f + 32.0f);
        } while (c == ' ' || c == '!' || c == '"' || c == '%' || c == '&' || c == '<' || c == '>');
        id += char(c);
    }
    return id;
}

// ---- the export's maker --------------------------------------------------------------

std::unique_ptr<CExportDialog> MakeAppExportDialog(CExportDialog::EKind kind)
{
    // Looked up at each call, so the maker can be installed before the main window exists.
    gui::Window* parent = gui::App::GetMainWindow();
    if (kind == CExportDialog::kPlugin)
        return std::make_unique<CVSTDlg>(parent);
    // Any kind other than kPlugin gets the application dialog.
    return std::make_unique<CEXEDlg>(parent);
}

void InstallExportDialogs()
{
    SetExportDialogMaker(MakeAppExportDialog);
}
