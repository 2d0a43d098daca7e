// The edit view's editing as one table of cases (without a window: a substitute client area),
// each with the text, the cursor and the undo steps it leaves; a read-only buffer; and the drop
// target's side of drag and drop in a real window, with the drag itself scripted by the test.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/window/App.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/text_editor/TextViewTestSupport.h"
#include "text_editor/CrystalEditView.h"
#include "text_editor/TextEditorCommands.h"

using namespace zvtest;

namespace {

void Type(CCrystalEditView& v, const std::string& chars)
{
    // The cast keeps a byte from 0x80 up positive where char is signed: 0xE9 arrives as 233, not
    // as -23.
    for (char c : chars)
        v.OnChar(static_cast<unsigned char>(c), 1, 0);
}

// An edit view of the lines without a window, ten lines high and 40 columns wide.
struct EditFixture {
    // Declared before the view, so that the view, which is attached to it, is destroyed first.
    CCrystalTextBuffer buffer;
    CCrystalEditView view;
    explicit EditFixture(const TextLines& lines)
    {
        buffer.InitNew();
        FillBuffer(buffer, lines);
        view.AttachToBuffer(&buffer);
        view.SetSubstituteClientRect(CRect(0, 0, CCrystalTextView::kMarginWidth + 40 * view.GetCharWidth(),
                                           10 * view.GetLineHeight()));
    }
    // Sets cursor, anchor and selection together so that they agree whichever of them a command
    // reads. Equal points give an empty selection, which simply places the cursor.
    void Select(CPoint anchor, CPoint cursor)
    {
        view.SetCursorPos(cursor);
        view.SetAnchor(anchor);
        view.SetSelection(anchor, cursor);
    }
};

// No text position is negative, so this value can mean "not checked".
const CPoint kAny(-1, -1);

// One row of a table, filled by position in braces: the order of the fields is the order in the
// rows. The selection to expect stands last and has defaults, so most rows leave it out. Points
// are column first, then line, and columns count bytes of the line.
struct SEditCase {
    const char* name;
    TextLines lines;
    CPoint anchor, cursor;  // the selection before
    bool overwrite;
    // The edit itself, run once on the prepared view.
    std::function<void(CCrystalEditView&)> act;
    TextLines after;
    CPoint cursorAfter;
    // The text after each undo, in turn; after the last nothing is left to undo.
    std::vector<TextLines> undos;
    // Only selStart decides whether the selection is checked, so a row that gives it must give
    // selEnd as well.
    CPoint selStart = kAny, selEnd = kAny;  // the selection after, when it matters
};

// The characters are captured by value, since the returned function runs long after the parameter
// is gone.
std::function<void(CCrystalEditView&)> Typing(const std::string& chars)
{
    return [chars](CCrystalEditView& v) { Type(v, chars); };
}

std::function<void(CCrystalEditView&)> Command(UINT id)
{
    return [id](CCrystalEditView& v) { v.OnCommand(id); };
}

// Each case from its text and selection; then its undo steps in turn, and every redo after
// them gives the edited text back.
template <size_t N>
void RunEditCases(const SEditCase (&cases)[N])
{
    for (const SEditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh buffer and view for each row, so that no undo record or mode carries over from
        // the row before.
        EditFixture f(c.lines);
        CCrystalEditView& v = f.view;
        f.Select(c.anchor, c.cursor);
        // Set after the fixture has attached the buffer, because attaching resets the modes.
        v.SetOverwriteMode(c.overwrite);
        c.act(v);
        EXPECT_EQ(BufferLines(f.buffer), c.after);
        EXPECT_EQ(v.GetCursorPos(), c.cursorAfter);
        if (c.selStart != kAny) {
            CPoint s, e;
            v.GetSelection(s, e);
            EXPECT_EQ(s, c.selStart);
            EXPECT_EQ(e, c.selEnd);
        }
        int step = 0;
        // The list must name every step: each entry needs something to undo, and after the last
        // one nothing may be left. An empty list therefore says that the action recorded no edit
        // at all, as for a mere cursor movement.
        for (const TextLines& expected : c.undos) {
            SCOPED_TRACE("undo " + std::to_string(++step));
            ASSERT_TRUE(f.buffer.CanUndo());
            v.OnCommand(ID_EDIT_UNDO);
            EXPECT_EQ(BufferLines(f.buffer), expected);
        }
        EXPECT_FALSE(f.buffer.CanUndo());
        // Runs until the buffer has no more to redo. For a row without undo steps the loop does
        // nothing and the text is still the expected one.
        while (f.buffer.CanRedo())
            v.OnCommand(ID_EDIT_REDO);
        EXPECT_EQ(BufferLines(f.buffer), c.after) << "redone";
    }
}

TextLines Lines(int count)
{
    TextLines lines;
    for (int l = 0; l < count; ++l)
        lines.push_back("l" + std::to_string(l));
    return lines;
}

}  // namespace

