// Reading an input: the rules by which an input with several links combines what its
// sources answer, and the neutral answers without links.
#include <gtest/gtest.h>

#include <climits>

#include "engine/EngineLock.h"
#include "tests/model/ProtocolTestSupport.h"

using namespace modeltest;

namespace {

// A reader with one input of each value family, and sources linked to it on demand.
class InputReadingTest : public ModuleFixture {
protected:
    // In(k) follows the order of the reader's inputs: Float 0, Int 1, Boolean 2, String 3,
    // FloatArray 4, Area 5, Bus 6. The source's outputs are ordered differently, with String at 2
    // and Boolean at 3, so the two sets of indices are not interchangeable.
    InputReadingTest()
        : readerSymbol(MakeSymbol(921, {{CT_FLOAT, 0, 0}, {CT_INT, 0, 1}, {CT_BOOLEAN, 0, 2}, {CT_STRING, 0, 3},
                                        {CT_FLOATARRAY, 0, 4}, {CT_AREA, 0, 5}, {CT_BUS, 0, 6}},
                                  {})),
          sourceSymbol(MakeSymbol(922, {}, {{CT_FLOAT, 4, 0}, {CT_INT, 4, 1}, {CT_STRING, 4, 2}, {CT_BOOLEAN, 4, 3},
                                            {CT_FLOATARRAY, 4, 4}, {CT_AREA, 4, 5}, {CT_BUS, 4, 6}}))
    {
        reader = new CRecorder(&engine, module, readerSymbol.get(), 20, 0);
        Schematic().AddComponent(reader);
    }

    // A new source linked from its output of the given type to the reader's input index.
    CValueSource* Source(int outType, int input)
    {
        CValueSource* s = new CValueSource(&engine, module, sourceSymbol.get(), 0, 0);
        Schematic().AddComponent(s);
        // The loop does not stop at a match; one link results because the source's output types
        // are all different. A type missing from the list would leave the source unlinked. The
        // order of calls to this helper becomes the link order that the tests build on.
        for (int k = 0; k < s->GetOutputCount(); ++k) {
            if (s->GetOutput(k)->GetTypeId() == outType)
                Connect(s, k, reader, input);
        }
        return s;
    }

    CConnIn* In(int k) { return reader->GetInput(k); }

    std::unique_ptr<CSymbol> readerSymbol;
    std::unique_ptr<CSymbol> sourceSymbol;
    CRecorder* reader;
};

}  // namespace

TEST_F(InputReadingTest, WithoutLinksEveryReaderIsNeutral)
{
    EXPECT_EQ(In(0)->GetFloat(1), 0.0f);
    EXPECT_EQ(In(1)->GetInt(1), 0);
    EXPECT_FALSE(In(2)->GetBoolean(1));
    EXPECT_EQ(In(3)->GetString(1), "");
    EXPECT_EQ(In(4)->R2L_GetFloatArray(1), nullptr);
    EXPECT_EQ(In(5)->R2L_GetArea(1), nullptr);
    EXPECT_EQ(In(6)->R2L_BusGetFloat("a", 1), 0.0f);
    EXPECT_EQ(In(6)->R2L_BusGetInt("a", 1), 0);
    EXPECT_EQ(In(6)->R2L_BusGetString("a", 1), "");
    CEngineLockGuard build;  // the code size is a question of the code build
    EXPECT_EQ(In(0)->R2L_GetCodeSize(1, 1), 0);
    EXPECT_EQ(In(0)->DumpSourceTaps(), "");
}

TEST_F(InputReadingTest, FloatSumsInLinkOrderInSinglePrecision)
{
    // Order matters in single precision: (1e8 + 1) + -1e8 is 0, 1e8 + -1e8 + 1 is 1.
    const float values[] = {1e8f, 1.0f, -1e8f, 0.375f, 3.0e-3f};
    std::vector<CValueSource*> sources;
    for (float v : values) {
        sources.push_back(Source(CT_FLOAT, 0));
        sources.back()->m_float = v;
    }
    // Being volatile, the sum is stored as a float after each addition, so no extra precision can
    // carry over from one step to the next.
    volatile float reference = 0.0f;
    for (float v : values)
        reference = reference + v;
    EXPECT_EQ(In(0)->GetFloat(1), reference);

    ASSERT_TRUE(In(0)->MoveLink(2, 1));  // -1e8 before 1
    volatile float moved = 0.0f;
    for (float v : {values[0], values[2], values[1], values[3], values[4]})
        moved = moved + v;
    EXPECT_EQ(In(0)->GetFloat(2), moved);
    // Guards the test itself: the 1 is lost when added to 1e8 but survives once -1e8 has cancelled
    // it, so the sums are about 0.378 and 1.378. Equal sums would mean the values no longer tell
    // the orders apart.
    EXPECT_NE(float(reference), float(moved));
}

