// The export dialogs and the plug-in selection dialog on a real display: their defaults
// from the settings record, what OK stores there and what Cancel leaves, the folder check
// on focus loss, browsing, the random plug-in id against a Python model of the run time's
// generator, the export's maker, and a user's clicks and keys.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/DlgVstSelect.h"
#include "app/ExportDialogs.h"
#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "model/module/InstModule.h"
#include "model/Schematic.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Numbers.h"
#include "platform/window/App.h"
#include "platform/window/Controls.h"
#include "tests/support/TestSupport.h"
#include "tests/support/GuiWait.h"

using namespace gui;

namespace {

// The toolkit on the display the test run provides.
class DialogEnvironment : public ::testing::Environment {
public:
    // GoogleTest runs this once before the first test. The variable is set ahead of App::Start, so
    // it is already in the process environment when the toolkit comes up.
    void SetUp() override
    {
        // The folder chooser keeps its own settings; here they stay in memory.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        // Static storage keeps these pointers valid after SetUp returns. The name is a writable
        // array because argv takes char*, and the count of 1 passed below leaves out the closing
        // nullptr.
        static char name[] = "zv_tests_app_dialogs";
        static char* argv[] = {name, nullptr};
        started = App::Start(1, argv, "Dialog test");
    }
    // Stops the toolkit only if it came up; without a display there is nothing to undo.
    void TearDown() override
    {
        if (started)
            App::Stop();
    }
    // Static, so that NEED_GUI can read the outcome without a pointer to the environment object.
    static bool started;
};

// These two definitions are initialised before main, so the environment is registered by the time
// the tests run. GoogleTest takes ownership of the object and deletes it, so it must not be
// deleted here.
bool DialogEnvironment::started = false;
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new DialogEnvironment);

// GTEST_SKIP returns from the function it stands in. The macro therefore belongs directly in a
// test body: in a helper or a lambda it would leave only that, and the test would go on without a
// display. The do/while makes it a single statement.
#define NEED_GUI()                                              \
    do {                                                        \
        if (!DialogEnvironment::started)                        \
            GTEST_SKIP() << "no display for the dialogs";       \
    } while (0)

// Runs timer-driven work on the GUI thread: every 20 ms until step answers true (it is then
// stopped) or the time runs out (onTimeout runs). Answers the timer's id.
UINT_PTR PollOnGui(std::function<bool()> step, std::function<void()> onTimeout, int timeoutMs = zvtest::kWaitBoundMs)
{
    // Counted from this call, not from the first tick, so the time a dialog takes to appear is
    // part of the bound. The steady clock is not moved by changes to the system time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Shared through a pointer because std::function copies the lambda; a plain captured flag
    // would be separate in each copy.
    auto busy = std::make_shared<bool>(false);
    return SetThreadTimer(20, [step, onTimeout, deadline, busy](UINT_PTR id) {
        // The step may run a nested loop (a chooser, a wait) in which this timer fires again.
        if (*busy)
            return;
        *busy = true;
        // The deadline is tested before the step, so a tick that comes too late reports the
        // timeout and does not run the step again. A step already running is not interrupted by
        // it.
        if (std::chrono::steady_clock::now() > deadline) {
            // Stopped before the callback, so the timeout is reported once even if the callback
            // runs messages.
            KillThreadTimer(id);
            onTimeout();
        } else if (step()) {
            // The timer keeps ticking while the step runs and is removed only once the step has
            // answered true. Ticks in between end at the busy flag.
            KillThreadTimer(id);
        }
        *busy = false;
    });
}

// Runs the dialog modally; once it is on the screen, steps run inside its modal loop and are
// expected to end it. A dialog still open after kWaitBoundMs is cancelled and the test fails.
template <class Dialog>
int RunDialog(Dialog& dialog, std::function<void()> steps)
{
    // The timer has to be set before DoModal, which does not return until the dialog has ended;
    // the ticks arrive through its modal loop. The dialog is captured by reference, which holds
    // because this function stays in DoModal meanwhile, while steps is copied.
    PollOnGui(
        [&dialog, steps] {
            // The first ticks may come before the window exists, so IsWindow is asked before
            // visibility. Answering false simply waits for the next tick.
            if (!dialog.IsWindow() || !dialog.IsWindowVisible())
                return false;
            // Let the toolkit finish showing it.
            App::RunUntil([] { return false; }, 100);
            // Answering true afterwards makes the steps run once. They must end the dialog
            // themselves, by a button, a key or EndDialog.
            steps();
            return true;
        },
        [&dialog] {
            // Recording the failure does not end anything; EndDialog is what lets DoModal return,
            // so that the remaining tests can run.
            ADD_FAILURE() << "the dialog was not ended";
            dialog.EndDialog(IDCANCEL);
        });
    return dialog.DoModal();
}

// A missing control records a failure and gives a marker text, so the caller's comparison fails as
// well and no null pointer is used.
CString Text(const Window& dialog, UINT id)
{
    Control* c = FindControl(&dialog, id);
    EXPECT_TRUE(c) << "control " << id;
    return c ? c->GetWindowText() : CString("<missing>");
}

// The ASSERT leaves only this helper. The caller's steps go on, and so still reach the call that
// ends the dialog.
void Type(const Window& dialog, UINT id, const CString& text)
{
    Control* c = FindControl(&dialog, id);
    ASSERT_TRUE(c) << "control " << id;
    c->SetWindowText(text);
}

// The cast gives null both for an unknown id and for a control that is not a Button, so either is
// reported here. This presses the button from code; ClickOn goes through the simulated mouse.
void Click(const Window& dialog, UINT id)
{
    auto* button = dynamic_cast<Button*>(FindControl(&dialog, id));
    ASSERT_TRUE(button) << "button " << id;
    button->Click();
}

