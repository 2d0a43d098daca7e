// The edit view as a person meets it under Xvfb: keys typed with xdotool edit the text, cut
// and paste cross the desktop's clipboard to and from another program (xclip), and text
// dragged with the pointer goes from one view into another by the desktop's drag and drop.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <string>

#include "platform/window/App.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"
#include "tests/text_editor/TextViewTestSupport.h"
#include "text_editor/CrystalEditView.h"
#include "text_editor/TextEditorCommands.h"

using namespace zvtest;

namespace {

// An edit view that notes pointer moves and key releases, so that a test knows when what
// xdotool did has arrived.
class CWatchedEditView : public CCrystalEditView {
public:
    void OnMouseMove(UINT flags, CPoint point) override
    {
        moves++;
        lastMove = point;
        CCrystalEditView::OnMouseMove(flags, point);
    }
    void OnKeyUp(UINT, UINT, UINT) override { ups++; }
    int moves = 0, ups = 0;
    CPoint lastMove;
};

struct EditWindowFixture {
    gui::FrameWindow frame;
    CCrystalTextBuffer buffers[2];
    CWatchedEditView views[2];
    int lh = 0;
    EditWindowFixture(const TextLines& first, const TextLines& second)
    {
        EXPECT_TRUE(frame.Create("Edit views", CRect(0, 0, 640, 320)));
        const TextLines* texts[2] = {&first, &second};
        for (int i = 0; i < 2; ++i) {
            buffers[i].InitNew();
            FillBuffer(buffers[i], *texts[i]);
            EXPECT_TRUE(views[i].Create(&frame, CRect(10 + 310 * i, 10, 300 + 310 * i, 250),
                                        WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL));
            views[i].AttachToBuffer(&buffers[i]);
        }
        // On the screen where the display server (and a window manager) put them.
        EXPECT_TRUE(zvtest::RunGuiUntil([&] { return views[0].IsLaidOut() && views[1].IsLaidOut(); }));
        lh = views[0].GetLineHeight();
    }
    // The screen point over the left part of a character of a view.
    CPoint ScreenAt(int view, CPoint position)
    {
        CPoint p = views[view].TextToClient(position) + CSize(2, lh / 2);
        views[view].ClientToScreen(&p);
        return p;
    }
    // Moves the pointer onto a view until the view hears of it (the point found again at each
    // try: the view is where the display server puts it once it is mapped).
    void PointerOnto(int view, CPoint position)
    {
        CWatchedEditView& v = views[view];
        ASSERT_TRUE(RetryUntil(
            [&] {
                const CPoint target = ScreenAt(view, position);
                Xdo("mousemove " + std::to_string(target.x + 1) + " " + std::to_string(target.y));
                Xdo("mousemove " + std::to_string(target.x) + " " + std::to_string(target.y));
            },
            [&] { return v.moves > 0 && v.lastMove == v.TextToClient(position) + CSize(2, lh / 2); }));
    }
    void ClickInto(int view, CPoint position)
    {
        PointerOnto(view, position);
        Xdo("click 1");
        ASSERT_TRUE(gui::App::RunUntil([&] { return views[view].HasFocus() && !views[view].IsDragSelecting(); },
                                       kWaitBoundMs));
    }
    // Types with xdotool and waits until the view has seen every key come up.
    void Keys(int view, const std::string& args, int keyCount)
    {
        const int before = views[view].ups;
        Xdo(args);
        EXPECT_TRUE(gui::App::RunUntil([&] { return views[view].ups >= before + keyCount; }, kWaitBoundMs)) << args;
    }
};

}  // namespace

