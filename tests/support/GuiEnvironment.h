// The display of test programs that open real windows: linked into such a program
// (tests/support/GuiEnvironment.cpp), it starts a virtual display (Xvfb) when the environment
// has none, and the application on it, before the first test; both stop after the last.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace zvtest {

// Whether the application started (false without a display).
bool GuiStarted();

// Whether xdotool, which types and clicks on the display as a person would, is installed.
bool HaveXdotool();
// Runs xdotool with the arguments on our display; a failure fails the test.
void Xdo(const std::string& args);

}  // namespace zvtest

// Skips the test when no display could be had.
#define NEED_GUI()                                                \
    do {                                                          \
        if (!zvtest::GuiStarted())                                \
            GTEST_SKIP() << "no display for the window layer";   \
    } while (0)
