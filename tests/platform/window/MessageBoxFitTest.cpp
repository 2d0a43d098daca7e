// A message box of about as many lines as the screen holds, on the display the program is given
// (its CTest wiring runs it on screens of several sizes, bare and under a window manager with a
// panel: tests/platform/window/CMakeLists.txt): with its frame, the box lies in the screen's work
// area, measured from outside (xprop and xwininfo: the work area the window manager names, the
// frame it puts around the box), whatever the count of lines and whatever scripts they mix.
// Short boxes show their lines as labels, and from some count on the box scrolls its text
// instead; a scrolling box still takes about the room the tallest box of labels took.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/window/App.h"
#include "platform/window/BoxTextArea.h"
#include "platform/window/MessageBoxDialog.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

namespace {

// The value of a line "<key> <number>" of a command's output (xwininfo's "  Width: 311"), or
// fallback when there is none.
int ValueAfter(const std::string& out, const std::string& key, int fallback = -1)
{
    const size_t at = out.find(key);
    if (at == std::string::npos)
        return fallback;
    int value = fallback;
    std::sscanf(out.c_str() + at + key.size(), "%d", &value);
    return value;
}

// The part of the screen that windows may take, as the window manager names it (_NET_WORKAREA:
// the screen less its panels), or the whole screen where none runs (a manager that ran on the
// display before may have left its name on the root).
wxRect WorkArea()
{
    int code = -1;
    const std::string area =
        zvtest::WindowManagerRuns() ? zvtest::RunCommand("xprop -root -notype _NET_WORKAREA 2>/dev/null", &code) : "";
    int x = 0, y = 0, w = 0, h = 0;
    const size_t equals = area.find('=');
    if (code == 0 && equals != std::string::npos &&
        std::sscanf(area.c_str() + equals + 1, " %d, %d, %d, %d", &x, &y, &w, &h) == 4)
        return wxRect(x, y, w, h);
    const std::string root = zvtest::RunCommand("xwininfo -root", &code);
    return wxRect(0, 0, ValueAfter(root, "Width:"), ValueAfter(root, "Height:"));
}

// A top-level window as the display server has it, by its title: the client area on the screen
// and the frame around it (the window manager's decorations, _NET_FRAME_EXTENTS: none on a bare
// display), and whether it is mapped on the screen.
struct SFrame {
    wxRect client, outer;
    bool viewable = false, framed = false;
    bool operator==(const SFrame& o) const
    {
        return client == o.client && outer == o.outer && viewable == o.viewable && framed == o.framed;
    }
};

SFrame FrameOf(const std::string& title)
{
    int code = -1;
    const std::string out = zvtest::RunCommand("xwininfo -stats -wm -name " + zvtest::ShellQuote(title) + " 2>/dev/null", &code);
    SFrame frame;
    if (code != 0)
        return frame;
    frame.client = wxRect(ValueAfter(out, "Absolute upper-left X:"), ValueAfter(out, "Absolute upper-left Y:"),
                          ValueAfter(out, "Width:"), ValueAfter(out, "Height:"));
    frame.viewable = out.find("IsViewable") != std::string::npos;
    int left = 0, right = 0, top = 0, bottom = 0;
    const size_t extents = out.find("Frame extents:");
    frame.framed = extents != std::string::npos &&
                   std::sscanf(out.c_str() + extents + 14, " %d, %d, %d, %d", &left, &right, &top, &bottom) == 4;
    frame.outer = wxRect(frame.client.x - left, frame.client.y - top, frame.client.width + left + right,
                         frame.client.height + top + bottom);
    return frame;
}

std::string Describe(const wxRect& r)
{
    return std::to_string(r.width) + "x" + std::to_string(r.height) + " at " + std::to_string(r.x) + "," +
           std::to_string(r.y);
}

// The message box on the screen with that caption; null when none is.
gui::MessageBoxDialog* BoxCaptioned(const wxString& caption)
{
    for (wxWindow* window : wxTopLevelWindows) {
        auto* box = dynamic_cast<gui::MessageBoxDialog*>(window);
        if (box && box->GetTitle() == caption && box->IsShownOnScreen())
            return box;
    }
    return nullptr;
}

// What a box showed: its frame once the display server and the window manager had placed it,
// its button on the screen, and its text area's line pitch, client height and the lines it
// measures taller than the pitch (a pitch of 0: the box shows labels).
struct SShownBox {
    SFrame frame;
    wxRect button;
    int pitch = 0, areaHeight = 0;
    std::vector<std::string> tooTall;
};

SShownBox ShowAndMeasure(const std::string& utf8, const std::string& caption, bool managed)
{
    SShownBox seen;
    zvtest::WhenShown([caption] { return BoxCaptioned(caption) != nullptr; }, [&] {
        gui::MessageBoxDialog& box = *BoxCaptioned(caption);
        if (gui::BoxTextArea* area = box.TextArea()) {
            seen.pitch = area->LineHeight();
            seen.areaHeight = area->GetClientSize().y;
            for (int k = 0; k < area->LineCount(); ++k) {
                const int height = area->GetTextExtent(area->LineText(k)).y;
                if (height > seen.pitch)
                    seen.tooTall.push_back("line " + std::to_string(k) + " (" + std::to_string(height) + " pixels)");
            }
        }
        // Until the server maps it where it stays (a window manager frames it first, and may
        // move it), as two looks in a row agree.
        SFrame last;
        zvtest::RunGuiUntil([&] {
            const SFrame now = FrameOf(caption);
            const bool settled = now.viewable && (now.framed || !managed) && now == last;
            last = now;
            return settled;
        });
        seen.frame = last;
        // Where the button is in the box, on the screen where the server has the box.
        for (wxWindow* child : box.GetChildren())
            if (auto* button = dynamic_cast<wxButton*>(child))
                seen.button = wxRect(seen.frame.client.GetTopLeft() + button->GetPosition(), button->GetSize());
        gui::App::EndMessageBox(IDOK);
    });
    EXPECT_EQ(ShowMessageBox(Utf8ToAnsi(utf8), MB_OK, CString(caption.c_str())), IDOK);
    return seen;
}

// Lines of Latin letters, as a log's, and one or every line of another script in their midst.
enum class EPlace { None, First, Middle, Last, Every };

struct SScriptCase {
    const char* what;
    const char* line;  // UTF-8
    EPlace place;
};

// Scripts whose lines the desktop sets taller than Latin ones (without their fonts, the boxes
// the text engine draws for their letters are taller too), and a line of a German and French
// user's quotes beside Japanese and an emoji: for a program without a window of its own (the
// Thai first, so that the program's first box has a line taller than the rest), and for one
// with a main window.
const SScriptCase kScripts[] = {
    {"Thai in the middle", "สวัสดีครับ ที่นี่คือเพลงของคืนนี้", EPlace::Middle},
    {"Latin alone", "", EPlace::None},
    {"Japanese first", "音楽の設定を開き、出力を選んでください。", EPlace::First},
    {"Devanagari last", "हिन्दी में संगीत की सेटिंग", EPlace::Last},
    {"quotes, Japanese and an emoji", "„Gruß“ « café » 日本 🎹 é", EPlace::Middle},
    {"Thai on every line", "สวัสดีครับ", EPlace::Every},
};
const SScriptCase kScriptsOverAWindow[] = {
    {"Chinese last", "请打开音乐设置并选择输出。", EPlace::Last},
    {"Korean in the middle", "음악 설정을 열고 출력을 선택하세요.", EPlace::Middle},
};

std::string LinesOf(const SScriptCase& c, int count)
{
    std::string text;
    for (int k = 1; k <= count; ++k) {
        const bool other = c.place == EPlace::Every || (c.place == EPlace::First && k == 1) ||
                           (c.place == EPlace::Middle && k == count / 2) || (c.place == EPlace::Last && k == count);
        text += (k > 1 ? "\n" : "") + (other ? std::string(c.line) : "Line " + std::to_string(k) + ": the take of the evening");
    }
    return text;
}

// For each mix of scripts, boxes of the counts of lines around what the work area holds (from
// a dozen lines fewer to one fewer, in the box's font at the pitch of the mix's lines): each
// box with its frame lies inside the work area, its button in the box; the boxes turn from
// labels to a text area that scrolls at one count within the range and stay so; a box that
// scrolls is within a line as tall as the tallest box of labels (it fills the room with whole
// lines, and scrolls only once another line would not have fitted as a label), shows whole
// lines, and no line of its area is taller than its pitch.
// The first box shows half a dozen lines short of what the work area holds, about where the
// text turns to scroll: until the window manager has framed a window of the program, the
// toolkit does not know how much its frame takes, and places and sizes the box without it.
void ExpectBoxesAroundWhatTheScreenHoldsToFit(const std::vector<SScriptCase>& scripts, const std::string& where)
{
    const wxRect work = WorkArea();
    const bool managed = zvtest::WindowManagerRuns();
    ASSERT_GT(work.height, 0);
    wxScreenDC dc;
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    for (const SScriptCase& c : scripts) {
        SCOPED_TRACE(std::string(c.what) + " on a work area of " + Describe(work) + (managed ? ", managed" : ", bare") + where);
        const int pitch = c.place == EPlace::Every ? dc.GetTextExtent(wxString::FromUTF8(c.line)).y : dc.GetCharHeight();
        const int most = work.height / pitch;
        std::vector<int> counts = {most - 6};
        for (int count = most - 12; count < most; ++count)
            if (count != most - 6)
                counts.push_back(count);
        std::map<int, SShownBox> boxes;
        for (int count : counts) {
            SCOPED_TRACE(std::to_string(count) + " lines");
            const std::string caption = "Fit " + std::to_string(&c - scripts.data()) + " " + std::to_string(count);
            const SShownBox& seen = boxes[count] = ShowAndMeasure(LinesOf(c, count), caption, managed);
            EXPECT_TRUE(seen.frame.viewable);
            EXPECT_TRUE(work.Contains(seen.frame.outer))
                << "the box's frame " << Describe(seen.frame.outer) << " (client " << Describe(seen.frame.client) << ")";
            EXPECT_TRUE(seen.frame.client.Contains(seen.button)) << "the button " << Describe(seen.button);
            if (seen.pitch > 0) {
                EXPECT_EQ(seen.areaHeight % seen.pitch, 0) << "an area " << seen.areaHeight << " pixels high";
                EXPECT_EQ(seen.tooTall, std::vector<std::string>());
            }
        }
        int tallestShort = 0, firstScrolling = 0;
        for (const auto& [count, seen] : boxes) {
            SCOPED_TRACE(std::to_string(count) + " lines");
            if (seen.pitch == 0) {
                EXPECT_EQ(firstScrolling, 0) << "labels after a box of " << firstScrolling << " lines scrolled";
                tallestShort = std::max(tallestShort, seen.frame.client.height);
                continue;
            }
            if (firstScrolling == 0)
                firstScrolling = count;
            EXPECT_LT(std::abs(seen.frame.client.height - tallestShort), seen.pitch)
                << "a box " << seen.frame.client.height << " pixels high that scrolls, lines " << seen.pitch
                << " apart, where the tallest of labels was " << tallestShort;
        }
        EXPECT_GT(tallestShort, 0) << "each box scrolled";
        EXPECT_GT(firstScrolling, 0) << "no box scrolled";
    }
}

}  // namespace