TEST(EditView, EditingTable)
{
    // Lines(6) is "l0" to "l5", so joining the last two gives "l4l5" with the cursor at column 2,
    // where the old line ended.
    const TextLines six = Lines(6), five = Lines(5);
    // Reading a row: "ab cd" is typed into an empty line and takes two undo steps, first back to
    // "ab", since the blank opened the second run, then to the empty line. After Enter behind "\t
    // x" the first undo takes away only the copied indentation "\t  " and the second the line
    // break. The tab stops in the rows lie four columns apart: from column 1 overwrite Tab goes to
    // 4, and Untab from 6 goes to 4, but from 4 to 0.
    const SEditCase cases[] = {
        {"typed characters undo in runs; a blank starts a new step", {""}, {0, 0}, {0, 0}, false,
         Typing("ab cd"), {"ab cd"}, {5, 0}, {{"ab"}, {""}}},
        {"Enter copies the indentation of the line above as an undo step of its own", {"\t  x"}, {4, 0}, {4, 0},
         false, Typing("\r"), {"\t  x", "\t  "}, {3, 1}, {{"\t  x", ""}, {"\t  x"}}},
        {"typing after another edit starts a step of its own", {"abc"}, {3, 0}, {3, 0}, false,
         [](CCrystalEditView& v) {
             // The deletion leaves "ab" as a step of its own. Typing "xy" must not merge into it,
             // so the first undo gives "ab" and the second "abc".
             v.OnCommand(ID_EDIT_DELETE_BACK);
             Type(v, "xy");
         },
         {"abxy"}, {4, 0}, {{"ab"}, {"abc"}}},
        {"Enter without indentation above splits the line", {"abc"}, {1, 0}, {1, 0}, false, Typing("\r"),
         {"a", "bc"}, {0, 1}, {{"abc"}}},
        {"Enter over a selection replaces it in one step with the line break", {"  abc"}, {3, 0}, {5, 0}, false,
         Typing("\r"), {"  a", "  "}, {2, 1}, {{"  a", ""}, {"  abc"}}},
        {"overwrite Enter moves to the next line", {"abc", "def"}, {1, 0}, {1, 0}, true, Typing("\r"),
         {"abc", "def"}, {0, 1}, {}},
        {"overwrite Enter on the last line breaks it, without indentation", {"  abc"}, {3, 0}, {3, 0}, true,
         Typing("\r"), {"  a", "bc"}, {0, 1}, {{"  abc"}}},
        {"overwrite typing replaces the characters under the cursor, then appends", {"abc"}, {1, 0}, {1, 0}, true,
         Typing("XYZ"), {"aXYZ"}, {4, 0}, {{"abc"}}},
        {"a character typed over a selection replaces it", {"hello world"}, {5, 0}, {0, 0}, false, Typing("J"),
         {"J world"}, {1, 0}, {{"hello world"}}},
        {"control characters are not typed", {"abc"}, {1, 0}, {1, 0}, false, Typing("\x01\t\x1b\n"), {"abc"},
         {1, 0}, {}},
        {"Tab over lines indents those the selection covers", five, {2, 1}, {0, 3}, false, Command(ID_EDIT_TAB),
         {"l0", "\tl1", "\tl2", "l3", "l4"}, {0, 3}, {five}, {0, 1}, {0, 3}},
        {"Tab over lines to the last takes the selection to the end of the text", five, {1, 4}, {1, 3}, false,
         Command(ID_EDIT_TAB), {"l0", "l1", "l2", "\tl3", "\tl4"}, {3, 4}, {five}, {0, 3}, {3, 4}},
        {"Tab without a selection types a tab", {"ab"}, {1, 0}, {1, 0}, false, Command(ID_EDIT_TAB), {"a\tb"},
         {2, 0}, {{"ab"}}},
        {"Tab over a selection within a line replaces it", {"abcd"}, {1, 0}, {3, 0}, false, Command(ID_EDIT_TAB),
         {"a\td"}, {2, 0}, {{"abcd"}}},
        {"overwrite Tab moves to the next tab stop", {"abcdefgh"}, {1, 0}, {1, 0}, true, Command(ID_EDIT_TAB),
         {"abcdefgh"}, {4, 0}, {}},
        {"overwrite Tab stops after a tab", {"a\tbcdefg"}, {0, 0}, {0, 0}, true, Command(ID_EDIT_TAB),
         {"a\tbcdefg"}, {2, 0}, {}},
        {"Untab over lines removes up to a tab's width of blanks, or blanks and a tab",
         {"      a", "  b", "\tc", "  \tx", "d"}, {0, 0}, {0, 4}, false, Command(ID_EDIT_UNTAB),
         {"  a", "b", "c", "x", "d"}, {0, 4}, {{"      a", "  b", "\tc", "  \tx", "d"}}, {0, 0}, {0, 4}},
        {"Untab within a line goes back to the previous tab stop", {"abcdefghij"}, {6, 0}, {6, 0}, false,
         Command(ID_EDIT_UNTAB), {"abcdefghij"}, {4, 0}, {}},
        {"Untab from a tab stop goes back a whole tab", {"abcdefghij"}, {4, 0}, {4, 0}, false,
         Command(ID_EDIT_UNTAB), {"abcdefghij"}, {0, 0}, {}},
        {"Untab counts screen columns over tabs", {"\tabc"}, {3, 0}, {3, 0}, false, Command(ID_EDIT_UNTAB),
         {"\tabc"}, {1, 0}, {}},
        {"Backspace at column 0 joins the line to the one above", six, {0, 5}, {0, 5}, false,
         Command(ID_EDIT_DELETE_BACK), {"l0", "l1", "l2", "l3", "l4l5"}, {2, 4}, {six}},
        {"Backspace deletes the character before the cursor", {"abc"}, {2, 0}, {2, 0}, false,
         Command(ID_EDIT_DELETE_BACK), {"ac"}, {1, 0}, {{"abc"}}},
        {"Backspace at the start of the text does nothing", {"abc"}, {0, 0}, {0, 0}, false,
         Command(ID_EDIT_DELETE_BACK), {"abc"}, {0, 0}, {}},
        {"Backspace with a selection deletes it", {"abcdef"}, {4, 0}, {1, 0}, false, Command(ID_EDIT_DELETE_BACK),
         {"aef"}, {1, 0}, {{"abcdef"}}},
        {"Delete at the end of the last line does nothing", {"ab", "cd"}, {2, 1}, {2, 1}, false,
         Command(ID_EDIT_DELETE), {"ab", "cd"}, {2, 1}, {}},
        {"Delete at a line end joins the next line", {"ab", "cd"}, {2, 0}, {2, 0}, false, Command(ID_EDIT_DELETE),
         {"abcd"}, {2, 0}, {{"ab", "cd"}}},
        {"Delete removes the character under the cursor", {"abc"}, {1, 0}, {1, 0}, false, Command(ID_EDIT_DELETE),
         {"ac"}, {1, 0}, {{"abc"}}},
        {"Delete removes a selection over lines", {"abc", "def"}, {1, 1}, {1, 0}, false, Command(ID_EDIT_DELETE),
         {"aef"}, {1, 0}, {{"abc", "def"}}},
        {"the overwrite command toggles the mode", {"abc"}, {1, 0}, {1, 0}, false,
         [](CCrystalEditView& v) {
             // X replaces the b, giving "aXc"; with the mode off again Y is inserted, giving
             // "aXYc". One undo takes back both, so switching the mode does not end a run of
             // typing.
             v.OnCommand(ID_EDIT_SWITCH_OVRMODE);
             Type(v, "X");
             v.OnCommand(ID_EDIT_SWITCH_OVRMODE);
             Type(v, "Y");
         },
         {"aXYc"}, {3, 0}, {{"abc"}}},
    };
    RunEditCases(cases);
}

