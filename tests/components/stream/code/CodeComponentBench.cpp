// What the Code component costs the designer: the compile of a 200-line DSP-code text after
// one keystroke ("Compile as you type" compiles on every change), and one run of event code
// for a trigger.
#include <benchmark/benchmark.h>

#include <string>

#include "code/CodeUnit.h"
#include "components/stream/code/InstCode.h"
#include "engine/Synth.h"
#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "model/module/InstModule.h"
#include "platform/Threads.h"

namespace {

std::string DspText200Lines()
{
    std::string text = "streamin a; streamin b; streamout y;\n";
    text += "float s0 = 0;\n";
    for (int k = 1; k < 198; ++k)
        text += "s0 = s0 * 0.5 + a * " + std::to_string(k) + ".25 - b;\n";
    text += "y = s0;\n";
    return text;
}

CInstCode* MakeCode(CSynth& engine, int typeId)
{
    CInstModule* root = engine.m_pRootModule;
    CInstCustom* c = root->CreateInst(&engine, root, typeId, 2, 3);
    root->GetSchematic()->AddComponent(c);
    return dynamic_cast<CInstCode*>(c);
}

void BM_Compile200LineDspCodeKeystroke(benchmark::State& state)
{
    CSynth engine;
    CInstCode* code = MakeCode(engine, TypeId::Code);
    const std::string text = DspText200Lines();
    int k = 0;
    for (auto _ : state) {
        // Each keystroke makes a text of its own, as typing does (no cached assembly).
        code->GetEditor().SetText((text + "// " + std::to_string(++k)).c_str());
        code->UpdateSource();
    }
    int bytes = 0;
    for (int stage = 0; code->GetCodeUnit() && stage < kCodeStageCount; ++stage)
        bytes += code->GetCodeUnit()->GetStageSize(stage);
    state.counters["code_bytes"] = bytes;
}
BENCHMARK(BM_Compile200LineDspCodeKeystroke)->Unit(benchmark::kMillisecond);

void BM_EventCodeTriggerRun(benchmark::State& state)
{
    MarkGuiThread();
    CSynth engine;
    CInstCode* code = MakeCode(engine, TypeId::CodeEditEvents);
    code->SetSource("floatin x; floatout level;\nx.trigger() { level = 0.75; level = 0.5; }\n");
    for (auto _ : state)
        code->L2R_TriggerId(1, 0);
    benchmark::DoNotOptimize(code->R2L_GetFloat(1, 1));
}
BENCHMARK(BM_EventCodeTriggerRun)->Unit(benchmark::kMicrosecond);

}  // namespace
