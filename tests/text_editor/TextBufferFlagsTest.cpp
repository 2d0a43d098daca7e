// Line flags: the numbered and plain line tags, moving a numbered tag, the line that has a
// flag, and the search for the next and previous tagged line.
#include <gtest/gtest.h>

#include "tests/text_editor/TextEditorTestSupport.h"
#include "text_editor/CrystalTextBuffer.h"

using zvtest::FillBuffer;
using zvtest::Heard;
using zvtest::SHeardUpdate;

// One buffer and one recording view live through all the steps, so each row's expected flags build
// on the rows before it and rows cannot be reordered or dropped alone. Each step makes one
// SetLineFlag call and checks three things: its result, the flags of all five lines, and the
// updates the view heard.
TEST(TextBufferFlags, SettingAndMovingFlags)
{
    CCrystalTextBuffer buffer;
    buffer.InitNew();
    FillBuffer(buffer, {"0", "1", "2", "3", "4"});
    zvtest::CRecordingView view;
    buffer.AddView(&view);
    const DWORD tag3 = LF_NUMBERED_TAG(3);

    struct Step {
        const char* name;
        int line;
        DWORD flag;
        // With removeFromOther, setting a flag first takes it from the line that has it; without
        // it, several lines can hold the same numbered tag.
        bool set, removeFromOther;
        // The line acted on, or -1 when the flag is not exactly one bit or when line -1 finds no
        // line that has it.
        int result;
        DWORD flags[5];
        std::vector<int> updatedLines;
    };
    const Step steps[] = {
        {"two bits change nothing", 1, tag3 | LF_TAG, true, true, -1, {0, 0, 0, 0, 0}, {}},
        {"no bit changes nothing", 1, 0, true, true, -1, {0, 0, 0, 0, 0}, {}},
        {"line -1 without a line that has it", -1, tag3, false, true, -1, {0, 0, 0, 0, 0}, {}},
        {"set a numbered tag", 1, tag3, true, true, 1, {0, tag3, 0, 0, 0}, {1}},
        {"setting it again changes nothing", 1, tag3, true, true, 1, {0, tag3, 0, 0, 0}, {}},
        {"moving it clears the other line first", 4, tag3, true, true, 4, {0, 0, 0, 0, tag3}, {1, 4}},
        {"without removal both lines keep it", 2, tag3, true, false, 2, {0, 0, tag3, 0, tag3}, {2}},
        {"a plain tag beside it", 2, LF_TAG, true, true, 2, {0, 0, tag3 | LF_TAG, 0, tag3}, {2}},
        {"line -1 is the first line that has it", -1, tag3, false, true, 2, {0, 0, LF_TAG, 0, tag3}, {2}},
        {"and again", -1, tag3, false, true, 4, {0, 0, LF_TAG, 0, 0}, {4}},
        {"clearing a flag a line lacks", 0, LF_TAG, false, true, 0, {0, 0, LF_TAG, 0, 0}, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Emptied so that the comparison below sees this step's updates alone; a step that changes
        // nothing must then leave the list empty.
        view.updates.clear();
        EXPECT_EQ(buffer.SetLineFlag(s.line, s.flag, s.set, s.removeFromOther), s.result);
        for (int l = 0; l < 5; ++l)
            EXPECT_EQ(buffer.GetLineFlags(l), s.flags[l]) << "line " << l;
        std::vector<SHeardUpdate> expected;
        for (int l : s.updatedLines)
            expected.push_back(Heard(UPDATE_LINEFLAGS, l));
        EXPECT_EQ(view.updates, expected);
    }
    EXPECT_FALSE(buffer.IsModified());  // attributes are no change of the text
    EXPECT_EQ(buffer.GetUndoRecordCount(), 0);
    // The view is declared after the buffer and so is destroyed first; it has to leave the buffer
    // before that.
    buffer.RemoveView(&view);
}

TEST(TextBufferFlags, FindingLinesWithFlags)
{
    CCrystalTextBuffer buffer;
    buffer.InitNew();
    FillBuffer(buffer, {"0", "1", "2", "3"});
    buffer.SetLineFlag(1, LF_NUMBERED_TAG(0), true);
    buffer.SetLineFlag(2, LF_NUMBERED_TAG(9), true);
    buffer.SetLineFlag(3, LF_NUMBERED_TAG(0), true, false);
    EXPECT_EQ(buffer.GetLineWithFlag(LF_NUMBERED_TAG(0)), 1);
    EXPECT_EQ(buffer.GetLineWithFlag(LF_NUMBERED_TAG(9)), 2);
    EXPECT_EQ(buffer.GetLineWithFlag(LF_NUMBERED_TAG(5)), -1);
    EXPECT_EQ(buffer.GetLineWithFlag(LF_NUMBERED_TAG(0) | LF_NUMBERED_TAG(9)), -1);  // two bits
    EXPECT_EQ(buffer.FindLineWithFlag(LF_NUMBERED_TAG(0) | LF_NUMBERED_TAG(9)), 1);
    EXPECT_EQ(buffer.FindLineWithFlag(LF_NUMBERED_TAG(9) | LF_TAG), 2);
    EXPECT_EQ(buffer.FindLineWithFlag(LF_TAG), -1);
    EXPECT_EQ(buffer.FindLineWithFlag(0), -1);

    // Flags go with their line when lines above are added or removed.
    int endLine = 0, endChar = 0;
    buffer.InsertText(nullptr, 0, 0, "new\r\n", endLine, endChar);
    EXPECT_EQ(buffer.GetLineWithFlag(LF_NUMBERED_TAG(9)), 3);
    // The range covers "new" and "0" with their line ends, so the tagged line moves up by two,
    // from 3 to 1.
    buffer.DeleteText(nullptr, 0, 0, 2, 0);
    EXPECT_EQ(buffer.GetLineWithFlag(LF_NUMBERED_TAG(9)), 1);
}

// Next and previous tagged line from every line, for tags on lines 1 and 4 of six, one tag,
// and none; the search wraps round the text once.
TEST(TextBufferFlags, NextAndPreviousTaggedLineWrapOnce)
{
    struct Case {
        std::vector<int> tagged;
        int next[6];
        int prev[6];
    };
    const Case cases[] = {
        {{1, 4}, {1, 4, 4, 4, 1, 1}, {4, 4, 1, 1, 1, 4}},
        {{3}, {3, 3, 3, 3, 3, 3}, {3, 3, 3, 3, 3, 3}},
        {{0, 5}, {5, 5, 5, 5, 5, 0}, {5, 0, 0, 0, 0, 0}},
        {{}, {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        CCrystalTextBuffer buffer;
        buffer.InitNew();
        FillBuffer(buffer, {"a", "b", "c", "d", "e", "f"});
        // Passing false keeps the tags set in earlier rounds, so that several lines are tagged at
        // once.
        for (int l : c.tagged)
            buffer.SetLineFlag(l, LF_TAG, true, false);
        buffer.SetLineFlag(2, LF_NUMBERED_TAG(1), true);  // other flags are no line tag
        for (int l = 0; l < 6; ++l) {
            EXPECT_EQ(buffer.GetNextTaggedLine(l), c.next[l]) << "next from " << l;
            EXPECT_EQ(buffer.GetPrevTaggedLine(l), c.prev[l]) << "previous from " << l;
        }
    }
}
