// A message box's long text on a real X display, read from the box itself (its labels, one a
// line, in their own font): no line is wider than the box's aim, the lines hold the whole text
// in order, and they break where a reader of the text's language expects, for texts without
// spaces (Japanese, Chinese, a long path) as for French and German sentences. A box is as wide
// as its lines need however many they are, and a text of more lines than the screen holds
// scrolls in a box that stays on the screen with its buttons: in one text area (read through
// its lines and from the screen), however long the text.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/LetterKinds.h"
#include "platform/MessageBox.h"
#include "platform/window/App.h"
#include "platform/window/BoxTextArea.h"
#include "platform/window/MessageBoxDialog.h"
#include "platform/window/Messages.h"
#include "platform/window/WindowInternal.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"

namespace {

struct SNamedText {
    std::string name, utf8;
};

// The texts of tests/data/texts/long-messages.txt: a name, a tab and the text on each line.
std::vector<SNamedText> LongMessages()
{
    std::vector<SNamedText> texts;
    std::ifstream file(std::string(ZV_TEST_DATA) + "/texts/long-messages.txt");
    for (std::string line; std::getline(file, line);) {
        const size_t tab = line.find('\t');
        if (!line.empty() && line[0] != '#' && tab != std::string::npos)
            texts.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return texts;
}

// What a box shows, read while it is on the screen: each line of its text (UTF-8) with its
// width in pixels in its label's font, the box's width and the screen's.
struct SShownBox {
    std::vector<std::string> lines;
    std::vector<int> widths;
    int boxWidth = 0, screenWidth = 0;
};

// The message box on the screen with that caption; null when none is.
gui::MessageBoxDialog* BoxCaptioned(const wxString& caption)
{
    for (wxWindow* window : wxTopLevelWindows) {
        auto* box = dynamic_cast<gui::MessageBoxDialog*>(window);
        if (box && box->GetTitle() == caption)
            return box;
    }
    return nullptr;
}

// Shows a box of that text and caption, and runs look on it while it is on the screen; the
// box is then answered OK (unless look answered it).
void ShowAndLook(const CString& text, const wxString& caption, const std::function<void(gui::MessageBoxDialog&)>& look)
{
    zvtest::WhenShown([caption] { return BoxCaptioned(caption) != nullptr; },
                      [caption, look] {
                          look(*BoxCaptioned(caption));
                          gui::App::EndMessageBox(IDOK);
                      });
    EXPECT_EQ(ShowMessageBox(text, MB_OK, CString(caption.utf8_string())), IDOK);
}

SShownBox ShowAndRead(const CString& text, const wxString& caption)
{
    SShownBox shown;
    ShowAndLook(text, caption, [&shown](gui::MessageBoxDialog& box) {
        shown.boxWidth = box.GetSize().x;
        for (wxWindow* child : box.GetChildren()) {
            if (auto* label = dynamic_cast<wxStaticText*>(child)) {
                const wxString line = label->GetLabelText();
                shown.lines.push_back(line.utf8_string());
                shown.widths.push_back(label->GetTextExtent(line).x);
            }
        }
        shown.screenWidth = wxSystemSettings::GetMetric(wxSYS_SCREEN_X);
    });
    return shown;
}

// The lines "<word> 1", "<word> 2"... up to count, one under the other.
std::string NumberedLines(const std::string& word, int count)
{
    std::string text;
    for (int k = 1; k <= count; ++k)
        text += (k > 1 ? "\n" : "") + word + " " + std::to_string(k);
    return text;
}

// A window's client area on the screen.
wxRect ClientOnScreen(const wxWindow& window)
{
    return wxRect(window.ClientToScreen(wxPoint(0, 0)), window.GetClientSize());
}

// Presses and lets go of a key through the display server, as a person would.
void Press(int vk)
{
    gui::simulate::KeyDown(vk);
    gui::simulate::KeyUp(vk);
}

// The first and the last letter of a UTF-8 text.
char32_t FirstLetter(const std::string& utf8)
{
    return LetterAt(Utf8ToAnsi(utf8), 0);
}

char32_t LastLetter(const std::string& utf8)
{
    const CString text = Utf8ToAnsi(utf8);
    char32_t last = 0;
    for (int i = 0; i < text.GetLength(); i += LetterSizeAt(text, i))
        last = LetterAt(text, i);
    return last;
}

// The lines "Line <k>: <words>" for k from 1 to count, of 0 to 6 words ("take 001.wav") by a
// fixed rule: the lines of a log, each as wide as no line next to it, each ended by one of the
// ends in turn but the last.
std::string LogLines(int count, const std::vector<std::string>& ends = {"\n"})
{
    std::string text;
    for (int k = 1; k <= count; ++k) {
        text += (k > 1 ? ends[size_t(k) % ends.size()] : "") + std::string("Line ") + std::to_string(k) + ":";
        for (int w = 0; w < (k * 5) % 7; ++w)
            text += " take " + std::to_string(k % 1000) + ".wav";
    }
    return text;
}

// A piece of UTF-8 again and again, up to a size in bytes (whole pieces).
std::string Repeated(const std::string& piece, size_t size)
{
    std::string text;
    while (text.size() + piece.size() <= size)
        text += piece;
    return text;
}

// The windows inside a window, at any depth.
size_t Descendants(const wxWindow& window)
{
    size_t count = 0;
    for (const wxWindow* child : window.GetChildren())
        count += 1 + Descendants(*child);
    return count;
}

// Whether line k of the area shows whole.
bool InSight(const gui::BoxTextArea& area, int k)
{
    return k >= area.FirstLineInSight() && k < area.FirstLineInSight() + area.WholeLinesInSight();
}

// What the screen shows of the text area against the lines in sight: each band of a line's
// height from the area's top, read from the screen, holds ink from the band's left (within the
// glyphs' bearings) to the width the toolkit measures for the line in sight there, and a band
// past the last line none. Empty when all agree; else the first band that does not, with what
// it holds. Ink is a pixel that differs from the area's background (its commonest colour).
std::string InkMismatch(gui::BoxTextArea& area)
{
    const wxRect r = ClientOnScreen(area);
    std::vector<uint32_t> argb;
    if (!gui::GrabScreenArea(r.x, r.y, r.width, r.height, &argb) || argb.empty())
        return "no screen grab";
    std::map<uint32_t, int> counts;
    for (uint32_t p : argb)
        ++counts[p];
    uint32_t background = 0;
    int most = 0;
    for (const auto& [colour, count] : counts)
        if (count > most)
            background = colour, most = count;
    const auto ink = [&](uint32_t p) {
        int d = 0;
        for (int shift : {0, 8, 16})
            d += std::abs(int((p >> shift) & 0xFF) - int((background >> shift) & 0xFF));
        return d > 150;
    };
    const int h = area.LineHeight();
    for (int band = 0; band < area.WholeLinesInSight(); ++band) {
        int left = r.width, right = -1;
        for (int y = band * h; y < (band + 1) * h; ++y)
            for (int x = 0; x < r.width; ++x)
                if (ink(argb[size_t(y) * size_t(r.width) + size_t(x)]))
                    left = std::min(left, x), right = std::max(right, x);
        const int k = area.FirstLineInSight() + band;
        const int width = k < area.LineCount() ? area.GetTextExtent(area.LineText(k)).x : 0;
        const bool agrees = width == 0 ? right < 0 : left <= 3 && right >= width - 5 && right <= width + 1;
        if (!agrees)
            return "band " + std::to_string(band) + " (line " + std::to_string(k) + ", " + std::to_string(width) +
                   " pixels wide) holds ink from " + std::to_string(left) + " to " + std::to_string(right);
    }
    return std::string();
}

}  // namespace

// Each text in a box: every line within the aim (the widest a line runs: 560 pixels, and no
// more than three fifths of the screen), and so the box within the screen; the lines are the
// text's letters in order, a break taking a space where it falls on one; no line opens with
// closing punctuation or ends with an opening bracket; and no line ends early (where a
// letter more would still have fitted).
TEST(MessageBoxWrap, LongTextsBreakWithinTheAimAndKeepEveryLetter)
{
    NEED_GUI();
    const std::vector<SNamedText> texts = LongMessages();
    ASSERT_EQ(texts.size(), 6u);
    const std::u32string closing = U"、。，：；！？）」』】》.,:;!?)»“";
    const std::u32string opening = U"「『（【《(«„";
    for (const SNamedText& t : texts) {
        SCOPED_TRACE(t.name);
        const SShownBox shown = ShowAndRead(Utf8ToAnsi(t.utf8), "Long " + wxString::FromUTF8(t.name));
        ASSERT_FALSE(shown.lines.empty());
        const int aim = std::min(560, shown.screenWidth * 3 / 5);
        EXPECT_LE(shown.boxWidth, shown.screenWidth);
        size_t at = 0;
        for (size_t k = 0; k < shown.lines.size(); ++k) {
            const std::string& line = shown.lines[k];
            SCOPED_TRACE("line " + std::to_string(k) + ": " + line);
            ASSERT_FALSE(line.empty());
            EXPECT_LE(shown.widths[k], aim);
            ASSERT_EQ(t.utf8.compare(at, line.size(), line), 0) << "the text goes on " << t.utf8.substr(at, 40);
            at += line.size();
            if (k > 0) {
                EXPECT_EQ(closing.find(FirstLetter(line)), std::u32string::npos) << "a line opens with closing punctuation";
            }
            if (k + 1 == shown.lines.size())
                continue;
            EXPECT_EQ(opening.find(LastLetter(line)), std::u32string::npos) << "a line ends with an opening bracket";
            // A line ends at a space; or where the next letter would not fit: between Japanese or
            // Chinese letters (a letter sooner for punctuation), inside a long word; or beside a
            // wide letter in a text of other letters (the path's 音楽, the emoji).
            const bool spaceless = t.name == "Japanese" || t.name == "Chinese";
            if (t.utf8.compare(at, 1, " ") == 0) {
                ++at;
            } else if (spaceless || (!IsWideLetter(LastLetter(line)) && !IsWideLetter(FirstLetter(t.utf8.substr(at))))) {
                EXPECT_GT(shown.widths[k], aim * 3 / 4) << "a line ends early inside a word";
            }
        }
        EXPECT_EQ(at, t.utf8.size()) << "letters lost after " << t.utf8.substr(0, at);
    }
}

// A text of many short lines comes in a box as wide as the widest of its rows needs (its
// lines', its button's, and the caption's on a title bar) and the box's margins (10 pixels on
// either side), however tall it is: the toolkit's own layout makes a box at least 1.5 times as
// wide as it is tall, a box of 25 lines some 770 pixels wide for lines of 260. Nothing of it
// scrolls: the screen holds it whole.
TEST(MessageBoxWrap, ManyShortLinesMakeABoxOnlyAsWideAsItsRows)
{
    NEED_GUI();
    const int kMargins = 2 * 10;
    const std::string text = NumberedLines("The sample folder of the evening, part", 25);
    wxSize client;
    int widestRow = 0, captionRow = 0, lines = 0;
    bool scrolls = true;
    ShowAndLook(Utf8ToAnsi(text), "Lines", [&](gui::MessageBoxDialog& box) {
        client = box.GetClientSize();
        // The lines and the button (the line above the button spans the box, whatever its width).
        for (wxWindow* child : box.GetChildren()) {
            const bool line = dynamic_cast<wxStaticText*>(child) != nullptr;
            if (line || dynamic_cast<wxButton*>(child))
                widestRow = std::max(widestRow, child->GetSize().x);
            lines += line;
        }
        captionRow = box.CaptionWidth();
        scrolls = box.TextArea() != nullptr;
    });
    EXPECT_EQ(lines, 25);
    EXPECT_FALSE(scrolls);
    EXPECT_LE(client.x, std::max(widestRow + kMargins, captionRow))
        << "a box " << client.x << " by " << client.y << ", its widest row " << widestRow;
    EXPECT_LT(client.x, client.y) << "a box " << client.x << " by " << client.y;
}

// A text of 200 lines, more than the screen holds: the box is whole on the screen (in the part
// that panels leave free) with its button; every line is there in order, in an area that
// scrolls, no wider than the lines, a margin and the scroll bar need, showing the first lines.
// A click on the text leaves the focus on the button; then End, a key given through the display
// server, brings the last line into sight (whole); Page Up moves up by a page less a line, the
// line that was at the top now at the bottom; Home goes back to the first; Return answers the
// box.
TEST(MessageBoxWrap, ATextTallerThanTheScreenScrollsInABoxWhollyOnTheScreen)
{
    NEED_GUI();
    const int kLines = 200;
    const int kMargin = 10;
    const std::string text = NumberedLines("Line", kLines);
    std::vector<std::string> lines;
    wxRect screen, boxRect, buttonRect, areaRect;
    int areaWidth = 0, widestLine = 0;
    bool buttonFocused = false, firstShown = false, lastShownAtFirst = true, lastShownAtEnd = false,
         pagedUp = false, firstShownAtHome = false, answeredByReturn = false;
    zvtest::WhenShown([] { return BoxCaptioned("Tall") != nullptr; }, [&] {
        gui::MessageBoxDialog& box = *BoxCaptioned("Tall");
        screen = wxDisplay(&box).GetClientArea();
        boxRect = box.GetScreenRect();
        for (wxWindow* child : box.GetChildren())
            if (auto* button = dynamic_cast<wxButton*>(child))
                buttonRect = button->GetScreenRect();
        gui::BoxTextArea* area = box.TextArea();
        if (area) {
            for (int k = 0; k < area->LineCount(); ++k) {
                lines.push_back(area->LineText(k).utf8_string());
                widestLine = std::max(widestLine, area->GetTextExtent(area->LineText(k)).x);
            }
            areaWidth = area->GetSize().x;
            areaRect = ClientOnScreen(*area);
        }
        if (lines.size() == size_t(kLines)) {
            const auto inSight = [&](int k) { return InSight(*area, k); };
            firstShown = inSight(0);
            lastShownAtFirst = inSight(kLines - 1);
            // A click on the text (which gives the box the display's keys where no window
            // manager runs) leaves the focus on the button.
            const wxPoint inText(areaRect.x + areaRect.width / 2, areaRect.y + areaRect.height / 2);
            zvtest::RetryUntil([&] { gui::simulate::MouseMove(inText.x, inText.y); },
                               [&] { return wxGetMousePosition() == inText; });
            bool clicked = false;
            area->Bind(wxEVT_LEFT_UP, [&clicked](wxMouseEvent& event) {
                clicked = true;
                event.Skip();
            });
            gui::simulate::MouseDown(1);
            gui::simulate::MouseUp(1);
            buttonFocused = zvtest::RunGuiUntil([&clicked] { return clicked; }) &&
                            dynamic_cast<wxButton*>(wxWindow::FindFocus()) != nullptr;
            Press(VK_END);
            lastShownAtEnd = zvtest::RunGuiUntil([&] { return inSight(kLines - 1); });
            const int page = areaRect.height / area->LineHeight();
            Press(VK_PRIOR);
            // The line at the top before, the page's last line now.
            const int top = kLines - page;
            pagedUp = zvtest::RunGuiUntil([&] { return inSight(top) && inSight(top - page + 1) && !inSight(top + 1); });
            Press(VK_HOME);
            firstShownAtHome = zvtest::RunGuiUntil([&] { return inSight(0); });
        }
        Press(VK_RETURN);
        // A box that Return did not answer is answered here: it fails the test, not holds it up.
        answeredByReturn = zvtest::RunGuiUntil([&box] { return !box.IsModal(); });
        if (!answeredByReturn)
            gui::App::EndMessageBox(IDOK);
    });
    EXPECT_EQ(ShowMessageBox(Utf8ToAnsi(text), MB_OK, "Tall"), IDOK);
    std::vector<std::string> expected;
    for (int k = 1; k <= kLines; ++k)
        expected.push_back("Line " + std::to_string(k));
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(screen.Contains(boxRect)) << "the box at " << boxRect.x << "," << boxRect.y << ", " << boxRect.width
                                          << " by " << boxRect.height;
    EXPECT_TRUE(boxRect.Contains(buttonRect)) << "the button at " << buttonRect.x << "," << buttonRect.y;
    EXPECT_LE(areaWidth, widestLine + kMargin + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X));
    EXPECT_TRUE(buttonFocused);
    EXPECT_TRUE(firstShown);
    EXPECT_FALSE(lastShownAtFirst);
    EXPECT_TRUE(lastShownAtEnd);
    EXPECT_TRUE(pagedUp);
    EXPECT_TRUE(firstShownAtHome);
    EXPECT_TRUE(answeredByReturn);
}

