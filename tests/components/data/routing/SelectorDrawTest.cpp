// The Selector's schematic look drawn off-screen at zooms 8 and 16 and probed at pixels worked
// out from the geometry: the body as tall as its inputs need and the route from the selected
// input's row to the output's row, which follows the selection.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/components/data/routing/RoutingTestSupport.h"
#include "tests/platform/graphics/Canvas.h"

using namespace routingtest;
using gdip::ARGB;
using zvtest::Canvas;

namespace {

// A colour of straight alpha drawn over an opaque one.
ARGB Blend(ARGB top, ARGB under)
{
    const double a = double(top >> 24) / 255.0;
    ARGB out = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const double t = double((top >> shift) & 0xFF), u = double((under >> shift) & 0xFF);
        out |= ARGB(std::lround(a * t + (1.0 - a) * u)) << shift;
    }
    return out;
}

using SelectorDrawTest = RoutingFixture;

}  // namespace

TEST_F(SelectorDrawTest, TheRouteRunsFromTheSelectedInputToTheOutput)
{
    const ARGB body = Blend(CInstRouting::kBodyColour, 0xFFFFFFFF);
    for (float z : {8.0f, 16.0f}) {
        CInstSelector* sel = Sel(4, 3);
        FeedSelector(sel, 3);  // five inputs: rows 3 (index), 5, 7, 9 and the spare at 11
        CRecorder* index = SelectorIndex(sel, 2);
        const ARGB route = Blend(sel->GetRouteColour(), body);
        for (int selected : {2, 0}) {
            SCOPED_TRACE(testing::Message() << "zoom " << z << " index " << selected);
            index->m_floatAnswer = float(selected);
            sel->ReadIndex(NewRequestId());
            Canvas c(int(16 * z), int(20 * z));
            sel->Draw(&c.g, z, nullptr, nullptr);
            auto at = [&](float gx, float gy) { return c.At(int((4 + gx) * z), int((3 + gy) * z)); };
            const float inRow = float(2 * selected + 5);
            for (float t : {0.25f, 0.5f, 0.75f})
                EXPECT_TRUE(zvtest::ColourNear(at(6 * t, inRow + (3 - inRow) * t), route, 6)) << t;
            // Off the route: halfway along the other selection's line.
            const float otherRow = float(2 * (2 - selected) + 5);
            EXPECT_TRUE(zvtest::ColourNear(at(3.0f, otherRow + (3 - otherRow) * 0.5f), body, 3));
            // The body reaches row 2 * 5 + 3 = 13.
            EXPECT_TRUE(zvtest::ColourNear(at(3.0f, 12.8f), body, 3));
            EXPECT_TRUE(zvtest::ColourNear(at(3.0f, 13.6f), 0xFFFFFFFF, 0));
        }
    }
}