// Boxes of a program without a window of its own (a box at its start, a headless render's).
TEST(MessageBoxFit, ABoxAroundWhatTheScreenHoldsFitsTheWorkAreaWithItsFrame)
{
    NEED_GUI();
    ExpectBoxesAroundWhatTheScreenHoldsToFit(std::vector<SScriptCase>(std::begin(kScripts), std::end(kScripts)), "");
}

// Boxes of a program with a main window, which the box is centred on (a design's panel): the
// window low on the right of the work area, where a box centred on it would run past its edge.
TEST(MessageBoxFit, ABoxOverAMainWindowLowOnTheScreenFitsTheWorkAreaWithItsFrame)
{
    NEED_GUI();
    const wxRect work = WorkArea();
    auto* main = new wxFrame(nullptr, wxID_ANY, "Main", wxPoint(work.x + work.width / 2, work.GetBottom() - 250),
                             wxSize(300, 200));
    main->Show();
    EXPECT_TRUE(zvtest::RunGuiUntil([] { return FrameOf("Main").viewable; }));
    ExpectBoxesAroundWhatTheScreenHoldsToFit(
        std::vector<SScriptCase>(std::begin(kScriptsOverAWindow), std::end(kScriptsOverAWindow)), ", over a main window");
    main->Destroy();
}