// A click in the middle of the control, as a user gives it.
void ClickOn(const Control& control)
{
    // The rectangle is read at the time of the click, so the dialog must already be on the screen
    // and laid out.
    const CPoint centre = control.GetWindowRect().CenterPoint();
    simulate::MouseMove(centre.x, centre.y);
    // Runs the message loop for 50 ms, so the pointer's move is handled before the button goes
    // down.
    App::RunUntil([] { return false; }, 50);
    simulate::MouseDown(1);
    simulate::MouseUp(1);
}

// A plug-in id the dialogs may make: four characters from 35 to 125 without '%', '&', '<'
// or '>'.
bool IsValidRandomId(const CString& id)
{
    if (id.GetLength() != 4)
        return false;
    for (int i = 0; i < 4; i++) {
        // A char may be signed. As a BYTE, the character 0xE9 is 233 and fails the upper bound of
        // 125 instead of appearing as a negative number.
        const int c = BYTE(id[i]);
        if (c < 35 || c > 125 || c == '%' || c == '&' || c == '<' || c == '>')
            return false;
    }
    return true;
}

// The settings the dialogs read and write, as one comparable record.
struct SExportSettings {
    // Held as std::string copies, so a record taken before a dialog runs does not change with the
    // settings. A new setting has to be added to the members, to Of and to the comparison; left
    // out of the last, a change to it would go unnoticed.
    std::string pluginName, pluginsId, pluginsFolder, vendor, exeName, exeFolder;
    int pluginVersion, exeVersion;
    static SExportSettings Of(const CAppSettings& s)
    {
        // The values must follow the order in which the members are declared. Six of them are
        // strings, so two exchanged ones would still compile.
        return {s.m_lastPluginName.str(), s.m_lastPluginsId.str(), s.m_pluginsFolder.str(), s.m_lastVendorName.str(),
                s.m_lastExeName.str(), s.m_exeFolder.str(), s.m_lastPluginVersion, s.m_lastExeVersion};
    }
    // Compares each member, so the tests can show that a dialog changed the expected fields and
    // left the others alone.
    bool operator==(const SExportSettings& o) const
    {
        return pluginName == o.pluginName && pluginsId == o.pluginsId && pluginsFolder == o.pluginsFolder &&
               vendor == o.vendor && exeName == o.exeName && exeFolder == o.exeFolder &&
               pluginVersion == o.pluginVersion && exeVersion == o.exeVersion;
    }
};

// Each test starts from the settings of a first run with folders of its own, and leaves the
// process's record as it found it.
class ExportDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copied before the first change below. TearDown assigns the copy back, and GoogleTest
        // calls it even when an assertion has ended the test early.
        m_saved.reset(new CAppSettings(GetAppSettings()));
        CAppSettings& s = GetAppSettings();
        // The empty names and id make the dialogs fall back to their built-in proposals, which
        // several tests expect: "ZarvotuneVST", "Zarvotune Application" and a random id.
        s.m_lastPluginName.Empty();
        s.m_lastPluginsId.Empty();
        s.m_lastVendorName = "Zarvotune";
        s.m_lastPluginVersion = 1;
        s.m_lastExeName.Empty();
        s.m_lastExeVersion = 1;
        s.m_pluginsFolder = m_dir.File("plugins").c_str();
        s.m_exeFolder = m_dir.File("apps").c_str();
        // The folders must really exist, because the dialogs put back a folder that does not.
        MakeFolderPath(s.m_pluginsFolder);
        MakeFolderPath(s.m_exeFolder);
        MakeFolderPath(Other());
        // A path that exists without being a folder, so the folder check cannot pass by testing
        // for existence alone.
        zvtest::WriteAll(m_dir.File("a-file"), {1, 2, 3});
    }
    void TearDown() override { GetAppSettings() = *m_saved; }

    // An existing folder other than the settings' ones.
    CString Other() const { return m_dir.File("other").c_str(); }
    CString AFile() const { return m_dir.File("a-file").c_str(); }

    zvtest::TempDir m_dir;
    std::unique_ptr<CAppSettings> m_saved;
};

}  // namespace

