// Drags of text made with the pointer, as a person makes them (xdotool on the test's display):
// a window that drags a text from itself when pressed, and a path the pointer follows with the
// button held. The drag's own loop runs inside the press, so the test cannot send the later
// steps from its own code: a thread timer, whose ticks come in that loop too, sends each step
// through xdotool in the background once the windows heard the one before, and the test runs
// the event loop until the drag has ended.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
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

// A point of the screen the pointer moves to, the most seconds it rests there, and what ends
// the rest at once: the next step comes as soon as heard() holds (what the test's windows heard
// of the pointer there), so that a path takes the time its windows take to hear it, not the sum
// of its rests. Without heard, or while it does not hold, the pointer rests the whole time.
struct PointerStep {
    PointerStep(CPoint at, double rest, std::function<bool()> heard = {})
        : at(at), rest(rest), heard(std::move(heard))
    {
    }
    CPoint at;
    double rest;
    std::function<bool()> heard;
};

// Brings the pointer into the source at its client point `at` (PointerInto); false when no move
// arrived.
inline bool PointerInto(DragSourceWindow& source, CPoint at)
{
    return PointerInto(source, at, [&] { return source.moves > 0; });
}

// Whether the display server has the pointer at the screen point: a heard() for a step whose
// windows hear nothing of it (the drag's own moves outside the windows that take drops).
inline bool PointerAt(CPoint at)
{
    CPoint now;
    return gui::GetCursorPos(&now) && now == at;
}

// Presses the left button at the first step's point (screen pixels), moves through the others
// with it held and lets it go at the last; a second and a half later, Escape ends a drag that
// missed the release. Each step is an xdotool of its own, a child of ours, sent by a thread timer
// once the one before has ended and rested (the drag's loop runs inside the press, and the
// timer's ticks come in it); a path that has not ended when the object goes is ended there, its
// button let go.
class DragPath {
public:
    explicit DragPath(std::vector<PointerStep> steps) : m_steps(std::move(steps))
    {
        m_timer = gui::SetThreadTimer(10, [this](UINT_PTR) { Tick(); });
        Tick();
    }
    ~DragPath()
    {
        gui::KillThreadTimer(m_timer);
        if (!Ended()) {
            if (m_pid > 0) {
                kill(m_pid, SIGTERM);
                waitpid(m_pid, nullptr, 0);
                m_pid = 0;
            }
            Xdo("mouseup 1");
        }
    }
    DragPath(const DragPath&) = delete;
    DragPath& operator=(const DragPath&) = delete;

    bool Started() const { return m_started; }
    bool Ended()
    {
        Reap();
        return m_failed || (m_next > m_steps.size() && m_pid == 0);
    }

private:
    void Reap()
    {
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = 0;
            m_restFrom = std::chrono::steady_clock::now();
        }
    }
    void Tick()
    {
        Reap();
        if (m_pid > 0 || m_failed || m_next > m_steps.size())
            return;
        if (m_next > 0) {
            const PointerStep& resting = m_steps[m_next - 1];
            const bool heard = resting.heard && resting.heard();
            const auto rested = std::chrono::steady_clock::now() - m_restFrom;
            if (!heard && rested < std::chrono::duration<double>(resting.rest))
                return;
        }
        std::vector<std::string> args{"xdotool"};
        if (m_next < m_steps.size()) {
            const CPoint at = m_steps[m_next].at;
            args.insert(args.end(), {"mousemove", std::to_string(at.x), std::to_string(at.y)});
            if (m_next == 0)
                args.insert(args.end(), {"mousedown", "1"});
        } else {
            args.insert(args.end(), {"mouseup", "1", "sleep", "1.5", "key", "Escape"});
        }
        ++m_next;
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = 0;
            m_failed = true;
        }
        m_started = m_started || !m_failed;
    }

    std::vector<PointerStep> m_steps;
    size_t m_next = 0;  // the step sent next; the release after the last
    std::chrono::steady_clock::time_point m_restFrom;
    bool m_started = false;
    bool m_failed = false;
    pid_t m_pid = 0;  // the running xdotool's
    UINT_PTR m_timer = 0;
};

// Drags from the source along the steps (a DragPath; the press's rest ends once the drag has
// begun), made again when the press was missed (now and then the toolkit misses a press that
// comes right after a drag), three times at most; true once a drag ran and ended.
inline bool DragAlong(DragSourceWindow& source, std::vector<PointerStep> steps)
{
    if (!steps.empty() && !steps[0].heard)
        steps[0].heard = [&] { return source.dragging.load(); };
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
