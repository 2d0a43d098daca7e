// Texts and paths across the desktop's edge, on a real X display: a control shows a text with its
// own letters and gives it back as it was set, what the user puts in is kept letter for letter,
// and a folder chooser starts in and answers the very folder it was given, whatever its name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/FileSystem.h"
#include "platform/window/App.h"
#include "platform/window/Clipboard.h"
#include "platform/window/Controls.h"
#include "platform/window/EditControl.h"
#include "platform/window/Window.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

using namespace gui;

namespace {

// Texts as the program holds them: letters Windows-1252 has and lacks, a name on disk that is no
// UTF-8 (a kept byte, shown as U+FFFD), and Windows-1252 letters whose bytes are UTF-8 too ("Ã©",
// "„Gruß“", "CAFÉ…"), which are their own letters.
const struct {
    const char* what;
    CString text;
} kTexts[] = {
    {"Windows-1252", "caf\xE9 \x80"},
    {"letters Windows-1252 lacks", Utf8ToAnsi("\u0141\u00f3d\u017a \u97f3 \U0001F3B9")},
    {"a kept byte", SystemToAnsi("caf\xE9.txt")},
    {"Windows-1252 that reads as UTF-8", CString("caf\xC3\xA9 \x84Gru\xDF\x93 CAF\xC9\x85 Fu\xDF\xBB")},
};

}  // namespace

TEST(DesktopText, AControlGivesBackTheTextItWasGivenAndKeepsWhatIsPutIn)
{
    NEED_GUI();
    FrameWindow frame;
    ASSERT_TRUE(frame.Create("Texts", CRect(40, 40, 440, 340)));
    EditControl edit;
    ASSERT_TRUE(edit.Create(&frame, CRect(10, 10, 300, 40), WS_VISIBLE, 1));
    EditBox box;
    ASSERT_TRUE(box.Create(&frame, CRect(10, 50, 300, 80), 2));
    StaticText label;
    ASSERT_TRUE(label.Create(&frame, "", CRect(10, 90, 300, 110), 3));
    ListBox list;
    ASSERT_TRUE(list.Create(&frame, CRect(10, 120, 300, 250), 4));
    for (const auto& c : kTexts) {
        SCOPED_TRACE(c.what);
        edit.SetWindowText(c.text);
        box.SetWindowText(c.text);
        label.SetWindowText(c.text);
        frame.SetWindowText(c.text);
        list.AddString(c.text);
        EXPECT_EQ(edit.GetWindowText(), c.text);
        EXPECT_EQ(box.GetWindowText(), c.text);
        EXPECT_EQ(label.GetWindowText(), c.text);
        EXPECT_EQ(frame.GetWindowText(), c.text);
        EXPECT_EQ(list.GetText(list.GetCount() - 1), c.text);
        // Shown with its own letters: the box's copy of what it shows, as another program reads it.
        edit.SetSel(0, -1);
        edit.Copy();
        CString copied;
        ASSERT_TRUE(GetClipboardText(&copied));
        EXPECT_EQ(AnsiToUtf8(copied), AnsiToUtf8(c.text));
    }
    // What the user puts in (a paste, as typing reaches the same box) is kept letter for letter,
    // and a changed box no longer gives back the text set before.
    for (const char* typed : {"\u65e5\u8a18.txt", "\u00c5ngstr\u00f6m \u20ac", "\U0001F3B9"}) {
        SCOPED_TRACE(typed);
        edit.SetWindowText(kTexts[2].text);
        ASSERT_TRUE(SetClipboardText(Utf8ToAnsi(typed)));
        edit.SetSel(0, -1);
        edit.Paste();
        EXPECT_TRUE(zvtest::RunGuiUntil([&] { return edit.GetWindowText() == Utf8ToAnsi(typed); }))
            << AnsiToUtf8(edit.GetWindowText());
    }
    // A box that takes three letters keeps three whole letters of a longer text.
    box.SetLimitText(3);
    box.SetWindowText(Utf8ToAnsi("\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8"));
    EXPECT_EQ(box.GetWindowText(), Utf8ToAnsi("\u65e5\u672c\u8a9e"));
    frame.DestroyWindow();
}

// The chooser is shown on the folder it is given and answered with OK (Return, as a person
// presses it): it answers that folder, by the name the program holds it, which reaches it again.
TEST(DesktopText, TheFolderChooserStartsInTheFolderItIsGivenAndAnswersItByTheSameName)
{
    NEED_GUI();
    if (!zvtest::HaveXdotool())
        GTEST_SKIP() << "no xdotool";
    zvtest::TempDir dir;
    const struct {
        const char* what;
        std::string name;  // on disk
    } cases[] = {
        {"\u00e9 and a CJK letter", "caf\xC3\xA9-\xE9\x9F\xB3"},
        {"Latin-1, no UTF-8", "caf\xE9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::mkdir(dir.File(c.name).c_str(), 0755), 0);
        const CString start = PathFromDisk(dir.File(c.name));
        ASSERT_TRUE(IsDirectory(start));
        // The hand presses Return on the chooser once it shows, again while it stays (a key it
        // took before it could take input); a chooser still there when the hand gives up is
        // cancelled, and the test fails.
        std::atomic<bool> shown{false}, answered{false}, gaveUp{false};
        const UINT_PTR watch = SetThreadTimer(50, [&](UINT_PTR) {
            if (IsFolderBrowserShown()) {
                shown = true;
                if (gaveUp)
                    EndFolderBrowser(nullptr);
            }
        });
        std::thread hand([&] {
            for (int waited = 0; !answered && waited < 2 * zvtest::kWaitBoundMs; waited += 300) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                int code = -1;
                if (shown)
                    zvtest::RunCommand("xdotool search --onlyvisible --name '^Folder at the edge$' windowfocus --sync "
                                       "key Return 2>/dev/null",
                                       &code);
            }
            gaveUp = true;
        });
        CString path = start;
        const bool chosen = BrowseForFolder(nullptr, "Folder at the edge", &path);
        answered = true;
        hand.join();
        KillThreadTimer(watch);
        EXPECT_TRUE(shown);
        EXPECT_TRUE(chosen);
        EXPECT_EQ(std::string(DiskPath(path)), dir.File(c.name));
        EXPECT_EQ(path, start);
    }
}
