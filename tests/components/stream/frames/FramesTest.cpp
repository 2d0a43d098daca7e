// The frame cell, the frame call and the frame components compiled into a routine and run in
// the arena: the call's counters and registers, "Frames Sine" and "Frames Triangle" against
// the Part's cases and a numpy model (sin in double precision stored as float32), and the two
// converters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "code/CodeUnit.h"
#include "components/stream/frames/FrameComponents.h"
#include "components/stream/voices/InstMidiToPoly.h"
#include "components/stream/voices/InstPolyToMono.h"
#include "engine/SoundProcess.h"
#include "model/factory/TypeIds.h"
#include "model/links/ConnIn.h"
#include "tests/components/stream/PolySectionTestSupport.h"
#include "tests/components/stream/frames/FrameTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;
using namespace frametest;

namespace {

// A frame component that counts its calls and notes the block each one ran on.
class CCountingFrame : public CInstFrameBase {
public:
    using CInstFrameBase::CInstFrameBase;
    void ComputeFrame() override
    {
        ++calls;
        block = FrameDataBlock();
    }
    int calls = 0;
    BYTE* block = nullptr;
};

class FramesTest : public FrameFixture {
protected:
    FramesTest() : frameOutSymbol(modeltest::MakeSymbol(970, {}, {{CT_FRAME, 4, 1}})) {}
    std::unique_ptr<CSymbol> frameOutSymbol;
};

TEST_F(FramesTest, TheCallRunsOnCountersThatAreMultiplesOf256WithTheRunningBlock)
{
    auto* frame = Add(new CCountingFrame(&engine, Root(), frameOutSymbol.get(), 0, 0));
    CTestOutput* out = PlayFrames(frame);
    ASSERT_GT(out->GetSampleCodeLength(), 0);
    std::vector<int> callsAt;
    for (int n = 0; n <= 600; ++n) {
        const int before = frame->calls;
        out->RunSampleRoutine(n);
        if (frame->calls != before)
            callsAt.push_back(n);
        ASSERT_LE(frame->calls - before, 1) << n;
    }
    EXPECT_EQ(callsAt, (std::vector<int>{0, 256, 512}));
    EXPECT_EQ(frame->block, Data(out));
    // The frame output's cell: four lane pointers to its four blocks.
    const int cell = frame->R2L_GetOffset(0);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(reinterpret_cast<const DWORD*>(Data(out) + cell)[lane],
                  Addr32(Data(out) + cell + 16 + 1024 * lane));
}

TEST_F(FramesTest, FramesSineWithFreqZeroAndPhaseAQuarterGivesOneEverywhere)
{
    auto* sine = Make<CInstFramesSine>(TypeId::FramesSine);
    CInstPolyToFrame* freqConverter = nullptr;
    wavememtest::CLanes* freq = FrameSource(sine, 0, &freqConverter);
    wavememtest::CLanes* phase = FrameSource(sine, 1);
    // A second link into Freq: the input answers its first link's cell and makes no mix.
    wavememtest::CLanes* extra = FrameSource(sine, 0);
    freq->SetAll(0.0f);
    phase->SetAll(0.25f);
    extra->SetAll(7.0f);
    CInstFrameToPoly* toPoly = nullptr;
    CTestOutput* out = PlayFrames(sine, &toPoly);
    EXPECT_EQ(sine->GetInput(0)->R2L_GetOffset(), freqConverter->R2L_GetOffset(0));
    EXPECT_EQ(sine->GetInput(0)->GetStreamMixRecord(), nullptr);
    SetActive(out, DWORD(-1), DWORD(-1), DWORD(-1), DWORD(-1));
    for (int n = 0; n <= 256; ++n)
        out->RunSampleRoutine(n);
    for (int lane = 0; lane < 4; ++lane) {
        const float* block = Block(out, sine, lane);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(block[i], 1.0f) << "lane " << lane << " position " << i;
        EXPECT_EQ(Out(out, toPoly).lane[lane], 1.0f);
    }
}

TEST_F(FramesTest, AnInactiveLaneKeepsItsBlockAndAccumulatorAndTriangleWritesLaneZeroOnly)
{
    for (int typeId : {TypeId::FramesSine, TypeId::FramesTriangle}) {
        SCOPED_TRACE(typeId);
        auto* osc = Make<CInstFrameOscillator>(typeId);
        wavememtest::CLanes* freq = FrameSource(osc, 0);
        wavememtest::CLanes* phase = FrameSource(osc, 1);
        freq->Set(0.01f, 0.02f, 0.03f, 0.04f);
        phase->SetAll(0.0f);
        CTestOutput* out = PlayFrames(osc);
        // Triangle ignores the mask: with every lane inactive it still computes lane 0.
        if (typeId == TypeId::FramesTriangle)
            SetActive(out, 0, 0, 0, 0);
        else
            SetActive(out, DWORD(-1), DWORD(-1), DWORD(-1), DWORD(-1));
        for (int n = 0; n <= 256; ++n)
            out->RunSampleRoutine(n);
        const float* acc = reinterpret_cast<const float*>(Data(out) + osc->GetStateOffset());
        if (typeId == TypeId::FramesTriangle) {
            EXPECT_NE(acc[0], 0.0f);
            for (int lane = 1; lane < 4; ++lane) {
                EXPECT_EQ(acc[lane], 0.0f);
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ(Block(out, osc, lane)[i], 0.0f) << lane << " " << i;
            }
            continue;
        }
        std::vector<float> lane2(Block(out, osc, 2), Block(out, osc, 2) + 256);
        std::vector<float> lane0(Block(out, osc, 0), Block(out, osc, 0) + 256);
        const float acc2 = acc[2];
        const float acc0 = acc[0];
        EXPECT_NE(acc2, 0.0f);
        SetActive(out, DWORD(-1), DWORD(-1), 0, DWORD(-1));
        for (int n = 257; n <= 512; ++n)
            out->RunSampleRoutine(n);
        EXPECT_EQ(std::vector<float>(Block(out, osc, 2), Block(out, osc, 2) + 256), lane2);
        EXPECT_EQ(acc[2], acc2);
        EXPECT_NE(std::vector<float>(Block(out, osc, 0), Block(out, osc, 0) + 256), lane0);
        EXPECT_NE(acc[0], acc0);
    }
}

// The model: argv frames inputs. inputs holds frames x 4 lanes x (freq, phase) float32. The
// converters write each sample at position n mod 256 of a lane's block; at n mod 256 = 0 the
// oscillator computes the whole block (sin in double precision, stored as float32; the
// accumulator in float32); the output is position n mod 256 of that block. Prints per frame
// the four outputs as hex float32 words.
const char* kChainModel = R"(
import sys
import numpy as np
frames = int(sys.argv[1])
inp = np.fromfile(sys.argv[2], dtype=np.float32).reshape(frames, 4, 2)
F = np.zeros((4, 256), dtype=np.float32)
P = np.zeros((4, 256), dtype=np.float32)
O = np.zeros((4, 256), dtype=np.float32)
A = np.zeros(4, dtype=np.float32)
for n in range(frames):
    pos = n % 256
    F[:, pos] = inp[n, :, 0]
    P[:, pos] = inp[n, :, 1]
    if pos == 0:
        for lane in range(4):
            for i in range(256):
                O[lane, i] = np.float32(np.sin(6.283185307179586 * (float(P[lane, i]) + float(A[lane]))))
                A[lane] = np.float32(A[lane] + F[lane, i])
    print(' '.join('%08x' % O[lane, pos:pos + 1].view(np.uint32)[0] for lane in range(4)))
)";