// Letters Windows-1252 lacks (kept as 0x81 and their UTF-8: 日 four bytes, 🎹 five) are one letter
// for every edit: typed, removed, moved over, selected, typed over, dropped and undone whole; the
// tab stops count a wide letter as two cells. A Windows-1252 letter typed or dropped is its one
// byte whatever stands beside it ("Ã" before "©" stays the two letters typed).
TEST(EditView, LettersWindows1252LacksAreOneLetterEach)
{
    // A point one pixel into the first column of the first line; the drop below moves it two cells
    // right, to the end of the two-byte line "a\xC3".
    const CPoint dropAt(CCrystalTextView::kMarginWidth + 1, 2);
    // The returned function keeps only the pointer to the text, so it must be given a string
    // literal or something else that outlives the table.
    auto drop = [dropAt](const char* utf8) {
        return [dropAt, utf8](CCrystalEditView& v) {
            const CPoint at(dropAt.x + 2 * v.GetCharWidth(), dropAt.y);
            EXPECT_TRUE(v.DropText(gui::TextDragData(Utf8ToAnsi(utf8)), at));
        };
    };
    // Unlike Typing, which sends single bytes, this takes UTF-8 and types letter by letter.
    auto letters = [](const char* utf8) { return [utf8](CCrystalEditView& v) { TypeLetters(v, utf8); }; };
    const auto T = [](const char* utf8) { return ProgramText(utf8); };
    // The kept byte takes four bytes in the program's text, so the whole is seven long and
    // Backspace at column 7 must go back to column 3.
    const std::string keptByte = SystemToAnsi("caf\xE9").str();  // a name on disk that is no UTF-8
    // Columns are byte offsets, not letters or cells. In "a日🎹b" the letters begin at 0, 1, 5 and
    // 10, so Backspace at 10 removes five bytes and leaves the cursor at 5. Tab stops count cells
    // instead: in "日本語x" the stop at cell 4 lies behind two wide letters, which is byte 8. Untab
    // from byte 12, cell 6, comes back to the same place.
    const SEditCase cases[] = {
        {"typed letters go in as their bytes, one undo step", {""}, {0, 0}, {0, 0}, false,
         letters("\u00e9\u20ac\u65e5\U0001F3B9"), {"\xE9\x80\x81\xE6\x97\xA5\x81\xF0\x9F\x8E\xB9"}, {11, 0}, {{""}}},
        {"Backspace removes the whole letter before the cursor", {T("a\u65e5\U0001F3B9b")}, {10, 0}, {10, 0}, false,
         Command(ID_EDIT_DELETE_BACK), {T("a\u65e5b")}, {5, 0}, {{T("a\u65e5\U0001F3B9b")}}},
        {"Backspace removes a kept byte whole", {keptByte}, {7, 0}, {7, 0}, false, Command(ID_EDIT_DELETE_BACK),
         {"caf"}, {3, 0}, {{keptByte}}},
        {"Delete removes the whole letter under the cursor", {T("a\u65e5\U0001F3B9b")}, {1, 0}, {1, 0}, false,
         Command(ID_EDIT_DELETE), {T("a\U0001F3B9b")}, {1, 0}, {{T("a\u65e5\U0001F3B9b")}}},
        {"Right moves over whole letters; typed between them", {T("\u65e5\U0001F3B9\u00e9")}, {0, 0}, {0, 0}, false,
         [](CCrystalEditView& v) {
             // The two steps pass four and five bytes, so x goes in at column 9 and leaves the
             // cursor at 10.
             v.OnCommand(ID_EDIT_CHAR_RIGHT);
             v.OnCommand(ID_EDIT_CHAR_RIGHT);
             TypeLetters(v, "x");
         },
         {T("\u65e5\U0001F3B9x\u00e9")}, {10, 0}, {{T("\u65e5\U0001F3B9\u00e9")}}},
        {"Shift+Left selects whole letters; a letter typed over them replaces them", {T("a\u65e5\U0001F3B9")},
         {10, 0}, {10, 0}, false,
         [](CCrystalEditView& v) {
             // From column 10 the selection grows back over five bytes, then four, to column 1.
             // The euro sign is the single byte 0x80, so the cursor ends at 2.
             v.OnCommand(ID_EDIT_EXT_CHAR_LEFT);
             v.OnCommand(ID_EDIT_EXT_CHAR_LEFT);
             TypeLetters(v, "\u20ac");
         },
         {"a\x80"}, {2, 0}, {{T("a\u65e5\U0001F3B9")}}},
        {"a selection over lines and letters deleted", {T("a\u65e5"), T("\U0001F3B9b")}, {1, 0}, {5, 1}, false,
         Command(ID_EDIT_DELETE), {"ab"}, {1, 0}, {{T("a\u65e5"), T("\U0001F3B9b")}}},
        {"overwrite typing replaces whole letters", {T("\u65e5\u672c")}, {0, 0}, {0, 0}, true, letters("x\u97f3"),
         {T("x\u97f3")}, {5, 0}, {{T("\u65e5\u672c")}}},
        {"\u00c3 typed before \u00a9 is its byte", {"\xA9"}, {0, 0}, {0, 0}, false, letters("\u00c3"),
         {"\xC3\xA9"}, {1, 0}, {{"\xA9"}}},
        {"\u00a9 typed after \u00c3 is its byte", {"\xC3"}, {1, 0}, {1, 0}, false, letters("\u00a9"),
         {"\xC3\xA9"}, {2, 0}, {{"\xC3"}}},
        {"\u00df typed before \u201c is its byte", {"Gru\x93"}, {3, 0}, {3, 0}, false, letters("\u00df"),
         {"Gru\xDF\x93"}, {4, 0}, {{"Gru\x93"}}},
        {"a text dropped after \u00c3 is its bytes", {"a\xC3"}, {0, 0}, {0, 0}, false,
         drop("\u00a9\u65e5"), {"a\xC3\xA9\x81\xE6\x97\xA5"}, {7, 0}, {{"a\xC3"}}, {2, 0}, {7, 0}},
        {"overwrite Tab goes to the next tab stop, a wide letter two cells", {T("\u65e5\u672c\u8a9ex")}, {0, 0},
         {0, 0}, true, Command(ID_EDIT_TAB), {T("\u65e5\u672c\u8a9ex")}, {8, 0}, {}},
        {"Untab goes back to the tab stop before, a wide letter two cells", {T("\u65e5\u672c\u8a9ex")}, {12, 0},
         {12, 0}, false, Command(ID_EDIT_UNTAB), {T("\u65e5\u672c\u8a9ex")}, {8, 0}, {}},
    };
    RunEditCases(cases);
}

