// Texts and paths across the desktop's edge, on a real X display: a control shows a text with its
// own letters and gives it back as it was set, what the user puts in is kept letter for letter,
// a byte Windows-1252 defines is shown as its own letter whatever bytes follow it (in the
// controls, the caption, the clipboard and on the terminal), and a folder chooser starts in and
// answers the very folder it was given, whatever its name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/graphics/Image.h"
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

// Windows-1252 leaves these five bytes undefined: Python's cp1252 has no letter for them.
bool IsDefined(int byte)
{
    return byte != 0x81 && byte != 0x8D && byte != 0x8F && byte != 0x90 && byte != 0x9D;
}

// Texts of Windows-1252 letters whose bytes UTF-8 reads as other letters, or begins to: every
// byte 0xC2..0xF4 (what opens a UTF-8 letter of two to four bytes) followed by one byte
// 0x80..0xBF (what continues one), and a sample of such a byte 0xE0..0xEF followed by two (every
// 7th) and of 0xF0..0xF4 followed by three (every 343rd), the undefined bytes aside: 3009, 7957
// and 2994 cases. Each well-formed one was once read as one letter. The cases are joined by
// spaces into lines of kCasesPerLine, kLinesPerText lines a text (a label and a list box show
// a text's lines one under the other).
constexpr int kCasesPerLine = 24;
constexpr int kLinesPerText = 64;

struct SLookalikeText {
    CString text;                // the lines joined by spaces
    std::vector<CString> lines;  // the cases of each line joined by spaces
};

std::vector<SLookalikeText> LookalikeTexts()
{
    std::vector<std::string> cases;
    std::vector<int> continuations;
    for (int b = 0x80; b <= 0xBF; ++b) {
        if (IsDefined(b))
            continuations.push_back(b);
    }
    for (int lead = 0xC2; lead <= 0xF4; ++lead) {
        for (int c : continuations)
            cases.push_back({char(lead), char(c)});
    }
    long n = 0;
    for (int lead = 0xE0; lead <= 0xEF; ++lead) {
        for (int c1 : continuations) {
            for (int c2 : continuations) {
                if (n++ % 7 == 0)
                    cases.push_back({char(lead), char(c1), char(c2)});
            }
        }
    }
    n = 0;
    for (int lead = 0xF0; lead <= 0xF4; ++lead) {
        for (int c1 : continuations) {
            for (int c2 : continuations) {
                for (int c3 : continuations) {
                    if (n++ % 343 == 0)
                        cases.push_back({char(lead), char(c1), char(c2), char(c3)});
                }
            }
        }
    }
    std::vector<SLookalikeText> texts;
    for (size_t k = 0; k < cases.size(); ++k) {
        if (k % (kCasesPerLine * kLinesPerText) == 0)
            texts.emplace_back();
        SLookalikeText& t = texts.back();
        if (k % kCasesPerLine == 0)
            t.lines.emplace_back();
        CString& line = t.lines.back();
        line += CString(line.IsEmpty() ? "" : " ") + CString(cases[k]);
        t.text += CString(t.text.IsEmpty() ? "" : " ") + CString(cases[k]);
    }
    return texts;
}

// Each text's letters as Python's cp1252 codec reads its bytes, in UTF-8.
std::vector<std::string> Cp1252Letters(const std::vector<SLookalikeText>& texts)
{
    zvtest::TempDir dir;
    const std::string file = dir.File("texts");
    {
        std::ofstream out(file, std::ios::binary);
        for (const SLookalikeText& t : texts)
            out << t.text.str() << '\0';
    }
    const std::string letters = zvtest::RunPython(
        "import sys\n"
        "texts = open(sys.argv[1], 'rb').read().split(b'\\0')[:-1]\n"
        "sys.stdout.buffer.write(b''.join(t.decode('cp1252').encode('utf-8') + b'\\0' for t in texts))\n",
        {file});
    std::vector<std::string> out;
    std::istringstream in(letters);
    for (std::string one; std::getline(in, one, '\0');)
        out.push_back(one);
    return out;
}

