// The text view as a person meets it under Xvfb: keys typed with xdotool reach its commands,
// the caret shows at the cursor while it has the focus (read from a screenshot with Pillow),
// the pointer's shape, and copying to and from other programs (xclip).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "platform/window/App.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/TestSupport.h"
#include "tests/support/GuiWait.h"
#include "tests/text_editor/TextViewTestSupport.h"
#include "text_editor/TextEditorCommands.h"
#include "text_editor/TextViewKeys.h"

using namespace zvtest;

namespace {

// A view that notes the keys, characters, commands and pointer moves that reach it.
class CNotingView : public CCrystalTextView {
public:
    void OnKeyDown(UINT vk, UINT, UINT) override { keys.push_back(vk); }
    void OnKeyUp(UINT, UINT, UINT) override { ups++; }
    void OnChar(UINT ch, UINT, UINT) override { chars.push_back(ch); }
    bool OnCommand(UINT id) override
    {
        commands.push_back(id);
        return CCrystalTextView::OnCommand(id);
    }
    void OnMouseMove(UINT, CPoint point) override
    {
        moves++;
        lastMove = point;
    }
    std::vector<UINT> keys, chars, commands;
    int ups = 0;
    int moves = 0;
    CPoint lastMove;
};

// Moves the pointer onto the window's client point until the window hears of it (a window
// just shown takes a moment before the display server hands it the pointer).
template <class W>
void PointerOnto(W& w, CPoint client)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        CPoint p(client.x + attempt % 2, client.y);
        const int before = w.moves;
        w.ClientToScreen(&p);
        Xdo("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y));
        if (gui::App::RunUntil([&] { return w.moves > before; }, 200))
            break;
    }
    CPoint p = client;
    w.ClientToScreen(&p);
    Xdo("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y));
    EXPECT_TRUE(zvtest::RunGuiUntil([&] { return w.lastMove == client; }));
}

// A plain window that notes the pointer's moves.
struct CNotingWindow : gui::Window {
    void OnMouseMove(UINT, CPoint point) override
    {
        moves++;
        lastMove = point;
    }
    int moves = 0;
    CPoint lastMove;
};

struct WindowFixture {
    gui::FrameWindow frame;
    CCrystalTextBuffer buffer;
    CNotingView view;
    WindowFixture()
    {
        buffer.InitNew();
        TextLines lines;
        for (int l = 0; l < 30; ++l)
            lines.push_back("line " + std::to_string(l) + " \xE9");
        FillBuffer(buffer, lines);
        EXPECT_TRUE(frame.Create("Text view", CRect(0, 0, 420, 360)));
        EXPECT_TRUE(view.Create(&frame, CRect(10, 10, 310, 250), WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL));
        view.AttachToBuffer(&buffer);
        EXPECT_TRUE(zvtest::RunGuiUntil([&] { return view.IsWindowVisible(); }));
    }
    // A person clicks into the view's text (the view takes the focus, and the click's
    // selection drag has ended with the release).
    void ClickInto()
    {
        PointerOnto(view, CPoint(150, 200));
        Xdo("click 1");
        EXPECT_TRUE(zvtest::RunGuiUntil([&] { return view.HasFocus() && !view.IsDragSelecting(); }));
    }
    // A person presses the keys of a chord ("ctrl+F2") and lets them go; it returns once the
    // view has seen every key come up again, so all that the chord did is done.
    void Key(const std::string& chord)
    {
        const int keys = 1 + int(std::count(chord.begin(), chord.end(), '+'));
        const int before = view.ups;
        Xdo("key --clearmodifiers " + chord);
        EXPECT_TRUE(zvtest::RunGuiUntil([&] { return view.ups >= before + keys; })) << chord;
    }
};

}  // namespace

