// The window layer for GUI tests: a test program registers GuiTestEnvironment once; it
// starts a virtual display (Xvfb) when the environment has none, then the application on it,
// and stops both when the program ends. Tests that need windows begin with NEED_GUI().
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

namespace zvtest {

class GuiTestEnvironment : public ::testing::Environment {
public:
    explicit GuiTestEnvironment(const char* programName) : m_programName(programName) {}
    void SetUp() override;
    void TearDown() override;

    // Whether the application started (there is a display).
    static bool Started() { return s_started; }

private:
    void StartXvfb();

    const char* m_programName;
    pid_t m_xvfb = -1;
    static bool s_started;
};

}  // namespace zvtest

#define NEED_GUI()                                             \
    do {                                                       \
        if (!zvtest::GuiTestEnvironment::Started())            \
            GTEST_SKIP() << "no display for the window layer"; \
    } while (0)
