#include "platform/window/LoopTimer.h"

#include <wx/app.h>

#include <glib.h>

#include <algorithm>

namespace gui {

namespace {

// The GLib source of one run of a timer (from a Start on a stopped timer to its Stop). GLib
// makes it zeroed, holds a reference to it while it dispatches, and finalizes it when the
// last reference goes, which is never inside a tick.
struct TickSource {
    GSource base;
    std::function<void()>* tick;  // owned; the timer's tick, fixed for the source's life
    gint64 periodUs;              // microseconds
    unsigned starts;              // counts Starts: a tick that returns leaves a restart's time alone
    int ticksInProgress;          // its ticks running now, nested in each other
};

// Ticks of all timers running now on the GUI thread, nested in each other.
int g_ticksInProgress = 0;

gboolean DispatchTick(GSource* source, GSourceFunc, gpointer)
{
    auto* s = reinterpret_cast<TickSource*>(source);
    const unsigned starts = s->starts;
    // Due again one period from now while this tick runs: a nested loop it opens ticks on time.
    g_source_set_ready_time(source, g_get_monotonic_time() + s->periodUs);
    if (s->ticksInProgress >= LoopTimer::kMaxNestedTicks || g_ticksInProgress >= LoopTimer::kMaxNestedTicksOfAll)
        return G_SOURCE_CONTINUE;
    ++s->ticksInProgress;
    ++g_ticksInProgress;
    (*s->tick)();
    --g_ticksInProgress;
    --s->ticksInProgress;
    if (!g_source_is_destroyed(source) && s->starts == starts)
        g_source_set_ready_time(source, g_get_monotonic_time() + s->periodUs);
    // What the tick queued for the loop's idle time (the toolkit's pending events, windows to
    // destroy) is handled after it, as after the toolkit's own timers.
    if (wxTheApp)
        wxWakeUpIdle();
    return G_SOURCE_CONTINUE;
}

void FinalizeTick(GSource* source)
{
    auto* s = reinterpret_cast<TickSource*>(source);
    delete s->tick;
    s->tick = nullptr;
}

GSourceFuncs g_tickFuncs = {nullptr, nullptr, DispatchTick, FinalizeTick, nullptr, nullptr};

gint64 PeriodUs(unsigned periodMs)
{
    return gint64(std::max(1u, periodMs)) * 1000;
}

}  // namespace

LoopTimer::LoopTimer(std::function<void()> tick) : m_tick(std::move(tick)) {}

LoopTimer::~LoopTimer()
{
    Stop();
}

void LoopTimer::Start(unsigned periodMs)
{
    if (!m_source) {
        m_source = g_source_new(&g_tickFuncs, sizeof(TickSource));
        auto* s = reinterpret_cast<TickSource*>(m_source);
        s->tick = new std::function<void()>(m_tick);
        g_source_set_can_recurse(m_source, TRUE);
        g_source_set_name(m_source, "loop timer");
        g_source_attach(m_source, nullptr);
    }
    auto* s = reinterpret_cast<TickSource*>(m_source);
    s->periodUs = PeriodUs(periodMs);
    ++s->starts;
    g_source_set_ready_time(m_source, g_get_monotonic_time() + s->periodUs);
}

void LoopTimer::Stop()
{
    if (!m_source)
        return;
    g_source_destroy(m_source);
    g_source_unref(m_source);
    m_source = nullptr;
}

}  // namespace gui