TEST_F(InputReadingTest, IntReadsTruncateTheSumAndTakeIntSourcesExactly)
{
    CValueSource* a = Source(CT_FLOAT, 1);
    CValueSource* b = Source(CT_FLOAT, 1);
    a->m_float = 1.6f;
    b->m_float = 1.6f;
    // The sum is 3.2, truncated once at the end; truncating each source first would give 2.
    EXPECT_EQ(In(1)->GetInt(1), 3);
    b->m_float = 1.3f;
    EXPECT_EQ(In(1)->GetInt(2), 2);  // 2.9 truncated
    a->m_float = -1.6f;
    b->m_float = -1.6f;
    // Truncation goes towards zero: -3.2 gives -3, where rounding down would give -4.
    EXPECT_EQ(In(1)->GetInt(3), -3);

    // A String source is read through the float conversion: "1e3" is 1000, not atoi's 1.
    CValueSource* text = Source(CT_STRING, 1);
    text->m_string = "1e3";
    // The two float sources stay linked, so they are set to zero to leave the text as the whole
    // sum.
    a->m_float = 0.0f;
    b->m_float = 0.0f;
    EXPECT_EQ(In(1)->GetInt(4), 1000);
}

TEST_F(InputReadingTest, IntSourcesAboveTwoToTheTwentyFourKeepTheirLowBits)
{
    CValueSource* big = Source(CT_INT, 1);
    CValueSource* one = Source(CT_INT, 1);
    big->m_int = 16777216;
    one->m_int = 1;
    // Added as floats, 16777216 + 1 would fall back to 16777216.
    EXPECT_EQ(In(1)->GetInt(1), 16777217);
    big->m_int = 2147483000;
    one->m_int = 2000;  // beyond the int range: saturates
    // The exact sum is 2147485000, which is 1353 above INT_MAX.
    EXPECT_EQ(In(1)->GetInt(2), INT_MAX);
    // The request guard still counts the Int requests of one id.
    CLink* link = In(1)->GetLink(0);
    // These requests go straight to the link of the first source, which still holds 2147483000.
    // The 0 that follows therefore comes from the guard and not from the source, and the link is
    // marked as feedback as well.
    for (int k = 0; k < 1102; ++k)
        link->R2L_GetInt(9);
    EXPECT_EQ(link->R2L_GetInt(9), 0);
    EXPECT_TRUE(link->IsFeedback());
}

TEST_F(InputReadingTest, BooleanStopsAtTheFirstTrue)
{
    CValueSource* a = Source(CT_BOOLEAN, 2);
    CValueSource* b = Source(CT_BOOLEAN, 2);
    CValueSource* c = Source(CT_BOOLEAN, 2);
    EXPECT_FALSE(In(2)->GetBoolean(1));
    // With no true answer to stop at, each of the three sources is asked once.
    EXPECT_EQ(a->m_requests + b->m_requests + c->m_requests, 3);
    b->m_bool = true;
    c->m_bool = true;
    EXPECT_TRUE(In(2)->GetBoolean(2));
    // The counters run on from the first read: a and b were asked in both reads, c in the first
    // one alone.
    EXPECT_EQ(a->m_requests, 2);
    EXPECT_EQ(b->m_requests, 2);
    EXPECT_EQ(c->m_requests, 1);  // not asked after b's true
}

TEST_F(InputReadingTest, StringJoinsInLinkOrderWithoutTheContext)
{
    CValueSource* a = Source(CT_STRING, 3);
    CValueSource* b = Source(CT_STRING, 3);
    a->m_string = "ab";
    b->m_string = "cd";
    // The reader is passed as context here, yet the source must see null: the input does not hand
    // the context on.
    EXPECT_EQ(In(3)->GetString(1, reader), "abcd");
    EXPECT_EQ(a->m_lastContext, nullptr);
    ASSERT_TRUE(In(3)->MoveLink(1, 0));
    EXPECT_EQ(In(3)->GetString(2), "cdab");
    // A target of -1 means the end of the list. The order is b, a at this point, so moving the
    // first link there restores a, b.
    ASSERT_TRUE(In(3)->MoveLink(0, -1));
    EXPECT_EQ(In(3)->GetString(3), "abcd");
}