// Undo and redo place the cursor where the step they apply leaves it, with an empty
// selection, and do not indent again.
TEST(EditView, UndoAndRedoPlaceTheCursor)
{
    EditFixture f({"  abc"});
    CCrystalEditView& v = f.view;
    f.Select({5, 0}, {5, 0});
    // Records three steps: the line break, the copied indentation and "xy". The undos below take
    // them back in reverse, with the cursor going from (2, 1) to (0, 1) and then to (5, 0).
    Type(v, "\rxy");
    EXPECT_EQ(BufferLines(f.buffer), (TextLines{"  abc", "  xy"}));
    v.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(BufferLines(f.buffer), (TextLines{"  abc", "  "}));
    EXPECT_EQ(v.GetCursorPos(), CPoint(2, 1));
    v.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(v.GetCursorPos(), CPoint(0, 1));
    v.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(BufferLines(f.buffer), (TextLines{"  abc"}));
    EXPECT_EQ(v.GetCursorPos(), CPoint(5, 0));
    v.OnCommand(ID_EDIT_REDO);
    // The first redo brings back only the line break. If it ran the indentation code again, the
    // new line would hold two blanks here and the next redo would add two more.
    EXPECT_EQ(BufferLines(f.buffer), (TextLines{"  abc", ""}));
    EXPECT_EQ(v.GetCursorPos(), CPoint(0, 1));
    v.OnCommand(ID_EDIT_REDO);
    v.OnCommand(ID_EDIT_REDO);
    EXPECT_EQ(BufferLines(f.buffer), (TextLines{"  abc", "  xy"}));
    EXPECT_EQ(v.GetCursorPos(), CPoint(4, 1));
    EXPECT_FALSE(v.IsSelection());
    EXPECT_FALSE(f.buffer.CanRedo());
}