// Bound keys send their commands and type nothing; Tab and Esc stay keys for the host; letters
// are characters.
TEST(TextViewWindow, KeysReachTheCommands)
{
    NEED_GUI();
    if (!HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    WindowFixture f;
    CNotingView& v = f.view;
    f.ClickInto();

    v.SetCursorPos(CPoint(2, 5));
    f.Key("ctrl+F2");
    EXPECT_EQ(f.buffer.GetLineFlags(5), LF_TAG);
    f.Key("ctrl+shift+3");
    EXPECT_EQ(f.buffer.GetLineWithFlag(LF_NUMBERED_TAG(3)), 5);
    v.SetCursorPos(CPoint(1, 0));
    f.Key("F2");
    EXPECT_EQ(v.GetCursorPos(), CPoint(0, 5));
    v.SetCursorPos(CPoint(2, 9));
    f.Key("shift+F2");
    EXPECT_EQ(v.GetCursorPos(), CPoint(0, 5));
    v.SetCursorPos(CPoint(2, 20));
    f.Key("ctrl+3");
    EXPECT_EQ(v.GetCursorPos(), CPoint(0, 5));
    f.Key("ctrl+shift+F2");
    EXPECT_EQ(f.buffer.FindLineWithFlag(LF_TAG), -1);
    EXPECT_EQ(v.commands, (std::vector<UINT>{ID_EDIT_TOGGLE_LINE_TAG, ID_EDIT_TOGGLE_TAG0 + 3, ID_EDIT_NEXT_LINE_TAG,
                                             ID_EDIT_PREV_LINE_TAG, ID_EDIT_GO_TAG0 + 3, ID_EDIT_CLEAR_LINE_TAGS}));
    EXPECT_TRUE(v.chars.empty());

    // Keys of the edit view's commands: sent, and no character typed.
    v.commands.clear();
    f.Key("Delete");
    f.Key("BackSpace");
    f.Key("shift+Left");
    f.Key("ctrl+End");
    EXPECT_EQ(v.commands, (std::vector<UINT>{ID_EDIT_DELETE, ID_EDIT_DELETE_BACK, ID_EDIT_EXT_CHAR_LEFT,
                                             ID_EDIT_TEXT_END}));
    EXPECT_TRUE(v.chars.empty());

    // Tab, Esc and letters are not bound.
    v.commands.clear();
    v.keys.clear();
    f.Key("Tab");
    f.Key("Escape");
    f.Key("a");
    EXPECT_TRUE(v.commands.empty());
    EXPECT_EQ(v.keys, (std::vector<UINT>{VK_TAB, VK_ESCAPE, 'A'}));
    EXPECT_EQ(v.chars, (std::vector<UINT>{9, 27, 'a'}));
}

// The caret stands at the cursor, 2 pixels wide and one line high, while the view has the
// focus and the cursor's column shows; the screenshot differs from the view's own picture
// only there, where it is inverted.
TEST(TextViewWindow, CaretShowsAtTheCursorWhileFocused)
{
    NEED_GUI();
    if (!HaveXdotool() || !HavePythonModule("PIL"))
        GTEST_SKIP() << "xdotool or python3-pil is not installed";
    WindowFixture f;
    CNotingView& v = f.view;
    gui::SetCaretBlinkTime(0);
    TempDir dir;
    // Where the screen differs from the view drawn off screen: "none", or the differing box in
    // client pixels and whether every differing pixel is the drawn one inverted. Read in the
    // program while waiting for the screen to settle, then confirmed from a screenshot taken
    // with Pillow.
    auto drawView = [&] {
        const CRect client = v.GetClientRect();
        std::unique_ptr<gdip::Bitmap> drawn(new gdip::Bitmap(client.Width(), client.Height()));
        gdip::Graphics g(drawn.get());
        v.DrawToDC(g, 0, 0, client.Width(), client.Height());
        return drawn;
    };
    auto differences = [&]() -> std::string {
        std::unique_ptr<gdip::Bitmap> drawn = drawView();
        std::unique_ptr<gdip::Bitmap> shot = v.GrabScreenPixels();
        if (!shot)
            return "no screen";
        CRect box;
        bool inverted = true;
        for (int y = 0; y < int(drawn->GetHeight()); ++y) {
            for (int x = 0; x < int(drawn->GetWidth()); ++x) {
                const COLORREF a = PixelRef(*shot, x, y), b = PixelRef(*drawn, x, y);
                if (a == b)
                    continue;
                box.UnionRect(box, CRect(x, y, x + 1, y + 1));
                inverted = inverted && a == (0xFFFFFF ^ b);
            }
        }
        if (box.IsRectEmpty())
            return "none\n";
        return std::to_string(box.left) + " " + std::to_string(box.top) + " " + std::to_string(box.right) + " " +
               std::to_string(box.bottom) + (inverted ? " inverted\n" : " other\n");
    };
    auto compare = [&]() -> std::string {
        std::unique_ptr<gdip::Bitmap> drawn = drawView();
        const CRect client = v.GetClientRect();
        gdip::CLSID png;
        if (gdip::FindImageEncoder("image/png", &png) < 0 || drawn->Save(dir.File("drawn.png").c_str(), &png) != gdip::Ok)
            return "cannot save";
        CRect screen = client;
        v.ClientToScreen(&screen);
        return RunPython(R"(
import sys
from PIL import Image, ImageChops, ImageGrab
x0, y0, x1, y1 = map(int, sys.argv[2:6])
shot = ImageGrab.grab(bbox=(x0, y0, x1, y1)).convert('RGB')
drawn = Image.open(sys.argv[1]).convert('RGB')
box = ImageChops.difference(shot, drawn).getbbox()
if box is None:
    print('none')
else:
    a, b = shot.load(), drawn.load()
    inverted = all(a[x, y] == tuple(255 - c for c in b[x, y])
                   for y in range(box[1], box[3]) for x in range(box[0], box[2]))
    print(box[0], box[1], box[2], box[3], 'inverted' if inverted else 'other')
)",
                         {dir.File("drawn.png"), std::to_string(screen.left), std::to_string(screen.top),
                          std::to_string(screen.right), std::to_string(screen.bottom)});
    };
    auto caretBox = [&](CPoint position) {
        const CPoint p = v.TextToClient(position);
        return std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.x + 2) + " " +
               std::to_string(p.y + v.GetLineHeight()) + " inverted\n";
    };

    // The screen settles to the expected picture; where the caret shows, Pillow sees it so.
    std::string seen;
    auto settlesTo = [&](const std::string& expected) {
        EXPECT_TRUE(zvtest::RunGuiUntil([&] { return (seen = differences()) == expected; })) << seen;
        if (expected != "none\n") {
            EXPECT_EQ(compare(), expected);
        }
    };
    settlesTo("none\n");  // no focus, no caret
    f.ClickInto();
    v.SetCursorPos(CPoint(3, 2));
    EXPECT_TRUE(gui::Window::IsCaretShown());
    settlesTo(caretBox(CPoint(3, 2)));

    // After a tab the caret stands at the tab's end, not one cell on.
    int endLine = 0, endChar = 0;
    f.buffer.InsertText(nullptr, 4, 0, "\t", endLine, endChar);
    v.SetCursorPos(CPoint(1, 4));
    settlesTo(caretBox(CPoint(1, 4)));

    // Scrolled so that the cursor's column lies left of the first column: no caret.
    f.buffer.InsertText(nullptr, 6, 0, CString(std::string(60, 'w')), endLine, endChar);
    v.ScrollToChar(8);
    v.UpdateCaret();
    EXPECT_FALSE(gui::Window::IsCaretShown());
    settlesTo("none\n");
    v.ScrollToChar(0);
    v.UpdateCaret();
    EXPECT_TRUE(gui::Window::IsCaretShown());

    // The focus goes to another window: the caret goes, and so do the selection's colours.
    v.SetSelection(CPoint(0, 1), CPoint(4, 1));
    CNotingWindow other;
    ASSERT_TRUE(other.Create(&f.frame, CRect(320, 10, 400, 100)));
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return other.IsWindowVisible(); }));
    PointerOnto(other, CPoint(40, 40));
    Xdo("click 1");
    ASSERT_TRUE(zvtest::RunGuiUntil([&] { return other.HasFocus(); }));
    EXPECT_FALSE(gui::Window::IsCaretShown());
    settlesTo("none\n");
    gui::SetCaretBlinkTime(530);
}