// Keys typed by a person: characters, Enter with the indentation kept, Backspace, Tab over a
// selection, and undo.
TEST(EditViewWindow, TypingWithTheKeyboard)
{
    NEED_GUI();
    if (!HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    EditWindowFixture f({"  first", "second"}, {""});
    CWatchedEditView& v = f.views[0];
    f.ClickInto(0, {7, 0});
    EXPECT_EQ(v.GetCursorPos(), CPoint(7, 0));
    f.Keys(0, "type --delay 20 'ab c'", 4);
    f.Keys(0, "key --clearmodifiers Return", 1);
    f.Keys(0, "type --delay 20 'xyz'", 3);
    f.Keys(0, "key --clearmodifiers BackSpace", 1);
    EXPECT_EQ(BufferLines(f.buffers[0]), (TextLines{"  firstab c", "  xy", "second"}));
    EXPECT_EQ(v.GetCursorPos(), CPoint(4, 1));
    f.Keys(0, "key --clearmodifiers ctrl+z", 2);
    EXPECT_EQ(BufferLines(f.buffers[0]), (TextLines{"  firstab c", "  xyz", "second"}));
    f.Keys(0, "key --clearmodifiers ctrl+z", 2);
    EXPECT_EQ(BufferLines(f.buffers[0]), (TextLines{"  firstab c", "  ", "second"}));
    f.Keys(0, "key --clearmodifiers ctrl+a", 2);
    f.Keys(0, "key --clearmodifiers Insert", 1);
    EXPECT_TRUE(v.GetOverwriteMode());
}

// Letters Windows-1252 lacks typed on a keyboard that has them: each is one letter for the
// arrows, Backspace, Delete and Shift+arrows; copied to the desktop's clipboard they are their
// UTF-8, and pasted back, undone and redone they stay whole.
TEST(EditViewWindow, LettersWindows1252LacksTypedEditedCopiedAndPasted)
{
    NEED_GUI();
    if (!HaveXdotool() || !HaveXclip())
        GTEST_SKIP() << "xdotool or xclip is not installed";
    EditWindowFixture f({""}, {""});
    CWatchedEditView& v = f.views[0];
    f.ClickInto(0, {0, 0});
    const std::string typed = "\u00e9\u20ac\u65e5\U0001F3B9";
    LetterKeys keys(typed);
    ASSERT_TRUE(keys.Ready());
    keys.Type(typed);
    auto text = [&] { return AnsiToUtf8(f.buffers[0].GetText()); };
    EXPECT_TRUE(zvtest::RunGuiUntil([&] { return text() == typed; })) << text();
    EXPECT_EQ(BufferLines(f.buffers[0]), (TextLines{"\xE9\x80\x81\xE6\x97\xA5\x81\xF0\x9F\x8E\xB9"}));
    EXPECT_EQ(v.GetCursorPos(), CPoint(11, 0));

    f.Keys(0, "key --clearmodifiers Left Left BackSpace", 3);
    EXPECT_EQ(text(), "\u00e9\u65e5\U0001F3B9");
    EXPECT_EQ(v.GetCursorPos(), CPoint(1, 0));
    f.Keys(0, "key --clearmodifiers shift+Right shift+Right ctrl+c", 6);
    EXPECT_EQ(XclipRead(), "\u65e5\U0001F3B9");
    f.Keys(0, "key --clearmodifiers End ctrl+v", 3);
    EXPECT_EQ(text(), "\u00e9\u65e5\U0001F3B9\u65e5\U0001F3B9");
    EXPECT_EQ(v.GetCursorPos(), CPoint(19, 0));
    f.Keys(0, "key --clearmodifiers ctrl+z", 2);
    EXPECT_EQ(text(), "\u00e9\u65e5\U0001F3B9");
    f.Keys(0, "key --clearmodifiers ctrl+z", 2);
    EXPECT_EQ(text(), typed);
    f.Keys(0, "key --clearmodifiers ctrl+y", 2);
    EXPECT_EQ(text(), "\u00e9\u65e5\U0001F3B9");
    f.Keys(0, "key --clearmodifiers Home Delete Delete", 3);
    EXPECT_EQ(text(), "\U0001F3B9");
    EXPECT_EQ(v.GetCursorPos(), CPoint(0, 0));

    // French and German texts another program copied: each Windows-1252 letter is its one byte,
    // whatever letters stand beside it.
    {
        zvtest::XclipOwner other("\u201eGru\u00df\u201c \u00ab\u00a0caf\u00e9\u00a0\u00bb wei\u00df\u2026 CAF\u00c9\u2026");
        f.Keys(0, "key --clearmodifiers ctrl+a ctrl+v", 3);
    }
    EXPECT_EQ(BufferLines(f.buffers[0]),
              (TextLines{"\x84Gru\xDF\x93 \xAB\xA0" "caf\xE9\xA0\xBB wei\xDF\x85 CAF\xC9\x85"}));
}

// Cut puts the selection on the desktop's clipboard and removes it; paste inserts what another
// program copied, its "\n" line ends as separate lines; each is one undo step; paste with an
// empty clipboard only deletes the selection.
TEST(EditViewWindow, CutAndPasteThroughTheClipboard)
{
    NEED_GUI();
    if (!HaveXclip())
        GTEST_SKIP() << "xclip is not installed";
    EditWindowFixture f({"alpha beta", "gamma \xE9 delta"}, {""});
    CWatchedEditView& v = f.views[0];
    v.SetAnchor({6, 0});
    v.SetCursorPos({7, 1});
    v.SetSelection({6, 0}, {7, 1});
    v.OnCommand(ID_EDIT_CUT);
    EXPECT_EQ(XclipRead(), "beta\ngamma \xC3\xA9");
    EXPECT_EQ(BufferLines(f.buffers[0]), (TextLines{"alpha  delta"}));
    EXPECT_EQ(v.GetCursorPos(), CPoint(6, 0));
    v.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(BufferLines(f.buffers[0]), (TextLines{"alpha beta", "gamma \xE9 delta"}));
    EXPECT_FALSE(f.buffers[0].CanUndo());

    {
        XclipOwner other("one\ntwo \xE2\x82\xAC\nthree");
        ASSERT_TRUE(other.Serving());
        gui::App::ProcessPendingEvents();
        v.SetAnchor({0, 0});
        v.SetCursorPos({5, 0});
        v.SetSelection({0, 0}, {5, 0});
        v.OnCommand(ID_EDIT_PASTE);
        EXPECT_EQ(BufferLines(f.buffers[0]), (TextLines{"one", "two \x80", "three beta", "gamma \xE9 delta"}));
        EXPECT_EQ(v.GetCursorPos(), CPoint(5, 2));
        v.OnCommand(ID_EDIT_UNDO);
        EXPECT_EQ(BufferLines(f.buffers[0]), (TextLines{"alpha beta", "gamma \xE9 delta"}));
        EXPECT_FALSE(f.buffers[0].CanUndo());
    }
    // The other program went: the clipboard holds nothing.
    ASSERT_FALSE(v.CanPaste());
    v.SetAnchor({0, 1});
    v.SetCursorPos({6, 1});
    v.SetSelection({0, 1}, {6, 1});
    v.OnCommand(ID_EDIT_PASTE);
    EXPECT_EQ(BufferLines(f.buffers[0]), (TextLines{"alpha beta", "\xE9 delta"}));
    v.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(BufferLines(f.buffers[0]), (TextLines{"alpha beta", "gamma \xE9 delta"}));
}

// A person drags selected text with the pointer from one view into another: it moves (a
// Windows-1252 character crossing the desktop as UTF-8 and back); with Ctrl held it is copied.
TEST(EditViewWindow, DragTextFromOneViewToAnother)
{
    NEED_GUI();
    if (!HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    EditWindowFixture f({"dr\xE9g me", "second"}, {"target line"});
    CWatchedEditView& source = f.views[0];
    f.ClickInto(0, {6, 1});
    source.SetAnchor({0, 0});
    source.SetCursorPos({4, 0});
    source.SetSelection({0, 0}, {4, 0});
    f.PointerOnto(0, {2, 0});
    // One xdotool run in the background from one point to another: the drag's own loop runs
    // inside the view's mouse handler, so the test cannot send the later steps from here. A
    // last Escape ends a drag that missed the release (it types nothing in a view). Answers
    // the run's process id.
    auto drag = [&](CPoint from, CPoint to, const std::string& modifierDown, const std::string& modifierUp) {
        int code = -1;
        const std::string y0 = std::to_string(from.y);
        const std::string pid = RunCommand(
            "xdotool " + modifierDown + "mousedown 1 sleep 0.4 mousemove " + std::to_string(from.x + 6) + " " + y0 +
                " sleep 0.4 mousemove " + std::to_string(from.x + 30) + " " + y0 + " sleep 0.4 mousemove " +
                std::to_string(to.x - 20) + " " + std::to_string(to.y) + " sleep 0.4 mousemove " +
                std::to_string(to.x) + " " + std::to_string(to.y) + " sleep 0.6 mouseup 1 " + modifierUp +
                "sleep 1.5 key Escape >/dev/null 2>&1 & echo $!",
            &code);
        EXPECT_EQ(code, 0);
        return std::atoi(pid.c_str());
    };
    auto finished = [](int pid) { return pid <= 0 || kill(pid, 0) != 0; };
    const int first = drag(f.ScreenAt(0, {2, 0}), f.ScreenAt(1, {6, 0}), "", "");
    EXPECT_TRUE(gui::App::RunUntil(
        [&] { return BufferLines(f.buffers[1]) == TextLines{"targetdr\xE9g line"} && BufferLines(f.buffers[0])[0] == " me"; },
        kWaitBoundMs))
        << BufferLines(f.buffers[1])[0] << " / " << BufferLines(f.buffers[0])[0];
    EXPECT_TRUE(gui::App::RunUntil([&] { return finished(first); }, kWaitBoundMs));
    EXPECT_FALSE(source.IsDraggingText());
    CPoint s, e;
    f.views[1].GetSelection(s, e);
    EXPECT_EQ(s, CPoint(6, 0));
    EXPECT_EQ(e, CPoint(10, 0));
    // The move is one undo step in the source.
    source.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(BufferLines(f.buffers[0]), (TextLines{"dr\xE9g me", "second"}));
    EXPECT_FALSE(f.buffers[0].CanUndo());

    // Ctrl copies.
    source.SetAnchor({5, 0});
    source.SetCursorPos({7, 0});
    source.SetSelection({5, 0}, {7, 0});
    f.PointerOnto(0, {6, 0});
    const int second = drag(f.ScreenAt(0, {6, 0}), f.ScreenAt(1, {6, 0}), "keydown ctrl ", "keyup ctrl ");
    EXPECT_TRUE(gui::App::RunUntil(
        [&] { return BufferLines(f.buffers[1]) == TextLines{"targetmedr\xE9g line"}; }, kWaitBoundMs))
        << BufferLines(f.buffers[1])[0];
    EXPECT_EQ(BufferLines(f.buffers[0]), (TextLines{"dr\xE9g me", "second"}));
    EXPECT_TRUE(gui::App::RunUntil([&] { return finished(second); }, kWaitBoundMs));
    // Every button and key is up again for the views.
    EXPECT_TRUE(gui::App::RunUntil([&] { return gui::GetKeyState(VK_LBUTTON) >= 0; }, kWaitBoundMs));
}