// A read-only buffer, or none, makes every editing command a no-op.
TEST(EditView, ReadOnlyBufferRefusesEveryEdit)
{
    const TextLines text = {"abc", "  def", "ghi"};
    EditFixture f(text);
    CCrystalEditView& v = f.view;
    f.Select({1, 0}, {1, 0});
    // Typing and undoing leaves the text as it was, but with a step to redo, so the redo command
    // below has something that it must refuse to apply.
    Type(v, "x");
    v.OnCommand(ID_EDIT_UNDO);
    ASSERT_TRUE(f.buffer.CanRedo());
    f.buffer.SetReadOnly(true);
    // The text alone would not show every effect: a refused edit must not drop the step waiting to
    // be redone, nor move the position in the undo list.
    const int records = f.buffer.GetUndoRecordCount(), position = f.buffer.GetUndoPosition();
    // The entries run in order on the same view. Those that need a selection set it themselves,
    // because a replacement or a cut must be refused as a whole, without its deleting half.
    const std::vector<std::function<void()>> edits = {
        [&] { Type(v, "q \r"); },
        [&] { v.OnCommand(ID_EDIT_DELETE); },
        [&] { v.OnCommand(ID_EDIT_DELETE_BACK); },
        [&] { v.OnCommand(ID_EDIT_TAB); },
        [&] { f.Select({0, 0}, {2, 2}); v.OnCommand(ID_EDIT_TAB); },
        [&] { f.Select({0, 0}, {2, 2}); v.OnCommand(ID_EDIT_UNTAB); },
        [&] { f.Select({0, 0}, {2, 1}); v.OnCommand(ID_EDIT_CUT); },
        [&] { f.Select({0, 0}, {2, 1}); v.OnCommand(ID_EDIT_PASTE); },
        [&] { f.Select({0, 0}, {2, 1}); Type(v, "z"); },
        [&] { v.OnCommand(ID_EDIT_UNDO); },
        [&] { v.OnCommand(ID_EDIT_REDO); },
        [&] { gui::TextDragData data("dropped"); EXPECT_FALSE(v.DropText(data, CPoint(20, 2))); },
    };
    EXPECT_FALSE(v.QueryEditable());
    for (size_t i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE("edit " + std::to_string(i));
        edits[i]();
        EXPECT_EQ(BufferLines(f.buffer), text);
        EXPECT_EQ(f.buffer.GetUndoRecordCount(), records);
        EXPECT_EQ(f.buffer.GetUndoPosition(), position);
    }

    // A view that was never attached to a buffer. The commands still count as handled, so
    // OnCommand answers true, and the cursor stays at the origin.
    CCrystalEditView alone;
    alone.SetSubstituteClientRect(CRect(0, 0, 200, 200));
    EXPECT_FALSE(alone.QueryEditable());
    Type(alone, "ab\r");
    for (UINT id : {ID_EDIT_DELETE, ID_EDIT_DELETE_BACK, ID_EDIT_TAB, ID_EDIT_UNTAB, ID_EDIT_CUT, ID_EDIT_PASTE,
                    ID_EDIT_UNDO, ID_EDIT_REDO})
        EXPECT_TRUE(alone.OnCommand(id));
    EXPECT_EQ(alone.GetCursorPos(), CPoint(0, 0));
}

