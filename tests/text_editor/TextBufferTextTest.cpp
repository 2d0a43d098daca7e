// The text of a buffer: how inserted text splits into lines, what deletion removes, the texts
// that leave the buffer, loading, line capacities, index errors and the read-only buffer.
#include <gtest/gtest.h>

#include <functional>

#include "platform/Exceptions.h"
#include "tests/text_editor/TextEditorTestSupport.h"
#include "text_editor/CrystalTextBuffer.h"

using zvtest::BufferLines;
using zvtest::FillBuffer;
using zvtest::Heard;
using zvtest::TextLines;

TEST(TextBufferText, OnlyACarriageReturnEndsALine)
{
    CCrystalTextBuffer buffer;
    buffer.InitNew();
    int endLine = -1, endChar = -1;
    ASSERT_TRUE(buffer.InsertText(nullptr, 0, 0, "a\r\nb\rc\nd", endLine, endChar));
    EXPECT_EQ(BufferLines(buffer), (TextLines{"a", "b", "c\nd"}));
    EXPECT_EQ(endLine, 2);
    EXPECT_EQ(endChar, 3);
}

TEST(TextBufferText, InsertionTable)
{
    struct Case {
        const char* name;
        TextLines before;
        int line, pos;
        const char* text;
        TextLines after;
        int endLine, endChar;
    };
    const Case cases[] = {
        {"inside a line", {"hello"}, 0, 2, "XY", {"heXYllo"}, 0, 4},
        {"a line break splits the line", {"hello"}, 0, 2, "\r\n", {"he", "llo"}, 1, 0},
        {"a bare CR is a line end", {"hello"}, 0, 5, "\r", {"hello", ""}, 1, 0},
        {"CR, then CR LF", {"ab"}, 0, 1, "\r\r\n", {"a", "", "b"}, 2, 0},
        {"LF before CR stays in the line", {"ab"}, 0, 1, "\n\r", {"a\n", "b"}, 1, 0},
        {"only one LF belongs to a CR", {"ab"}, 0, 1, "\r\n\n", {"a", "\nb"}, 1, 1},
        {"a bare LF is a character", {"ab"}, 0, 1, "\n", {"a\nb"}, 0, 2},
        {"several lines into a middle line", {"one", "two", "three"}, 1, 1, "X\r\nY\r\nZ",
         {"one", "tX", "Y", "Zwo", "three"}, 3, 1},
        {"the empty text", {"ab"}, 0, 1, "", {"ab"}, 0, 1},
        {"a line end after the last line", {"ab", "cd"}, 1, 2, "\r\n", {"ab", "cd", ""}, 2, 0},
        {"a text ending in a line end, at a line start", {"x"}, 0, 0, "a\r\n", {"a", "x"}, 1, 0},
        {"a text starting with LF right after the buffer's line end", {"a", "b"}, 1, 0, "\nz", {"a", "\nzb"}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCrystalTextBuffer buffer;
        buffer.InitNew();
        FillBuffer(buffer, c.before);
        ASSERT_EQ(BufferLines(buffer), c.before);
        int endLine = -1, endChar = -1;
        ASSERT_TRUE(buffer.InsertText(nullptr, c.line, c.pos, c.text, endLine, endChar));
        EXPECT_EQ(BufferLines(buffer), c.after);
        EXPECT_EQ(endLine, c.endLine);
        EXPECT_EQ(endChar, c.endChar);
        // Record 0 is the insertion under test, which relies on FillBuffer leaving no record
        // behind. The empty text makes a record too; without one this call would throw.
        const CCrystalTextBuffer::SUndoRecord& record = buffer.GetUndoRecord(0);
        // CPoint takes the character first and the line second, the reverse of InsertText's
        // arguments.
        EXPECT_EQ(record.m_ptStart, CPoint(c.pos, c.line));
        EXPECT_EQ(record.m_ptEnd, CPoint(c.endChar, c.endLine));
        // The record keeps the text as it was passed in: a lone "\r" is not turned into "\r\n".
        EXPECT_EQ(record.m_text.str(), c.text);
        EXPECT_TRUE(record.m_dwFlags & CCrystalTextBuffer::UNDO_INSERT);
    }
}

TEST(TextBufferText, DeletionTable)
{
    struct Case {
        const char* name;
        TextLines before;
        int line1, char1, line2, char2;
        TextLines after;
        // Line ends in the removed text read "\r\n", whatever form they had when they were
        // inserted.
        const char* removed;
    };
    const Case cases[] = {
        {"inside a line", {"hello"}, 0, 1, 0, 3, {"hlo"}, "el"},
        {"an empty range", {"hello"}, 0, 2, 0, 2, {"hello"}, ""},
        {"a line end", {"ab", "cd"}, 0, 2, 1, 0, {"abcd"}, "\r\n"},
        {"across three lines", {"one", "two", "three"}, 0, 1, 2, 2, {"oree"}, "ne\r\ntwo\r\nth"},
        {"the whole text", {"a", "b"}, 0, 0, 1, 1, {""}, "a\r\nb"},
        {"a line holding LF", {"a\nb", "c"}, 0, 1, 1, 0, {"ac"}, "\nb\r\n"},
        {"whole lines in the middle", {"1", "2", "3", "4"}, 1, 0, 3, 0, {"1", "4"}, "2\r\n3\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCrystalTextBuffer buffer;
        buffer.InitNew();
        FillBuffer(buffer, c.before);
        CString range;
        // Read before the deletion, while the range still exists; the undo record must later hold
        // this same text.
        buffer.GetTextRange(c.line1, c.char1, c.line2, c.char2, range);
        EXPECT_EQ(range.str(), c.removed);
        ASSERT_TRUE(buffer.DeleteText(nullptr, c.line1, c.char1, c.line2, c.char2, EDIT_ACTION_DELETE));
        EXPECT_EQ(BufferLines(buffer), c.after);
        // An empty range is recorded as well, with an empty text and equal start and end.
        const CCrystalTextBuffer::SUndoRecord& record = buffer.GetUndoRecord(0);
        EXPECT_EQ(record.m_text.str(), c.removed);
        EXPECT_EQ(record.m_ptStart, CPoint(c.char1, c.line1));
        EXPECT_EQ(record.m_ptEnd, CPoint(c.char2, c.line2));
        EXPECT_EQ(record.m_nAction, EDIT_ACTION_DELETE);
        EXPECT_FALSE(record.m_dwFlags & CCrystalTextBuffer::UNDO_INSERT);
    }
}

TEST(TextBufferText, TextsLeaveWithCrLf)
{
    CCrystalTextBuffer fresh;
    fresh.InitNew();
    EXPECT_EQ(fresh.GetText().str(), "");
    EXPECT_EQ(fresh.GetLineCount(), 1);

    struct Case {
        TextLines lines;
        const char* text;
    };
    // Line ends stand between lines and not after the last one: n lines give n - 1 of them. A text
    // ending in "\r\n" therefore comes from a last line that is empty.
    const Case cases[] = {
        {{"a", ""}, "a\r\n"},
        {{"", ""}, "\r\n"},
        {{"a\nb", "c"}, "a\nb\r\nc"},
        {{"one", "two", "three"}, "one\r\ntwo\r\nthree"},
    };
    for (const Case& c : cases) {
        CCrystalTextBuffer buffer;
        buffer.InitNew();
        FillBuffer(buffer, c.lines);
        EXPECT_EQ(buffer.GetText().str(), c.text);
    }

    // Ranges, with the default line end and with one given.
    CCrystalTextBuffer buffer;
    buffer.InitNew();
    FillBuffer(buffer, {"one", "two", "three"});
    struct Range {
        int line1, char1, line2, char2;
        // nullptr selects the default line end, "\r\n".
        const char* lineEnd;
        const char* text;
    };
    const Range ranges[] = {
        {0, 1, 0, 3, nullptr, "ne"},
        {0, 3, 1, 0, nullptr, "\r\n"},
        {0, 2, 2, 3, nullptr, "e\r\ntwo\r\nthr"},
        {0, 0, 2, 5, "\n", "one\ntwo\nthree"},
        {1, 0, 2, 0, "|", "two|"},
        {2, 5, 2, 5, nullptr, ""},
    };
    for (const Range& r : ranges) {
        CString text;
        buffer.GetTextRange(r.line1, r.char1, r.line2, r.char2, text, r.lineEnd);
        EXPECT_EQ(text.str(), r.text) << r.line1 << "," << r.char1 << " to " << r.line2 << "," << r.char2;
    }
}

TEST(TextBufferText, LoadingRecordsNoUndoAndLeavesTheBufferModified)
{
    CCrystalTextBuffer buffer;
    buffer.InitNew();
    int endLine = 0, endChar = 0;
    // Gives the buffer a record to lose, so that the checks after loading show the history was
    // dropped.
    buffer.InsertText(nullptr, 0, 0, "history", endLine, endChar);
    ASSERT_TRUE(buffer.CanUndo());

    zvtest::CRecordingView view;
    buffer.AddView(&view);
    EXPECT_TRUE(buffer.LoadFromText(&view, "first\r\nsecond"));
    EXPECT_EQ(BufferLines(buffer), (TextLines{"first", "second"}));
    EXPECT_FALSE(buffer.CanUndo());
    EXPECT_FALSE(buffer.CanRedo());
    EXPECT_EQ(buffer.GetUndoRecordCount(), 0);
    EXPECT_TRUE(buffer.IsModified());
    EXPECT_EQ(buffer.GetLineEndMode(), CRLF_STYLE_DOS);
    EXPECT_EQ(view.updates, (std::vector<zvtest::SHeardUpdate>{
                                Heard(UPDATE_RESET, -1),
                                Heard(UPDATE_HORZRANGE | UPDATE_VERTRANGE, 0, 'i', CPoint(0, 0), CPoint(6, 1), &view),
                            }));
    buffer.RemoveView(&view);
}

// A line's block is (length / 16 + 1) * 16 bytes when the line is made, and grows to that size
// of its new length whenever appended characters no longer fit; it never shrinks.
TEST(TextBufferText, LineCapacitiesGrowInStepsOfSixteen)
{
    CCrystalTextBuffer buffer;
    buffer.InitNew();
    // An empty line already has a block: (0 / 16 + 1) * 16 = 16.
    EXPECT_EQ(buffer.GetLineCapacity(0), 16);
    struct Step {
        int add;
        int length, capacity;
    };
    // Sixteen characters still fit the first block, so the capacity stays 16. The 17th makes it
    // (17 / 16 + 1) * 16 = 32, the 33rd makes it 48, and a jump to 133 goes straight to (133 / 16
    // + 1) * 16 = 144.
    const Step steps[] = {{15, 15, 16}, {1, 16, 16}, {1, 17, 32}, {15, 32, 32}, {1, 33, 48}, {100, 133, 144}};
    for (const Step& s : steps) {
        int endLine = 0, endChar = 0;
        buffer.InsertText(nullptr, 0, buffer.GetLineLength(0), CString('x', s.add), endLine, endChar);
        EXPECT_EQ(buffer.GetLineLength(0), s.length);
        EXPECT_EQ(buffer.GetLineCapacity(0), s.capacity) << "after adding " << s.add;
    }
    buffer.DeleteText(nullptr, 0, 0, 0, 133);
    EXPECT_EQ(buffer.GetLineCapacity(0), 144);

    // New lines take the size of their own length.
    struct NewLine {
        int length, capacity;
    };
    // A line made with 16 characters gets 32 bytes, although a line that grew to 16 above kept its
    // 16: the formula applies at once to a new line, but to an existing one only when its block
    // overflows.
    for (const NewLine& n : {NewLine{0, 16}, NewLine{15, 16}, NewLine{16, 32}, NewLine{31, 32}, NewLine{40, 48}}) {
        CCrystalTextBuffer b;
        b.InitNew();
        int endLine = 0, endChar = 0;
        b.InsertText(nullptr, 0, 0, ("\r" + std::string(size_t(n.length), 'y')).c_str(), endLine, endChar);
        EXPECT_EQ(b.GetLineCapacity(1), n.capacity) << "new line of " << n.length;
    }

    // A new line that takes the tail of the line it was split from grows by the same rule: "Y"
    // is made with 16 bytes, then the 30 characters after the split point join it.
    CCrystalTextBuffer split;
    split.InitNew();
    FillBuffer(split, {std::string(40, 'z')});
    int cap0 = split.GetLineCapacity(0);
    int endLine = 0, endChar = 0;
    split.InsertText(nullptr, 0, 10, "X\rY", endLine, endChar);
    EXPECT_EQ(split.GetLineLength(0), 11);
    EXPECT_EQ(split.GetLineCapacity(0), cap0);
    EXPECT_EQ(split.GetLineLength(1), 31);
    // "Y" and the 30 characters of the tail make 31, and (31 / 16 + 1) * 16 = 32.
    EXPECT_EQ(split.GetLineCapacity(1), 32);
}

// Every index outside the text is a CIndexException, thrown before anything changes.
TEST(TextBufferText, IndexOutsideTheTextThrows)
{
    CCrystalTextBuffer buffer;
    buffer.InitNew();
    FillBuffer(buffer, {"abc", "de"});
    zvtest::CRecordingView view;
    buffer.AddView(&view);
    int endLine = 0, endChar = 0;
    CString text;
    struct Case {
        const char* name;
        // Holds the call back until the loop runs it inside EXPECT_THROW.
        std::function<void()> call;
    };
    // Valid lines here are 0 and 1, and a valid character runs from 0 up to and including the
    // line's length: character 3 of "abc" is its end, character 4 is outside. A range whose end
    // lies before its start throws as well.
    const Case cases[] = {
        {"length of line 2", [&] { buffer.GetLineLength(2); }},
        {"length of line -1", [&] { buffer.GetLineLength(-1); }},
        {"characters of line 5", [&] { buffer.GetLineChars(5); }},
        {"flags of line 2", [&] { buffer.GetLineFlags(2); }},
        {"capacity of line 2", [&] { buffer.GetLineCapacity(2); }},
        {"insert on line 2", [&] { buffer.InsertText(&view, 2, 0, "x", endLine, endChar); }},
        {"insert past the line end", [&] { buffer.InsertText(&view, 0, 4, "x", endLine, endChar); }},
        {"insert before the line start", [&] { buffer.InsertText(&view, 0, -1, "x", endLine, endChar); }},
        {"internal insert on line -1", [&] { buffer.InternalInsertText(&view, -1, 0, "x", endLine, endChar); }},
        {"delete to line 2", [&] { buffer.DeleteText(&view, 0, 0, 2, 0); }},
        {"delete past the line end", [&] { buffer.DeleteText(&view, 0, 0, 1, 3); }},
        {"delete a reversed range in a line", [&] { buffer.DeleteText(&view, 0, 2, 0, 1); }},
        {"delete reversed lines", [&] { buffer.DeleteText(&view, 1, 0, 0, 0); }},
        {"internal delete past the end", [&] { buffer.InternalDeleteText(&view, 1, 0, 1, 9); }},
        {"range past the end", [&] { buffer.GetTextRange(0, 0, 1, 3, text); }},
        {"flag of line 2", [&] { buffer.SetLineFlag(2, LF_TAG, true); }},
        {"next tag from line 2", [&] { buffer.GetNextTaggedLine(2); }},
        {"previous tag from line -1", [&] { buffer.GetPrevTaggedLine(-1); }},
        {"undo record 0 of none", [&] { buffer.GetUndoRecord(0); }},
        {"line-end mode 3", [&] { buffer.InitNew(3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.call(), CIndexException);
        // Checked after each call, also after InitNew(3), which must reject the mode before it
        // empties the buffer.
        EXPECT_EQ(BufferLines(buffer), (TextLines{"abc", "de"}));
    }
    // Checked once for all the calls: none of them may leave a record, mark the buffer modified or
    // reach the view.
    EXPECT_EQ(buffer.GetUndoRecordCount(), 0);
    EXPECT_FALSE(buffer.IsModified());
    EXPECT_TRUE(view.updates.empty());
    buffer.RemoveView(&view);
}

TEST(TextBufferText, ReadOnlyBufferRefusesEveryChange)
{
    CCrystalTextBuffer buffer;
    buffer.InitNew();
    FillBuffer(buffer, {"abc", "de"});
    int endLine = 0, endChar = 0;
    buffer.InsertText(nullptr, 0, 0, "1", endLine, endChar);
    // The text is now "21abc". Undoing this second insertion gives "1abc", with one record to undo
    // and one to redo, so that Undo and Redo below have work they could do and refuse it because
    // of the read-only state.
    buffer.InsertText(nullptr, 0, 0, "2", endLine, endChar);
    CPoint cursor;
    buffer.Undo(cursor);
    ASSERT_TRUE(buffer.CanUndo() && buffer.CanRedo());
    // Cleared because the edits above set it; otherwise a change that slipped through would not
    // show in the check at the end.
    buffer.SetModified(false);

    zvtest::CRecordingView view;
    buffer.AddView(&view);
    buffer.SetReadOnly();
    ASSERT_TRUE(buffer.IsReadOnly());
    EXPECT_FALSE(buffer.InsertText(&view, 0, 0, "x", endLine, endChar));
    EXPECT_FALSE(buffer.DeleteText(&view, 0, 0, 1, 1));
    EXPECT_FALSE(buffer.InternalInsertText(&view, 0, 0, "x", endLine, endChar));
    EXPECT_FALSE(buffer.InternalDeleteText(&view, 0, 0, 0, 1));
    // A group can be opened and closed on a read-only buffer, but the edit inside it is refused
    // and no record is added.
    buffer.BeginUndoGroup();
    EXPECT_FALSE(buffer.InsertText(&view, 1, 0, "y", endLine, endChar));
    buffer.EndUndoGroup(&view);
    EXPECT_FALSE(buffer.Undo(cursor));
    EXPECT_FALSE(buffer.Redo(cursor));

    EXPECT_EQ(BufferLines(buffer), (TextLines{"1abc", "de"}));
    EXPECT_EQ(buffer.GetUndoRecordCount(), 2);
    // Both records are still there and the position stays between them, just as the Undo before
    // SetReadOnly left it.
    EXPECT_EQ(buffer.GetUndoPosition(), 1);
    EXPECT_FALSE(buffer.IsModified());
    EXPECT_TRUE(view.updates.empty());
    EXPECT_TRUE(view.hooks.empty());

    // InitNew makes a writable, empty buffer again, even when the caller did not free it.
    buffer.InitNew();
    EXPECT_FALSE(buffer.IsReadOnly());
    EXPECT_EQ(BufferLines(buffer), (TextLines{""}));
    EXPECT_EQ(buffer.GetUndoRecordCount(), 0);
    EXPECT_FALSE(buffer.CanUndo() || buffer.CanRedo() || buffer.IsModified());
    // The buffer must not merely report that it is writable but accept an edit again.
    EXPECT_TRUE(buffer.InsertText(&view, 0, 0, "x", endLine, endChar));
    buffer.RemoveView(&view);
}