TEST_F(FramesTest, APolyChainThroughFramesSineRunsOneBlockBehindAndMatchesNumpy)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "numpy is not installed";
    auto* sine = Make<CInstFramesSine>(TypeId::FramesSine);
    wavememtest::CLanes* freq = FrameSource(sine, 0);
    wavememtest::CLanes* phase = FrameSource(sine, 1);
    CInstFrameToPoly* toPoly = nullptr;
    CTestOutput* out = PlayFrames(sine, &toPoly);
    SetActive(out, DWORD(-1), DWORD(-1), DWORD(-1), DWORD(-1));

    const int frames = 1024 + 17;
    std::mt19937 random(72);
    std::uniform_real_distribution<float> freqs(0.0f, 0.05f), phases(-1.0f, 1.0f);
    std::vector<float> inputs;
    std::vector<std::string> got;
    for (int n = 0; n < frames; ++n) {
        float f[4], p[4];
        for (int lane = 0; lane < 4; ++lane) {
            f[lane] = freqs(random);
            p[lane] = phases(random);
            inputs.push_back(f[lane]);
            inputs.push_back(p[lane]);
        }
        freq->Set(f[0], f[1], f[2], f[3]);
        phase->Set(p[0], p[1], p[2], p[3]);
        out->RunSampleRoutine(n);
        const wavememtest::SLanes lanes = Out(out, toPoly);
        std::ostringstream line;
        for (int lane = 0; lane < 4; ++lane) {
            DWORD bits;
            std::memcpy(&bits, &lanes.lane[lane], 4);
            char hex[16];
            std::snprintf(hex, sizeof hex, "%s%08x", lane ? " " : "", bits);
            line << hex;
        }
        got.push_back(line.str());
    }
    zvtest::TempDir dir;
    zvtest::WriteAll(dir.File("inputs"), std::vector<BYTE>(reinterpret_cast<const BYTE*>(inputs.data()),
                                                          reinterpret_cast<const BYTE*>(inputs.data() + inputs.size())));
    std::istringstream model(zvtest::RunPython(kChainModel, {std::to_string(frames), dir.File("inputs")}));
    // Extended and double precision may round a result to neighbouring floats: one unit in
    // the last place at most.
    std::string line;
    int n = 0;
    int exact = 0;
    while (std::getline(model, line) && n < frames) {
        std::istringstream want(line), have(got[n]);
        for (int lane = 0; lane < 4; ++lane) {
            DWORD w = 0, h = 0;
            want >> std::hex >> w;
            have >> std::hex >> h;
            float wf, hf;
            std::memcpy(&wf, &w, 4);
            std::memcpy(&hf, &h, 4);
            const long long ulps = std::llabs((long long)(int32_t)w - (long long)(int32_t)h);
            ASSERT_TRUE(ulps <= 1 || wf == hf) << "frame " << n << " lane " << lane << ": " << hf << " vs " << wf;
            exact += w == h;
        }
        ++n;
    }
    EXPECT_EQ(n, frames);
    EXPECT_GT(exact, frames * 4 * 9 / 10);
}

