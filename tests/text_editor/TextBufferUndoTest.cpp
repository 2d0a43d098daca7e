// Undo and redo: groups and merged records, the record limit and its evictions, the modified
// flag against the position after loading, the edit hook and the redo tail.
#include <gtest/gtest.h>

#include <string>

#include "tests/text_editor/TextEditorTestSupport.h"
#include "text_editor/CrystalTextBuffer.h"

using zvtest::BufferLines;
using zvtest::FillBuffer;
using zvtest::TextLines;

namespace {

// Types one character at the end of line 0 as the edit view types: a merged group, except a
// blank, which starts an undo step of its own.
void TypeChar(CCrystalTextBuffer& buffer, CTextBufferView* view, char ch)
{
    buffer.BeginUndoGroup(ch != ' ');
    int endLine = 0, endChar = 0;
    buffer.InsertText(view, 0, buffer.GetLineLength(0), CString(ch), endLine, endChar, EDIT_ACTION_TYPING);
    buffer.EndUndoGroup(view);
}

int GroupStarts(const CCrystalTextBuffer& buffer)
{
    int starts = 0;
    for (int i = 0; i < buffer.GetUndoRecordCount(); ++i)
        starts += (buffer.GetUndoRecord(i).m_dwFlags & CCrystalTextBuffer::UNDO_BEGINGROUP) ? 1 : 0;
    return starts;
}

// Lines "L0" .. "L<count-1>".
TextLines NumberedLines(int count, const char* prefix = "")
{
    TextLines lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(prefix + std::string("L") + std::to_string(i));
    return lines;
}

}  // namespace

TEST(TextBufferUndo, MergedTypingUndoesAndRedoesInOneStep)
{
    CCrystalTextBuffer buffer;
    buffer.InitNew();
    zvtest::CRecordingView view;
    buffer.AddView(&view);
    for (char ch : std::string("abc"))
        TypeChar(buffer, &view, ch);
    EXPECT_EQ(buffer.GetUndoRecordCount(), 3);
    EXPECT_EQ(GroupStarts(buffer), 1);

    CPoint cursor(-1, -1);
    ASSERT_TRUE(buffer.Undo(cursor));
    EXPECT_EQ(BufferLines(buffer), (TextLines{""}));
    EXPECT_EQ(cursor, CPoint(0, 0));
    EXPECT_FALSE(buffer.CanUndo());
    ASSERT_TRUE(buffer.Redo(cursor));
    EXPECT_EQ(BufferLines(buffer), (TextLines{"abc"}));
    EXPECT_EQ(cursor, CPoint(3, 0));
    EXPECT_FALSE(buffer.CanRedo());

    // A blank begins a new step; the letters after it join it.
    for (char ch : std::string(" de"))
        TypeChar(buffer, &view, ch);
    ASSERT_TRUE(buffer.Undo(cursor));
    EXPECT_EQ(BufferLines(buffer), (TextLines{"abc"}));
    ASSERT_TRUE(buffer.Undo(cursor));
    EXPECT_EQ(BufferLines(buffer), (TextLines{""}));
    EXPECT_FALSE(buffer.Undo(cursor));  // nothing left: refused, nothing changes
    buffer.RemoveView(&view);
}