// The pointer is an arrow over the margin and over the selection, an I-beam over the text.
TEST(TextViewWindow, PointerShapes)
{
    NEED_GUI();
    if (!HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    WindowFixture f;
    CNotingView& v = f.view;
    v.SetSelection(CPoint(2, 1), CPoint(5, 1));
    const int cw = v.GetCharWidth(), lh = v.GetLineHeight();
    struct Case {
        CPoint client;
        int shape;
    };
    const Case cases[] = {
        {{1, lh + 3}, IDC_ARROW},                       // the margin
        {{4 + 3 * cw, lh + 3}, IDC_ARROW},              // the selection
        {{4 + 6 * cw, lh + 3}, IDC_IBEAM},
        {{4 + cw, 3 * lh + 3}, IDC_IBEAM},
        {{4 + 100, 11 * lh + 3}, IDC_IBEAM},            // right of the text too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.client.x << ", " << c.client.y << ")");
        PointerOnto(v, c.client);
        // The shape the view chose, read back by setting it again.
        const int shape = gui::SetCursor(IDC_ARROW);
        gui::SetCursor(shape);
        EXPECT_EQ(shape, c.shape);
    }
}

// Copying sends the ordered selection to other programs as UTF-8 lines with "\n"; text another
// program copied comes back with "\r\n" line ends.
TEST(TextViewWindow, CopyAndTheClipboard)
{
    NEED_GUI();
    if (!HaveXdotool() || !HaveXclip())
        GTEST_SKIP() << "xdotool or xclip is not installed";
    WindowFixture f;
    CNotingView& v = f.view;
    f.ClickInto();
    v.SetSelection(CPoint(4, 2), CPoint(2, 1));  // over two lines, set from its end
    f.Key("ctrl+c");
    EXPECT_EQ(XclipRead(), "ne 1 \xC3\xA9\nline");

    v.SetSelection(CPoint(7, 3), CPoint(8, 3));
    f.Key("ctrl+Insert");
    EXPECT_EQ(XclipRead(), "\xC3\xA9");

    // Nothing selected: copying leaves the clipboard as it was.
    v.SetSelection(CPoint(1, 1), CPoint(1, 1));
    f.Key("ctrl+c");
    EXPECT_EQ(XclipRead(), "\xC3\xA9");
    EXPECT_FALSE(v.PutToClipboard(""));

    {
        XclipOwner other("from\nelsewhere \xE2\x82\xAC\n");
        ASSERT_TRUE(other.Serving());
        gui::App::ProcessPendingEvents();
        EXPECT_TRUE(v.CanPaste());
        CString text;
        ASSERT_TRUE(v.GetFromClipboard(text));
        EXPECT_EQ(text, "from\r\nelsewhere \x80\r\n");
    }
    EXPECT_FALSE(v.CanPaste());
    CString none;
    EXPECT_FALSE(v.GetFromClipboard(none));
}

// The key table: one command per key chord, every command of the views reachable, and Tab,
// Esc, Enter and plain letters left to typing and to the windows that host a view.
TEST(TextViewKeys, OneCommandPerChordAndTypingLeftFree)
{
    int count = 0;
    const STextViewKey* keys = GetTextViewKeys(&count);
    ASSERT_GT(count, 0);
    std::set<std::pair<UINT, BYTE>> chords;
    std::set<UINT> commands;
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(chords.insert({keys[i].vk, keys[i].modifiers}).second)
            << "key " << keys[i].vk << " with " << int(keys[i].modifiers) << " bound twice";
        EXPECT_EQ(FindTextViewCommand(keys[i].vk, keys[i].modifiers), keys[i].command);
        commands.insert(keys[i].command);
    }
    std::vector<UINT> reachable = {ID_EDIT_SELECT_ALL, ID_EDIT_COPY,       ID_EDIT_CUT,   ID_EDIT_PASTE,
                                   ID_EDIT_UNDO,       ID_EDIT_REDO,       ID_EDIT_DELETE, ID_EDIT_DELETE_BACK,
                                   ID_EDIT_SWITCH_OVRMODE, ID_EDIT_TOGGLE_LINE_TAG, ID_EDIT_NEXT_LINE_TAG,
                                   ID_EDIT_PREV_LINE_TAG, ID_EDIT_CLEAR_LINE_TAGS};
    for (UINT id = ID_EDIT_CHAR_LEFT; id <= ID_EDIT_EXT_TEXT_END; ++id)
        reachable.push_back(id);
    for (int n = 0; n < kNumberedTagCount; ++n) {
        reachable.push_back(ID_EDIT_TOGGLE_TAG0 + n);
        reachable.push_back(ID_EDIT_GO_TAG0 + n);
    }
    for (UINT id : reachable)
        EXPECT_EQ(commands.count(id), 1u) << "command " << id << " has no key";
    for (BYTE mods : {BYTE(0), KEY_SHIFT, KEY_CONTROL, BYTE(KEY_CONTROL | KEY_SHIFT), KEY_ALT}) {
        for (UINT vk : {UINT(VK_TAB), UINT(VK_ESCAPE), UINT(VK_RETURN)})
            EXPECT_EQ(FindTextViewCommand(vk, mods), 0u) << vk << " with " << int(mods);
    }
    for (UINT letter = 'A'; letter <= 'Z'; ++letter) {
        EXPECT_EQ(FindTextViewCommand(letter, 0), 0u);
        EXPECT_EQ(FindTextViewCommand(letter, KEY_SHIFT), 0u);
    }
    EXPECT_EQ(FindTextViewCommand(VK_SPACE, 0), 0u);
}
