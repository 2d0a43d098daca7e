#include "engine/RedrawPost.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "model/module/InstModule.h"
#include "model/Schematic.h"
#include "platform/Threads.h"
#include "engine/Synth.h"

struct CRedrawPost::SState {
    std::mutex mutex;               // guards the fields below; never held across a paint
    CSynth* engine;                 // null once the engine has gone
    std::vector<SRequest> waiting;  // in arrival order, at most kMaxWaiting
    bool posted = false;            // a wake-up is queued and has not yet taken the batch
};

namespace {

// Whether the window still shows the component: the request names a component of the module
// on screen, and one that was deleted or moved out of view since has nothing left to paint.
bool IsShown(CSynth* engine, CInstCustom* component)
{
    CInstModule* module = engine->m_pCurrentModule;
    CSchematic* schematic = module ? module->GetSchematic() : nullptr;
    if (!schematic)
        return false;
    for (int k = 0; k < schematic->GetComponentCount(); ++k) {
        if (schematic->GetComponent(k) == component)
            return true;
    }
    return false;
}

}  // namespace

CRedrawPost::CRedrawPost(CSynth* engine) : m_state(std::make_shared<SState>())
{
    m_state->engine = engine;
}

CRedrawPost::~CRedrawPost()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->engine = nullptr;
    m_state->waiting.clear();
}

void CRedrawPost::Push(const SRequest& request)
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (!m_state->engine)
            return;
        std::vector<SRequest>& waiting = m_state->waiting;
        if (std::find(waiting.begin(), waiting.end(), request) == waiting.end()) {
            if (int(waiting.size()) < kMaxWaiting) {
                waiting.push_back(request);
            } else {
                // Too many to paint one by one: everything once, with the navigator when any
                // request wanted it.
                bool navigator = request.navigator;
                for (const SRequest& r : waiting)
                    navigator = navigator || r.navigator;
                waiting.assign(1, SRequest{nullptr, false, 0, 0, 0, 0, navigator});
            }
        }
        if (m_state->posted)
            return;
        m_state->posted = true;
    }
    std::shared_ptr<SState> state = m_state;
    PostToGui([state] {
        CSynth* engine;
        std::vector<SRequest> batch;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->posted = false;
            engine = state->engine;
            batch.swap(state->waiting);
        }
        if (!engine)
            return;
        for (const SRequest& r : batch) {
            if (r.component && !IsShown(engine, r.component))
                continue;
            engine->RequestRedraw(r.component, r.withRect, r.left, r.top, r.right, r.bottom, r.navigator);
        }
    });
}
