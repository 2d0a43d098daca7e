// CRedrawPost: redraw requests that reach an engine off the GUI thread, handed to the GUI
// thread and painted there.
//
// Triggers started by component worker threads ("Note Event", "Trigger Thread") and by driver
// callbacks reach CSynth::RequestRedraw on those threads, but windows may be touched on the
// GUI thread only. Such a request is kept here and one wake-up is posted to the GUI thread
// (PostToGui) for each batch; there the engine replays the waiting requests in order. Equal
// requests waiting together are painted once; beyond kMaxWaiting waiting requests the batch
// collapses into one redraw of everything, so a busy worker never floods the GUI queue.
//
// A posted wake-up holds the shared state, not the engine: when the engine has gone by the
// time it runs (the destructor detaches it), the requests are dropped.
//
// Threads: Push on any thread; the replay and the destructor on the GUI thread.
#pragma once

#include <memory>

class CInstCustom;
class CSynth;

class CRedrawPost {
public:
    // One CSynth::RequestRedraw, as asked.
    struct SRequest {
        CInstCustom* component;
        bool withRect;
        int left;
        int top;
        int right;
        int bottom;
        bool navigator;
        bool operator==(const SRequest& o) const
        {
            return component == o.component && withRect == o.withRect && left == o.left && top == o.top &&
                   right == o.right && bottom == o.bottom && navigator == o.navigator;
        }
    };
    static constexpr int kMaxWaiting = 64;

    explicit CRedrawPost(CSynth* engine);
    // Detaches the engine: wake-ups still queued find nothing to paint.
    ~CRedrawPost();
    CRedrawPost(const CRedrawPost&) = delete;
    CRedrawPost& operator=(const CRedrawPost&) = delete;

    // Any thread: keeps the request and posts a wake-up unless one is on its way.
    void Push(const SRequest& request);

private:
    struct SState;
    std::shared_ptr<SState> m_state;
};
