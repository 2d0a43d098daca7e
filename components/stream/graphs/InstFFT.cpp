#include "components/stream/graphs/InstFFT.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "components/shared/PinAccess.h"
#include "components/shared/Spectrum.h"
#include "model/links/ConnIn.h"
#include "platform/Threads.h"

// What the component and its worker share; the posted deliveries keep it alive after the
// component is gone, and find owner null then.
struct CInstFFT::SShared {
    std::mutex mutex;
    std::condition_variable left;   // running became false
    CInstFFT* owner = nullptr;      // GUI thread writes; deliveries read on the GUI thread
    std::vector<float> pending;     // values of the request waiting for the worker
    bool hasPending = false;
    bool running = false;           // a worker thread is between its start and its last take
    int undelivered = 0;            // results posted to the GUI thread and not yet run
};

namespace {

// The largest power of two not above count, at most the component's limit; 0 for none.
int TransformLength(int count)
{
    int n = 0;
    for (int p = 1; p <= count && p <= CInstFFT::kMaxPoints; p <<= 1)
        n = p;
    return n;
}

}  // namespace

CInstFFT::CInstFFT(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y), m_shared(std::make_shared<SShared>())
{
    m_shared->owner = this;
}

CInstFFT::~CInstFFT()
{
    // The worker ends after the computation under way (a few milliseconds at most), so that
    // no thread of a deleted component runs on while the program ends.
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    m_shared->owner = nullptr;
    m_shared->hasPending = false;
    m_shared->left.wait(lock, [this] { return !m_shared->running; });
}

void CInstFFT::L2R_TriggerId(int, short)
{
    Start();
}

void CInstFFT::Evaluate()
{
    Start();
}

CValueArray* CInstFFT::R2L_GetGraph(int, short i)
{
    return i == 0 ? m_magnitude.get() : i == 1 ? m_phase.get() : nullptr;
}

bool CInstFFT::IsComputing() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->running || m_shared->hasPending || m_shared->undelivered > 0;
}

void CInstFFT::Start()
{
    CConnIn* in = GetInput(0);
    const CValueArray* graph = in ? in->R2L_GetGraph(NewCallId()) : nullptr;
    if (!graph)
        return;
    // An empty graph has no transform: the graphs stay as they were.
    const int n = TransformLength(graph->m_nCount);
    if (n == 0)
        return;
    std::vector<float> values(graph->m_pCells, graph->m_pCells + n);
    std::shared_ptr<SShared> shared = m_shared;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->pending.swap(values);
        shared->hasPending = true;
        if (shared->running)
            return;  // the running worker takes it next
        shared->running = true;
    }
    auto leave = [shared] {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->hasPending = false;
        shared->running = false;
        shared->left.notify_all();
    };
    try {
        std::thread([shared, leave] {
            for (;;) {
                std::vector<float> values;
                {
                    std::unique_lock<std::mutex> lock(shared->mutex);
                    if (!shared->hasPending || !shared->owner) {
                        lock.unlock();
                        leave();
                        return;
                    }
                    values.swap(shared->pending);
                    shared->hasPending = false;
                }
                const int n = int(values.size());
                auto magnitude = std::make_unique<CValueArray>();
                auto phase = std::make_unique<CValueArray>();
                if (!magnitude->AllocZeroed(n) || !phase->AllocZeroed(n))
                    continue;
                std::memcpy(magnitude->m_pCells, values.data(), size_t(n) * sizeof(float));
                if (!MagnitudeAndPhase(magnitude->m_pCells, phase->m_pCells, n))
                    continue;
                {
                    std::lock_guard<std::mutex> lock(shared->mutex);
                    ++shared->undelivered;
                }
                struct SResult {
                    std::unique_ptr<CValueArray> magnitude, phase;
                };
                auto result =
                    std::make_shared<SResult>(SResult{std::move(magnitude), std::move(phase)});
                PostToGui([shared, result] {
                    CInstFFT* owner;
                    {
                        std::lock_guard<std::mutex> lock(shared->mutex);
                        --shared->undelivered;
                        owner = shared->owner;
                    }
                    if (owner)
                        owner->Deliver(std::move(result->magnitude), std::move(result->phase));
                });
            }
        }).detach();
    } catch (const std::system_error&) {
        // A thread the system refuses to start loses that request.
        leave();
    }
}

void CInstFFT::Deliver(std::unique_ptr<CValueArray> magnitude, std::unique_ptr<CValueArray> phase)
{
    m_magnitude = std::move(magnitude);
    m_phase = std::move(phase);
    SendFromOutput(this, 0, NewCallId());
    SendFromOutput(this, 1, NewCallId());
}