// Where the cursor goes: an undone insertion leaves it at the insertion's start, an undone
// deletion at the end of the text put back; redo the other way round.
TEST(TextBufferUndo, UndoAndRedoPlaceTheCursor)
{
    struct Case {
        const char* name;
        bool insert;
        CPoint start, end;  // of the edit
        CPoint afterUndo, afterRedo;
    };
    const Case cases[] = {
        {"insertion in a line", true, CPoint(1, 1), CPoint(3, 1), CPoint(1, 1), CPoint(3, 1)},
        {"insertion of lines", true, CPoint(2, 0), CPoint(1, 2), CPoint(2, 0), CPoint(1, 2)},
        {"deletion in a line", false, CPoint(1, 1), CPoint(3, 1), CPoint(3, 1), CPoint(1, 1)},
        {"deletion across lines", false, CPoint(2, 0), CPoint(1, 2), CPoint(1, 2), CPoint(2, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCrystalTextBuffer buffer;
        buffer.InitNew();
        FillBuffer(buffer, {"first", "second", "third"});
        TextLines before = BufferLines(buffer);
        int endLine = 0, endChar = 0;
        if (c.insert) {
            const char* text = c.start.y == c.end.y ? "XY" : "X\r\nY\r\nZ";
            buffer.InsertText(nullptr, c.start.y, c.start.x, text, endLine, endChar);
            ASSERT_EQ(CPoint(endChar, endLine), c.end);
        } else {
            buffer.DeleteText(nullptr, c.start.y, c.start.x, c.end.y, c.end.x);
        }
        TextLines after = BufferLines(buffer);
        CPoint cursor(-1, -1);
        ASSERT_TRUE(buffer.Undo(cursor));
        EXPECT_EQ(BufferLines(buffer), before);
        EXPECT_EQ(cursor, c.afterUndo);
        ASSERT_TRUE(buffer.Redo(cursor));
        EXPECT_EQ(BufferLines(buffer), after);
        EXPECT_EQ(cursor, c.afterRedo);
    }
}

// At 1024 records the next record removes the whole oldest group, however large it is, and
// the first record left begins a group.
TEST(TextBufferUndo, TheLimitRemovesTheOldestWholeGroup)
{
    struct Case {
        int firstGroup;  // records of the oldest group
        int removed;     // records gone when the 1025th is added
    };
    for (const Case& c : {Case{1, 1}, Case{3, 3}, Case{10, 10}}) {
        SCOPED_TRACE(c.firstGroup);
        CCrystalTextBuffer buffer;
        buffer.InitNew();
        int endLine = 0, endChar = 0;
        buffer.BeginUndoGroup();
        for (int i = 0; i < c.firstGroup; ++i)
            buffer.InsertText(nullptr, 0, 0, "g", endLine, endChar);
        buffer.EndUndoGroup(nullptr);
        // Then single-record groups of two records each, up to the limit.
        while (buffer.GetUndoRecordCount() < CCrystalTextBuffer::kUndoLimit) {
            buffer.BeginUndoGroup();
            buffer.InsertText(nullptr, 0, 0, "a", endLine, endChar);
            if (buffer.GetUndoRecordCount() < CCrystalTextBuffer::kUndoLimit)
                buffer.InsertText(nullptr, 0, 0, "b", endLine, endChar);
            buffer.EndUndoGroup(nullptr);
        }
        int groupsBefore = GroupStarts(buffer);
        buffer.InsertText(nullptr, 0, 0, "n", endLine, endChar);
        EXPECT_EQ(buffer.GetUndoRecordCount(), CCrystalTextBuffer::kUndoLimit - c.removed + 1);
        EXPECT_EQ(buffer.GetUndoPosition(), buffer.GetUndoRecordCount());
        EXPECT_TRUE(buffer.GetUndoRecord(0).m_dwFlags & CCrystalTextBuffer::UNDO_BEGINGROUP);
        EXPECT_EQ(GroupStarts(buffer), groupsBefore);  // one group gone, one new

        // Undoing everything kept brings back the text as it was after the evicted group,
        // which is no longer the loaded text: the buffer stays modified.
        CPoint cursor;
        while (buffer.CanUndo())
            ASSERT_TRUE(buffer.Undo(cursor));
        EXPECT_EQ(BufferLines(buffer), (TextLines{std::string(size_t(c.firstGroup), 'g')}));
        EXPECT_TRUE(buffer.IsModified());
    }
}

// Tab over 1100 selected lines: one group of 1100 insertions. It removes itself at its 1025th
// record; the 76 records after that form the only group, which undo reverts, and no further.
TEST(TextBufferUndo, AGroupLargerThanTheLimitKeepsItsLastPart)
{
    const int lines = 1100;
    CCrystalTextBuffer buffer;
    buffer.InitNew();
    FillBuffer(buffer, NumberedLines(lines));
    zvtest::CRecordingView view;
    buffer.AddView(&view);

    buffer.BeginUndoGroup();
    for (int l = 0; l < lines; ++l) {
        int endLine = 0, endChar = 0;
        ASSERT_TRUE(buffer.InsertText(&view, l, 0, "\t", endLine, endChar, EDIT_ACTION_INDENT));
        if (l == CCrystalTextBuffer::kUndoLimit) {
            // The 1025th record: the group so far is gone, this record stands alone.
            EXPECT_EQ(buffer.GetUndoRecordCount(), 1);
            EXPECT_TRUE(buffer.GetUndoRecord(0).m_dwFlags & CCrystalTextBuffer::UNDO_BEGINGROUP);
        }
    }
    buffer.EndUndoGroup(&view);
    EXPECT_EQ(view.hooks.size(), 1u);
    const int kept = lines - CCrystalTextBuffer::kUndoLimit;
    ASSERT_EQ(buffer.GetUndoRecordCount(), kept);
    EXPECT_EQ(GroupStarts(buffer), 1);
    EXPECT_TRUE(buffer.GetUndoRecord(0).m_dwFlags & CCrystalTextBuffer::UNDO_BEGINGROUP);
    EXPECT_EQ(buffer.GetUndoRecord(0).m_ptStart, CPoint(0, CCrystalTextBuffer::kUndoLimit));

    CPoint cursor;
    ASSERT_TRUE(buffer.Undo(cursor));
    EXPECT_EQ(buffer.GetUndoPosition(), 0);
    EXPECT_EQ(cursor, CPoint(0, CCrystalTextBuffer::kUndoLimit));
    TextLines expected = NumberedLines(lines);
    for (int l = 0; l < CCrystalTextBuffer::kUndoLimit; ++l)
        expected[size_t(l)] = "\t" + expected[size_t(l)];
    EXPECT_EQ(BufferLines(buffer), expected);
    EXPECT_TRUE(buffer.IsModified());  // the loaded text is out of undo's reach
    EXPECT_FALSE(buffer.Undo(cursor));
    EXPECT_EQ(BufferLines(buffer), expected);

    ASSERT_TRUE(buffer.Redo(cursor));
    EXPECT_EQ(BufferLines(buffer), NumberedLines(lines, "\t"));
    EXPECT_FALSE(buffer.CanRedo());
    buffer.RemoveView(&view);
}

TEST(TextBufferUndo, ModifiedFlagFollowsThePositionAfterLoading)
{
    CCrystalTextBuffer buffer;
    buffer.InitNew();
    buffer.LoadFromText(nullptr, "text");
    EXPECT_TRUE(buffer.IsModified());  // loading leaves it set; undo measures against it
    int endLine = 0, endChar = 0;
    buffer.InsertText(nullptr, 0, 4, "1", endLine, endChar);
    EXPECT_TRUE(buffer.IsModified());
    buffer.InsertText(nullptr, 0, 5, "2", endLine, endChar);

    struct Step {
        bool undo;
        bool modified;
        const char* text;
    };
    const Step steps[] = {{true, true, "text1"}, {true, false, "text"}, {false, true, "text1"},
                          {true, false, "text"}, {false, true, "text1"}, {false, true, "text12"}};
    CPoint cursor;
    for (const Step& s : steps) {
        ASSERT_TRUE(s.undo ? buffer.Undo(cursor) : buffer.Redo(cursor));
        EXPECT_EQ(buffer.IsModified(), s.modified) << s.text;
        EXPECT_EQ(buffer.GetText().str(), s.text);
    }
}

TEST(TextBufferUndo, NewEditDropsTheRedoTail)
{
    CCrystalTextBuffer buffer;
    buffer.InitNew();
    int endLine = 0, endChar = 0;
    for (const char* t : {"a", "b", "c"})
        buffer.InsertText(nullptr, 0, buffer.GetLineLength(0), t, endLine, endChar);
    CPoint cursor;
    buffer.Undo(cursor);
    buffer.Undo(cursor);
    ASSERT_EQ(buffer.GetText().str(), "a");
    ASSERT_TRUE(buffer.CanRedo());
    buffer.InsertText(nullptr, 0, 1, "z", endLine, endChar);
    EXPECT_FALSE(buffer.CanRedo());
    EXPECT_EQ(buffer.GetUndoRecordCount(), 2);
    EXPECT_FALSE(buffer.Redo(cursor));
    buffer.Undo(cursor);
    EXPECT_EQ(buffer.GetText().str(), "a");
    buffer.Undo(cursor);
    EXPECT_EQ(buffer.GetText().str(), "");
}

// The hook of the view that ends a group hears the group's last record; what the hook edits
// (the indentation after a line break, inserted with no source view) is an undo step of its
// own. Undo and redo, a group without a view and a group that recorded nothing run no hook.
TEST(TextBufferUndo, EditHookRunsAfterAGroupAndItsEditsAreAGroupOfTheirOwn)
{
    CCrystalTextBuffer buffer;
    buffer.InitNew();
    FillBuffer(buffer, {"\t  code"});
    zvtest::CRecordingView view;
    buffer.AddView(&view);
    int hookUndoPosition = -1;
    view.onEdit = [&](int action, const CString& text) {
        hookUndoPosition = buffer.GetUndoPosition();
        if (action == EDIT_ACTION_TYPING && text == CString("\r\n")) {
            int endLine = 0, endChar = 0;
            buffer.InsertText(nullptr, 1, 0, "\t  ", endLine, endChar, EDIT_ACTION_AUTOINDENT);
        }
    };

    int endLine = 0, endChar = 0;
    ASSERT_TRUE(buffer.InsertText(&view, 0, 7, "\r\n", endLine, endChar, EDIT_ACTION_TYPING));
    EXPECT_EQ(view.hooks, (std::vector<std::pair<int, std::string>>{{EDIT_ACTION_TYPING, "\r\n"}}));
    EXPECT_EQ(hookUndoPosition, 1);  // after the group's record
    EXPECT_EQ(BufferLines(buffer), (TextLines{"\t  code", "\t  "}));
    ASSERT_EQ(buffer.GetUndoRecordCount(), 2);
    EXPECT_EQ(GroupStarts(buffer), 2);
    EXPECT_EQ(buffer.GetUndoRecord(1).m_nAction, EDIT_ACTION_AUTOINDENT);

    CPoint cursor;
    ASSERT_TRUE(buffer.Undo(cursor));
    EXPECT_EQ(BufferLines(buffer), (TextLines{"\t  code", ""}));
    ASSERT_TRUE(buffer.Undo(cursor));
    EXPECT_EQ(BufferLines(buffer), (TextLines{"\t  code"}));
    ASSERT_TRUE(buffer.Redo(cursor));
    ASSERT_TRUE(buffer.Redo(cursor));
    EXPECT_EQ(view.hooks.size(), 1u);

    // A group of several records: the hook runs once, when the group ends, with its last one.
    view.hooks.clear();
    buffer.BeginUndoGroup();
    buffer.InsertText(&view, 0, 0, "x", endLine, endChar, EDIT_ACTION_PASTE);
    buffer.DeleteText(&view, 0, 0, 0, 1, EDIT_ACTION_CUT);
    EXPECT_TRUE(view.hooks.empty());
    buffer.EndUndoGroup(&view);
    EXPECT_EQ(view.hooks, (std::vector<std::pair<int, std::string>>{{EDIT_ACTION_CUT, "x"}}));

    // No view, or a group that recorded nothing (a paste of an empty clipboard): no hook, even
    // when the last record was a line break.
    view.hooks.clear();
    buffer.InsertText(nullptr, 0, 0, "\r\n", endLine, endChar, EDIT_ACTION_TYPING);
    buffer.BeginUndoGroup();
    buffer.EndUndoGroup(&view);
    buffer.Undo(cursor);
    buffer.BeginUndoGroup();
    buffer.EndUndoGroup(&view);
    EXPECT_TRUE(view.hooks.empty());
    buffer.RemoveView(&view);
}

TEST(TextBufferUndo, DescriptionsNameTheGroupStart)
{
    CCrystalTextBuffer buffer;
    buffer.InitNew();
    CString text("stale");
    EXPECT_EQ(buffer.GetUndoDescription(text), -1);
    EXPECT_EQ(text.str(), "");
    for (char ch : std::string("ab cd"))
        TypeChar(buffer, nullptr, ch);
    // Groups: records 0-1 ("ab") and 2-4 (" cd").
    struct Case {
        int position;
        int undoIndex, redoIndex;
    };
    const Case cases[] = {{0, 2, -1}, {5, 2, -1}, {4, 2, 4}, {2, 0, 2}, {1, 0, 1}, {6, -1, -1}};
    for (const Case& c : cases) {
        text = "stale";
        EXPECT_EQ(buffer.GetUndoDescription(text, c.position), c.undoIndex) << c.position;
        EXPECT_EQ(text.str(), "");  // the program has no action texts
        EXPECT_EQ(buffer.GetRedoDescription(text, c.position), c.redoIndex) << c.position;
    }
    CString description;
    for (int action = 0; action <= 10; ++action)
        EXPECT_FALSE(buffer.GetActionDescription(action, description));
}
