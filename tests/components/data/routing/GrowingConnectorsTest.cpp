// The growing connector list with inputs, as the Selector and Bus Create keep theirs: a stand-in
// component whose data inputs grow below an index input, with the same spare, pool and limit
// as the Multiplexer's outputs.
#include <gtest/gtest.h>

#include "components/data/routing/GrowingConnectors.h"
#include "tests/components/data/routing/RoutingTestSupport.h"

using namespace routingtest;

namespace {

// Input 0 is an index, inputs 1 .. n-1 grow, the last one the spare.
class CGrowingInputs : public CInstCustom {
public:
    CGrowingInputs(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
        : CInstCustom(engine, parent, symbol, x, y), m_list(this, m_inputs, 0, 2)
    {
    }
    void InputLinksChanged(short) override
    {
        m_list.Grow(CT_FLOAT);
        m_list.Trim();
    }
    CGrowingConnectors<CConnIn> m_list;
};

class GrowingConnectorsTest : public RoutingFixture {
protected:
    GrowingConnectorsTest() : symbol(MakeSymbol(967, {{CT_INT, 0, 3}, {CT_TEMPLATE, 0, 5}}, {})) {}
    std::unique_ptr<CSymbol> symbol;
};

}  // namespace

TEST_F(GrowingConnectorsTest, InputsGrowPoolAndComeBackLikeTheMultiplexersOutputs)
{
    auto* c = Add<CGrowingInputs>(symbol.get());
    CRecorder* source = Typed();
    std::vector<CLink*> links;
    for (int k = 1; k <= 3; ++k) {
        links.push_back(Wire(source, 0, c, k));
        ASSERT_EQ(c->GetInputCount(), k + 2);
    }
    std::vector<CConnIn*> original;
    for (int k = 0; k < 5; ++k) {
        original.push_back(c->GetInput(k));
        EXPECT_EQ(c->GetInput(k)->GetOffsetY(), 2 * k + 3);
        EXPECT_EQ(c->GetInput(k)->GetOffsetX(), 0);
        EXPECT_EQ(c->GetInput(k)->GetIndex(), k);
    }
    EXPECT_EQ(c->GetInput(2)->GetTypeId(), CT_FLOAT);
    EXPECT_EQ(c->GetInput(4)->GetTypeId(), CT_TEMPLATE);
    EXPECT_EQ(c->GetInput(0)->GetTypeId(), CT_INT);

    for (int k = 2; k >= 0; --k)
        links[size_t(k)]->Detach(true);
    EXPECT_EQ(c->GetInputCount(), 2);  // never below the index and one spare
    EXPECT_EQ(c->m_list.PoolSize(), 3);
    EXPECT_EQ(c->m_list.Pooled(0), original[2]);
    for (CLink* link : links)
        ASSERT_TRUE(link->Reattach());
    ASSERT_EQ(c->GetInputCount(), 5);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(c->GetInput(k), original[size_t(k)]) << k;

    // The list stops at 127 connectors, the last at row 255.
    while (c->m_list.Append(CT_FLOAT))
        ;
    EXPECT_EQ(c->GetInputCount(), 127);
    EXPECT_EQ(c->GetInput(126)->GetOffsetY(), 255);
    EXPECT_EQ(c->GetInput(126)->GetIndex(), 126);
}
