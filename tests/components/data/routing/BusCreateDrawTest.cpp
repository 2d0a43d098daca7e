// Bus Create's schematic look drawn off-screen at zooms 8 and 16: its body as tall as its
// channel inputs, each channel tab (square on the left, round on the right), and the tab text
// fitted with "...": the widths are measured through the drawing layer itself, and the drawn
// text never reaches past the room the tab keeps for it. Its rectangle for a table of zooms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "tests/components/data/routing/RoutingTestSupport.h"
#include "tests/platform/graphics/Canvas.h"

using namespace routingtest;
using gdip::ARGB;
using zvtest::Canvas;

namespace {

// A colour of straight alpha drawn over white.
ARGB OverWhite(ARGB top)
{
    const double a = double(top >> 24) / 255.0;
    ARGB out = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const double t = double((top >> shift) & 0xFF);
        out |= ARGB(std::lround(a * t + (1.0 - a) * 255.0)) << shift;
    }
    return out;
}

// ZV_DRAW_DUMP=folder keeps each canvas as a PNG for a person to look at.
void KeepForAPerson(Canvas& canvas, const std::string& name)
{
    const char* folder = std::getenv("ZV_DRAW_DUMP");
    gdip::CLSID png;
    if (folder && gdip::FindImageEncoder("image/png", &png) >= 0)
        canvas.bitmap.Save((std::string(folder) + "/" + name + ".png").c_str(), &png);
}

// The width the tab's font gives text in the measuring layout, pixels.
float TabTextWidth(gdip::Graphics* g, float zoom, const std::string& text)
{
    gdip::Font font("Arial", 0.8f * zoom, gdip::FontStyleRegular, gdip::UnitPoint);
    gdip::RectF box;
    g->MeasureString(text.c_str(), int(text.size()), &font, gdip::RectF(0, 0, 1024, 1.6f * zoom), &box);
    return box.Width;
}

class BusCreateDrawTest : public RoutingFixture {
protected:
    CInstBusCreate* NamedBus(const char* names, int x, int y)
    {
        CInstBusCreate* bus = Bus(x, y);
        CRecorder* p = Probe();
        p->m_stringAnswer = names;
        Wire(p, kStringPin, bus, 0);
        return bus;
    }
};

const char kLong[] = "AVeryLongChannelNameIndeed";

}  // namespace

TEST_F(BusCreateDrawTest, ALabelTooLongForItsTabKeepsTheLongestPrefixThatFitsWithAnEllipsis)
{
    Canvas c(64, 64);
    for (float z : {8.0f, 16.0f}) {
        SCOPED_TRACE(z);
        const float limit = (4.3f - 0.65f) * z;
        // Short labels stay whole.
        for (const char* label : {"Left", "a", "Gain"}) {
            EXPECT_LT(TabTextWidth(&c.g, z, label), limit);
            EXPECT_EQ(CInstBusCreate::FitTabText(&c.g, label, z, limit), label);
        }
        // The oracle: every prefix measured with "..." through the same drawing layer.
        const std::string label = kLong;
        ASSERT_GE(TabTextWidth(&c.g, z, label), limit);
        size_t longest = 0;
        for (size_t n = 1; n < label.size(); ++n) {
            if (TabTextWidth(&c.g, z, label.substr(0, n) + "...") < limit)
                longest = n;
        }
        ASSERT_GT(longest, 2u);
        ASSERT_LT(longest, label.size() - 1);
        const CString fitted = CInstBusCreate::FitTabText(&c.g, label.c_str(), z, limit);
        EXPECT_EQ(fitted.str(), label.substr(0, longest) + "...");
        // One character with "..." does not fit a limit below its width: "..." alone.
        const float tight = TabTextWidth(&c.g, z, "A...") - 0.5f;
        ASSERT_GT(tight, TabTextWidth(&c.g, z, "..."));
        EXPECT_EQ(CInstBusCreate::FitTabText(&c.g, label.c_str(), z, tight), "...");
        // Prefixes end on whole letters (a kept "日" of four bytes is never cut).
        const CString kept = CInstBusCreate::FitTabText(&c.g, Utf8ToAnsi("日本語日本語日本語日本語日本語"), z, limit);
        EXPECT_EQ(kept.GetLength() % 4, 3);  // letters of four bytes and the three dots
    }
}

