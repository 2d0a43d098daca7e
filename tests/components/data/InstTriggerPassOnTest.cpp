// The trigger rule shared by the Int maths, comparison and Boolean logic components: a trigger
// on any input goes on from output 0 at once with its id, reading no input; a repeat of the id
// passed last is dropped, so an evaluation reaching both inputs goes on once.
#include <gtest/gtest.h>

#include "components/data/InstTriggerPassOn.h"
#include "model/factory/TypeIds.h"
#include "tests/components/data/ValueOpTestSupport.h"

using namespace datatest;

namespace {

// The Int maths, the comparisons and the Boolean logic.
const int kTypeIds[] = {
    TypeId::IntAdd, TypeId::IntSubtract, TypeId::IntMult, TypeId::IntDivide, TypeId::IntModulus,
    TypeId::IntMin, TypeId::IntMax, TypeId::IntInverse, TypeId::IntAbs,
    TypeId::IntEquals, TypeId::IntLess, TypeId::IntLessOrEqual, TypeId::IntGreater, TypeId::IntGreaterOrEqual,
    TypeId::FloatEquals, TypeId::FloatLess, TypeId::FloatLessOrEqual, TypeId::FloatGreater,
    TypeId::FloatGreaterOrEqual, TypeId::StringEquals,
    TypeId::BooleanAnd, TypeId::BooleanOr, TypeId::BooleanNot,
};

}  // namespace

class InstTriggerPassOnTest : public ValueOpFixture {};

TEST_F(InstTriggerPassOnTest, PassesEachNewIdOnceWithoutComputing)
{
    for (int typeId : kTypeIds) {
        SCOPED_TRACE(typeId);
        auto* c = Make<CInstTriggerPassOn>(typeId);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetLastTriggerId(), -1);
        const int last = c->GetInputCount() - 1;
        for (int k = 0; k <= last; ++k)
            Feed(c, k, c->GetInput(k)->GetTypeId());
        CRecorder* sink = Sink(c);
        c->L2R_TriggerId(500, 0);
        c->L2R_TriggerId(500, short(last));  // the same evaluation on the other input: dropped
        c->L2R_TriggerId(501, short(last));
        c->L2R_TriggerId(500, 0);  // not the id passed last: goes on again
        c->L2R_TriggerId(500, 0);
        EXPECT_EQ(sink->m_ids, (std::vector<int>{500, 501, 500}));
        EXPECT_EQ(c->GetLastTriggerId(), 500);
        EXPECT_TRUE(requestLog.empty());
    }
}

// Through real links: one output feeding both inputs of "Int Add" sends its id on once, and the
// sink then pulls the sum with that id.
TEST_F(InstTriggerPassOnTest, FanInThroughLinksGoesOnOnce)
{
    auto* add = Make<CInstCustom>(TypeId::IntAdd);
    CValueSource* source = Feed(add, 0, CT_INT);
    Connect(source, 1, add, 1);
    source->m_int = 20;
    CRecorder* sink = Sink(add);
    source->GetOutput(1)->SendTrigger(700);
    EXPECT_EQ(sink->m_ids, (std::vector<int>{700}));
    EXPECT_TRUE(requestLog.empty());
    EXPECT_EQ(sink->GetInput(0)->GetInt(700), 40);
}
