// The zoom slider observer: its bounds, its logarithmic position (reference figures from
// Python's math module) and its attachment to a real modifier.
#include <gtest/gtest.h>

#include "gui_base/SchematicWndFace.h"
#include "schematic_window/navigator/ZoomControl.h"

namespace {

TEST(ZoomControlTest, RangeAndLogarithmicPosition)
{
    CZoomControl control;
    control.SetRange(8.0f, 200.0f, 1.0f, 0.01f);
    EXPECT_FLOAT_EQ(control.GetMinimum(), 1.0f);
    EXPECT_FLOAT_EQ(control.GetMaximum(), 200.0f);
    // math.log((v - 1) / 199 * 99 + 1) / math.log(100)
    struct Case {
        float zoom, position;
    } cases[] = {
        {8.0f, 0.32575589f}, {20.0f, 0.50960513f}, {100.0f, 0.85057346f},
        {1.0f, 0.0f}, {200.0f, 1.0f}, {0.5f, 0.0f}, {400.0f, 1.0f},
    };
    for (const Case& c : cases) {
        control.SetValue(c.zoom);
        EXPECT_NEAR(control.GetPosition(), c.position, 2e-6f) << c.zoom;
    }
    // Without a positive scale the slider stays at 0 whatever the value.
    control.SetRange(100.0f, 1.0f, 200.0f, 0.0f);
    EXPECT_EQ(control.GetPosition(), 0.0f);
    // An empty span likewise.
    control.SetRange(5.0f, 5.0f, 5.0f, 0.01f);
    EXPECT_EQ(control.GetPosition(), 0.0f);
}

TEST(ZoomControlTest, AttachingToAModifierHandsOverTheZoom)
{
    CSchematicWndFace window;
    CSchematicModifier modifier(&window);
    {
        CZoomControl control;
        control.Attach(&modifier);
        EXPECT_TRUE(control.IsEnabled());
        EXPECT_FLOAT_EQ(control.GetMinimum(), 1.0f);
        EXPECT_FLOAT_EQ(control.GetMaximum(), 200.0f);
        EXPECT_EQ(control.GetPosition(), control.PositionOf(modifier.GetZoom()));
        control.Attach(nullptr);
        EXPECT_FALSE(control.IsEnabled());
        control.Attach(&modifier);
        EXPECT_EQ(modifier.GetZoomControl(), &control);
    }
    EXPECT_EQ(modifier.GetZoomControl(), nullptr);
    // The control let go of the modifier when it went.
}

}  // namespace
