// Costs of the glue assembler and the disassembler on the GUI thread: the voice loop of the
// poly-to-mono component (measured twice, then assembled), and the listing of a routine buffer.
#include <benchmark/benchmark.h>

#include <vector>

#include "code/Disassembler.h"
#include "code/GlueAssembler.h"
#include "platform/Arena.h"

namespace {

const char* const kLoop =
    "dec ebx;mov eax,268435456;add eax,ebx;add eax,ebx;add eax,ebx;add eax,ebx;mov eax,[eax];"
    "mov edi,eax;call esi;mov ebp,edi;movaps xmm0,poly;andps xmm0,mask;mov ebp,268500992;"
    "movaps xmm1,mono;addps xmm1,xmm0;movaps mono,xmm1;cmp ebx,0;jnz -81;";

void BM_MeasureVoiceLoop(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RunAssemblerNew(kLoop));
}
BENCHMARK(BM_MeasureVoiceLoop);

void BM_AssembleVoiceLoop(benchmark::State& state)
{
    CStringArray names;
    CDWordArray offsets;
    names.Add("poly");
    offsets.Add(0x1060);
    names.Add("mask");
    offsets.Add(0x1030);
    names.Add("mono");
    offsets.Add(0x2000);
    std::vector<BYTE> buffer(kRoutineBufferBytes);
    for (auto _ : state) {
        int position = 0;
        RunAssembler(kLoop, &names, &offsets, buffer.data(), &position, int(buffer.size()));
        benchmark::DoNotOptimize(position);
    }
}
BENCHMARK(BM_AssembleVoiceLoop);

// A full listing: 400 lines of a routine buffer of SSE code.
void BM_ListRoutineBuffer(benchmark::State& state)
{
    std::vector<BYTE> buffer(kRoutineBufferBytes, 0xC3);
    int position = 0;
    for (int i = 0; i < 200; ++i)
        RunAssembler("movaps xmm0,a;addps xmm0,xmm1;", nullptr, nullptr, buffer.data(), &position,
                     int(buffer.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(DisassembleListing(buffer.data(), int(buffer.size())));
}
BENCHMARK(BM_ListRoutineBuffer);

}  // namespace