TEST_F(InputReadingTest, FloatArraysAddElementWise)
{
    std::vector<float> x = {1, 2, 3};
    std::vector<float> y = {10, 20};
    CValueSource* a = Source(CT_FLOATARRAY, 4);
    a->m_pFloatArray = &x;
    EXPECT_EQ(In(4)->R2L_GetFloatArray(1), &x);  // one link: the source's own array
    Source(CT_FLOATARRAY, 4);                      // answers null: skipped
    CValueSource* c = Source(CT_FLOATARRAY, 4);
    c->m_pFloatArray = &y;
    std::vector<float>* merged = In(4)->R2L_GetFloatArray(2);
    ASSERT_NE(merged, nullptr);
    // The result is as long as the longest array, and missing elements count as zero: 1 + 10, 2 +
    // 20, and 3 alone.
    EXPECT_EQ(*merged, (std::vector<float>{11, 22, 3}));
    x = {0.5f};
    // The result shrinks from three elements to two, so nothing of the earlier merge may linger.
    // It also shows that the merge left y alone: sums written into y would turn up here as 11.5
    // and 22.
    EXPECT_EQ(*In(4)->R2L_GetFloatArray(3), (std::vector<float>{10.5f, 20}));  // recomputed
}

TEST_F(InputReadingTest, FirstLinkReadersAndBusForms)
{
    auto areaSymbol = MakeSymbol(923, {}, {{CT_AREA, 4, 0}, {CT_BUS, 4, 1}});
    // Answers the area and bus requests from plain members and ignores the output index. Only the
    // float form looks at the name, so "g" reads as 0 there, while the int and text forms answer
    // to any name.
    struct CAreaSource : CInstCustom {
        using CInstCustom::CInstCustom;
        gdip::RectF* m_area = nullptr;
        float m_busFloat = 0;
        int m_busInt = 0;
        CString m_busText;
        gdip::RectF* R2L_GetArea(int, short) override { return m_area; }
        float R2L_BusGetFloat(CString name, int, short) override { return name == "f" ? m_busFloat : 0; }
        int R2L_BusGetInt(CString, int, short) override { return m_busInt; }
        CString R2L_BusGetString(CString, int, short) override { return m_busText; }
        gdip::RectF* R2L_BusGetArea(CString, int, short) override { return m_area; }
    };
    auto* first = new CAreaSource(&engine, module, areaSymbol.get(), 0, 0);
    auto* second = new CAreaSource(&engine, module, areaSymbol.get(), 0, 5);
    Schematic().AddComponent(first);
    Schematic().AddComponent(second);
    Connect(first, 0, reader, 5);
    Connect(second, 0, reader, 5);
    Connect(first, 1, reader, 6);
    Connect(second, 1, reader, 6);
    // No rectangles exist at these addresses. They serve as two distinct pointers to compare and
    // must not be dereferenced.
    first->m_area = reinterpret_cast<gdip::RectF*>(0x10);
    second->m_area = reinterpret_cast<gdip::RectF*>(0x20);
    // Areas are not combined: the first link's answer is returned, both for the plain input and
    // for the bus.
    EXPECT_EQ(In(5)->R2L_GetArea(1), first->m_area);
    EXPECT_EQ(In(6)->R2L_BusGetArea("a", 1), first->m_area);

    first->m_busFloat = 1.5f;
    second->m_busFloat = 2.25f;
    first->m_busInt = 16777216;
    second->m_busInt = 1;
    first->m_busText = "x";
    second->m_busText = "y";
    // Both values and their sum are exact in binary, so comparing for equality is sound.
    EXPECT_EQ(In(6)->R2L_BusGetFloat("f", 1), 3.75f);
    EXPECT_EQ(In(6)->R2L_BusGetFloat("g", 1), 0.0f);
    EXPECT_EQ(In(6)->R2L_BusGetInt("f", 1), 16777217);  // summed exactly
    EXPECT_EQ(In(6)->R2L_BusGetString("f", 1), "xy");
}