// Long texts as a design's box shows a loaded file or a log (thousands of lines of different
// lengths), one word without spaces and Japanese without line breaks: each box holds its text in
// one area among a handful of windows (a label a line made the toolkit's layout take time that
// grew with the square of the lines: minutes for a megabyte), and the area's lines are the
// text's letters in order, a break taking a space or the text's own line break, each line within
// the aim as the toolkit measures it, and a line that ends inside a word ending where no more
// would fit; the area takes the widest line at the width the toolkit measures for it.
TEST(MessageBoxWrap, ALongTextShowsInOneAreaAmongAHandfulOfWindowsAndKeepsEveryLetter)
{
    NEED_GUI();
    const struct {
        const char* what;
        std::string utf8;
        bool inWords;  // whether a line may end early, at a space or the text's line break
    } texts[] = {
        {"a log", LogLines(6000), true},
        {"one word", Repeated("0123456789abcdefghijklmnopqrstuvwxyz", 100000), false},
        {"Japanese", Repeated("音楽の設定を開き、出力を選んでください。", 100000), false},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.what);
        size_t windows = 0;
        int aim = 0, widest = 0;
        std::vector<std::string> lines;
        std::vector<int> widths;
        ShowAndLook(Utf8ToAnsi(t.utf8), "Long", [&](gui::MessageBoxDialog& box) {
            windows = Descendants(box);
            aim = std::min(560, wxSystemSettings::GetMetric(wxSYS_SCREEN_X) * 3 / 5);
            if (gui::BoxTextArea* area = box.TextArea()) {
                for (int k = 0; k < area->LineCount(); ++k) {
                    lines.push_back(area->LineText(k).utf8_string());
                    widths.push_back(area->GetTextExtent(area->LineText(k)).x);
                }
                widest = area->WidestLine();
            }
        });
        EXPECT_LE(windows, 12u);
        ASSERT_GT(lines.size(), 200u);
        // The area is as wide as the widest line shows: its lines were taken at their width.
        EXPECT_EQ(widest, *std::max_element(widths.begin(), widths.end()));
        size_t at = 0;
        for (size_t k = 0; k < lines.size(); ++k) {
            const std::string& line = lines[k];
            SCOPED_TRACE("line " + std::to_string(k) + ": " + line);
            EXPECT_LE(widths[k], aim);
            ASSERT_EQ(t.utf8.compare(at, line.size(), line), 0) << "the text goes on " << t.utf8.substr(at, 40);
            at += line.size();
            if (at < t.utf8.size() && (t.utf8[at] == ' ' || t.utf8[at] == '\n')) {
                ++at;
            } else if (k + 1 < lines.size() && !t.inWords) {
                EXPECT_GT(widths[k], aim * 3 / 4) << "a line ends early inside a word";
            }
        }
        EXPECT_EQ(at, t.utf8.size()) << "letters lost after " << t.utf8.substr(at > 40 ? at - 40 : 0, 40);
    }
}