TEST_F(FramesTest, FrameToPolyKeepsItsOutputWhileTheSourceCellHasNoLanePointer)
{
    auto* sine = Make<CInstFramesSine>(TypeId::FramesSine);
    wavememtest::CLanes* freq = FrameSource(sine, 0);
    FrameSource(sine, 1)->SetAll(0.25f);
    freq->SetAll(0.001f);
    CInstFrameToPoly* toPoly = nullptr;
    CTestOutput* out = PlayFrames(sine, &toPoly);
    SetActive(out, DWORD(-1), DWORD(-1), DWORD(-1), DWORD(-1));
    for (int n = 0; n < 300; ++n)
        out->RunSampleRoutine(n);
    DWORD* pointers = reinterpret_cast<DWORD*>(Data(out) + sine->R2L_GetOffset(0));
    const DWORD saved = pointers[0];
    pointers[0] = 0;
    float* cell = reinterpret_cast<float*>(Data(out) + toPoly->R2L_GetOffset(0));
    const float sentinel[4] = {-3.0f, -4.0f, -5.0f, -6.0f};
    std::memcpy(cell, sentinel, 16);
    for (int n = 300; n < 310; ++n)
        out->RunSampleRoutine(n);
    EXPECT_EQ(std::memcmp(cell, sentinel, 16), 0);
    pointers[0] = saved;
    out->RunSampleRoutine(310);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(cell[lane], Block(out, sine, lane)[310 % 256]);
}

// Passes its Poly input on and, in raw machine code after its stage-1 code, either stores
// EBX, ESI, EDI, EBP and ECX into its cells ("before"), or compares them with the cells of
// its partner and counts runs and mismatches in its own ("after").
class CRegisterProbe : public CInstDynBase2 {
public:
    CRegisterProbe(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, CRegisterProbe* before)
        : CInstDynBase2(engine, parent, symbol, 0, 0), m_before(before)
    {
        m_codeText = "float regs=0.0;\r\nfloat misc=0.0;\r\nmovaps xmm0,in0;\r\nmovaps out0,xmm0;\r\n";
        CompileCode();
    }
    int Offset(const char* name) const { return m_pCodeUnit->FindVar(name)->GetDataOffset(); }
    int GetRawCodeSize(int stage) override { return stage != stage1 ? 0 : m_before ? 5 * 14 + 6 : 5 * 6; }
    void WriteRawCode(int stage, BYTE* dest) override
    {
        if (stage != stage1)
            return;
        // ModRM of [ebp+disp32] with the register: ebx, esi, edi, ebp, ecx.
        const BYTE modrm[5] = {0x9D, 0xB5, 0xBD, 0xAD, 0x8D};
        auto put = [&dest](std::initializer_list<BYTE> bytes, int disp = 0, bool withDisp = true) {
            for (BYTE b : bytes)
                *dest++ = b;
            if (withDisp) {
                std::memcpy(dest, &disp, 4);
                dest += 4;
            }
        };
        if (!m_before) {
            const int regs = Offset("regs");
            for (int r = 0; r < 5; ++r)
                put({0x89, modrm[r]}, r < 4 ? regs + 4 * r : Offset("misc"));  // mov [ebp+d],r
            return;
        }
        const int regs = m_before->Offset("regs");
        const int errors = Offset("misc") + 4;
        for (int r = 0; r < 5; ++r) {
            put({0x3B, modrm[r]}, r < 4 ? regs + 4 * r : m_before->Offset("misc"));  // cmp r,[ebp+d]
            put({0x74, 0x06}, 0, false);                                                // jz over the count
            put({0xFF, 0x85}, errors);                                                  // inc [ebp+errors]
        }
        put({0xFF, 0x85}, Offset("misc") + 8);  // inc [ebp+runs]
    }

