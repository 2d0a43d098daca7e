// What a "Note Event" note costs the machine while many notes sound at once: N Note Events, each
// into a "Midi Mono" of its own, are fired in turn, one note every 4 ms (250 notes a second, as
// eight Timers into eight Note Events give), each note lasting N times 4 ms, so that N notes
// sound at any moment. This thread fires them holding the graph guard, as the GUI thread does.
// Each iteration is one note; the notes that fill the engine before the timed ones and the
// close that ends the last ones are not counted.
//
// The figures are the counters: the process's CPU time per note (every thread's: the note's own
// worker, and whatever its start, its sleep and its end cost the others) and its context
// switches per note (voluntary and involuntary, every thread's). The time per iteration is the
// 4 ms pace and says nothing. Run it for a few seconds a case (--benchmark_min_time=5) and a
// few times over, and compare medians.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <memory>
#include <vector>

#include "components/stream/midi/InstMidiComponents.h"
#include "model/factory/TypeIds.h"
#include "platform/Threads.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/model/ProtocolTestSupport.h"
#include "tests/support/BenchSizes.h"

namespace {

constexpr long long kNotePeriodNs = 4000000;  // one note every 4 ms

// The engine with N Note Events (note 60, velocity 100, N times 4 ms long), each into a Midi
// Mono of its own.
struct SNoteEvents {
    std::unique_ptr<CSymbol> sourceSymbol{modeltest::MakeSymbol(971, {}, {{CT_INT, 4, 1}})};
    std::unique_ptr<CSynth> engine = std::make_unique<CSynth>();
    std::vector<CInstCustom*> events;

    explicit SNoteEvents(int n)
    {
        CInstModule* root = engine->m_pRootModule;
        auto make = [&](int typeId) { return modeltest::MakeInModule(engine.get(), root, typeId); };
        auto link = [root](CInstCustom* a, int k, CInstCustom* b, int m) { modeltest::LinkInModule(root, a, k, b, m); };
        const int values[] = {60, 100, int(n * kNotePeriodNs / 1000000)};  // note, velocity, ms
        std::vector<modeltest::CValueSource*> sources;
        for (int value : values) {
            auto* source = new modeltest::CValueSource(engine.get(), root, sourceSymbol.get(), 0, 0);
            source->m_int = value;
            root->GetSchematic()->AddComponent(source);
            sources.push_back(source);
        }
        for (int k = 0; k < n; ++k) {
            CInstCustom* ev = make(TypeId::NoteEvent);
            for (int m = 0; m < 3; ++m)
                link(sources[m], 0, ev, m + 1);
            ev->Evaluate();
            link(ev, 0, make(TypeId::MidiMono), 0);
            events.push_back(ev);
        }
    }
};

long long Nanoseconds(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

long long ContextSwitches()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

void BM_NoteEventNotesSoundingAtOnce(benchmark::State& state)
{
    const int n = int(state.range(0));
    SNoteEvents design(n);
    long long next = Nanoseconds(CLOCK_MONOTONIC);
    size_t turn = 0;
    auto fireNext = [&] {
        next += kNotePeriodNs;
        const timespec at{time_t(next / 1000000000LL), long(next % 1000000000LL)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
        }
        CGraphLockGuard guard;
        design.events[turn]->L2R_TriggerId(design.engine->NewCallId(), 4);
        turn = (turn + 1) % design.events.size();
    };
    for (int k = 0; k < n; ++k)  // the engine filled: n notes sound from here on
        fireNext();
    const long long cpu = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    const long long switches = ContextSwitches();
    for (auto _ : state)
        fireNext();
    const double notes = double(state.iterations());
    state.counters["cpu_us_per_note"] = double(Nanoseconds(CLOCK_PROCESS_CPUTIME_ID) - cpu) / 1000.0 / notes;
    state.counters["switches_per_note"] = double(ContextSwitches() - switches) / notes;
    state.SetLabel("one note per iteration, 4 ms apart");
    design.engine.reset();  // ends the notes sounding at once
}
BENCHMARK(BM_NoteEventNotesSoundingAtOnce)->ArgsProduct({zvtest::BenchSizes({8, 64})})->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
