// What the views hear: how the update contexts move positions, the update flags and lines of
// every kind of change, the order of the views, and views that come and go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/text_editor/TextEditorTestSupport.h"
#include "text_editor/CrystalTextBuffer.h"

using zvtest::FillBuffer;
using zvtest::Heard;
using zvtest::SHeardUpdate;

// Points are (character, line).
TEST(TextBufferViews, AdjustPointTable)
{
    // Both points of an edit and the point under test are given as brace pairs, so each row reads
    // column first, then line.
    struct Case {
        const char* name;
        char kind;
        CPoint start, end, point, expected;
    };
    const Case cases[] = {
        // Insertion from (3, 2) to (5, 4): two lines added, the start line's tail now ends
        // the last inserted line at character 5.
        {"insert: line above", 'i', {3, 2}, {5, 4}, {7, 1}, {7, 1}},
        {"insert: before the point on its line", 'i', {3, 2}, {5, 4}, {2, 2}, {2, 2}},
        {"insert: at the insertion point stays before the text", 'i', {3, 2}, {5, 4}, {3, 2}, {3, 2}},
        {"insert: after it on the line moves with it", 'i', {3, 2}, {5, 4}, {4, 2}, {6, 4}},
        {"insert: far along the line", 'i', {3, 2}, {5, 4}, {10, 2}, {12, 4}},
        {"insert: line below moves by the line difference", 'i', {3, 2}, {5, 4}, {1, 3}, {1, 5}},
        {"insert within a line: after the point", 'i', {3, 2}, {6, 2}, {4, 2}, {7, 2}},
        {"insert within a line: line below keeps its column", 'i', {3, 2}, {6, 2}, {4, 3}, {4, 3}},
        // Deletion from (3, 2) to (5, 4).
        {"delete: line above", 'd', {3, 2}, {5, 4}, {9, 1}, {9, 1}},
        {"delete: before the range on its start line", 'd', {3, 2}, {5, 4}, {2, 2}, {2, 2}},
        {"delete: at the range start", 'd', {3, 2}, {5, 4}, {3, 2}, {3, 2}},
        {"delete: inside, on the start line", 'd', {3, 2}, {5, 4}, {8, 2}, {3, 2}},
        {"delete: inside, a middle line", 'd', {3, 2}, {5, 4}, {0, 3}, {3, 2}},
        {"delete: inside, on the last line", 'd', {3, 2}, {5, 4}, {4, 4}, {3, 2}},
        {"delete: at the range end joins the start line", 'd', {3, 2}, {5, 4}, {5, 4}, {3, 2}},
        {"delete: after the range on its last line", 'd', {3, 2}, {5, 4}, {9, 4}, {7, 2}},
        {"delete: line below moves by the line difference", 'd', {3, 2}, {5, 4}, {6, 7}, {6, 5}},
        {"delete within a line: inside", 'd', {3, 2}, {6, 2}, {4, 2}, {3, 2}},
        {"delete within a line: after", 'd', {3, 2}, {6, 2}, {8, 2}, {5, 2}},
    };
    for (const Case& c : cases) {
        // AdjustPoint changes its argument in place, so each row works on a copy and the table
        // stays constant.
        CPoint p = c.point;
        // Any kind other than 'i' runs as a deletion, so a new row with a mistyped letter would
        // test the wrong context.
        if (c.kind == 'i')
            CInsertContext(c.start, c.end).AdjustPoint(p);
        else
            CDeleteContext(c.start, c.end).AdjustPoint(p);
        EXPECT_EQ(p, c.expected) << c.name << ": got (" << p.x << ", " << p.y << ")";
    }
}

