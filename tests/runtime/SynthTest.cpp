// What the component model relies on of the engine and the settings record.
#include <gtest/gtest.h>

#include "runtime/AppSettings.h"
#include "runtime/Synth.h"

// Pins the starting values of a new engine and of the application settings, along with the call
// counter and the tracked component list. A changed default fails here first, rather than in the
// model code that reads it.
TEST(SynthTest, InitialStateAndFormatVersion)
{
    EXPECT_EQ(GetFileVersion(), 80);
    CSynth engine;
    EXPECT_EQ(engine.m_callId, 0);
    EXPECT_EQ(engine.m_fanOutDepth, 0);
    EXPECT_EQ(engine.m_redrawFreeze, 0);
    EXPECT_FALSE(engine.m_closing);
    EXPECT_EQ(engine.m_loaded, 1);
    EXPECT_EQ(engine.m_exporting, 0);
    EXPECT_EQ(engine.m_refBaseIndex, -1);
    EXPECT_EQ(engine.m_pRootModule, nullptr);
    EXPECT_EQ(engine.m_pSchematicWnd, nullptr);
    // NewCallId returns the current value and then advances it, so two calls yield 0 and 1 and
    // leave 2.
    EXPECT_EQ(engine.NewCallId(), 0);
    EXPECT_EQ(engine.NewCallId(), 1);
    EXPECT_EQ(engine.m_callId, 2);
}

TEST(SynthTest, TrackedComponentsAppendAndRemoveEveryOccurrence)
{
    CSynth engine;
    auto* a = reinterpret_cast<CInstCustom*>(0x1000);
    auto* b = reinterpret_cast<CInstCustom*>(0x2000);
    EXPECT_FALSE(engine.AddTrackedComponent(nullptr));
    EXPECT_FALSE(engine.RemoveTrackedComponent(nullptr));
    EXPECT_TRUE(engine.AddTrackedComponent(a));
    EXPECT_TRUE(engine.AddTrackedComponent(b));
    // Duplicates are accepted: the list is now a, b, a, and one removal of a leaves just b.
    EXPECT_TRUE(engine.AddTrackedComponent(a));
    EXPECT_EQ(engine.m_trackedComponents.GetSize(), 3);
    EXPECT_TRUE(engine.RemoveTrackedComponent(a));
    ASSERT_EQ(engine.m_trackedComponents.GetSize(), 1);
    EXPECT_EQ(engine.m_trackedComponents[0], b);
    // The result is false for a null pointer, not for a missing component.
    EXPECT_TRUE(engine.RemoveTrackedComponent(a));  // absent: ignored
    EXPECT_EQ(engine.m_trackedComponents.GetSize(), 1);
}

TEST(AppSettingsTest, DefaultsOfTheValuesTheModelReads)
{
    const CAppSettings& s = GetAppSettings();
    // Every call must return the same object, so callers share one settings record.
    EXPECT_EQ(&s, &GetAppSettings());
    EXPECT_TRUE(s.m_advancedMode);
    EXPECT_EQ(s.m_defaultZoom, 8.0f);
    EXPECT_EQ(s.m_linkCurvature, 0.5f);
    EXPECT_TRUE(s.m_animateModules);
    EXPECT_EQ(s.m_moduleAnimationSpeed, 3);
    EXPECT_TRUE(s.m_autoCloseProperties);
    EXPECT_FALSE(s.m_linksOnTop);
    EXPECT_TRUE(s.m_fileCompression);
    EXPECT_FALSE(s.m_memoryOverSpeed);
}
