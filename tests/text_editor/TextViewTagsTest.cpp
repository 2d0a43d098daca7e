// Line tags through the view's commands: numbered tags that move between lines, jumps that
// put the cursor at column 0, plain tags with next and previous (wrapping) and clearing.
#include <gtest/gtest.h>

#include "tests/text_editor/TextViewTestSupport.h"
#include "text_editor/TextEditorCommands.h"

using namespace zvtest;

namespace {

struct TagsFixture {
    CCrystalTextBuffer buffer;
    CCrystalTextView view;
    TagsFixture()
    {
        buffer.InitNew();
        TextLines lines;
        for (int l = 0; l < 60; ++l)
            lines.push_back("    line " + std::to_string(l));
        FillBuffer(buffer, lines);
        view.AttachToBuffer(&buffer);
        view.SetSubstituteClientRect(CRect(0, 0, 300, 10 * view.GetLineHeight()));
    }
    // The cursor on a line with a selection, as a user leaves them before a jump.
    void PlaceAt(int line)
    {
        view.SetCursorPos(CPoint(6, line));
        view.SetSelection(CPoint(2, line), CPoint(6, line));
    }
    bool Enabled(UINT id)
    {
        gui::CommandUI ui;
        ui.id = id;
        view.OnUpdateCommandUI(ui);
        return ui.enabled;
    }
    // The view went to the line: column 0, empty selection, the line on the screen.
    void ExpectAtLine(int line)
    {
        EXPECT_EQ(view.GetCursorPos(), CPoint(0, line));
        EXPECT_EQ(view.GetAnchor(), CPoint(0, line));
        CPoint start, end;
        view.GetSelection(start, end);
        EXPECT_EQ(start, CPoint(0, line));
        EXPECT_EQ(end, CPoint(0, line));
        EXPECT_LE(view.GetTopLine(), line);
        EXPECT_GT(view.GetTopLine() + view.GetScreenLines(), line);
    }
};

}  // namespace

TEST(TextViewTags, NumberedTagsMoveAndJump)
{
    TagsFixture f;
    f.PlaceAt(5);
    ASSERT_TRUE(f.view.OnCommand(ID_EDIT_TOGGLE_TAG0 + 3));
    EXPECT_EQ(f.buffer.GetLineWithFlag(LF_NUMBERED_TAG(3)), 5);
    f.PlaceAt(40);
    f.view.OnCommand(ID_EDIT_TOGGLE_TAG0 + 3);  // tag 3 leaves line 5 for line 40
    EXPECT_EQ(f.buffer.GetLineWithFlag(LF_NUMBERED_TAG(3)), 40);
    EXPECT_EQ(f.buffer.GetLineFlags(5), 0u);
    f.view.OnCommand(ID_EDIT_TOGGLE_TAG0 + 7);
    EXPECT_EQ(f.buffer.GetLineFlags(40), LF_NUMBERED_TAG(3) | LF_NUMBERED_TAG(7));

    f.PlaceAt(2);
    f.view.OnCommand(ID_EDIT_GO_TAG0 + 3);
    f.ExpectAtLine(40);
    f.PlaceAt(2);
    f.view.OnCommand(ID_EDIT_GO_TAG0 + 4);  // nowhere: nothing moves
    EXPECT_EQ(f.view.GetCursorPos(), CPoint(6, 2));

    f.PlaceAt(40);
    f.view.OnCommand(ID_EDIT_TOGGLE_TAG0 + 3);  // toggled off where it is
    EXPECT_EQ(f.buffer.GetLineWithFlag(LF_NUMBERED_TAG(3)), -1);
    f.PlaceAt(9);
    f.view.OnCommand(ID_EDIT_TOGGLE_TAG0 + 0);
    f.view.OnCommand(ID_EDIT_TOGGLE_TAG0 + 9);
    f.view.OnCommand(ID_EDIT_TOGGLE_LINE_TAG);
    f.view.OnCommand(ID_EDIT_CLEAR_TAGS);
    for (int n = 0; n < kNumberedTagCount; ++n)
        EXPECT_EQ(f.buffer.GetLineWithFlag(LF_NUMBERED_TAG(n)), -1) << n;
    EXPECT_EQ(f.buffer.GetLineFlags(9), LF_TAG);  // the plain tag stays
}

TEST(TextViewTags, PlainTagsNextPreviousAndClear)
{
    TagsFixture f;
    EXPECT_FALSE(f.Enabled(ID_EDIT_NEXT_LINE_TAG));
    for (int line : {10, 30, 50}) {
        f.PlaceAt(line);
        f.view.OnCommand(ID_EDIT_TOGGLE_LINE_TAG);
    }
    EXPECT_TRUE(f.view.IsLineTagged());
    for (UINT id : {ID_EDIT_NEXT_LINE_TAG, ID_EDIT_PREV_LINE_TAG, ID_EDIT_CLEAR_LINE_TAGS})
        EXPECT_TRUE(f.Enabled(id)) << id;
    EXPECT_EQ(f.buffer.GetLineFlags(10), LF_TAG);
    EXPECT_EQ(f.buffer.GetLineFlags(30), LF_TAG);

    struct Step {
        int from;
        UINT command;
        int to;
    };
    const Step steps[] = {
        {0, ID_EDIT_NEXT_LINE_TAG, 10},  {10, ID_EDIT_NEXT_LINE_TAG, 30}, {50, ID_EDIT_NEXT_LINE_TAG, 10},
        {55, ID_EDIT_NEXT_LINE_TAG, 10}, {30, ID_EDIT_PREV_LINE_TAG, 10}, {10, ID_EDIT_PREV_LINE_TAG, 50},
        {5, ID_EDIT_PREV_LINE_TAG, 50},  {35, ID_EDIT_PREV_LINE_TAG, 30},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "from " << s.from << " command " << s.command);
        f.PlaceAt(s.from);
        f.view.OnCommand(s.command);
        f.ExpectAtLine(s.to);
    }

    // Toggling one off leaves the others; the last one off clears the flag.
    f.PlaceAt(30);
    f.view.OnCommand(ID_EDIT_TOGGLE_LINE_TAG);
    EXPECT_EQ(f.buffer.GetLineFlags(30), 0u);
    EXPECT_EQ(f.buffer.GetLineFlags(10), LF_TAG);
    EXPECT_TRUE(f.view.IsLineTagged());

    f.view.OnCommand(ID_EDIT_CLEAR_LINE_TAGS);
    EXPECT_EQ(f.buffer.FindLineWithFlag(LF_TAG), -1);
    EXPECT_FALSE(f.view.IsLineTagged());
    for (UINT id : {ID_EDIT_NEXT_LINE_TAG, ID_EDIT_PREV_LINE_TAG, ID_EDIT_CLEAR_LINE_TAGS})
        EXPECT_FALSE(f.Enabled(id)) << id;
    f.PlaceAt(20);
    f.view.OnCommand(ID_EDIT_NEXT_LINE_TAG);
    EXPECT_EQ(f.view.GetCursorPos(), CPoint(6, 20));

    // A second view attached to a buffer with tagged lines can go to them at once.
    f.PlaceAt(44);
    f.view.OnCommand(ID_EDIT_TOGGLE_LINE_TAG);
    CCrystalTextView second;
    second.AttachToBuffer(&f.buffer);
    EXPECT_TRUE(second.IsLineTagged());
    second.OnCommand(ID_EDIT_NEXT_LINE_TAG);
    EXPECT_EQ(second.GetCursorPos(), CPoint(0, 44));
}
