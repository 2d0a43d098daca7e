// Drags of text made with the pointer, as a person makes them (xdotool on the test's display):
// a window that drags a text from itself when pressed, and a path the pointer follows with the
// button held. The drag's own loop runs inside the press, so the test cannot send the later
// steps from its own thread: the whole path runs in one xdotool in the background, and the test
// runs the event loop until it has ended.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/window/DragDrop.h"
#include "platform/window/Window.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/GuiWait.h"
#include "tests/support/TestSupport.h"

namespace zvtest {

// Drags a text from itself, allowing a copy, when pressed.
class DragSourceWindow : public gui::Window {
public:
    std::atomic<int> moves{0};
    std::atomic<bool> dragging{false};
    std::atomic<bool> dragged{false};
    DWORD effect = gui::DROPEFFECT_NONE;  // the drag's answer, once dragged

    void OnMouseMove(UINT, CPoint) override { ++moves; }
    void OnLButtonDown(UINT, CPoint) override
    {
        dragging = true;
        effect = gui::DoDragDropText(this, "dragged", gui::DROPEFFECT_COPY);
        dragged = true;
    }
};

// A point of the screen the pointer moves to, and the seconds it rests there.
struct PointerStep {
    CPoint at;
    double rest;
};

// Brings the pointer into the source at its client point `at` (PointerInto); false when no move
// arrived.
inline bool PointerInto(DragSourceWindow& source, CPoint at)
{
    return PointerInto(source, at, [&] { return source.moves > 0; });
}

// Presses the left button at the first step's point (screen pixels), moves through the others
// with it held and lets it go at the last; a second and a half later, Escape ends a drag that
// missed the release. Runs in one xdotool, a child of ours, from construction; a path that has
// not ended when the object goes is ended there, its button let go.
class DragPath {
public:
    explicit DragPath(const std::vector<PointerStep>& steps)
    {
        std::vector<std::string> args{"xdotool"};
        for (size_t k = 0; k < steps.size(); ++k) {
            args.insert(args.end(), {"mousemove", std::to_string(steps[k].at.x), std::to_string(steps[k].at.y)});
            if (k == 0)
                args.insert(args.end(), {"mousedown", "1"});
            args.insert(args.end(), {"sleep", std::to_string(steps[k].rest)});
        }
        args.insert(args.end(), {"mouseup", "1", "sleep", "1.5", "key", "Escape"});
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        m_started = posix_spawnp(&m_pid, "xdotool", nullptr, nullptr, argv.data(), environ) == 0;
        if (!m_started)
            m_pid = 0;
    }
    ~DragPath()
    {
        if (!Ended()) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            Xdo("mouseup 1");
        }
    }
    DragPath(const DragPath&) = delete;
    DragPath& operator=(const DragPath&) = delete;

    bool Started() const { return m_started; }
    bool Ended()
    {
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            m_pid = 0;
        return m_pid <= 0;
    }

private:
    bool m_started = false;
    pid_t m_pid = 0;  // xdotool's, until it has ended
};

// Drags from the source along the steps (a DragPath), made again when the press was missed
// (now and then the toolkit misses a press that comes right after a drag), three times at most;
// true once a drag ran and ended.
inline bool DragAlong(DragSourceWindow& source, const std::vector<PointerStep>& steps)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        DragPath path(steps);
        if (!path.Started())
            return false;
        RunGuiUntil([&] { return source.dragged.load() || path.Ended(); });
        if (source.dragging)
            return RunGuiUntil([&] { return source.dragged.load(); });
    }
    return false;
}

}  // namespace zvtest
