// Every component array that grows at a design's request, asked to grow to an index (or count)
// below 0, to the bound, one past it and to 2000000000: past the bound nothing changes and
// nothing is sent, as for an index below 0, however the request reaches the array; at the
// bound it grows. Without the bound 2000000000 asks for gigabytes and std::bad_alloc leaves the
// trigger.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "components/shared/ArrayBound.h"
#include "components/stream/graphs/GraphComponents.h"
#include "model/factory/TypeIds.h"
#include "tests/components/graphics/bitmap/BitmapTestSupport.h"

namespace graphicstest {
namespace {

class ArrayBoundTest : public BitmapFixture {
protected:
    // A trigger at input k of c with a fresh call id.
    void Trigger(CInstCustom* c, int k) { c->GetInput(k)->L2R_TriggerId(engine.NewCallId()); }
};

TEST_F(ArrayBoundTest, AnArrayGrowsToTheBoundAndNoFurther)
{
    const std::string png = dir.File("pixel.png");
    PillowWritePng(png, 1, 1, {0xFF102030});
    // How one kind of array is asked to grow: byIndex, to hold the index given at "request"
    // (the largest taken is the bound less one), else to the count given there; the trigger
    // asks. feed wires the other inputs; size reads the array's element count.
    struct Kind {
        const char* name;
        int typeId;
        bool byIndex;
        int request;
        int trigger;
        bool sendsWhenGrown;
        std::function<void(CInstCustom*)> feed;
        std::function<size_t(CInstCustom*)> size;
    };
    const Kind kinds[] = {
        {"Float Array", TypeId::FloatArray, true, 1, 2, true, [&](CInstCustom* c) { FloatInto(c, 0, 1.5f); },
         [](CInstCustom* c) { return c->R2L_GetFloatArray(0, 0)->size(); }},
        {"Int Array", TypeId::IntArray, true, 1, 2, true, [&](CInstCustom* c) { IntInto(c, 0, 7); },
         [](CInstCustom* c) { return c->R2L_GetIntArray(0, 0)->size(); }},
        {"String Array", TypeId::StringArray, true, 1, 2, true, [&](CInstCustom* c) { TextInto(c, 0, "x"); },
         [](CInstCustom* c) { return c->R2L_GetStringArray(0, 0)->size(); }},
        {"Bitmap Array (Set)", TypeId::BitmapCollection, true, 1, 2, true,
         [&](CInstCustom* c) { BitmapInto(c, 0, MakeBitmap(1, 1, {0xFF102030})); },
         [](CInstCustom* c) { return c->R2L_GetBitmapArray(0, 0)->size(); }},
        {"Bitmap Array (Load)", TypeId::BitmapArray, true, 1, 2, true, [&](CInstCustom* c) { TextInto(c, 0, png); },
         [](CInstCustom* c) { return c->R2L_GetBitmapArray(0, 0)->size(); }},
        {"Float Array (Size)", TypeId::FloatContainer, false, 0, 0, false, [](CInstCustom*) {},
         [](CInstCustom* c) { return size_t(static_cast<CInstFloatContainer*>(c)->GetCount()); }},
        {"Wave File Array", TypeId::WaveFileArray, false, 2, 4, true, [](CInstCustom*) {},
         [](CInstCustom* c) { return c->R2L_GetMemArray(0, 0)->size(); }},
    };
    const int bound = kMaxArrayElements;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        CInstCustom* c = MakeId(kind.typeId);
        kind.feed(c);
        modeltest::CValueSource* request = IntInto(c, kind.request, 0);
        for (int k = 0; k < c->GetOutputCount(); ++k)
            SinkAfter(c, k, "sent");
        // The largest request taken: the last index of a full array, or its count.
        const int largest = kind.byIndex ? bound - 1 : bound;
        auto ask = [&](int value) {
            request->m_int = value;
            log.clear();
            Trigger(c, kind.trigger);
        };
        for (int refused : {-1, largest + 1, 2000000000}) {
            SCOPED_TRACE(refused);
            ask(refused);
            EXPECT_EQ(kind.size(c), 0u);
            EXPECT_EQ(log, Log{});
        }
        ask(largest);
        EXPECT_EQ(kind.size(c), size_t(bound));
        EXPECT_EQ(!log.empty(), kind.sendsWhenGrown);
        // Past the bound of a full array: still nothing.
        for (int refused : {largest + 1, 2000000000}) {
            SCOPED_TRACE(refused);
            ask(refused);
            EXPECT_EQ(kind.size(c), size_t(bound));
            EXPECT_EQ(log, Log{});
        }
    }
}

// "Float Stack" grows by one value a Push: a full stack refuses the next Push, reads nothing and
// sends nothing; a Pop makes room again.
TEST_F(ArrayBoundTest, AFullFloatStackRefusesAPush)
{
    CInstCustom* stack = MakeId(TypeId::FloatStack);
    modeltest::CValueSource* value = FloatInto(stack, 0, 2.5f);
    for (int k = 0; k < kMaxArrayElements; ++k)
        Trigger(stack, 1);
    ASSERT_EQ(stack->R2L_GetInt(0, 1), kMaxArrayElements);
    SinkAfter(stack, 0, "top");
    SinkAfter(stack, 1, "n");
    const int requests = value->m_requests;
    value->m_float = 9.0f;
    Trigger(stack, 1);
    EXPECT_EQ(stack->R2L_GetInt(0, 1), kMaxArrayElements);
    EXPECT_EQ(stack->R2L_GetFloat(0, 0), 2.5f);
    EXPECT_EQ(value->m_requests, requests);
    EXPECT_EQ(log, Log{});

    Trigger(stack, 2);
    Trigger(stack, 1);
    EXPECT_EQ(stack->R2L_GetInt(0, 1), kMaxArrayElements);
    EXPECT_EQ(stack->R2L_GetFloat(0, 0), 9.0f);
    EXPECT_EQ(log.size(), 4u);
}

}  // namespace
}  // namespace graphicstest
