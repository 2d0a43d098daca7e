// "FFT" (178): magnitude (output 0) and phase in degrees (output 1) of a graph, over the
// largest power of two of its values up to 16384, computed on a worker thread.
//
// Threads: a trigger or Evaluate reads the input graph on the calling (GUI) thread and hands
// a copy of its values to the component's worker; one computation runs at a time, and a newer
// request replaces one still waiting. The finished graphs are swapped in and the triggers sent
// on the GUI thread (PostToGui), so a reader there never sees a graph being replaced or freed,
// and nothing is delivered after the component is gone. Deleting the component waits for the
// computation under way, so no worker outlives it.
//
// The worker is not one of the engine's component workers (CComponentWorkers, engine/Workers.h),
// which run a thread per trigger holding the component-graph guard: this one thread serves
// requests one after another, never touches the graph, and must not hold the guard while it
// computes, or the panel would wait for every transform.
#pragma once

#include <memory>

#include "model/InstCustom.h"
#include "model/SharedRecords.h"

class CInstFFT : public CInstCustom {
public:
    static constexpr int kMaxPoints = 16384;

    CInstFFT(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstFFT() override;

    void L2R_TriggerId(int callId, short i) override;
    void Evaluate() override;
    CValueArray* R2L_GetGraph(int callId, short i) override;

    // Whether a computation is running or waiting (for tests and benchmarks).
    bool IsComputing() const;

    struct SShared;

private:
    void Start();
    void Deliver(std::unique_ptr<CValueArray> magnitude, std::unique_ptr<CValueArray> phase);

    std::unique_ptr<CValueArray> m_magnitude;
    std::unique_ptr<CValueArray> m_phase;
    std::shared_ptr<SShared> m_shared;
};
