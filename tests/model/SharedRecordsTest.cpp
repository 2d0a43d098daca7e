// The small shared records, the comma-list splitter, the file copy of the export path and
// the Developer component.
#include <gtest/gtest.h>

#include "model/SharedRecords.h"
#include "model/export/FileOp.h"
#include "model/factory/TypeIds.h"
#include "model/module/Developer.h"
#include "platform/FileSystem.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

// Checks small model helpers against literal expected values, from splitting text and filling
// records to copying real files. Each test builds the objects it uses, so the tests can run alone
// or in any order. Most steps only read back what a constructor or setter stored; the file copy at
// the end works on disk, inside a temporary folder, and compares the bytes that arrive.
TEST(SplitCommaListTest, Cases)
{
    struct Case {
        const char* text;
        std::vector<CString> items;
    };
    // Blanks after a separator are dropped but those before one stay, so "a ,b" gives "a " and
    // "b". A line break separates as a comma does, yet the pair ",\r\n" counts once. A final
    // separator closes its item without opening another: "a,," gives two items, not three.
    const Case cases[] = {
        {"a, b,\r\nc", {"a", "b", "c"}},
        {"", {}},
        {"a,,", {"a", ""}},
        {"   ", {""}},
        {"a ,b", {"a ", "b"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {" x ", {"x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh list per case keeps the items of one case out of the next.
        CStringArray items;
        SplitCommaList(c.text, items);
        EXPECT_EQ(items.Vector(), c.items);
    }
    CStringArray items;
    SplitCommaList("a:b: c", items, ':');
    EXPECT_EQ(items.Vector(), (std::vector<CString>{"a", "b", "c"}));
}

TEST(SharedRecordsTest, VoiceAndNoteRecords)
{
    EXPECT_NEAR(CControllerValue(60, 127).m_velocity, 1.0f, 1e-6f);
    // The velocity is scaled by 127, so 64 gives 64 / 127 = 0.5039, within the tolerance.
    EXPECT_NEAR(CControllerValue(60, 64).m_velocity, 0.504f, 1e-3f);
    EXPECT_EQ(CControllerValue(61, 0).m_note, 61);
    EXPECT_EQ(CControllerId(42).m_note, 42);
    CSmallRecord off(60, 90, 16);
    // The status stays the bare note-off value 128; channel 16 is kept in its own field and not
    // merged into it.
    EXPECT_EQ(off.m_status, 128);
    EXPECT_EQ(off.m_note, 60);
    EXPECT_EQ(off.m_velocity, 90);
    EXPECT_EQ(off.m_channel, 16);
}

TEST(SharedRecordsTest, StateTransitionsAndPointCells)
{
    COwnedItemList state(3);
    state.Add(1, 4);
    state.Add(2, 0);
    EXPECT_EQ(state.m_number, 3);
    // Stops the test on a wrong count, because GetAt answers null past the end and the next lines
    // dereference its result.
    ASSERT_EQ(state.GetCount(), 2);
    EXPECT_EQ(state.GetAt(1)->m_rule, 2);
    EXPECT_EQ(state.GetAt(0)->m_target, 4);
    EXPECT_EQ(state.GetAt(2), nullptr);

    CHeapCellArray points;
    ASSERT_TRUE(points.Alloc(3));
    EXPECT_EQ(points.GetCount(), 3);
    // Each point takes two floats, so 3 points give cells 0 to 5.
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(points.GetCells()[k], 0.0f);
    points.GetCells()[5] = 2.0f;
    ASSERT_TRUE(points.Alloc(2));  // a new, zeroed block
    EXPECT_EQ(points.GetCells()[3], 0.0f);
    // A refused count also gives up the previous block, leaving no cells behind.
    EXPECT_FALSE(points.Alloc(-1));
    EXPECT_EQ(points.GetCount(), 0);
    EXPECT_EQ(points.GetCells(), nullptr);
}

TEST(SharedRecordsTest, BasesAnswerTheirDefaults)
{
    CNamedRecordBase named;
    named.SetName("x");
    // The base ignores the name it is given and keeps answering its fixed one.
    EXPECT_EQ(named.GetName(), "String");

    CDrawPrimitive shape;
    EXPECT_EQ(shape.m_colour, 0x80FFFFFFu);
    EXPECT_EQ(shape.m_rangeX, 1.0f);
    EXPECT_EQ(shape.m_rangeY, 1.0f);
    EXPECT_EQ(shape.m_minX, 0.0f);
    EXPECT_EQ(shape.m_bRelativeWidth, 1);
    EXPECT_EQ(shape.m_bRelativeHeight, 1);
    EXPECT_FALSE(shape.HitTest(0, 0, 10, 10));
    // The third argument is the pixels per unit: 30 / 15 = 2 and 45 / 15 = 3.
    shape.SetPositionFromPixels(30, 45, 15);
    EXPECT_EQ(shape.m_x, 2.0f);
    EXPECT_EQ(shape.m_y, 3.0f);
    shape.SetPositionFromPixels(1, 1, 0);  // no zoom: unchanged
    EXPECT_EQ(shape.m_x, 2.0f);
    float live = 0.25f;
    shape.SetLiveMinX(&live, 0.5f);
    // The shape holds the address, not the value, so the float must outlive its use by the shape.
    EXPECT_EQ(shape.m_pLiveMinX, &live);
    EXPECT_EQ(shape.m_rangeX, 0.5f);

    CInstDeveloper developer(nullptr, nullptr, GetSymbol(TypeId::Developer), 1, 2);
    EXPECT_EQ(developer.GetName(), "Developer");
    EXPECT_EQ(developer.GetDescription(), "Place inside a module to make it only show in developer mode");
    EXPECT_EQ(developer.GetTypeId(), TypeId::Developer);
    EXPECT_FALSE(developer.IsInCategory());
}

TEST(FileOpTest, ListsAndCopy)
{
    zvtest::TempDir dir;
    zvtest::WriteAll(dir.File("a.dll"), {1, 2, 3});
    zvtest::WriteAll(dir.File("b.dll"), {4});
    MakeFolderPath(dir.File("out"));

    CFileOp op;
    op.AddPath(CFileOp::kFrom, dir.File("a.dll").c_str());
    op.AddPath(CFileOp::kFrom, dir.File("b.dll").c_str());
    op.AddPath(CFileOp::kFrom, "");  // ignored
    op.AddPath(CFileOp::kTo, dir.File("out").c_str());
    // Each path ends with a null and one more null ends the list, which is why an empty path must
    // not be stored.
    std::string expected = dir.File("a.dll") + '\0' + dir.File("b.dll") + '\0' + '\0';
    // Built from the iterator range, since a C string would stop at the first null.
    EXPECT_EQ(std::string(op.GetBuffer(CFileOp::kFrom).begin(), op.GetBuffer(CFileOp::kFrom).end()), expected);
    op.SetFlags(FOF_SILENT | FOF_NOCONFIRMATION | FOF_FILESONLY);
    // Set beforehand so the later check proves that Copy clears it.
    op.m_anyOperationsAborted = TRUE;
    EXPECT_EQ(op.Copy(), 0);
    EXPECT_EQ(op.m_func, FO_COPY);
    EXPECT_FALSE(op.m_anyOperationsAborted);
    EXPECT_EQ(zvtest::ReadAll(dir.File("out/a.dll")), (std::vector<BYTE>{1, 2, 3}));
    EXPECT_EQ(zvtest::ReadAll(dir.File("out/b.dll")), (std::vector<BYTE>{4}));

    // One target per source; a missing source is a failure.
    CFileOp multi;
    multi.AddPath(CFileOp::kFrom, dir.File("a.dll").c_str());
    multi.AddPath(CFileOp::kFrom, dir.File("missing.dll").c_str());
    multi.AddPath(CFileOp::kTo, dir.File("c.exe").c_str());
    multi.AddPath(CFileOp::kTo, dir.File("d.exe").c_str());
    // Pairs sources and targets by position: a.dll goes to c.exe, missing.dll to d.exe.
    multi.SetFlags(FOF_MULTIDESTFILES);
    EXPECT_NE(multi.Copy(), 0);
    // The pair copied before the failure stays in place.
    EXPECT_EQ(zvtest::ReadAll(dir.File("c.exe")), (std::vector<BYTE>{1, 2, 3}));
    EXPECT_NE(CFileOp().Copy(), 0);  // nothing to copy
}