// A log of 20,000 lines of different lengths in a box: what the screen shows in the text area is
// the lines in sight, each in its band of the area with the ink its own text makes (as wide as
// the toolkit measures it), and nothing below the last. So at the start, after End (which
// brings the last line into sight, at the bottom), Page Up (a page less a line up), the wheel
// over the text (down) and Home (the first line again). Ctrl+C copies the caption and the whole
// text, as another program (xclip) reads the clipboard.
TEST(MessageBoxWrap, ALongTextsAreaDrawsTheLinesInSightWhereverItScrolls)
{
    NEED_GUI();
    NEED_XDOTOOL();
    NEED_XCLIP();
    const std::string text = LogLines(20000);
    struct SLook {
        std::string what;
        int first = -1;
        std::string mismatch;
    };
    std::vector<SLook> looks;
    std::string copied;
    zvtest::WhenShown([] { return BoxCaptioned("Log") != nullptr && BoxCaptioned("Log")->IsShownOnScreen(); }, [&] {
        gui::MessageBoxDialog& box = *BoxCaptioned("Log");
        gui::BoxTextArea* area = box.TextArea();
        if (!area) {
            gui::App::EndMessageBox(IDOK);
            return;
        }
        // Waits until the screen shows the lines in sight and records what it shows then (or
        // that the area never got there: the key or the wheel did not reach it).
        const auto look = [&](const std::string& what, const std::function<bool()>& moved) {
            SLook seen;
            seen.what = what;
            const bool there =
                zvtest::RunGuiUntil([&] { return moved() && (seen.mismatch = InkMismatch(*area)).empty(); });
            seen.first = area->FirstLineInSight();
            if (!there && seen.mismatch.empty())
                seen.mismatch = "the area did not move there";
            looks.push_back(seen);
        };
        const int lines = area->LineCount(), page = area->WholeLinesInSight();
        look("at the start", [&] { return area->FirstLineInSight() == 0; });
        Press(VK_END);
        look("after End", [&] { return area->FirstLineInSight() == lines - page; });
        Press(VK_PRIOR);
        look("after Page Up", [&] { return area->FirstLineInSight() == lines - 2 * page + 1; });
        const wxRect inside = ClientOnScreen(*area);
        zvtest::RetryUntil([&] { gui::simulate::MouseMove(inside.x + 20, inside.y + 20); },
                           [&] { return wxGetMousePosition() == wxPoint(inside.x + 20, inside.y + 20); });
        Press(VK_HOME);
        zvtest::RunGuiUntil([&] { return area->FirstLineInSight() == 0; });
        zvtest::Xdo("click --repeat 3 5");
        look("after the wheel", [&] { return area->FirstLineInSight() > 0; });
        Press(VK_HOME);
        look("after Home", [&] { return area->FirstLineInSight() == 0; });
        gui::simulate::KeyDown(VK_CONTROL);
        Press('C');
        gui::simulate::KeyUp(VK_CONTROL);
        // The clipboard is the box's once it answers with the text (before, another program's
        // text may still be there).
        zvtest::RunGuiUntil([&] {
            copied = zvtest::XclipRead();
            return copied.size() > text.size();
        });
        gui::App::EndMessageBox(IDOK);
    });
    EXPECT_EQ(ShowMessageBox(Utf8ToAnsi(text), MB_OK, "Log"), IDOK);
    ASSERT_FALSE(looks.empty()) << "no text area";
    for (const SLook& seen : looks)
        EXPECT_EQ(seen.mismatch, "") << seen.what << ", line " << seen.first << " at the top";
    EXPECT_TRUE(copied == "Log\n\n" + text) << "copied " << copied.size() << " bytes, of " << text.size();
}