TEST_F(BusCreateDrawTest, TabsAreDrawnForTheNamedInputsAndTheTextStaysInsideItsRoom)
{
    const ARGB body = OverWhite(CInstRouting::kBodyColour);
    const ARGB tab = 0xFF808080;
    for (float z : {8.0f, 16.0f}) {
        SCOPED_TRACE(z);
        // Inputs 1 and 2 named, input 3 a linked input past the names ("*n/a").
        CInstBusCreate* bus = NamedBus((std::string("L,") + kLong + ",third").c_str(), 4, 3);
        Wire(Probe(), kFloatPin, bus, 3);
        CRecorder* names = dynamic_cast<CRecorder*>(bus->GetInput(0)->GetLink(0)->GetStart()->GetOwner());
        ASSERT_NE(names, nullptr);
        names->m_stringAnswer = (std::string("L,") + kLong).c_str();
        Fire(names, kStringPin);
        ASSERT_EQ(bus->GetInputCount(), 4);
        ASSERT_EQ(bus->GetInput(3)->GetLabel(), CInstBusCreate::kNotApplicable);
        Canvas c(int(16 * z), int(16 * z));
        bus->Draw(&c.g, z, nullptr, nullptr);
        KeepForAPerson(c, "bus_" + std::to_string(int(z)));
        // Grid point relative to the body's top left (the component at grid 4, 3).
        auto at = [&](float gx, float gy) { return c.At(int((4 + gx) * z), int((3 + gy) * z)); };
        for (int k = 1; k <= 3; ++k) {
            SCOPED_TRACE(k);
            const float top = float(2 * k) + 2.2f;
            // The square left end (both corners; the input's pin glyph covers its middle),
            // the round right end (inside its half circle) and outside it at the corner of the
            // tab's box, and the body in the gap above the tab.
            EXPECT_TRUE(zvtest::ColourNear(at(0.75f, top + 0.1f), tab, 3));
            EXPECT_TRUE(zvtest::ColourNear(at(1.05f, top + 1.5f), tab, 3));
            EXPECT_TRUE(zvtest::ColourNear(at(1.0f, top + 0.15f), tab, 3));
            EXPECT_TRUE(zvtest::ColourNear(at(4.55f, top + 0.2f), tab, 3));
            EXPECT_TRUE(zvtest::ColourNear(at(0.7f + 4.3f - 0.1f, top + 0.1f), body, 3));
            EXPECT_TRUE(zvtest::ColourNear(at(1.0f, top - 0.2f), body, 3));
            // White text: some inside the tab, none past the fitting room.
            const int textLeft = int((4 + 0.7f + 0.4f) * z);
            const int room = int((4 + 0.7f + 0.4f + 4.3f - 0.65f) * z) + 1;
            int whiteInside = 0;
            int whitePast = 0;
            for (int py = int((3 + top) * z); py < int((3 + top + 1.6f) * z); ++py) {
                for (int px = textLeft; px < int((4 + 6) * z); ++px) {
                    const ARGB pixel = c.At(px, py);
                    const bool white = ((pixel >> 16) & 0xFF) > 200 && ((pixel >> 8) & 0xFF) > 200 && (pixel & 0xFF) > 200;
                    if (white && px < room)
                        ++whiteInside;
                    else if (white)
                        ++whitePast;
                }
            }
            EXPECT_GT(whiteInside, 0);
            EXPECT_EQ(whitePast, 0);
        }
        // The body reaches row 2 * 4 + 3 = 11, the shadow 0.4 squares further.
        EXPECT_TRUE(zvtest::ColourNear(at(5.5f, 10.8f), body, 3));
        EXPECT_TRUE(zvtest::ColourNear(at(5.5f, 11.2f), OverWhite(CInstRouting::kShadowColour), 3));
        EXPECT_TRUE(zvtest::ColourNear(at(5.5f, 11.6f), 0xFFFFFFFF, 0));
    }
}

TEST_F(BusCreateDrawTest, TheRectangleFollowsTheInputCount)
{
    const struct {
        float zoom;
        const char* names;
        int x, y, width, height;
    } cases[] = {
        // height = (2 * max(2, inputs + 1, outputs + 1) + 1) * zoom
        {8.0f, "", 16, 24, 64, 40},
        {8.0f, "a", 16, 24, 64, 56},
        {8.0f, "a,b,c", 16, 24, 64, 88},
        {16.0f, "a,b", 32, 48, 128, 144},
        {7.5f, "a,b,c,d", 15, 22, 60, 97},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " names " << c.names);
        CInstBusCreate* bus = NamedBus(c.names, 3, 3);
        int x = -1, y = -1, w = -1, h = -1;
        bus->GetRect(x, y, w, h, c.zoom);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}