// Each kind of change, heard by two views in the order they were added.
TEST(TextBufferViews, EveryChangeIsHeardWithItsFlagsAndContext)
{
    // The buffer isn't initialised here: InitNew is the first case below, and both views must
    // already be attached to hear its reset.
    CCrystalTextBuffer buffer;
    zvtest::CRecordingView first, second;
    // Both views append their names to this one list, which shows who heard first; their separate
    // update lists can't.
    std::vector<std::string> order;
    first.name = "first";
    second.name = "second";
    first.order = second.order = &order;
    buffer.AddView(&first);
    buffer.AddView(&second);
    buffer.AddView(&first);  // once only

    const DWORD inLine = UPDATE_SINGLELINE | UPDATE_HORZRANGE;
    const DWORD lines = UPDATE_HORZRANGE | UPDATE_VERTRANGE;
    int endLine = 0, endChar = 0;
    CPoint cursor;
    // The expected update is built with the table, before any change runs, while the change itself
    // waits in a lambda until its turn.
    struct Case {
        const char* name;
        std::function<void()> change;
        SHeardUpdate heard;
    };
    // The cases share one buffer and depend on their order. The text goes from "abc" to "aX", "Y",
    // "bc", then "aX", "Y", "c", then "aX", "Yc"; undo and redo split and rejoin the last two, and
    // the internal edits leave "qYc". The edit calls take the line first, the expected points the
    // character first.
    const Case cases[] = {
        {"InitNew", [&] { buffer.InitNew(); }, Heard(UPDATE_RESET, -1)},
        {"insertion within a line", [&] { buffer.InsertText(&first, 0, 0, "abc", endLine, endChar); },
         Heard(inLine, 0, 'i', {0, 0}, {3, 0}, &first)},
        {"insertion of lines", [&] { buffer.InsertText(&second, 0, 1, "X\r\nY\r\n", endLine, endChar); },
         Heard(lines, 0, 'i', {1, 0}, {0, 2}, &second)},
        {"deletion within a line", [&] { buffer.DeleteText(&first, 2, 0, 2, 1); },
         Heard(inLine, 2, 'd', {0, 2}, {1, 2}, &first)},
        {"deletion of lines", [&] { buffer.DeleteText(nullptr, 1, 1, 2, 0); },
         Heard(lines, 1, 'd', {1, 1}, {0, 2}, nullptr)},
        {"undo of that deletion: no source", [&] { buffer.Undo(cursor); },
         Heard(lines, 1, 'i', {1, 1}, {0, 2}, nullptr)},
        {"redo of it", [&] { buffer.Redo(cursor); }, Heard(lines, 1, 'd', {1, 1}, {0, 2}, nullptr)},
        {"a line flag", [&] { buffer.SetLineFlag(1, LF_TAG, true); }, Heard(UPDATE_LINEFLAGS, 1)},
        {"internal insertion", [&] { buffer.InternalInsertText(&second, 1, 0, "q", endLine, endChar); },
         Heard(inLine, 1, 'i', {0, 1}, {1, 1}, &second)},
        {"internal deletion", [&] { buffer.InternalDeleteText(&second, 0, 0, 1, 0); },
         Heard(lines, 0, 'd', {0, 0}, {0, 1}, &second)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing before each change lets the whole-list comparisons below also prove that a view
        // heard exactly one update, not merely the right one among several.
        first.updates.clear();
        second.updates.clear();
        order.clear();
        c.change();
        EXPECT_EQ(first.updates, std::vector<SHeardUpdate>{c.heard});
        EXPECT_EQ(second.updates, std::vector<SHeardUpdate>{c.heard});
        EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    }

    // A removed view hears nothing more.
    buffer.RemoveView(&first);
    first.updates.clear();
    second.updates.clear();
    buffer.InsertText(nullptr, 0, 0, "z", endLine, endChar);
    buffer.InitNew();
    EXPECT_TRUE(first.updates.empty());
    // One update for the insertion and one for InitNew.
    EXPECT_EQ(second.updates.size(), 2u);
    // The views are destroyed before the buffer, so each is detached while it still exists.
    buffer.RemoveView(&second);
}

// A view that leaves while the views are being told (its window closes in response) takes
// the views after it along no longer; a view that comes hears the next change.
TEST(TextBufferViews, ViewsComingAndGoingDuringANotification)
{
    CCrystalTextBuffer buffer;
    buffer.InitNew();
    zvtest::CRecordingView a, b, c, late;
    std::vector<std::string> order;
    a.name = "a";
    b.name = "b";
    c.name = "c";
    late.name = "late";
    // The late view shares the list before it is added, so an update reaching it too early would
    // show up in the order.
    a.order = b.order = c.order = late.order = &order;
    buffer.AddView(&a);
    buffer.AddView(&b);
    buffer.AddView(&c);
    // This runs inside the first view's update, after its name is recorded and before b has had
    // its turn.
    a.onUpdate = [&] {
        buffer.RemoveView(&b);
        buffer.AddView(&late);
    };
    int endLine = 0, endChar = 0;
    buffer.InsertText(nullptr, 0, 0, "x", endLine, endChar);
    // Removing b must not make the loop skip c, which moves up in the list, and late must wait for
    // the next change.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c"}));

    // Without this reset the next insertion would remove and add views again.
    a.onUpdate = nullptr;
    order.clear();
    buffer.InsertText(nullptr, 0, 0, "y", endLine, endChar);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "late"}));

    // A view removing itself inside its update.
    c.onUpdate = [&] { buffer.RemoveView(&c); };
    // The list isn't cleared between the two insertions: the first gives a, c, late, since c
    // records its name before leaving and late must not be skipped; the second gives a, late.
    order.clear();
    buffer.InsertText(nullptr, 0, 0, "z", endLine, endChar);
    buffer.InsertText(nullptr, 0, 0, "w", endLine, endChar);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "late", "a", "late"}));
    // Only these two are still attached; b and c left during the updates.
    buffer.RemoveView(&a);
    buffer.RemoveView(&late);
}