    CRegisterProbe* m_before;
};

class FrameSectionTest : public FrameFixture {
protected:
    FrameSectionTest()
        : midiSymbol(polytest::MidiToPolySymbol()),
          sinkSymbol(polytest::PolyToMonoSymbol()),
          voiceSymbol(polytest::VoiceSymbol())
    {
    }
    std::unique_ptr<CSymbol> midiSymbol, sinkSymbol, voiceSymbol;
};

TEST_F(FrameSectionTest, EveryProcessOfAPolySectionComputesItsFramesAndTheCallKeepsTheRoutinesRegisters)
{
    // MIDI to Poly -> probe -> Poly to Frame -> Frames Sine -> Frame to Poly -> probe -> Poly
    // to Mono -> output device.
    auto* source = Add(new CInstMidiToPoly(&engine, Root(), midiSymbol.get(), 0, 0));
    auto* before = Add(new CRegisterProbe(&engine, Root(), voiceSymbol.get(), nullptr));
    auto* toFrame = Make<CInstPolyToFrame>(TypeId::PolyToFrame);
    auto* sine = Make<CInstFramesSine>(TypeId::FramesSine);
    auto* toPoly = Make<CInstFrameToPoly>(TypeId::FrameToPoly);
    auto* after = Add(new CRegisterProbe(&engine, Root(), voiceSymbol.get(), before));
    auto* sink = Add(new CInstPolyToMono(&engine, Root(), sinkSymbol.get(), 0, 0));
    auto* output = Add(new polytest::CRunningOutput(&engine, Root(), outputSymbol.get()));
    Connect(source, 0, before, 0);
    Connect(before, 0, toFrame, 0);
    Connect(toFrame, 0, sine, 0);
    Connect(sine, 0, toPoly, 0);
    Connect(toPoly, 0, after, 0);
    Connect(after, 0, sink, 0);
    Connect(sink, 0, output, 0);
    Activate(output);
    engine.RebuildCode(false);
    for (int note = 60; note < 66; ++note)
        source->L2R_MidiEvent(engine.NewCallId(), 144, 1, note, 100, 0);
    ASSERT_EQ(source->GetProcessCount(), 2);

    const int frames = 600;
    for (int n = 0; n < frames; ++n) {
        output->RunSampleRoutine(n);
        engine.AdvanceSoundProcesses(1);
    }
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        CSoundProcess* process = source->GetProcess(p);
        BYTE* data = process->GetData();
        const int* misc = reinterpret_cast<const int*>(data + after->Offset("misc"));
        EXPECT_EQ(misc[2], frames);  // runs
        EXPECT_EQ(misc[1], 0);       // registers that came back changed
        // The frames of each active lane were computed in this process's block: the
        // accumulator moved by the note's frequency (the block's own input samples).
        const float* acc = reinterpret_cast<const float*>(data + sine->GetStateOffset());
        const DWORD* mask = reinterpret_cast<const DWORD*>(data + CSoundProcess::kActiveMaskOffset);
        for (int lane = 0; lane < 4; ++lane) {
            const DWORD* pointers = reinterpret_cast<const DWORD*>(data + sine->R2L_GetOffset(0));
            EXPECT_EQ(pointers[lane], Addr32(FrameBlock(data, sine->R2L_GetOffset(0), lane))) << lane;
            if (mask[lane])
                EXPECT_GT(acc[lane], 0.0f) << lane;
            else
                EXPECT_EQ(acc[lane], 0.0f) << lane;
        }
    }
}

}  // namespace