// What a box shows of a text: its lines (the labels' or the text area's, UTF-8), the box's
// client size, the area's line pitch (0 without an area) and the lines of the area that the
// toolkit measures taller than it, with what Ctrl+C would copy.
struct SBoxLines {
    std::vector<std::string> lines;
    wxSize client;
    int pitch = 0;
    std::vector<std::string> tooTall;
    CString copied;
};

SBoxLines ShowAndReadLines(const CString& text, const wxString& caption)
{
    SBoxLines seen;
    ShowAndLook(text, caption, [&seen](gui::MessageBoxDialog& box) {
        seen.client = box.GetClientSize();
        seen.copied = box.CopiedText();
        if (gui::BoxTextArea* area = box.TextArea()) {
            seen.pitch = area->LineHeight();
            for (int k = 0; k < area->LineCount(); ++k) {
                const wxString line = area->LineText(k);
                seen.lines.push_back(line.utf8_string());
                const int height = area->GetTextExtent(line).y;
                if (height > seen.pitch)
                    seen.tooTall.push_back("line " + std::to_string(k) + " (" + std::to_string(height) + " pixels)");
            }
            return;
        }
        for (wxWindow* child : box.GetChildren())
            if (auto* label = dynamic_cast<wxStaticText*>(child))
                seen.lines.push_back(label->GetLabelText().utf8_string());
    });
    return seen;
}

