// The Multiplexer's schematic look drawn off-screen at zooms 8 and 16 and probed at pixels
// worked out from the geometry: the shadow, the body as tall as its outputs need, and the route
// from the data row to the selected output's row, which follows the selection; and its
// rectangle for a table of zooms and output counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/graphics/Image.h"
#include "tests/components/data/routing/RoutingTestSupport.h"
#include "tests/platform/graphics/Canvas.h"

using namespace routingtest;
using gdip::ARGB;
using zvtest::Canvas;

namespace {

// A colour of straight alpha drawn over an opaque one.
ARGB Over(ARGB top, ARGB under)
{
    const double a = double(top >> 24) / 255.0;
    ARGB out = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const double t = double((top >> shift) & 0xFF), u = double((under >> shift) & 0xFF);
        out |= ARGB(std::lround(a * t + (1.0 - a) * u)) << shift;
    }
    return out;
}

// ZV_DRAW_DUMP=folder keeps each canvas as a PNG for a person to look at.
void Dump(Canvas& canvas, const std::string& name)
{
    const char* folder = std::getenv("ZV_DRAW_DUMP");
    gdip::CLSID png;
    if (folder && gdip::FindImageEncoder("image/png", &png) >= 0)
        canvas.bitmap.Save((std::string(folder) + "/" + name + ".png").c_str(), &png);
}

using MultiplexerDrawTest = RoutingFixture;

}  // namespace

TEST_F(MultiplexerDrawTest, TheRouteRunsFromTheDataRowToTheSelectedOutput)
{
    const ARGB body = Over(CInstRouting::kBodyColour, 0xFFFFFFFF);
    const ARGB shadow = Over(CInstRouting::kShadowColour, 0xFFFFFFFF);
    for (float z : {8.0f, 16.0f}) {
        CInstMultiplexer* mux = Mux(4, 3);
        RouteTo(mux, 3);  // four outputs: rows 3, 5, 7 and 9; the body 11 squares high
        CRecorder* index = IndexSource(mux, 2);
        const ARGB route = Over(mux->GetRouteColour(), body);
        for (int selected : {2, 0}) {
            SCOPED_TRACE(testing::Message() << "zoom " << z << " index " << selected);
            index->m_floatAnswer = float(selected);
            mux->ReadIndex(NewRequestId());
            Canvas c(int(16 * z), int(18 * z));
            mux->Draw(&c.g, z, nullptr, nullptr);
            Dump(c, "mux_" + std::to_string(int(z)) + "_" + std::to_string(selected));
            // Grid point (gx, gy) relative to the component's position.
            auto at = [&](float gx, float gy) { return c.At(int((4 + gx) * z), int((3 + gy) * z)); };
            const float outRow = float(2 * selected + 3);
            // Along the route: a quarter, half and three quarters of the way across.
            for (float t : {0.25f, 0.5f, 0.75f})
                EXPECT_TRUE(zvtest::ColourNear(at(6 * t, 5 + (outRow - 5) * t), route, 6)) << t;
            // Off the route, across the body: the row of the other output's route.
            const float otherRow = float(2 * (2 - selected) + 3);
            EXPECT_TRUE(zvtest::ColourNear(at(3.0f, 5 + (otherRow - 5) * 0.5f), body, 3));
            // The body reaches row 11, the shadow 0.4 squares further.
            EXPECT_TRUE(zvtest::ColourNear(at(3.0f, 10.8f), body, 3));
            EXPECT_TRUE(zvtest::ColourNear(at(3.0f, 11.2f), shadow, 3));
            EXPECT_TRUE(zvtest::ColourNear(at(3.0f, 11.6f), 0xFFFFFFFF, 0));
        }
    }
}

TEST_F(MultiplexerDrawTest, AnIndexNotReadYetIsReadForTheDrawing)
{
    CInstMultiplexer* mux = Mux(4, 3);
    RouteTo(mux, 2);
    IndexSource(mux, 1);
    EXPECT_EQ(mux->GetSelectedIndex(), -2);
    Canvas c(128, 144);
    mux->Draw(&c.g, 8.0f, nullptr, nullptr);
    EXPECT_EQ(mux->GetSelectedIndex(), 1);
}

TEST_F(MultiplexerDrawTest, TheRectangleFollowsTheConnectorCount)
{
    const struct {
        float zoom;
        int routed;  // outputs linked before the spare
        int x, y, width, height;
    } cases[] = {
        // height = (2 * max(3, inputs + 1, outputs + 1) + 1) * zoom, inputs = 2
        {8.0f, 0, 16, 24, 64, 56},
        {8.0f, 2, 16, 24, 64, 72},
        {8.0f, 3, 16, 24, 64, 88},
        {16.0f, 5, 32, 48, 128, 240},
        {7.5f, 4, 15, 22, 60, 97},
        {3.3f, 6, 6, 9, 26, 56},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " routed " << c.routed);
        CInstMultiplexer* mux = Mux(3, 3);
        RouteTo(mux, c.routed);
        ASSERT_EQ(mux->GetOutputCount(), c.routed + 1);
        int x = -1, y = -1, w = -1, h = -1;
        mux->GetRect(x, y, w, h, c.zoom);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}