// The caption a window gives the window manager (_NET_WM_NAME, UTF-8) as another program reads
// it: xprop's bytes in hex, so that nothing on the way escapes a letter.
std::string CaptionOf(const std::string& windowId)
{
    int code = -1;
    const std::string out = zvtest::RunCommand(
        "xprop -id " + windowId + " -notype -f _NET_WM_NAME 8x ' $0+\\n' _NET_WM_NAME 2>/dev/null", &code);
    std::string bytes;
    for (size_t at = out.find("0x"); code == 0 && at != std::string::npos; at = out.find("0x", at + 2))
        bytes += char(std::strtol(out.c_str() + at, nullptr, 16));
    return bytes;
}

// Where two byte strings first differ, for a failure's message: the offset, and up to 12 bytes
// of each from the letter before on, in hex.
std::string FirstDifference(const std::string& got, const std::string& expected)
{
    size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    if (at == got.size() && at == expected.size())
        return "the same";
    const size_t from = at > 4 ? at - 4 : 0;
    auto hex = [&](const std::string& s) {
        std::string out;
        for (size_t i = from; i < s.size() && i < from + 12; ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, "%02X ", unsigned(static_cast<unsigned char>(s[i])));
            out += byte;
        }
        return out;
    };
    return "first differs at byte " + std::to_string(at) + ": got " + hex(got) + "| expected " + hex(expected);
}

// What the screen shows of parts of the window's client area (client pixels), each row by row,
// from one look; empty when the window is not on the screen.
std::vector<std::vector<DWORD>> ShownPixels(const gui::Window& window, const std::vector<CRect>& parts)
{
    std::vector<std::vector<DWORD>> out;
    const std::unique_ptr<gdip::Bitmap> shot = window.GrabScreenPixels();
    if (!shot)
        return out;
    for (const CRect& part : parts) {
        out.emplace_back();
        for (int y = part.top; y < part.bottom && y < int(shot->GetHeight()); ++y) {
            for (int x = part.left; x < part.right && x < int(shot->GetWidth()); ++x) {
                gdip::Color c;
                shot->GetPixel(x, y, &c);
                out.back().push_back(c.GetValue());
            }
        }
    }
    return out;
}

// Whether a look at a part (ShownPixels) shows anything drawn inside its edges: a pixel more
// than `inset` pixels from each edge that differs from the others. An empty label is its
// window's face, an empty list box white inside its frame, whose colour says whether it has
// the focus.
bool ShowsText(const std::vector<DWORD>& look, const CRect& part, int inset)
{
    const int width = part.Width();
    if (look.size() != size_t(width) * size_t(part.Height()))
        return false;
    const DWORD face = look[size_t(inset) * size_t(width) + size_t(inset)];
    for (int y = inset; y < part.Height() - inset; ++y) {
        for (int x = inset; x < width - inset; ++x) {
            if (look[size_t(y) * size_t(width) + size_t(x)] != face)
                return true;
        }
    }
    return false;
}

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