// The commands' states: cut with a selection, undo and redo as the buffer can, the overwrite
// indicator while the mode is on, the read-only indicator.
TEST(EditView, CommandStates)
{
    EditFixture f({"abc"});
    CCrystalEditView& v = f.view;
    // Puts a command's state into one string, such as "on+check" or "off OVR", so that a single
    // comparison covers the enabled flag, the check mark and the text. Each call starts from a
    // fresh CommandUI, so nothing is left from the command asked before.
    auto state = [&](UINT id) {
        gui::CommandUI ui;
        ui.id = id;
        v.OnUpdateCommandUI(ui);
        return std::string(ui.enabled ? "on" : "off") + (ui.checked ? "+check" : "") + (ui.hasText ? " " + ui.text.str() : "");
    };
    EXPECT_EQ(state(ID_EDIT_CUT), "off");
    EXPECT_EQ(state(ID_EDIT_UNDO), "off");
    EXPECT_EQ(state(ID_INDICATOR_OVR), "off OVR");
    EXPECT_EQ(state(ID_EDIT_INDICATOR_READ), "off");
    EXPECT_EQ(state(ID_EDIT_INDICATOR_COL), "off");
    // Typing makes a step to undo and the selection set below makes cut available; nothing was
    // undone, so redo stays off.
    Type(v, "x");
    v.OnCommand(ID_EDIT_SWITCH_OVRMODE);
    f.Select({0, 0}, {1, 0});
    EXPECT_EQ(state(ID_EDIT_CUT), "on");
    EXPECT_EQ(state(ID_EDIT_UNDO), "on");
    EXPECT_EQ(state(ID_EDIT_REDO), "off");
    EXPECT_EQ(state(ID_EDIT_SWITCH_OVRMODE), "on+check");
    EXPECT_EQ(state(ID_INDICATOR_OVR), "on OVR");
    f.buffer.SetReadOnly(true);
    EXPECT_EQ(state(ID_EDIT_INDICATOR_READ), "on");
    // Attaching a buffer resets the modes.
    v.AttachToBuffer(&f.buffer);
    // Overwrite was switched on above, so this shows that attaching resets it, even for the buffer
    // the view already had.
    EXPECT_FALSE(v.GetOverwriteMode());
    EXPECT_TRUE(v.GetAutoIndent());
}

// ---- the drop target -----------------------------------------------------------------------

namespace {

// An edit view whose drag of its own text is scripted by the test in place of the desktop's
// drag and drop loop.
class CScriptedDragView : public CCrystalEditView {
public:
    // Plays the desktop's part: it gets the dragged text and the allowed effects and answers the
    // effect of the drop. When it is not set, the drag ends without effect.
    std::function<DWORD(const CString&, DWORD)> onDrag;
    DWORD DoDragDrop(const CString& text, DWORD effects) override
    {
        return onDrag ? onDrag(text, effects) : gui::DROPEFFECT_NONE;
    }
};

// Drag data that holds no text, for the refusal of such drags.
class CNoTextData : public gui::DragData {
public:
    bool HasText() const override { return false; }
    bool GetText(CString* text) const override
    {
        text->Empty();
        return false;
    }
};

// An edit view in a real window, for the tests that need client coordinates, a caret and a drop
// target. The view comes last among the window, buffer and view, so it is destroyed before the
// buffer it is attached to and the frame it lies in.
struct DropFixture {
    gui::FrameWindow frame;
    CCrystalTextBuffer buffer;
    CScriptedDragView view;
    int lh = 0;
    explicit DropFixture(const TextLines& lines)
    {
        buffer.InitNew();
        FillBuffer(buffer, lines);
        EXPECT_TRUE(frame.Create("Drop", CRect(0, 0, 500, 400)));
        const int height = 10 * view.GetLineHeight();
        EXPECT_TRUE(view.Create(&frame, CRect(10, 10, 10 + 4 + 30 * view.GetCharWidth(), 10 + height)));
        view.AttachToBuffer(&buffer);
        // The view's window has to be up before positions are turned into points, so the fixture
        // runs the event loop until it is visible.
        zvtest::RunGuiUntil([&] { return view.IsWindowVisible(); });
        lh = view.GetLineHeight();
    }
    // A point one pixel inside the cell and halfway down the line, so that it falls clearly on
    // that position and not on the border of its neighbour.
    CPoint At(CPoint position) { return view.TextToClient(position) + CSize(1, lh / 2); }
    // The target's side of a drag from enter to drop, in the order the desktop reports it
    // (the leave comes before the drop); answers the drop's effect.
    DWORD DropOn(const gui::DragData& data, DWORD keyState, CPoint point)
    {
        gui::DropTarget* target = view.GetDropTarget();
        // An ASSERT cannot be used in a function that returns a value, so the check is followed by
        // a return of its own.
        EXPECT_NE(target, nullptr);
        if (!target)
            return gui::DROPEFFECT_NONE;
        DWORD effect = target->OnDragEnter(&view, data, keyState, At(CPoint(0, 0)));
        // The effect over the final point replaces the one from entering, as the keys and the
        // place may allow something else there. It is then handed to OnDrop, and a refused drop
        // counts as no effect.
        effect = target->OnDragOver(&view, data, keyState, point);
        target->OnDragLeave(&view);
        return target->OnDrop(&view, data, effect, point) ? effect : gui::DROPEFFECT_NONE;
    }
    // Presses inside the selection at a text position and moves: the view drags its text out.
    void DragSelectionFrom(CPoint position)
    {
        // The press alone must keep the selection, since it may be the start of a drag. The move
        // then calls DoDragDrop, so the scripted drop is over by the time this function returns.
        view.OnLButtonDown(MK_LBUTTON, At(position));
        view.OnMouseMove(MK_LBUTTON, At(position) + CSize(3, 0));
    }
};

}  // namespace