TEST_F(ExportDialogTest, PluginDialogOpensWithTheExportsProposalsElseTheLastExportsValues)
{
    NEED_GUI();
    // The rows show the order of preference. With no settings and no proposals the built-in name
    // and a random id appear; with settings only, "Organ" and version 7 appear; with both, the
    // proposals "Flute" and "3" win over them.
    struct Case {
        const char* what;
        // Settings of the last export.
        const char* lastName;
        const char* lastId;
        const char* lastVendor;
        int lastVersion;
        // The export's proposals.
        const char* name;
        const char* id;
        const char* vendor;
        const char* version;
        int kind;
        // What the controls show ("" id: a random one).
        const char* shownName;
        const char* shownId;
        const char* shownVendor;
        const char* shownVersion;
    } cases[] = {
        {"first run", "", "", "Zarvotune", 1, "", "", "", "", 0, "ZarvotuneVST", "", "Zarvotune", "1"},
        {"last export", "Organ", "Zq3#", "Acme", 7, "", "", "", "", 0, "Organ", "Zq3#", "Acme", "7"},
        {"proposals", "Organ", "Zq3#", "Acme", 7, "Flute", "Fl01", "Windy", "3", 1, "Flute", "Fl01", "Windy", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAppSettings& s = GetAppSettings();
        s.m_lastPluginName = c.lastName;
        s.m_lastPluginsId = c.lastId;
        s.m_lastVendorName = c.lastVendor;
        s.m_lastPluginVersion = c.lastVersion;
        // Taken after the row's settings are in place, so the comparison at the end sees only what
        // the dialog itself changed.
        const SExportSettings before = SExportSettings::Of(s);

        CVSTDlg dialog;
        // Proposals go into the members between construction and DoModal. The folder is not
        // proposed: the constructor has already taken it from the settings, as the check below
        // shows.
        dialog.m_strName = c.name;
        dialog.m_strPluginId = c.id;
        dialog.m_strVendor = c.vendor;
        dialog.m_strVersion = c.version;
        dialog.m_nKind = c.kind;
        EXPECT_EQ(dialog.m_strFolder, s.m_pluginsFolder);
        EXPECT_FALSE(dialog.m_bAccepted);
        CString id;
        // progressShown starts as the opposite of what is expected, so the check fails if the
        // steps never ran.
        bool progressShown = true, instrument = false;
        // The controls are read while the dialog is on the screen, and what is needed later is
        // copied out to locals.
        const int result = RunDialog(dialog, [&] {
            EXPECT_EQ(Text(dialog, IDC_EXPORT_NAME), c.shownName);
            EXPECT_EQ(Text(dialog, IDC_EXPORT_FOLDER), s.m_pluginsFolder);
            EXPECT_EQ(Text(dialog, IDC_EXPORT_VENDOR), c.shownVendor);
            EXPECT_EQ(Text(dialog, IDC_EXPORT_VERSION), c.shownVersion);
            id = Text(dialog, IDC_EXPORT_PLUGIN_ID);
            progressShown = FindControl(&dialog, IDC_EXPORT_PROGRESS)->IsWindowVisible();
            // The radio buttons have consecutive ids from IDC_EXPORT_KIND, so +1 is the button for
            // kind 1, and it is checked in the third row only.
            instrument = dynamic_cast<RadioButton*>(FindControl(&dialog, IDC_EXPORT_KIND + 1))->GetCheck();
            dialog.OnCancel();
        });
        EXPECT_EQ(result, IDCANCEL);
        // A random id cannot be compared with a fixed text, so only its length and characters are
        // checked.
        if (*c.shownId)
            EXPECT_EQ(id, c.shownId);
        else
            EXPECT_TRUE(IsValidRandomId(id)) << id.c_str();
        EXPECT_FALSE(progressShown);
        EXPECT_EQ(instrument, c.kind == 1);
        EXPECT_FALSE(dialog.m_bAccepted);
        EXPECT_TRUE(SExportSettings::Of(GetAppSettings()) == before);
    }
}

TEST_F(ExportDialogTest, ApplicationDialogOpensWithTheLastExportsValues)
{
    NEED_GUI();
    struct Case {
        const char* what;
        const char* lastName;
        int lastVersion;
        const char* shownName;
        const char* shownVersion;
    } cases[] = {
        {"first run", "", 1, "Zarvotune Application", "1"},
        {"last export", "Organ", 12, "Organ", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAppSettings& s = GetAppSettings();
        s.m_lastExeName = c.lastName;
        s.m_lastExeVersion = c.lastVersion;
        // The vendor is one setting shared by both export dialogs; the plug-in dialog reads and
        // stores the same field.
        s.m_lastVendorName = "Acme";
        CEXEDlg dialog;
        const int result = RunDialog(dialog, [&] {
            EXPECT_EQ(Text(dialog, IDC_EXPORT_NAME), c.shownName);
            EXPECT_EQ(Text(dialog, IDC_EXPORT_FOLDER), s.m_exeFolder);
            EXPECT_EQ(Text(dialog, IDC_EXPORT_VENDOR), "Acme");
            EXPECT_EQ(Text(dialog, IDC_EXPORT_VERSION), c.shownVersion);
            // The application dialog has no plug-in id box, so the lookup must give null. The
            // progress control does exist and is merely hidden, which is why it can be used
            // directly in the next check.
            EXPECT_EQ(FindControl(&dialog, IDC_EXPORT_PLUGIN_ID), nullptr);
            EXPECT_FALSE(FindControl(&dialog, IDC_EXPORT_PROGRESS)->IsWindowVisible());
            Click(dialog, IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
    }
}

TEST_F(ExportDialogTest, OkStoresTheTypedFieldsAndTheVersionsLeadingNumber)
{
    NEED_GUI();
    // The number is read from the front and stops at the first character that does not belong to
    // it: "3beta" gives 3, while "beta3" and the empty text give 0. A leading blank is skipped, so
    // " 7" gives 7.
    struct Case {
        const char* version;
        int stored;
    } cases[] = {{"12", 12}, {"3beta", 3}, {"beta3", 0}, {"", 0}, {" 7", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        {
            SCOPED_TRACE("plug-in");
            const SExportSettings before = SExportSettings::Of(GetAppSettings());
            CVSTDlg dialog;
            const int result = RunDialog(dialog, [&] {
                Type(dialog, IDC_EXPORT_NAME, "Flute");
                Type(dialog, IDC_EXPORT_FOLDER, Other());
                Type(dialog, IDC_EXPORT_PLUGIN_ID, "Fl#1");
                Type(dialog, IDC_EXPORT_VENDOR, "Windy");
                Type(dialog, IDC_EXPORT_VERSION, c.version);
                // Checks the second radio button, which OK turns into m_nKind 1.
                dynamic_cast<RadioButton*>(FindControl(&dialog, IDC_EXPORT_KIND + 1))->SetCheck(true);
                Click(dialog, IDOK);
            });
            EXPECT_EQ(result, IDOK);
            EXPECT_TRUE(dialog.m_bAccepted);
            EXPECT_EQ(dialog.m_strName, "Flute");
            EXPECT_EQ(dialog.m_strPluginId, "Fl#1");
            // The dialog's member keeps the text as typed, such as "3beta"; only the settings
            // record holds the number.
            EXPECT_EQ(dialog.m_strVersion, c.version);
            EXPECT_EQ(dialog.m_nKind, 1);
            // Starting from the earlier record means that the fields not assigned below, such as
            // the application's name and folder, must be unchanged.
            SExportSettings expected = before;
            expected.pluginName = "Flute";
            expected.pluginsFolder = Other().str();
            expected.pluginsId = "Fl#1";
            expected.vendor = "Windy";
            expected.pluginVersion = c.stored;
            EXPECT_TRUE(SExportSettings::Of(GetAppSettings()) == expected);
        }
        {
            SCOPED_TRACE("application");
            const SExportSettings before = SExportSettings::Of(GetAppSettings());
            CEXEDlg dialog;
            const int result = RunDialog(dialog, [&] {
                Type(dialog, IDC_EXPORT_NAME, "Organ");
                Type(dialog, IDC_EXPORT_FOLDER, Other());
                Type(dialog, IDC_EXPORT_VENDOR, "Pipes");
                Type(dialog, IDC_EXPORT_VERSION, c.version);
                Click(dialog, IDOK);
            });
            EXPECT_EQ(result, IDOK);
            EXPECT_TRUE(dialog.m_bAccepted);
            // Here the plug-in's fields must stay, except for the shared vendor: "Pipes" replaces
            // the "Windy" that the plug-in dialog stored just before.
            SExportSettings expected = before;
            expected.exeName = "Organ";
            expected.exeFolder = Other().str();
            expected.vendor = "Pipes";
            expected.exeVersion = c.stored;
            EXPECT_TRUE(SExportSettings::Of(GetAppSettings()) == expected);
        }
        // Both dialogs have stored Other(). Putting the first folders back makes typing Other() a
        // real change again in the next row.
        GetAppSettings().m_pluginsFolder = m_dir.File("plugins").c_str();
        GetAppSettings().m_exeFolder = m_dir.File("apps").c_str();
    }
}

TEST_F(ExportDialogTest, CancelAndTheCloseBoxChangeNothing)
{
    NEED_GUI();
    // One record serves both rows, since no dialog in this test may change anything.
    const SExportSettings before = SExportSettings::Of(GetAppSettings());
    struct Case {
        const char* what;
        // Takes the common Window base, so the same ending works for the plug-in and the
        // application dialog. Closing by WM_CLOSE must give IDCANCEL just as the button does.
        std::function<void(Window&)> end;
    } cases[] = {
        {"Cancel", [](Window& d) { Click(d, IDCANCEL); }},
        {"close box", [](Window& d) { d.SendMessage(WM_CLOSE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVSTDlg plugin;
        EXPECT_EQ(RunDialog(plugin,
                            [&] {
                                Type(plugin, IDC_EXPORT_NAME, "Flute");
                                Type(plugin, IDC_EXPORT_FOLDER, Other());
                                Type(plugin, IDC_EXPORT_PLUGIN_ID, "Fl#1");
                                Type(plugin, IDC_EXPORT_VERSION, "9");
                                c.end(plugin);
                            }),
                  IDCANCEL);
        EXPECT_FALSE(plugin.m_bAccepted);
        CEXEDlg application;
        EXPECT_EQ(RunDialog(application,
                            [&] {
                                Type(application, IDC_EXPORT_NAME, "Organ");
                                Type(application, IDC_EXPORT_VENDOR, "Pipes");
                                c.end(application);
                            }),
                  IDCANCEL);
        EXPECT_TRUE(SExportSettings::Of(GetAppSettings()) == before);
    }
}

// The folder is checked when its edit box loses the focus to another control the user clicks,
// and again on OK.
TEST_F(ExportDialogTest, ATypedFolderThatIsNoFolderRevertsWhenTheFieldIsLeft)
{
    NEED_GUI();
    // The folder the dialog opens with, and the one it must fall back to when the typed text names
    // no existing folder.
    const CString start = GetAppSettings().m_exeFolder;
    struct Case {
        const char* what;
        CString typed;
        CString kept;
    } cases[] = {
        {"existing folder", Other(), Other()},
        {"missing folder", Other() + "/missing", start},
        {"a file", AFile(), start},
        {"empty", "", start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEXEDlg dialog;
        CString shown;
        RunDialog(dialog, [&] {
            Control* folder = FindControl(&dialog, IDC_EXPORT_FOLDER);
            Control* vendor = FindControl(&dialog, IDC_EXPORT_VENDOR);
            // The box must really hold the focus first; without that, the click on the vendor box
            // would cause no focus loss and the check would not run.
            ClickOn(*folder);
            EXPECT_TRUE(zvtest::RunGuiUntil([&] { return folder->HasFocus(); }));
            folder->SetWindowText(c.typed);
            ClickOn(*vendor);
            EXPECT_TRUE(zvtest::RunGuiUntil([&] { return vendor->HasFocus(); }));
            // The focus loss reaches the box after the focus arrived at the other one.
            zvtest::RunGuiUntil([&] { return folder->GetWindowText() == c.kept; });
            // Read after a bounded wait. If the box never reaches the expected text, the wait runs
            // out and the comparison below fails with the text that was there.
            shown = folder->GetWindowText();
            // Typed again: OK checks it once more before storing.
            folder->SetWindowText(c.typed);
            // The focus is in the vendor box by now, so no focus loss follows the second typing. A
            // wrong folder can be put back only by the check in OK.
            dialog.OnOK();
        });
        EXPECT_EQ(shown, c.kept);
        EXPECT_EQ(dialog.m_strFolder, c.kept);
        EXPECT_EQ(GetAppSettings().m_exeFolder, c.kept);
        // The first row stores Other(). Without this reset, the following rows would open with
        // that folder and could not revert to start.
        GetAppSettings().m_exeFolder = start;
    }
}

TEST_F(ExportDialogTest, BrowseTakesTheChosenFolderAndCancellingKeepsTheField)
{
    NEED_GUI();
    struct Case {
        const char* what;
        bool choose;
    } cases[] = {{"chosen", true}, {"cancelled", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVSTDlg dialog;
        CString shown;
        bool browserShown = false;
        RunDialog(dialog, [&] {
            Type(dialog, IDC_EXPORT_NAME, "Typed before browsing");
            const CString chosen = Other();
            // Set before the click, because Browse runs the chooser in a loop of its own and Click
            // returns only when that has ended. The timer works inside that loop; the outer timer
            // of RunDialog is busy meanwhile and does nothing.
            PollOnGui(
                [&] {
                    if (!IsFolderBrowserShown())
                        return false;
                    browserShown = true;
                    // Null stands for cancelling. The pointer to the local is valid here, since
                    // the steps are still waiting in Click.
                    EndFolderBrowser(c.choose ? &chosen : nullptr);
                    return true;
                },
                [] { EndFolderBrowser(nullptr); });
            Click(dialog, IDC_EXPORT_BROWSE);
            shown = Text(dialog, IDC_EXPORT_FOLDER);
            EXPECT_EQ(Text(dialog, IDC_EXPORT_NAME), "Typed before browsing");
            dialog.OnCancel();
        });
        EXPECT_TRUE(browserShown);
        // The dialog is cancelled in both rows, so the settings still hold the first folder when
        // the second row expects it.
        EXPECT_EQ(shown, c.choose ? Other() : GetAppSettings().m_pluginsFolder);
        EXPECT_EQ(dialog.m_strFolder, shown);
    }
}

TEST_F(ExportDialogTest, RandomMakesANewIdAndKeepsWhatWasTyped)
{
    NEED_GUI();
    // A stored id is shown as it is, so the text before the button is pressed is known and no
    // random draw is involved.
    GetAppSettings().m_lastPluginsId = "zzzz";
    CVSTDlg dialog;
    CString before, after;
    RunDialog(dialog, [&] {
        before = Text(dialog, IDC_EXPORT_PLUGIN_ID);
        Type(dialog, IDC_EXPORT_NAME, "Typed");
        Click(dialog, IDC_EXPORT_RANDOM_ID);
        after = Text(dialog, IDC_EXPORT_PLUGIN_ID);
        EXPECT_EQ(Text(dialog, IDC_EXPORT_NAME), "Typed");
        dialog.OnCancel();
    });
    EXPECT_EQ(before, "zzzz");
    EXPECT_TRUE(IsValidRandomId(after)) << after.c_str();
    // The members carry the new id and the typed name even though the dialog is cancelled: the
    // button takes in the fields before it shows the new id.
    EXPECT_EQ(dialog.m_strPluginId, after);
    EXPECT_EQ(dialog.m_strName, "Typed");
}

// The id takes four characters, typed or set; OK stores what the box holds.
TEST_F(ExportDialogTest, ThePluginIdTakesFourCharacters)
{
    NEED_GUI();
    CVSTDlg dialog;
    CString typed;
    RunDialog(dialog, [&] {
        Control* id = FindControl(&dialog, IDC_EXPORT_PLUGIN_ID);
        // The box opens with a random id of four characters, which would leave no room for the
        // keys.
        id->SetWindowText("");
        id->SetFocus();
        zvtest::RunGuiUntil([&] { return id->HasFocus(); });
        // Six keys for a box that takes four. They are pressed without Shift, so the letters
        // arrive in lower case and "qrst" remains.
        for (int vk : {'Q', 'R', 'S', 'T', 'U', 'V'}) {
            simulate::KeyDown(vk);
            simulate::KeyUp(vk);
        }
        zvtest::RunGuiUntil([&] { return id->GetWindowText().GetLength() >= 4; });
        // The wait above ends at the fourth character. This pause gives the last two keys time to
        // arrive, so a box that accepted them would be caught.
        App::RunUntil([] { return false; }, 100);
        typed = id->GetWindowText();
        // The same limit for text set from code: of six characters the first four stay, and OK
        // stores "ABCD".
        id->SetWindowText("ABCDEF");
        Click(dialog, IDOK);
    });
    EXPECT_EQ(typed, "qrst");
    EXPECT_EQ(dialog.m_strPluginId, "ABCD");
    EXPECT_EQ(GetAppSettings().m_lastPluginsId, "ABCD");
}

// An id holding a letter Windows-1252 lacks (more than one byte) is refused with a box naming it,
// and the dialog stays for another id: a host would know the plug-in by other bytes.
TEST_F(ExportDialogTest, APluginIdOfLettersWindows1252LacksIsRefused)
{
    NEED_GUI();
    CVSTDlg dialog;
    // Has to be in place before OK is pressed, since it collects the text of the box that the
    // refusal raises.
    CMessageRecorder messages;
    bool stayed = false;
    const int result = RunDialog(dialog, [&] {
        Type(dialog, IDC_EXPORT_PLUGIN_ID, Utf8ToAnsi("\u65e5ab\u00e9"));
        Click(dialog, IDOK);
        // Noted between the two OK clicks: the window is still there and nothing has been
        // accepted.
        stayed = dialog.IsWindow() && !dialog.m_bAccepted;
        // Four characters of one byte each in Windows-1252, two of them beyond ASCII, so the
        // second OK goes through. The count of one message below shows that only the first id was
        // refused.
        Type(dialog, IDC_EXPORT_PLUGIN_ID, "ab\xE9\x80");
        Click(dialog, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_GE(messages.Texts()[0].Find(Utf8ToAnsi("\"\u65e5ab\u00e9\"")), 0) << messages.Texts()[0].c_str();
    EXPECT_EQ(dialog.m_strPluginId, "ab\xE9\x80");
}

// The ids against an independent model of the run time's generator and of the single-precision
// arithmetic that maps its values to characters.
TEST(PluginId, DrawsAsTheRunTimesGeneratorWithSinglePrecisionFactors)
{
    // f32 rounds to single precision after each step, as float arithmetic does. For seed 0 the
    // first value is 38, which maps to 32.1 and so to a blank, which is dropped. The second is
    // 7719: 7719 / 32767 * 93 + 32 is about 53.9, cut to 53, the character '5'. Drawing goes on
    // until four characters are kept.
    const char* model = R"(
import struct, sys
def f32(x): return struct.unpack('<f', struct.pack('<f', x))[0]
scale = f32(1.0 / 32767.0)
for seed in sys.argv[1:]:
    state = int(seed) & 0xFFFFFFFF
    out = ''
    while len(out) < 4:
        state = (state * 214013 + 2531011) & 0xFFFFFFFF
        r = (state >> 16) & 0x7FFF
        c = int(f32(f32(f32(float(r) * scale) * f32(93.0)) + f32(32.0)))
        if chr(c) not in ' !"%&<>':
            out += chr(c)
    print(' '.join('%02X' % b for b in out.encode('latin-1')))
)";
    // Value-initialised, so the fields not set below are zero.
    CUtcTime late = {};
    late.wMinute = 59;
    late.wSecond = 59;
    late.wMilliseconds = 999;
    CUtcTime early = {};
    early.wMinute = 0;
    early.wSecond = 1;
    early.wMilliseconds = 2;
    const unsigned seeds[] = {0, 1, PluginIdSeed(early), 123456, 4711042, PluginIdSeed(late)};
    // The seed is minute * 100000 + second * 1000 + milliseconds. 59:59.999 gives 5900000 + 59000
    // + 999 = 5959999, the largest, and 0:01.002 gives 1002.
    EXPECT_EQ(PluginIdSeed(late), 5959999u);
    EXPECT_EQ(PluginIdSeed(early), 1002u);
    std::vector<std::string> args;
    for (unsigned seed : seeds)
        args.push_back(std::to_string(seed));
    // The model prints one line of hex bytes for each seed, in the order of the arguments; the
    // loop below builds the same text.
    const std::string expected = zvtest::RunPython(model, args);
    std::string got;
    for (unsigned seed : seeds) {
        // Seeding again for each id starts the generator afresh, as the model does. Without it,
        // the second id would go on from the first one's state.
        CrtSrand(seed);
        const CString id = DrawPluginId();
        got += zvtest::Hex(std::vector<BYTE>(id.c_str(), id.c_str() + id.GetLength())) + "\n";
    }
    EXPECT_EQ(got, expected);
}

TEST(PluginId, EverySeedOfAnHourGivesOnlyAllowedCharacters)
{
    // Goes from 0 to the largest seed PluginIdSeed can give within an hour. Steps of 997 test 5978
    // seeds and, not being a divisor of 1000, vary the millisecond part too.
    for (unsigned seed = 0; seed <= 5959999u; seed += 997) {
        CrtSrand(seed);
        const CString id = DrawPluginId();
        ASSERT_TRUE(IsValidRandomId(id)) << "seed " << seed << ": " << id.c_str();
    }
}

// An export asks the maker the start-up installs: our dialogs, whose OK stores the fields
// for the export to find.
TEST_F(ExportDialogTest, TheExportsMakerGivesTheProgramsDialogs)
{
    NEED_GUI();
    // The maker is shared by the whole process. Setting it gives back the one before, which is put
    // in again at the end for the other tests.
    const ExportDialogMaker previous = SetExportDialogMaker(nullptr);
    InstallExportDialogs();
    {
        std::unique_ptr<CExportDialog> dialog = MakeExportDialog(CExportDialog::kPlugin);
        // The maker answers the base type. The cast shows that the program's own dialog was made,
        // and RunDialog needs its window.
        auto* plugin = dynamic_cast<CVSTDlg*>(dialog.get());
        ASSERT_TRUE(plugin);
        EXPECT_EQ(dialog->m_strFolder, GetAppSettings().m_pluginsFolder);
        // Nothing is typed into the name box, so finding "Proposed" in the settings shows that a
        // proposal passes through the box and OK.
        dialog->m_strName = "Proposed";
        EXPECT_EQ(RunDialog(*plugin,
                            [&] {
                                Type(*plugin, IDC_EXPORT_FOLDER, Other());
                                Click(*plugin, IDOK);
                            }),
                  IDOK);
        EXPECT_EQ(GetAppSettings().m_lastPluginName, "Proposed");
        EXPECT_EQ(GetAppSettings().m_pluginsFolder, Other());
    }
    {
        std::unique_ptr<CExportDialog> dialog = MakeExportDialog(CExportDialog::kApplication);
        auto* application = dynamic_cast<CEXEDlg*>(dialog.get());
        ASSERT_TRUE(application);
        EXPECT_EQ(dialog->m_strFolder, GetAppSettings().m_exeFolder);
        EXPECT_EQ(RunDialog(*application, [&] { Click(*application, IDOK); }), IDOK);
        // SetUp left the last name empty, so OK stores the built-in proposal.
        EXPECT_EQ(GetAppSettings().m_lastExeName, "Zarvotune Application");
    }
    SetExportDialogMaker(previous);
}

// The list as a user works it: a click on the first row, the down key, OK with the mouse.
TEST_F(ExportDialogTest, PluginSelectionFollowsTheUsersChoice)
{
    NEED_GUI();
    {
        SCOPED_TRACE("nothing selected");
        CDlgVstSelect dialog;
        dialog.m_plugins.Add("Alpha");
        EXPECT_EQ(RunDialog(dialog, [&] { Click(dialog, IDOK); }), IDOK);
        // OK without a selection is allowed, and the caller recognises it by index -1 and an empty
        // name.
        EXPECT_EQ(dialog.m_nSelected, -1);
        EXPECT_EQ(dialog.m_strSelected, "");
    }
    {
        SCOPED_TRACE("clicked and moved down");
        CDlgVstSelect dialog;
        for (const char* name : {"Alpha", "Beta", "Gamma"})
            dialog.m_plugins.Add(name);
        // -2 is neither an index nor the -1 for no selection, so steps that never ran cannot look
        // like a result.
        int count = 0, afterClick = -2;
        CString textAfterClick;
        const int result = RunDialog(dialog, [&] {
            count = dialog.m_list.GetCount();
            const CRect list = dialog.m_list.GetWindowRect();
            // A point just inside the top left corner of the list, which falls on its first row.
            simulate::MouseMove(list.left + 30, list.top + 8);
            App::RunUntil([] { return false; }, 50);
            simulate::MouseDown(1);
            simulate::MouseUp(1);
            // The click must have been handled before the key is sent, because the down key moves
            // on from the selected row, here from 0 to 1.
            zvtest::RunGuiUntil([&] { return dialog.m_nSelected >= 0; });
            afterClick = dialog.m_nSelected;
            textAfterClick = dialog.m_strSelected;
            simulate::KeyDown(VK_DOWN);
            simulate::KeyUp(VK_DOWN);
            zvtest::RunGuiUntil([&] { return dialog.m_nSelected == 1; });
            ClickOn(*FindControl(&dialog, IDOK));
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(count, 3);
        EXPECT_EQ(afterClick, 0);
        EXPECT_EQ(textAfterClick, "Alpha");
        EXPECT_EQ(dialog.m_nSelected, 1);
        EXPECT_EQ(dialog.m_strSelected, "Beta");
    }
    {
        SCOPED_TRACE("the plug-ins folder");
        // No names are added here, so the dialog lists the plug-ins folder itself. The files are
        // written as Beta, then Alpha, and come out in name order. The text file has the same
        // bytes as the others, so it is its name that keeps it out.
        const CString folder = GetAppSettings().m_pluginsFolder;
        for (const char* name : {"Beta.so", "Alpha.so", "notes.txt"})
            zvtest::WriteAll(JoinPath(folder, name).str(), {0x7F, 'E', 'L', 'F'});
        CDlgVstSelect dialog;
        std::vector<std::string> listed;
        EXPECT_EQ(RunDialog(dialog,
                            [&] {
                                for (int i = 0; i < dialog.m_list.GetCount(); i++)
                                    listed.push_back(dialog.m_list.GetText(i).str());
                                dialog.m_list.SetCurSel(1);
                                // Calls the handler directly after selecting from code, so the
                                // test does not depend on SetCurSel announcing the change.
                                dialog.OnSelChange();
                                Click(dialog, IDOK);
                            }),
                  IDOK);
        EXPECT_EQ(listed, (std::vector<std::string>{"Alpha.so", "Beta.so"}));
        EXPECT_EQ(dialog.m_strSelected, "Beta.so");
    }
    {
        SCOPED_TRACE("double-click");
        CDlgVstSelect dialog;
        for (const char* name : {"Alpha", "Beta"})
            dialog.m_plugins.Add(name);
        EXPECT_EQ(RunDialog(dialog,
                            [&] {
                                const CRect list = dialog.m_list.GetWindowRect();
                                simulate::MouseMove(list.left + 30, list.top + 8);
                                App::RunUntil([] { return false; }, 50);
                                // Two clicks at the same point without a pause count as a
                                // double-click. No OK follows: the double-click itself has to
                                // select the row and end the dialog with IDOK.
                                for (int i = 0; i < 2; i++) {
                                    simulate::MouseDown(1);
                                    simulate::MouseUp(1);
                                }
                            }),
                  IDOK);
        EXPECT_EQ(dialog.m_nSelected, 0);
        EXPECT_EQ(dialog.m_strSelected, "Alpha");
    }
    {
        SCOPED_TRACE("Escape");
        CDlgVstSelect dialog;
        EXPECT_EQ(RunDialog(dialog,
                            [&] {
                                // The simulated key goes to whatever has the focus, so the list
                                // must have it first.
                                dialog.m_list.SetFocus();
                                zvtest::RunGuiUntil([&] { return dialog.m_list.HasFocus(); });
                                simulate::KeyDown(VK_ESCAPE);
                                simulate::KeyUp(VK_ESCAPE);
                            }),
                  IDCANCEL);
    }
}

// A plug-in component asks the maker the start-up installs: the program's list, offering the
// libraries of the component's folder, the choice handed back.
TEST_F(ExportDialogTest, ThePluginComponentsMakerGivesTheProgramsList)
{
    NEED_GUI();
    const PluginSelectDialogMaker previous = SetPluginSelectDialogMaker(nullptr);
    // With no maker installed the component gets no dialog, so the object made further down must
    // come from InstallPluginSelectDialog.
    EXPECT_EQ(MakePluginSelectDialog(), nullptr);
    InstallPluginSelectDialog();
    std::unique_ptr<CPluginSelectDialog> chooser = MakePluginSelectDialog();
    auto* program = dynamic_cast<CAppPluginSelectDialog*>(chooser.get());
    ASSERT_TRUE(program);
    // A folder other than the one in the settings, so the names listed can come only from
    // m_folder.
    const CString folder = JoinPath(GetAppSettings().m_pluginsFolder, "own");
    std::filesystem::create_directories(folder.str());
    for (const char* name : {"Beta.so", "Alpha.so", "notes.txt"})
        zvtest::WriteAll(JoinPath(folder, name).str(), {0x7F, 'E', 'L', 'F'});
    chooser->m_folder = folder;
    // The chooser holds the real window as a member. The steps work on that, while the results are
    // read from the chooser's own fields.
    CDlgVstSelect& dialog = program->m_dialog;
    std::vector<std::string> listed;
    // RunDialog would call DoModal on the inner window. Here the chooser's DoModal is under test,
    // so the same waiting and steps are set up by hand.
    PollOnGui(
        [&dialog, &listed] {
            if (!dialog.IsWindow() || !dialog.IsWindowVisible())
                return false;
            App::RunUntil([] { return false; }, 100);
            for (int i = 0; i < dialog.m_list.GetCount(); i++)
                listed.push_back(dialog.m_list.GetText(i).str());
            dialog.m_list.SetCurSel(1);
            dialog.OnSelChange();
            Click(dialog, IDOK);
            return true;
        },
        [&dialog] {
            ADD_FAILURE() << "the list was not ended";
            dialog.EndDialog(IDCANCEL);
        });
    EXPECT_EQ(chooser->DoModal(), IDOK);
    EXPECT_EQ(listed, (std::vector<std::string>{"Alpha.so", "Beta.so"}));
    // The choice has been copied from the inner dialog to the fields a component reads.
    EXPECT_EQ(chooser->m_nSelected, 1);
    EXPECT_EQ(chooser->m_strSelected, "Beta.so");
    SetPluginSelectDialogMaker(previous);
}

namespace {

// The program's maker, remembering the dialog it made last for the test to work it.
CExportDlg* g_lastMade = nullptr;
std::unique_ptr<CExportDialog> MakeAndRemember(CExportDialog::EKind kind)
{
    std::unique_ptr<CExportDialog> dialog = MakeAppExportDialog(kind);
    // A plain pointer that owns nothing. The dialog belongs to the export that asked for it, so
    // the pointer may be used only while that export is running.
    g_lastMade = dynamic_cast<CExportDlg*>(dialog.get());
    return dialog;
}

}  // namespace

// A module's export runs our dialog with its proposals; OK gives the typed name and the
// stream, Cancel an empty name, nothing written and the settings as they were.
TEST_F(ExportDialogTest, AModulesExportRunsTheDialogWithItsProposals)
{
    NEED_GUI();
    const ExportDialogMaker previous = SetExportDialogMaker(MakeAndRemember);
    // Declared before the modules, which are built with its address, so it outlives them.
    CSynth engine;
    std::unique_ptr<CInstModule> top(new CInstModule(&engine, nullptr, nullptr, 10, 10));
    auto* sub = static_cast<CInstModule*>(top->CreateInst(&engine, top.get(), 1, 20, 4));
    ASSERT_TRUE(sub);
    top->GetSchematic()->AddComponent(sub);
    sub->SetCaption("Synth");
    // The module's label is proposed first; once exported, the name it was exported under.
    struct Case {
        const char* what;
        bool ok;
        const char* proposed;
    } cases[] = {{"OK", true, "Synth"}, {"Cancel", false, "Organ"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SExportSettings before = SExportSettings::Of(GetAppSettings());
        // Forgets the dialog of the row before, so the poll below waits for the new one and does
        // not touch one whose export is over.
        g_lastMade = nullptr;
        CString proposed;
        // Set up first, since WriteExeStream opens the dialog itself and comes back only when it
        // has ended.
        PollOnGui(
            [&] {
                if (!g_lastMade || !g_lastMade->IsWindowVisible())
                    return false;
                CExportDlg& dialog = *g_lastMade;
                proposed = Text(dialog, IDC_EXPORT_NAME);
                Type(dialog, IDC_EXPORT_NAME, "Organ");
                Type(dialog, IDC_EXPORT_FOLDER, Other());
                // The name and folder are typed in both rows, so Cancel has changes to throw away.
                Click(dialog, c.ok ? IDOK : IDCANCEL);
                return true;
            },
            [] {
                ADD_FAILURE() << "no dialog was shown";
                if (g_lastMade)
                    g_lastMade->EndDialog(IDCANCEL);
            });
        CMemFile file;
        CString name;
        {
            CArchive ar(&file, CArchive::store);
            sub->WriteExeStream(name, ar);
            // Closing the archive flushes its buffer into the file; read earlier, the length could
            // miss bytes still waiting there.
            ar.Close();
        }
        EXPECT_EQ(proposed, c.proposed);
        if (c.ok) {
            EXPECT_EQ(name, "Organ");
            EXPECT_GT(file.GetLength(), 0);
            // Only the name and the folder differ: the vendor and the version were left as
            // proposed and are stored with the values they had.
            SExportSettings expected = before;
            expected.exeName = "Organ";
            expected.exeFolder = Other().str();
            EXPECT_TRUE(SExportSettings::Of(GetAppSettings()) == expected);
        } else {
            EXPECT_EQ(name, "");
            EXPECT_EQ(file.GetLength(), 0);
            EXPECT_TRUE(SExportSettings::Of(GetAppSettings()) == before);
        }
        // The OK row stores Other(); the next row starts from the first folder again.
        GetAppSettings().m_exeFolder = m_dir.File("apps").c_str();
    }
    // The modules go while the engine they were made with still exists.
    top.reset();
    SetExportDialogMaker(previous);
}

// Tab moves the focus from field to field, as in any dialog.
TEST_F(ExportDialogTest, TabMovesThroughTheFields)
{
    NEED_GUI();
    CEXEDlg dialog;
    std::vector<UINT> visited;
    RunDialog(dialog, [&] {
        Control* name = FindControl(&dialog, IDC_EXPORT_NAME);
        name->SetFocus();
        zvtest::RunGuiUntil([&] { return name->HasFocus(); });
        // The control of the first rows that has the focus, 0 for none of them.
        auto focused = [&]() -> UINT {
            // Goes by the ids in the order of the rows; 0 also covers the moment in which none of
            // these controls has the focus.
            for (UINT id : {IDC_EXPORT_NAME, IDC_EXPORT_FOLDER, IDC_EXPORT_BROWSE, IDC_EXPORT_VENDOR})
                if (FindControl(&dialog, id)->HasFocus())
                    return id;
            return 0;
        };
        UINT current = focused();
        for (int i = 0; i < 2; i++) {
            simulate::KeyDown(VK_TAB);
            simulate::KeyUp(VK_TAB);
            // Each Tab is waited for before the next one is sent, so that every stop is recorded.
            // If the focus does not move, the wait runs out and the old id is recorded again,
            // which fails the comparison.
            zvtest::RunGuiUntil([&] { return focused() != current; });
            current = focused();
            visited.push_back(current);
        }
        dialog.OnCancel();
    });
    EXPECT_EQ(visited, (std::vector<UINT>{IDC_EXPORT_FOLDER, IDC_EXPORT_BROWSE}));
}
