// The periodic timer behind the window layer's thread timers and window timers (Input.cpp,
// Window.cpp): a source of the GUI thread's GLib loop that ticks in every loop the thread runs,
// the nested ones included (a popup menu's, a message box's, a dialog's, a file chooser's,
// a drag's), and also in a nested loop that its own tick opened: the tick may be entered again
// while it runs, as a thread timer of the original platform is dispatched by any message loop.
// (The toolkit's own timer is a plain GLib timeout, which GLib never dispatches again while
// its callback runs: a tick that opened a menu stopped its timer until the menu closed.)
//
// The next tick is due one period after a tick begins while that tick runs (the nested loops'
// ticks come on time), and one period after it ends once it has returned, so that a tick that
// takes longer than its period still leaves the loop its other work between two ticks.
//
// Threads: GUI thread only (made, started, stopped and ticked there). The tick must let no
// exception escape (it runs inside a C callback of GLib): each user catches and reports.
#pragma once

#include <functional>

typedef struct _GSource GSource;

namespace gui {

class LoopTimer {
public:
    // Ticks in progress at once, nested in each other, at most: of one timer, and of all timers
    // together. A timer whose tick opens a message box at every period would otherwise open
    // boxes inside boxes without end, each loop deeper on the thread's stack. A tick due while a
    // bound is reached is left out (the next one is due a period later).
    static constexpr int kMaxNestedTicks = 8;
    static constexpr int kMaxNestedTicksOfAll = 64;

    explicit LoopTimer(std::function<void()> tick);
    // Stops the timer; allowed inside its own tick (the tick in progress runs to its end).
    ~LoopTimer();
    LoopTimer(const LoopTimer&) = delete;
    LoopTimer& operator=(const LoopTimer&) = delete;

    // Starts it with the period in ms (at least 1), the first tick one period from now; a
    // running timer restarts with the new period.
    void Start(unsigned periodMs);
    // Stops it; no further tick comes, the one in progress runs to its end.
    void Stop();
    bool IsRunning() const { return m_source != nullptr; }

private:
    std::function<void()> m_tick;
    GSource* m_source = nullptr;
};

}  // namespace gui
