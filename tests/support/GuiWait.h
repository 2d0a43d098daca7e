// Waits of the tests that run the application's event loop (real windows on a display).
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/window/App.h"
#include "tests/support/TestSupport.h"

namespace zvtest {

// Runs the application's event loop until condition holds; false when boundMs passed first.
// For what the toolkit, the display server or another thread does in its own time (a paint,
// a map, a focus change, input from xdotool): the bound is long enough for a loaded 2-core
// machine, and the wait ends as soon as the condition holds.
inline bool RunGuiUntil(const std::function<bool()>& condition, int boundMs = kWaitBoundMs)
{
    return gui::App::RunUntil(condition, boundMs);
}

// Repeats attempt until condition holds, running the event loop for up to stepMs after each
// try; false when boundMs passed first. For the sampling that must race real time, never for
// an assertion: input that a window just shown can miss while the display server is still
// mapping it (the first pointer move into it), or a pointer warp that another move overtook.
inline bool RetryUntil(const std::function<void()>& attempt, const std::function<bool()>& condition,
                       int stepMs = 200, int boundMs = kWaitBoundMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    do {
        attempt();
        if (gui::App::RunUntil(condition, stepMs))
            return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// Does act on the GUI thread as soon as shown() holds there: posted, and posted again while it
// does not hold yet, for up to boundMs. For work that must run inside a modal run the test
// starts next (a box, a dialog, a chooser), as what the run dispatches would: deleting the
// component that runs it, then ending it. Each try that finds nothing yet pauses a moment, so
// that the display server, which maps the window, gets the processor on a loaded machine; a
// wait that outlasts the bound fails the test and answers a message box on the screen, so that
// the test ends rather than holding its program up until it is ended.
inline void WhenShownBy(const std::function<bool()>& shown, const std::function<void()>& act,
                        std::chrono::steady_clock::time_point deadline)
{
    PostToGui([shown, act, deadline] {
        if (shown()) {
            act();
        } else if (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            WhenShownBy(shown, act, deadline);
        } else {
            ADD_FAILURE() << "what the test waits for did not show";
            if (gui::App::IsMessageBoxShown())
                gui::App::EndMessageBox(IDCANCEL);
        }
    });
}

inline void WhenShown(const std::function<bool()>& shown, const std::function<void()>& act,
                      int boundMs = 4 * kWaitBoundMs)
{
    WhenShownBy(shown, act, std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs));
}

}  // namespace zvtest
