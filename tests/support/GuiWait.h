// Waits of the tests that run the application's event loop (real windows on a display).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Geometry.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/window/App.h"
#include "platform/window/Window.h"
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

// Moves the pointer onto the window's client point at, as a person moves it there, until
// arrived() holds (the window heard the move); false when the bound passed first. The point on
// the screen is found again at each try: a top-level window is where the display server and the
// window manager put it, frame and all, once it is mapped, not where the program asked, and a
// window just shown misses moves while it is being mapped. Each try moves a pixel to and fro, so
// that each is a move.
inline bool PointerInto(const gui::Window& window, CPoint at, const std::function<bool()>& arrived)
{
    int tries = 0;
    return RetryUntil(
        [&] {
            CPoint onScreen = at;
            window.ClientToScreen(&onScreen);
            gui::simulate::MouseMove(onScreen.x + tries++ % 2, onScreen.y);
        },
        arrived);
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

// Ends the program when a case has not finished within twice the wait bound: a modal run that
// a quit or a window's going did not end keeps the loop waiting for ever, and the program would
// hang until its runner ends it, naming nothing.
class Watchdog {
public:
    // what: the case, named in the message; cleanup: a shell command run before the end (what
    // the case leaves held on the display).
    explicit Watchdog(std::string what, std::string cleanup = std::string())
        : m_what(std::move(what)), m_cleanup(std::move(cleanup)), m_thread([this] { Watch(); })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    void Watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_cv.wait_for(lock, std::chrono::milliseconds(2 * kWaitBoundMs), [this] { return m_done; })) {
            // On the standard output too: a case may be capturing the standard error.
            std::fprintf(stderr, "%s: a modal run was left going\n", m_what.c_str());
            std::fflush(stderr);
            std::printf("%s: a modal run was left going\n", m_what.c_str());
            std::fflush(stdout);
            if (!m_cleanup.empty() && std::system(m_cleanup.c_str()) != 0)
                std::printf("%s: the cleanup failed\n", m_what.c_str());
            std::_Exit(3);
        }
    }

    std::string m_what;
    std::string m_cleanup;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    std::thread m_thread;
};

}  // namespace zvtest
