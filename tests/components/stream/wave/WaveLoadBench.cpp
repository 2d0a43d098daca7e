// What a "Wave File" load of a one-minute 16-bit stereo file at 44100 Hz costs (10.6 MB): the
// reader's open, the read of the data, the conversion into a new arena buffer, the publish and
// the release of the previous buffer, as a trigger on Load runs them on the GUI thread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "components/stream/wave/WaveFileComponents.h"
#include "model/factory/TypeIds.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

const int kRate = 44100;
const int kFrames = 60 * kRate;

// A plain 16-bit stereo WAVE file of a slow ramp.
void WriteMinute(const std::string& path)
{
    const DWORD dataBytes = DWORD(kFrames) * 4;
    std::vector<BYTE> file(44 + dataBytes);
    auto put32 = [&](size_t at, DWORD v) { std::memcpy(&file[at], &v, 4); };
    auto put16 = [&](size_t at, WORD v) { std::memcpy(&file[at], &v, 2); };
    std::memcpy(&file[0], "RIFF", 4);
    put32(4, 36 + dataBytes);
    std::memcpy(&file[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 2);
    put32(24, kRate);
    put32(28, kRate * 4);
    put16(32, 4);
    put16(34, 16);
    std::memcpy(&file[36], "data", 4);
    put32(40, dataBytes);
    for (int i = 0; i < kFrames * 2; i++)
        put16(44 + 2 * size_t(i), WORD(short(i % 65536 - 32768)));
    zvtest::WriteAll(path, file);
}

void BM_WaveFileLoadOneMinuteStereo(benchmark::State& state)
{
    zvtest::TempDir dir;
    const std::string path = dir.File("minute.wav");
    WriteMinute(path);

    CSynth engine;
    CInstModule* module = new CInstModule(&engine, nullptr, nullptr, 10, 10);
    engine.m_pCurrentModule = module;
    auto sourceSymbol = modeltest::MakeSymbol(970, {}, {{CT_STRING, 4, 1}});
    auto* wave = dynamic_cast<CInstWaveFile*>(module->CreateInst(&engine, module, TypeId::WaveFile, 2, 3));
    module->GetSchematic()->AddComponent(wave);
    auto* source = new modeltest::CRecorder(&engine, module, sourceSymbol.get(), 0, 0);
    module->GetSchematic()->AddComponent(source);
    source->m_stringAnswer = path.c_str();
    CLink* link = new CLink(module);
    link->SetStartConnector(source->GetOutput(0));
    link->SetEndConnector(wave->GetInput(0));
    module->GetSchematic()->AddLink(link);

    int id = 1000000;
    for (auto _ : state) {
        wave->L2R_TriggerId(++id, 1);
        benchmark::DoNotOptimize(wave->R2L_GetMem(id, 0));
    }
    if (!wave->R2L_GetMem(id, 0) || wave->R2L_GetInt(id, 3) != kFrames)
        state.SkipWithError("the file did not load");
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * 4);
    state.counters["frames"] = kFrames;
    delete module;
}
BENCHMARK(BM_WaveFileLoadOneMinuteStereo)->Unit(benchmark::kMillisecond);

}  // namespace
