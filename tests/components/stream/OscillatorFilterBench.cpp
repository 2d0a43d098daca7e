// Cost of the voice core: "Sawtooth" into "Low Pass Filter", 64 voices as 16 chains of four
// lanes in one compiled routine run in the arena. Prints nanoseconds per voice-sample and the
// real-time factor at 48000 Hz (the time of one audio sample over the time the routine needs
// for it).
#include <benchmark/benchmark.h>

#include "components/stream/InstBiquadFilters.h"
#include "components/stream/InstWaveOscillators.h"
#include "engine/Tables.h"
#include "tests/engine/CodeBuildTestSupport.h"

using namespace codebuildtest;

namespace {

class CVoiceRig : public CodeBuildFixture {
public:
    static const int kChains = 16;  // x 4 lanes = 64 voices
    CVoiceRig()
        : oscSymbol(modeltest::MakeSymbol(990, {{CT_MONO, 0, 1}, {CT_MONO, 0, 3}}, {{CT_MONO, 4, 1}})),
          filterSymbol(modeltest::MakeSymbol(991, {{CT_MONO, 0, 1}, {CT_MONO, 0, 2}, {CT_MONO, 0, 3}},
                                             {{CT_MONO, 4, 1}}))
    {
        output = AddOutput(2, false, 200000);
        for (int c = 0; c < kChains; ++c) {
            CCodeComponent* freq = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(),
                                                          FormatString("float f=%f;movaps xmm0,f;movaps out0,xmm0;",
                                                                       0.002 + 0.001 * c).c_str()));
            CCodeComponent* control = Add(new CCodeComponent(
                &engine, Root(), sourceSymbol.get(), "float v=0.3;movaps xmm0,v;movaps out0,xmm0;"));
            CInstSawtooth* osc = Add(new CInstSawtooth(&engine, Root(), oscSymbol.get(), 0, 0));
            CInstLowPassFilter* filter = Add(new CInstLowPassFilter(&engine, Root(), filterSymbol.get(), 0, 0));
            Connect(freq, 0, osc, 0);
            Connect(osc, 0, filter, 0);
            Connect(control, 0, filter, 1);
            Connect(control, 0, filter, 2);
            Connect(filter, 0, output, 0);
        }
        FullCompile(output);
    }
    void TestBody() override {}

    std::unique_ptr<CSymbol> oscSymbol, filterSymbol;
    CTestOutput* output;
};

void BM_SawtoothIntoLowPass64Voices(benchmark::State& state)
{
    CSynth::RequestSawTable();
    WaitForWaveTables();
    CVoiceRig rig;
    if (rig.output->GetSampleCodeLength() <= 0) {
        state.SkipWithError("the routine was not built");
        return;
    }
    int n = 0;
    for (auto _ : state)
        rig.output->RunSampleRoutine(n++);
    state.SetItemsProcessed(state.iterations() * 64);
    state.counters["ns_per_voice_sample"] = benchmark::Counter(
        double(state.iterations()) * 64 * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor_48k"] =
        benchmark::Counter(double(state.iterations()) / 48000.0, benchmark::Counter::kIsRate);
    CInstDynBase2::FreeClassUnit(&CInstSawtooth::s_classUnit);
}
BENCHMARK(BM_SawtoothIntoLowPass64Voices);

}  // namespace
