// "Redraw" and "Redraw Area": which trigger starts a request, how many go up, and the region
// "Redraw Area" keeps.
#include <gtest/gtest.h>

#include "components/graphics/drawing/InstRedraw.h"
#include "components/graphics/drawing/TransformComponents.h"
#include "model/factory/TypeIds.h"
#include "tests/components/graphics/ViewChainTestSupport.h"

namespace graphicstest {
namespace {

// Keeps the bounds of the regions that come up (null as {-1, -1, -1, -1}).
class CRegionLog : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    std::vector<gdip::RectF> m_bounds;
    std::vector<const gdip::Region*> m_regions;
    void R2L_InvalidateRegion(int, gdip::Region* region, short) override
    {
        gdip::RectF r(-1, -1, -1, -1);
        if (region)
            region->GetBounds(&r);
        m_bounds.push_back(r);
        m_regions.push_back(region);
    }
};

using RedrawTest = ViewChainFixture;

TEST_F(RedrawTest, RedrawSendsOneInvalidatePerLinkForATriggerOnInputOneOnly)
{
    auto* redraw = MakeId<CInstRedraw>(TypeId::Redraw);
    RootBefore(redraw, "A");
    RootBefore(redraw, "B");
    redraw->L2R_TriggerId(31, 0);
    EXPECT_TRUE(log.empty());
    redraw->L2R_TriggerId(32, 1);
    EXPECT_EQ(log, Log({"A invalidate 32", "B invalidate 32"}));
}

TEST_F(RedrawTest, RedrawAreaSendsItsAreaAndKeepsOnlyTheNewestRegion)
{
    auto* redraw = MakeId<CInstRedrawArea>(TypeId::RedrawArea);
    auto* a = Place<CRegionLog>(sub, rootSymbol.get());
    Wire(sub, a, 0, redraw, 0);
    auto* b = Place<CRegionLog>(sub, rootSymbol.get());
    Wire(sub, b, 0, redraw, 0);

    // Without an Area: nothing sent, nothing kept.
    redraw->L2R_TriggerId(engine.NewCallId(), 2);
    EXPECT_TRUE(a->m_bounds.empty());
    EXPECT_EQ(redraw->GetLastRegion(), nullptr);

    CAreaSource* area = AreaInto(redraw, 1, {1, 2, 3, 4});
    redraw->L2R_TriggerId(engine.NewCallId(), 1);  // the Area input does nothing
    redraw->L2R_TriggerId(engine.NewCallId(), 0);  // nor the View input
    EXPECT_TRUE(a->m_bounds.empty());
    redraw->L2R_TriggerId(engine.NewCallId(), 2);
    ASSERT_EQ(a->m_bounds.size(), 1u);
    ASSERT_EQ(b->m_bounds.size(), 1u);
    EXPECT_TRUE(a->m_bounds[0].Equals(gdip::RectF(1, 2, 3, 4)));
    EXPECT_TRUE(b->m_bounds[0].Equals(gdip::RectF(1, 2, 3, 4)));
    EXPECT_EQ(a->m_regions[0], redraw->GetLastRegion());

    // A second trigger replaces the region.
    area->m_area = {5, 6, 7, 8};
    redraw->L2R_TriggerId(engine.NewCallId(), 2);
    ASSERT_EQ(a->m_bounds.size(), 2u);
    EXPECT_TRUE(a->m_bounds[1].Equals(gdip::RectF(5, 6, 7, 8)));
    gdip::RectF kept;
    ASSERT_NE(redraw->GetLastRegion(), nullptr);
    redraw->GetLastRegion()->GetBounds(&kept);
    EXPECT_TRUE(kept.Equals(gdip::RectF(5, 6, 7, 8)));

    // The Area stops answering: nothing is sent and the region stays.
    area->m_none = true;
    redraw->L2R_TriggerId(engine.NewCallId(), 2);
    EXPECT_EQ(a->m_bounds.size(), 2u);
    redraw->GetLastRegion()->GetBounds(&kept);
    EXPECT_TRUE(kept.Equals(gdip::RectF(5, 6, 7, 8)));
}

// Through a "Translate" by (2, 1) the region arrives moved, and the kept region is unchanged.
TEST_F(RedrawTest, RedrawAreaThroughATransformArrivesMappedAndKeepsItsOwnRegion)
{
    auto* translate = MakeId(TypeId::Translate);
    FloatInto(translate, 1, 2);
    FloatInto(translate, 2, 1);
    auto* root = Place<CRegionLog>(sub, rootSymbol.get());
    Wire(sub, root, 0, translate, 0);
    auto* redraw = MakeId<CInstRedrawArea>(TypeId::RedrawArea);
    Wire(sub, translate, 0, redraw, 0);
    AreaInto(redraw, 1, {1, 1, 2, 2});
    redraw->L2R_TriggerId(engine.NewCallId(), 2);
    ASSERT_EQ(root->m_bounds.size(), 1u);
    EXPECT_TRUE(root->m_bounds[0].Equals(gdip::RectF(3, 2, 2, 2)));
    gdip::RectF kept;
    redraw->GetLastRegion()->GetBounds(&kept);
    EXPECT_TRUE(kept.Equals(gdip::RectF(1, 1, 2, 2)));
}

}  // namespace
}  // namespace graphicstest
