// The export dialogs: CVSTDlg asks for the properties of a module exported as a plug-in,
// CEXEDlg for those of a module exported as an application.
//
// The export fills the fields with its proposals and runs the dialog; fields left empty are
// filled from the last export's values in the settings record when the dialog opens. OK
// stores the fields back there (in memory only, for the next export and for the export's
// own use of the target folder) and ends with IDOK; Cancel changes nothing. A typed folder
// that is no existing folder is put back to the folder shown before when the edit box loses
// the focus and on OK.
//
// Controls: 1000 name, 1001 vendor, 1002 version, 1037 target folder with its browse
// button 1038, 1048 a progress bar kept hidden; the plug-in dialog adds the four-character
// plug-in id 1047 with its "make a random one" button 1039 and the kind, radio buttons 1049
// (effect) and 1050 (instrument).
//
// GUI thread only.
#pragma once

#include <memory>

#include "app/AppDialog.h"
#include "engine/AppSettings.h"
#include "model/export/ExportDialog.h"
#include "platform/Threads.h"

enum : UINT {
    IDC_EXPORT_NAME = 1000,
    IDC_EXPORT_VENDOR = 1001,
    IDC_EXPORT_VERSION = 1002,
    IDC_EXPORT_FOLDER = 1037,
    IDC_EXPORT_BROWSE = 1038,
    IDC_EXPORT_RANDOM_ID = 1039,
    IDC_EXPORT_PLUGIN_ID = 1047,
    IDC_EXPORT_PROGRESS = 1048,
    IDC_EXPORT_KIND = 1049,  // the first of the kind's radio group: 0 effect, 1 instrument
};

// Where a dialog's values live in the settings record.
struct SExportSettingsPlace {
    CString CAppSettings::*lastName;
    const char* firstName;  // the name when no export has named one
    CString CAppSettings::*folder;
    int CAppSettings::*lastVersion;
};

// What the two export dialogs share: the name, folder, vendor and version rows, folder
// checking and browsing, OK and Cancel.
class CExportDlg : public CExportDialog, public CAppDialog {
public:
    // IDOK or IDCANCEL.
    int DoModal() override;
    bool OnInitDialog() override;

    // Exchanges the fields with the controls: save reads the controls into the fields,
    // otherwise the controls show the fields.
    virtual void UpdateData(bool save);

    // The folder edit box lost the focus: a typed folder that is no existing folder is
    // replaced by the one shown before.
    void OnFolderEdit();
    // Lets the user choose the target folder with the system's folder chooser.
    void OnBrowse();
    // Checks the folder, takes the controls, stores the fields in the settings; IDOK.
    void OnOK() override;

    gui::ProgressBar m_progress;
    BOOL m_bAccepted = FALSE;

protected:
    // The folder starts as the one in the settings.
    CExportDlg(gui::Window* parent, const SExportSettingsPlace& place);

    virtual CString Title() const = 0;
    // The dialog's own rows (OwnRowCount of them) from top; answers the top of the next row.
    virtual int OwnRowCount() const { return 0; }
    virtual int CreateOwnRows(int top) { return top; }
    // Fills the fields still empty from the last export's settings.
    virtual void TakeDefaults();
    // Stores the accepted fields in the settings record.
    virtual void StoreSettings();

    const SExportSettingsPlace m_place;

    gui::EditBox m_nameEdit;
    gui::EditBox m_folderEdit;
    gui::Button m_browse;
    gui::EditBox m_vendorEdit;
    gui::EditBox m_versionEdit;
};

class CVSTDlg : public CExportDlg {
public:
    explicit CVSTDlg(gui::Window* parent = nullptr);

    void UpdateData(bool save) override;
    // Replaces the plug-in id by a random one, keeping what was typed in the other controls.
    void MakeRandomPluginId();
    // As the base's, but an id holding a letter Windows-1252 lacks is refused with a message
    // and the dialog stays: a host knows the id as four bytes, one for each letter, and such a
    // letter takes more (a kept sequence), so the plug-in would be known by another id.
    void OnOK() override;

protected:
    CString Title() const override;
    int OwnRowCount() const override { return 2; }
    int CreateOwnRows(int top) override;
    void TakeDefaults() override;
    void StoreSettings() override;

    gui::EditBox m_pluginIdEdit;
    gui::Button m_randomId;
    gui::RadioButton m_effect;
    gui::RadioButton m_instrument;
};

class CEXEDlg : public CExportDlg {
public:
    explicit CEXEDlg(gui::Window* parent = nullptr);

protected:
    CString Title() const override;
};

// The seed of a random plug-in id made at the time: minute * 100000 + second * 1000 +
// milliseconds of the UTC time, so that two ids made within the same millisecond of the same
// minute and second are equal.
unsigned PluginIdSeed(const CUtcTime& time);
// Four characters from the run time's generator (CrtRand), each drawn again while it is a
// space, '!', '"', '%', '&', '<' or '>': characters 35 to 125.
CString DrawPluginId();

// The maker of the export's dialogs: CVSTDlg or CEXEDlg over the main window.
std::unique_ptr<CExportDialog> MakeAppExportDialog(CExportDialog::EKind kind);
// Installs that maker for the export (once, at start-up).
void InstallExportDialogs();