// A log's lines ended by "\r\n" (as a design holds them and "Text Load" ends them), by a lone
// "\r" (an old Mac file, which "Text Load" passes through), by U+2028 or U+2029, or by each of
// those and '\n' in turn, in a box the screen holds (8 lines, a label each) and in one taller
// than the screen (6,000 lines, a text area): the box shows the very lines of the text with '\n'
// line ends, in a box of the same size, the area's lines as far apart; no line of the area is
// taller than that; Ctrl+C copies the text as given.
TEST(MessageBoxWrap, EachLineEndEndsOneLineInShortAndTallBoxesAlike)
{
    NEED_GUI();
    const std::vector<std::vector<std::string>> ends = {
        {"\r\n"}, {"\r"}, {"\u2028"}, {"\u2029"}, {"\r\n", "\r", "\u2028", "\u2029", "\n"}};
    for (int count : {8, 6000}) {
        SCOPED_TRACE(std::to_string(count) + " lines");
        const SBoxLines plain = ShowAndReadLines(Utf8ToAnsi(LogLines(count)), "Lines");
        ASSERT_GE(plain.lines.size(), size_t(count));
        EXPECT_EQ(plain.pitch > 0, count > 8);
        for (size_t k = 0; k < ends.size(); ++k) {
            SCOPED_TRACE("line ends " + std::to_string(k));
            const CString text = Utf8ToAnsi(LogLines(count, ends[k]));
            const SBoxLines seen = ShowAndReadLines(text, "Lines");
            EXPECT_TRUE(seen.lines == plain.lines) << seen.lines.size() << " lines, the first " << (seen.lines.empty() ? "" : seen.lines[0]);
            EXPECT_TRUE(seen.client == plain.client) << "a box " << seen.client.x << " by " << seen.client.y << ", with '\\n' "
                                                     << plain.client.x << " by " << plain.client.y;
            EXPECT_EQ(seen.pitch, plain.pitch);
            EXPECT_EQ(seen.tooTall, std::vector<std::string>());
            EXPECT_TRUE(seen.copied == "Lines\n\n" + text);
        }
    }
}