// Every byte Windows-1252 defines is its own letter whatever bytes follow it, at each edge: an
// edit box of the window layer (EditControl), a dialog's edit box, a static label, a list box
// and a frame's caption give each text back as it was set, and show its letters as Python's
// cp1252 codec reads its bytes. Read as another program reads them: the boxes' text copied
// (Copy, and Ctrl+A Ctrl+C as a person copies) and read with xclip, the caption with xprop.
// Nothing copies a label or a list box: the same letters copied by another program (xclip) and
// pasted into the edit box are the text's very bytes, so the label and the list box show what
// they show for those letters; where the pasted bytes differ, the label's and the list box's
// pictures of both are compared, and differ where the letters shown differ. The first and the
// last text are looked at in any case: their lines are drawn (a look takes a while, the
// texts between are left to the paste).
TEST(DesktopText, EachWindows1252ByteIsShownAsItsOwnLetterWhateverBytesFollowIt)
{
    NEED_GUI();
    if (!zvtest::HaveXdotool() || !zvtest::HaveXclip())
        GTEST_SKIP() << "no xdotool or xclip";
    const std::vector<SLookalikeText> texts = LookalikeTexts();
    const std::vector<std::string> letters = Cp1252Letters(texts);
    ASSERT_EQ(letters.size(), texts.size());
    FrameWindow frame;
    const CString title = "Windows-1252 at the desktop";
    ASSERT_TRUE(frame.Create(title, CRect(0, 0, 1260, 640)));
    // The parts below whole, whatever frame a window manager puts around them.
    frame.SetClientSize(1260, 640);
    EditControl edit;
    ASSERT_TRUE(edit.Create(&frame, CRect(10, 10, 1240, 40), WS_VISIBLE, 1));
    EditBox box;
    ASSERT_TRUE(box.Create(&frame, CRect(10, 50, 1240, 80), 2));
    const CRect labelRect(10, 90, 1240, 330), listRect(10, 340, 1240, 630);
    StaticText label;
    ASSERT_TRUE(label.Create(&frame, "", labelRect, 3));
    ListBox list;
    ASSERT_TRUE(list.Create(&frame, listRect, 4));
    const std::vector<CRect> parts = {labelRect, listRect};
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return frame.IsWindowVisible() && !ShownPixels(frame, parts).empty(); }));
    // Found once the display server has mapped it (a window manager maps it in its own time).
    std::string frameId;
    ASSERT_TRUE(zvtest::RetryUntil(
        [&] {
            int code = -1;
            frameId = zvtest::RunCommand("xdotool search --onlyvisible --name '^" + title.str() + "$'", &code);
            frameId = frameId.substr(0, frameId.find('\n'));
        },
        [&] { return !frameId.empty(); }));
    // Keys reach the frame while the pointer rests over it (no window manager gives focus).
    const CRect screen = frame.GetWindowRect();
    zvtest::Xdo("mousemove " + std::to_string(screen.left + 600) + " " + std::to_string(screen.top + 200));

    // The label's and the list box's pictures: empty, then showing lines once two looks agree.
    constexpr int kInset = 4;  // pixels: past a list box's frame
    auto showText = [&](const std::vector<std::vector<DWORD>>& look, bool text) {
        return look.size() == 2 && ShowsText(look[0], labelRect, kInset) == text &&
               ShowsText(look[1], listRect, kInset) == text;
    };
    auto show = [&](const std::vector<CString>& lines, std::vector<std::vector<DWORD>>* shown) {
        label.SetWindowText("");
        list.ResetContent();
        EXPECT_TRUE(zvtest::RunGuiUntil([&] { return showText(ShownPixels(frame, parts), false); }))
            << "the label and the list box empty";
        CString joined;
        for (const CString& line : lines) {
            joined += (joined.IsEmpty() ? "" : "\n") + line;
            list.AddString(line);
        }
        label.SetWindowText(joined);
        EXPECT_TRUE(label.GetWindowText() == joined);
        std::vector<std::vector<DWORD>> last;
        EXPECT_TRUE(zvtest::RunGuiUntil([&] {
            *shown = ShownPixels(frame, parts);
            const bool settled = *shown == last && showText(*shown, true);
            last = *shown;
            return settled;
        })) << "the label and the list box showing lines";
    };

    std::string lastCaption = CaptionOf(frameId);
    for (size_t k = 0; k < texts.size(); ++k) {
        SCOPED_TRACE("text " + std::to_string(k) + ", opening " + letters[k].substr(0, 40));
        const CString& text = texts[k].text;
        edit.SetWindowText(text);
        box.SetWindowText(text);
        frame.SetWindowText(text);
        CString labelText;
        for (const CString& line : texts[k].lines)
            labelText += (labelText.IsEmpty() ? "" : "\n") + line;
        label.SetWindowText(labelText);
        list.ResetContent();
        for (const CString& line : texts[k].lines)
            list.AddString(line);
        EXPECT_TRUE(edit.GetWindowText() == text);
        EXPECT_TRUE(box.GetWindowText() == text);
        EXPECT_TRUE(frame.GetWindowText() == text);
        EXPECT_TRUE(label.GetWindowText() == labelText);
        ASSERT_EQ(list.GetCount(), int(texts[k].lines.size()));
        for (int row = 0; row < list.GetCount(); ++row)
            EXPECT_TRUE(list.GetText(row) == texts[k].lines[size_t(row)]) << "row " << row;

        // The caption, once it is no longer the one before.
        std::string caption;
        EXPECT_TRUE(zvtest::RunGuiUntil([&] { return (caption = CaptionOf(frameId)) != lastCaption; }));
        EXPECT_TRUE(caption == letters[k]) << "caption: " << FirstDifference(caption, letters[k]);
        lastCaption = caption;
        // The boxes' copies.
        edit.SetSel(0, -1);
        edit.Copy();
        std::string copied = zvtest::XclipRead();
        EXPECT_TRUE(copied == letters[k]) << "Copy: " << FirstDifference(copied, letters[k]);
        const CString before = "copied before";
        ASSERT_TRUE(SetClipboardText(before));
        box.SetFocus();
        CString now;
        EXPECT_TRUE(zvtest::RetryUntil([] { zvtest::Xdo("key ctrl+a ctrl+c"); },
                                       [&] { return GetClipboardText(&now) && now != before; }));
        copied = zvtest::XclipRead();
        EXPECT_TRUE(copied == letters[k]) << "Ctrl+C: " << FirstDifference(copied, letters[k]);

        // The same letters as another program gives them, pasted.
        CString pasted;
        {
            zvtest::XclipOwner other(letters[k]);
            ASSERT_TRUE(other.Serving());
            edit.SetWindowText("-");
            edit.SetSel(0, -1);
            edit.Paste();
            EXPECT_TRUE(zvtest::RunGuiUntil([&] { return (pasted = edit.GetWindowText()) != "-"; }));
        }
        EXPECT_TRUE(pasted == text) << "pasted: " << FirstDifference(pasted.str(), text.str());
        std::vector<std::vector<DWORD>> shown;
        if (pasted != text || k == 0 || k + 1 == texts.size())
            show(texts[k].lines, &shown);
        if (pasted != text) {
            std::vector<CString> lines;
            std::istringstream words(pasted.str());
            int inLine = 0;
            for (std::string word; std::getline(words, word, ' '); inLine = (inLine + 1) % kCasesPerLine) {
                if (inLine == 0)
                    lines.emplace_back();
                lines.back() += CString(inLine == 0 ? "" : " ") + CString(word);
            }
            std::vector<std::vector<DWORD>> typed;
            show(lines, &typed);
            EXPECT_TRUE(typed.size() == 2 && typed[0] == shown[0]) << "the label shows other letters";
            EXPECT_TRUE(typed.size() == 2 && typed[1] == shown[1]) << "the list box shows other letters";
        }
    }
    frame.DestroyWindow();
}

// A box that nobody can answer (an unattended run) writes its text to the standard error: the
// texts' Windows-1252 letters, as Python's cp1252 codec reads their bytes, in UTF-8.
TEST(DesktopText, AnUnattendedBoxWritesEachWindows1252ByteAsItsOwnLetter)
{
    const std::vector<SLookalikeText> texts = LookalikeTexts();
    const std::vector<std::string> letters = Cp1252Letters(texts);
    ASSERT_EQ(letters.size(), texts.size());
    SetUnattended(true);
    for (size_t k = 0; k < texts.size(); ++k) {
        SCOPED_TRACE("text " + std::to_string(k) + ", opening " + letters[k].substr(0, 40));
        testing::internal::CaptureStderr();
        EXPECT_EQ(ShowMessageBox(texts[k].text, MB_OK, "Windows-1252"), IDOK);
        const std::string written = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(written == "Windows-1252: " + letters[k] + "\n")
            << FirstDifference(written, "Windows-1252: " + letters[k] + "\n");
    }
    SetUnattended(false);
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