// Text dragged within the view: a move inserts it at the drop point and removes the source in
// one undo step; Ctrl copies; a drop onto the dragged selection itself changes nothing.
TEST(EditViewDrop, DraggingWithinTheView)
{
    NEED_GUI();
    const TextLines text = {"one two three"};
    struct Case {
        const char* name;
        DWORD keyState;
        CPoint dropAt;
        DWORD effect;
        TextLines after;
        CPoint selStart, selEnd;
    };
    // In "one two three" the dragged "two" covers columns 4 to 7. Moved to column 13 it is added
    // at the end and its source removed, which leaves "one  three" of ten characters before it,
    // hence the selection from 10 to 13. A copy keeps the source, so there it runs from 13 to 16.
    // The drop onto itself leaves an empty selection at column 5, where the press was.
    const Case cases[] = {
        {"move", 0, {13, 0}, gui::DROPEFFECT_MOVE, {"one  threetwo"}, {10, 0}, {13, 0}},
        {"move before the source", 0, {0, 0}, gui::DROPEFFECT_MOVE, {"twoone  three"}, {0, 0}, {3, 0}},
        {"copy with Ctrl", MK_CONTROL, {13, 0}, gui::DROPEFFECT_COPY, {"one two threetwo"}, {13, 0}, {16, 0}},
        {"onto its own selection", 0, {5, 0}, gui::DROPEFFECT_NONE, {"one two three"}, {5, 0}, {5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropFixture f(text);
        CScriptedDragView& v = f.view;
        v.SetAnchor({4, 0});
        v.SetCursorPos({7, 0});
        v.SetSelection({4, 0}, {7, 0});
        // A value that no case expects, so a drag that never starts fails the comparison below.
        DWORD effect = 0xFF;
        v.onDrag = [&](const CString& dragged, DWORD effects) {
            EXPECT_EQ(dragged, "two");
            EXPECT_EQ(effects, gui::DROPEFFECT_COPY | gui::DROPEFFECT_MOVE);
            EXPECT_TRUE(v.IsDraggingText());
            // The drop happens inside the view's own drag, while IsDraggingText is still true. The
            // effect goes back to the view as the result of the drag.
            effect = f.DropOn(gui::TextDragData(dragged), c.keyState, f.At(c.dropAt));
            return effect;
        };
        f.DragSelectionFrom({5, 0});
        EXPECT_EQ(effect, c.effect);
        EXPECT_FALSE(v.IsDraggingText());
        EXPECT_FALSE(v.IsDropIndicatorShown());
        EXPECT_EQ(BufferLines(f.buffer), c.after);
        CPoint s, e;
        v.GetSelection(s, e);
        EXPECT_EQ(s, c.selStart);
        EXPECT_EQ(e, c.selEnd);
        if (c.effect == gui::DROPEFFECT_NONE) {
            EXPECT_FALSE(f.buffer.CanUndo());
            continue;
        }
        // A single undo must restore the text and leave nothing more, which shows that the
        // insertion and the removal share one step.
        v.OnCommand(ID_EDIT_UNDO);
        EXPECT_EQ(BufferLines(f.buffer), text);
        EXPECT_FALSE(f.buffer.CanUndo());
    }
}

// Text from elsewhere is inserted at the drop point and selected; a read-only view refuses it;
// a drag without text has no effect; the grey drop caret shows at the drop position and the
// cursor comes back when the drag leaves.
TEST(EditViewDrop, DropsFromElsewhere)
{
    NEED_GUI();
    DropFixture f({"one two three", "four"});
    CScriptedDragView& v = f.view;
    gui::DropTarget* target = v.GetDropTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetWindow(), &v);
    // Set away from the drop points, so that the check after the leave can tell the cursor from
    // the drop position.
    v.SetCursorPos({2, 1});

    gui::TextDragData text("X\r\nY");
    EXPECT_EQ(target->OnDragEnter(&v, text, 0, f.At({6, 0})), gui::DROPEFFECT_MOVE);
    EXPECT_TRUE(v.IsDropIndicatorShown());
    EXPECT_EQ(v.GetDropPosition(), CPoint(6, 0));
    EXPECT_EQ(gui::Window::GetCaretOwner(), &v);
    // During the drag the system caret follows the drop position, while the cursor itself stays
    // where it was.
    CPoint caret;
    ASSERT_TRUE(gui::Window::GetCaretPos(&caret));
    EXPECT_EQ(caret, v.TextToClient({6, 0}));
    EXPECT_EQ(target->OnDragOver(&v, text, MK_CONTROL, f.At({3, 1})), gui::DROPEFFECT_COPY);
    EXPECT_EQ(v.GetDropPosition(), CPoint(3, 1));
    ASSERT_TRUE(gui::Window::GetCaretPos(&caret));
    EXPECT_EQ(caret, v.TextToClient({3, 1}));
    target->OnDragLeave(&v);
    EXPECT_FALSE(v.IsDropIndicatorShown());
    EXPECT_EQ(v.GetCursorPos(), CPoint(2, 1));

    // Dropped behind "one", the text splits the line: X ends the first part and Y begins the
    // second. The selection runs from (3, 0) to (1, 1), with the cursor at its end.
    EXPECT_EQ(f.DropOn(text, 0, f.At({3, 0})), gui::DROPEFFECT_MOVE);
    EXPECT_EQ(BufferLines(f.buffer), (TextLines{"oneX", "Y two three", "four"}));
    CPoint s, e;
    v.GetSelection(s, e);
    EXPECT_EQ(s, CPoint(3, 0));
    EXPECT_EQ(e, CPoint(1, 1));
    EXPECT_EQ(v.GetCursorPos(), CPoint(1, 1));
    v.OnCommand(ID_EDIT_UNDO);
    EXPECT_EQ(BufferLines(f.buffer), (TextLines{"one two three", "four"}));

    CNoTextData none;
    EXPECT_EQ(target->OnDragEnter(&v, none, 0, f.At({1, 0})), gui::DROPEFFECT_NONE);
    EXPECT_FALSE(v.IsDropIndicatorShown());
    // Even when the caller passes a move effect, a drop without text is refused.
    EXPECT_FALSE(target->OnDrop(&v, none, gui::DROPEFFECT_MOVE, f.At({1, 0})));

    f.buffer.SetReadOnly(true);
    target->OnDragEnter(&v, text, 0, f.At({1, 0}));
    EXPECT_EQ(target->OnDragOver(&v, text, 0, f.At({1, 0})), gui::DROPEFFECT_NONE);
    EXPECT_FALSE(v.IsDropIndicatorShown());
    EXPECT_EQ(f.DropOn(text, 0, f.At({1, 0})), gui::DROPEFFECT_NONE);
    EXPECT_EQ(BufferLines(f.buffer), (TextLines{"one two three", "four"}));
}

// Within 5 pixels of an edge a drag scrolls one line or column that way.
TEST(EditViewDrop, DragScrollNearTheEdges)
{
    NEED_GUI();
    TextLines lines = Lines(50);
    lines[7] = std::string(100, 'w');
    DropFixture f(lines);
    CScriptedDragView& v = f.view;
    const CRect client = v.GetClientRect();
    // The middle of one axis keeps the point clear of its edges, so each case tries a single edge.
    const int midX = client.Width() / 2, midY = client.Height() / 2;
    const int textLeft = CCrystalTextView::kMarginWidth;
    struct Case {
        CPoint point;
        int topLine, firstColumn;
    };
    // The cases come in pairs on either side of the limit. At the top, y 4 scrolls and y 5 does
    // not. The bottom and right of the rectangle lie just outside it, so bottom - 5 is the fifth
    // row from the edge and still scrolls, while bottom - 6 does not. The left edge is counted
    // from the text, behind the margin.
    const Case cases[] = {
        {{midX, midY}, 5, 3},
        {{midX, 4}, 4, 3},
        {{midX, 5}, 5, 3},
        {{midX, client.bottom - 5}, 6, 3},
        {{midX, client.bottom - 6}, 5, 3},
        {{textLeft + 4, midY}, 5, 2},
        {{textLeft + 5, midY}, 5, 3},
        {{client.right - 5, midY}, 5, 4},
        {{client.right - 6, midY}, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("(" + std::to_string(c.point.x) + ", " + std::to_string(c.point.y) + ")");
        // Back to the same place before each case, since the scroll of the previous one would
        // otherwise add up.
        v.ScrollToLine(5);
        v.ScrollToChar(3);
        v.DoDragScroll(c.point);
        EXPECT_EQ(v.GetTopLine(), c.topLine);
        EXPECT_EQ(v.GetFirstColumn(), c.firstColumn);
    }
    // At the ends nothing scrolls further.
    v.ScrollToLine(0);
    v.ScrollToChar(0);
    // Both points lie within the scrolling strips, so only the start of the text stops the view
    // here.
    v.DoDragScroll({midX, 1});
    v.DoDragScroll({textLeft + 1, midY});
    EXPECT_EQ(v.GetTopLine(), 0);
    EXPECT_EQ(v.GetFirstColumn(), 0);
}