// A text taller than the screen whose first line is Latin and whose other lines are Thai,
// Japanese and Devanagari, which the desktop's fonts set taller (some 19 to 22 pixels against
// 17; without fonts of those scripts, the boxes the text engine draws for their letters are
// taller too): no line of the area is taller than the area's pitch, and on the screen each line
// in sight has its ink in its own band of the area.
TEST(MessageBoxWrap, ATallBoxGivesEachLineTheHeightItNeeds)
{
    NEED_GUI();
    const std::string others[] = {"สวัสดีครับ ที่นี่คือเพลงของคืนนี้", "音楽の設定を開き、出力を選んでください。",
                                  "हिन्दी में संगीत की सेटिंग"};
    std::string text = "Line 1: the players of the evening";
    for (int k = 0; k < 1200; ++k)
        text += "\n" + others[k % 3];
    std::vector<std::string> tooTall;
    std::string mismatch = "no text area";
    ShowAndLook(Utf8ToAnsi(text), "Scripts", [&](gui::MessageBoxDialog& box) {
        gui::BoxTextArea* area = box.TextArea();
        if (!area)
            return;
        for (int k = 0; k < area->LineCount(); ++k) {
            const int height = area->GetTextExtent(area->LineText(k)).y;
            if (height > area->LineHeight())
                tooTall.push_back("line " + std::to_string(k) + " (" + std::to_string(height) + " pixels, " +
                                  std::to_string(area->LineHeight()) + " apart)");
        }
        zvtest::RunGuiUntil([&] { return (mismatch = InkMismatch(*area)).empty(); });
    });
    EXPECT_EQ(tooTall.size(), 0u) << tooTall[0];
    EXPECT_EQ(mismatch, "");
}
