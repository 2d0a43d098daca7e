// "MIDI to Poly" and "Poly to Mono": voice allocation, the pedal, the lane cells of a voice
// start, the voice loop in the main routine (run in the arena) and its bytes against GNU as.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "code/GlueAssembler.h"
#include "components/stream/voices/InstMidiToPoly.h"
#include "components/stream/voices/InstPolyToMono.h"
#include "engine/CompileInstList.h"
#include "engine/EngineLock.h"
#include "engine/SoundProcess.h"
#include "tests/components/stream/FloatBits.h"
#include "tests/components/stream/PolySectionTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace codebuildtest;
using namespace streamtest;
using polytest::CRunningOutput;

namespace {

// Counts the triggers reaching its input (the listing output of "Poly to Mono").
class CTriggerCounter : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    void L2R_TriggerId(int, short) override { ++m_count; }
    int m_count = 0;
};

// A poly sink laid out before the section under test: it moves the shared cursor on by
// m_bytes, so the section's cells lie that far up in the data block.
class CPaddingSink : public CInstCustom {
public:
    CPaddingSink(CSynth* engine, int bytes) : CInstCustom(engine, nullptr, nullptr, 0, 0), m_bytes(bytes) {}
    void AllocateSection(int, int* cursor) override { *cursor += m_bytes; }
    int m_bytes;
};

class PolySectionTest : public CodeBuildFixture {
protected:
    PolySectionTest()
        : midiToPolySymbol(polytest::MidiToPolySymbol()),
          polyToMonoSymbol(polytest::PolyToMonoSymbol()),
          voiceSymbol(polytest::VoiceSymbol()),
          counterSymbol(modeltest::MakeSymbol(983, {{CT_STRING, 0, 1}}, {}))
    {
    }
    ~PolySectionTest() override
    {
        if (padding) {
            engine.RemovePolySink(padding);
            delete padding;
        }
    }

    // MIDI to Poly, output `sourceOutput` -> a voice component with the text -> Poly to Mono
    // -> the output device; compiled by the engine's rebuild. padBytes > 0 lays a padding
    // section out first.
    void Build(const std::string& voiceText, int sourceOutput = 0, int padBytes = 0)
    {
        if (padBytes > 0) {
            padding = new CPaddingSink(&engine, padBytes);
            engine.m_polySinks.Add(padding);
        }
        source = Add(new CInstMidiToPoly(&engine, Root(), midiToPolySymbol.get(), 0, 0));
        voice = Add(new CCodeComponent(&engine, Root(), voiceSymbol.get(), voiceText));
        sink = Add(new CInstPolyToMono(&engine, Root(), polyToMonoSymbol.get(), 0, 0));
        counter = Add(new CTriggerCounter(&engine, Root(), counterSymbol.get(), 0, 0));
        output = Add(new CRunningOutput(&engine, Root(), outputSymbol.get()));
        Connect(source, sourceOutput, voice, 0);
        Connect(voice, 0, sink, 0);
        Connect(sink, 0, output, 0);
        Connect(sink, 1, counter, 0);
        Activate(output);
        On(60);  // before any compile: no section yet, ignored
        EXPECT_EQ(source->GetProcessCount(), 0);
        engine.RebuildCode(false);
    }
    void Midi(int status, int data1, int data2) { source->L2R_MidiEvent(engine.NewCallId(), status, 1, data1, data2, 0); }
    void On(int note, int velocity = 100) { Midi(144, note, velocity); }
    void Off(int note) { Midi(128, note, 0); }
    void Pedal(int value) { Midi(176, 64, value); }
    // Lane of the note in the source's processes as (process, lane); (-1, -1) when none.
    std::pair<int, int> Where(int note) const
    {
        for (int p = 0; p < source->GetProcessCount(); ++p) {
            const short lane = source->GetProcess(p)->FindLane(short(note));
            if (lane >= 0)
                return {p, lane};
        }
        return {-1, -1};
    }
    float LaneCell(CSoundProcess* process, int offset, int lane) const
    {
        return reinterpret_cast<const float*>(process->GetData() + offset)[lane];
    }
    void Frame(int n)
    {
        output->RunSampleRoutine(n);
        engine.AdvanceSoundProcesses(1);
    }

    std::unique_ptr<CSymbol> midiToPolySymbol;
    std::unique_ptr<CSymbol> polyToMonoSymbol;
    std::unique_ptr<CSymbol> voiceSymbol;
    std::unique_ptr<CSymbol> counterSymbol;
    CPaddingSink* padding = nullptr;
    CInstMidiToPoly* source = nullptr;
    CCodeComponent* voice = nullptr;
    CInstPolyToMono* sink = nullptr;
    CTriggerCounter* counter = nullptr;
    CRunningOutput* output = nullptr;
};

const char* const kPassThrough = "movaps xmm0,in0; movaps out0,xmm0;";

}  // namespace

TEST_F(PolySectionTest, NotesTakeFreeLanesAndANewProcessOnlyWhenAllAreBusy)
{
    Build(kPassThrough);
    EXPECT_EQ(source->GetSectionCount(), 1);
    EXPECT_EQ(source->GetProcessCount(), 0);
    for (int note = 60; note < 65; ++note)
        On(note);
    ASSERT_EQ(source->GetProcessCount(), 2);
    EXPECT_EQ(sink->GetProcessCount(), 2);
    EXPECT_EQ(Where(63), std::make_pair(0, 3));
    EXPECT_EQ(Where(64), std::make_pair(1, 0));

    On(61);  // sounding: ignored
    EXPECT_EQ(source->GetProcessCount(), 2);
    EXPECT_EQ(Where(61), std::make_pair(0, 1));
    Off(61);
    EXPECT_EQ(Where(61), std::make_pair(-1, -1));
    On(61);  // starts again, in the second process (lane 1 of the first is still releasing)
    EXPECT_EQ(Where(61), std::make_pair(1, 1));

    Midi(144, 62, 0);  // velocity 0 releases
    EXPECT_EQ(Where(62), std::make_pair(-1, -1));
    EXPECT_FALSE(source->GetProcess(0)->m_laneHeld[2]);
}

TEST_F(PolySectionTest, ThePedalHoldsNoteOffsUntilItIsLifted)
{
    Build(kPassThrough);
    struct Case {
        const char* name;
        std::vector<std::vector<int>> events;  // {status, data1, data2}
        int held;                              // note-offs held at the end
        bool pedal;                            // pedal down at the end
        std::vector<int> sounding;             // notes sounding at the end
        std::vector<int> silent;               // notes released at the end
    };
    const Case cases[] = {
        {"down, on, off, off again, up", {{176, 64, 127}, {144, 60, 90}, {128, 60, 0}, {128, 60, 0}, {176, 64, 0}},
         0, false, {}, {60}},
        {"held while down", {{176, 64, 127}, {144, 60, 90}, {128, 60, 0}, {128, 60, 0}}, 2, true, {60}, {}},
        {"a held note-off plays before the same note starts again",
         {{176, 64, 127}, {144, 60, 90}, {128, 60, 0}, {144, 60, 80}}, 0, true, {60}, {}},
        {"127 twice lifts the pedal", {{176, 64, 127}, {144, 61, 90}, {128, 61, 0}, {176, 64, 127}}, 0, false, {}, {61}},
        {"a low value while up does nothing", {{176, 64, 0}, {144, 62, 90}, {128, 62, 0}}, 0, false, {}, {62}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : c.events)
            Midi(e[0], e[1], e[2]);
        EXPECT_EQ(source->GetHeldCount(), c.held);
        EXPECT_EQ(source->IsPedalDown(), c.pedal);
        for (int note : c.sounding)
            EXPECT_NE(Where(note).first, -1) << "note " << note;
        for (int note : c.silent)
            EXPECT_EQ(Where(note).first, -1) << "note " << note;
        if (c.pedal)
            Pedal(0);
        source->L2R_MidiAllNotesOff(engine.NewCallId(), 0);
        for (int n = 0; n < 2; ++n)
            Frame(n);
        EXPECT_EQ(source->GetHeldCount(), 0);
    }
}

TEST_F(PolySectionTest, AVoiceStartWritesFrequencyPitchAndVelocityIntoItsLane)
{
    Build(kPassThrough);
    On(60, 127);
    On(69, 64);
    ASSERT_EQ(source->GetProcessCount(), 1);
    CSoundProcess* process = source->GetProcess(0);
    struct Case {
        int output;
        int lane;
        float expected;
    };
    const Case cases[] = {
        {0, 1, float(440.0 / 22050.0)},
        {0, 0, float(440.0 * std::pow(2.0, -9.0 / 12.0) / 22050.0)},
        {1, 0, 60.0f},
        {1, 1, 69.0f},
        {2, 0, 127.0f * (1.0f / 127.0f)},
        {2, 1, 64.0f * (1.0f / 127.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("output " + std::to_string(c.output) + " lane " + std::to_string(c.lane));
        EXPECT_FLOAT_EQ(LaneCell(process, source->R2L_GetOffset(short(c.output)), c.lane), c.expected);
    }
    EXPECT_EQ(Bits(LaneCell(process, source->R2L_GetOffset(0), 1)), Bits(float(440.0 / 22050.0)));

    // Without a frequency source in the record a voice start writes no frequency.
    sink->GetInitRecord()->m_freqOffset = -1;
    float* freq = reinterpret_cast<float*>(process->GetData() + source->R2L_GetOffset(0));
    freq[2] = -5.0f;
    process->m_laneNotes[2] = 72;
    sink->StartLane(engine.NewCallId(), process, 2);
    EXPECT_EQ(freq[2], -5.0f);
    EXPECT_EQ(LaneCell(process, source->R2L_GetOffset(1), 2), 72.0f);
}

TEST_F(PolySectionTest, InitLaneChangesOnlyTheLanesWordOfEveryCell)
{
    Build("stage 0; float a=3.0; movaps xmm0,a; movaps out0,xmm0; stage 1; movaps xmm0,in0; movaps out0,xmm0;");
    On(60);
    CSoundProcess* process = source->GetProcess(0);
    const int size = sink->GetDataSize(0);
    std::vector<BYTE> before(process->GetData(), process->GetData() + process->GetDataSize());
    for (int k = CSoundProcess::kFirstDataOffset; k < size; ++k)
        process->GetData()[k] = BYTE(k * 7);
    before.assign(process->GetData(), process->GetData() + process->GetDataSize());
    sink->InitLane(engine.NewCallId(), process, 2);
    const BYTE* after = process->GetData();
    int changed = 0;
    for (int k = 0; k < process->GetDataSize(); ++k) {
        if (after[k] != before[size_t(k)]) {
            ASSERT_EQ((k % 16) / 4, 2) << "byte " << k;
            ++changed;
        }
    }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(Bits(LaneCell(process, voice->R2L_GetOffset(0), 2)), Bits(LaneCell(process, voice->Offset("a"), 2)));
}

TEST_F(PolySectionTest, TheMonoOutputSumsTheActiveLanes)
{
    Build(kPassThrough, 1);  // the voice passes the pitch through
    Frame(0);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(output->GetOutValue(0)[lane], 0.0f);
    On(60);
    Frame(1);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(output->GetOutValue(0)[lane], 60.0f);
    On(62);
    Frame(2);
    EXPECT_EQ(output->GetOutValue(0)[3], 122.0f);

    // A released lane with an envelope item sounds (the active mask, not the gate) until
    // the item reaches 4.5.
    CSoundProcess* process = source->GetProcess(0);
    float* stage = reinterpret_cast<float*>(process->GetData() + CSoundProcess::kSamplePositionOffset);
    {
        CEngineLockGuard lock;  // as an envelope registers its stage, under the engine lock
        process->AddLaneItem(stage, 0);
    }
    Off(60);
    EXPECT_EQ(*stage, 4.0f);
    Frame(3);
    Frame(4);
    EXPECT_EQ(output->GetOutValue(0)[0], 122.0f);
    *stage = 4.5f;
    Frame(5);  // free after this frame
    Frame(6);
    EXPECT_EQ(output->GetOutValue(0)[0], 62.0f);
    *stage = 0.0f;
}

TEST_F(PolySectionTest, ASectionAbove64KCompilesAndRuns)
{
    Build(kPassThrough, 1, 70000);
    EXPECT_GT(voice->R2L_GetOffset(0), 65536);
    EXPECT_GT(sink->GetDataSize(0), 70000);
    On(60);
    On(64);
    Frame(0);
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(output->GetOutValue(0)[lane], 124.0f);
}

TEST_F(PolySectionTest, RelinkCompilesOncePerPassAndTriggersTheListingEveryTime)
{
    Build(kPassThrough);
    EXPECT_EQ(sink->GetHead(), source);
    const int triggers = counter->m_count;
    EXPECT_GT(triggers, 0);
    const int pass = engine.NewCallId();
    sink->GetVoiceCode()[0] = 0x90;  // a recompile rewrites it
    sink->L2R_ReLink(pass, 0);
    EXPECT_EQ(sink->GetVoiceCode()[0], 0x55);  // push ebp
    sink->GetVoiceCode()[0] = 0x90;
    sink->L2R_ReLink(pass, 0);
    EXPECT_EQ(sink->GetVoiceCode()[0], 0x90);
    EXPECT_EQ(counter->m_count, triggers + 3);  // the compile's, then one per relink
    sink->GetVoiceCode()[0] = 0x55;
}

TEST_F(PolySectionTest, ListingAndProcessDumpHaveTheirTexts)
{
    Build(kPassThrough);
    EXPECT_EQ(source->R2L_GetString(0, 0, nullptr), "No Sound Processes");
    On(60);
    const std::string dump = source->R2L_GetString(0, 0, nullptr).c_str();
    EXPECT_EQ(dump, "Sound Processes = 1\n\n***** Process 1 : Notes = 1 ****\n\n"
                    "Channel 1 midi=60 note=On channel=Used releases=0\n"
                    "Channel 2 midi=1 note=Off channel=Free releases=0\n"
                    "Channel 3 midi=1 note=Off channel=Free releases=0\n"
                    "Channel 4 midi=1 note=Off channel=Free releases=0\n");
    const std::string listing = sink->R2L_GetString(0, 0, nullptr).c_str();
    EXPECT_EQ(listing.rfind(std::string("Data Size=") + std::to_string(sink->GetDataSize(0)) + "\r\n***** Init ***** \r\n", 0),
              0u);
    EXPECT_NE(listing.find("***** Sample Rate ***** \r\n"), std::string::npos);
}

TEST_F(PolySectionTest, TheVoiceLoopIsWhatGnuAsMakesOfTheSameText)
{
    if (!zvtest::HaveBinutils())
        GTEST_SKIP() << "binutils not installed";
    Build(kPassThrough);
    const int poly = sink->GetInput(0)->R2L_GetOffset();
    const int mono = sink->R2L_GetOffset(0);
    const DWORD main = Addr32(output->GetSoundProcess()->GetData());
    const DWORD sum = Addr32(sink->GetTable()->sum);
    const DWORD count = Addr32(&sink->GetTable()->count);
    const DWORD table = Addr32(sink->GetTable()->data);
    const DWORD voiceCode = Addr32(sink->GetVoiceCode());
    // The pass-through writes xmm0 only: the sum stays in xmm7.
    ASSERT_EQ(sink->GetSumRegister(), 7);
    const CCodeUnit* unit = voice->GetCodeUnit();
    const int bodyBytes = unit->GetStageSize(stage1);
    std::ostringstream body;
    body << ".byte ";
    for (int k = 0; k < bodyBytes; ++k)
        body << (k ? "," : "") << int(unit->GetStageCode(stage1)[k]);
    auto Loop = [&](int reg) {
        // The glue assembler writes the load forms of register moves, a 32-bit immediate for
        // "cmp ebx,0" (an external symbol makes as keep four bytes, left 0), rel32 jumps and
        // the two-byte dec (FF CB; 4B is a REX prefix in 64-bit mode).
        std::ostringstream gas;
        gas << "push ebp\npush ebx\n";
        if (reg > 0)
            gas << "xorps xmm" << reg << ",xmm" << reg << "\n";
        else
            gas << "push esi\nmov esi," << sum << "\nxorps xmm0,xmm0\n{disp32} movaps [esi+0],xmm0\n";
        gas << "mov eax," << count << "\nmov eax,[eax]\n{load} mov ebx,eax\ncmp ebx,offset zv_zero\n{disp32} jz 1f\n"
            << "2:\nmov ebp,dword ptr [ebx*4+" << table - 4 << "]\n" << body.str() << "\n"
            << "movaps xmm0,[ebp+" << poly << "]\nandps xmm0,[ebp+0x1030]\n";
        if (reg > 0)
            gas << "addps xmm" << reg << ",xmm0\n";
        else
            gas << "{disp32} movaps xmm1,[esi+0]\naddps xmm1,xmm0\n{disp32} movaps [esi+0],xmm1\n";
        gas << ".byte 0xff,0xcb\n{disp32} jnz 2b\n1:\n";
        if (reg > 0)
            gas << "movaps xmm0,xmm" << reg << "\n";
        else
            gas << "{disp32} movaps xmm0,[esi+0]\npop esi\n";
        gas << "pop ebx\npop ebp\nret\n";
        return zvtest::GasAssemble(gas.str());
    };
    const std::vector<BYTE> expected = Loop(7);
    EXPECT_EQ(zvtest::Hex(Bytes(sink->GetVoiceCode(), int(expected.size()))), zvtest::Hex(expected));

    // The same loop with the sum in memory, as the glue assembler writes it.
    CStringArray names;
    CDWordArray offsets;
    names.Add("poly");
    offsets.Add(DWORD(poly));
    names.Add("mask");
    offsets.Add(0x1030);
    std::vector<BYTE> code(2000, 0xC3);
    int pos = 0;
    RunAssembler(sink->LoopHeadText(0, bodyBytes), &names, &offsets, code.data(), &pos);
    std::memcpy(code.data() + pos, unit->GetStageCode(stage1), size_t(bodyBytes));
    pos += bodyBytes;
    RunAssembler(sink->LoopTailText(0, bodyBytes), &names, &offsets, code.data(), &pos);
    code.resize(size_t(pos));
    EXPECT_EQ(zvtest::Hex(code), zvtest::Hex(Loop(0)));

    // The main routine's part: the call, the lanes' sum and one store of it into every lane.
    const CString text = sink->CallText(main);
    CStringArray monoNames;
    CDWordArray monoOffsets;
    monoNames.Add("mono");
    monoOffsets.Add(DWORD(mono));
    std::vector<BYTE> call(200, 0xC3);
    pos = 0;
    RunAssembler(text, &monoNames, &monoOffsets, call.data(), &pos);
    call.resize(size_t(pos));
    std::ostringstream gas;
    gas << "mov eax," << voiceCode << "\ncall eax\npush ebp\nmov ebp," << main << "\nmovaps [ebp+" << mono
        << "],xmm0\nfld dword ptr [ebp+" << mono << "]\nfadd dword ptr [ebp+" << mono + 4 << "]\nfadd dword ptr [ebp+"
        << mono + 8 << "]\nfadd dword ptr [ebp+" << mono + 12 << "]\nfstp dword ptr [ebp+" << mono
        << "]\nmovss xmm0,dword ptr [ebp+" << mono << "]\nshufps xmm0,xmm0,0\nmovaps [ebp+" << mono
        << "],xmm0\npop ebp\n";
    EXPECT_EQ(zvtest::Hex(call), zvtest::Hex(zvtest::GasAssemble(gas.str())));
}

namespace {

// The float32 model (numpy) of a section whose voice adds its frequency cell x 1000 to an
// accumulator every frame and outputs it: the sum of every active lane, from the table's last
// process to its first, lanes added in lane order. Notes start before the first frame, note i
// in lane i % 4 of process i / 4.
const char* const kManyProcessesModel = R"(
import sys
import numpy as np
f = np.float32
processes, frames = int(sys.argv[1]), int(sys.argv[2])
notes = [int(a) for a in sys.argv[3:]]
acc = [f(0.0)] * len(notes)
for n in range(frames):
    lanes = [f(0.0)] * 4
    for p in reversed(range(processes)):
        for k in range(4):
            i = 4 * p + k
            if i < len(notes):
                freq = f(440.0 * 2.0 ** ((notes[i] - 69) / 12.0) / 22050.0)
                acc[i] = f(f(freq * f(1000.0)) + acc[i])
                lanes[k] = f(lanes[k] + acc[i])
    total = f(((float(lanes[0]) + float(lanes[1])) + float(lanes[2])) + float(lanes[3]))
    print('%08x' % np.array([total], dtype=np.float32).view(np.uint32)[0])
)";

class PolySectionSumTest : public PolySectionTest {
protected:
    // Builds the section with the voice text, checks where the loop keeps its running sum
    // and runs 23 notes (six processes, the last with three lanes) against the model.
    void ExpectTheModelsSums(const char* voiceText, int sumRegister)
    {
        if (!zvtest::HavePythonModule("numpy"))
            GTEST_SKIP() << "numpy not installed";
        const int notes = 23;
        const int frames = 40;
        std::vector<std::string> args = {std::to_string((notes + 3) / 4), std::to_string(frames)};
        for (int k = 0; k < notes; ++k)
            args.push_back(std::to_string(40 + 3 * k));
        std::istringstream reference(zvtest::RunPython(kManyProcessesModel, args));
        Build(voiceText);
        ASSERT_EQ(sink->GetSumRegister(), sumRegister);
        for (int k = 0; k < notes; ++k)
            On(40 + 3 * k);
        ASSERT_EQ(source->GetProcessCount(), (notes + 3) / 4);
        for (int n = 0; n < frames; ++n) {
            output->RunSampleRoutine(n);
            std::string line;
            ASSERT_TRUE(std::getline(reference, line));
            const DWORD expected = DWORD(std::stoul(line, nullptr, 16));
            for (int lane = 0; lane < 4; ++lane)
                ASSERT_EQ(Bits(output->GetOutValue(0)[lane]), expected) << "frame " << n << " lane " << lane;
        }
    }
};

const char* const kAccumulate = "float acc=0.0;float big=1000.0;movaps xmm0,in0;mulps xmm0,big;addps xmm0,acc;"
                                "movaps acc,xmm0;";

}  // namespace

TEST_F(PolySectionSumTest, ASectionThatLeavesXmm7AloneKeepsTheSumInIt)
{
    ExpectTheModelsSums((std::string(kAccumulate) + "movaps out0,xmm0;").c_str(), 7);
}

TEST_F(PolySectionSumTest, ASectionThatChangesEveryRegisterKeepsTheSumInMemory)
{
    ExpectTheModelsSums((std::string(kAccumulate) + "movaps xmm1,xmm0;movaps xmm2,xmm1;movaps xmm3,xmm2;"
                         "movaps xmm4,xmm3;movaps xmm5,xmm4;movaps xmm6,xmm5;movaps xmm7,xmm6;movaps out0,xmm7;")
                            .c_str(),
                        0);
}

TEST_F(PolySectionSumTest, TheHighestRegisterTheSectionLeavesAloneHoldsTheSum)
{
    ExpectTheModelsSums((std::string(kAccumulate) + "movaps xmm7,xmm0;movaps xmm5,xmm7;movaps out0,xmm5;").c_str(), 6);
}

namespace {

// The numpy float32 model of a section whose voice accumulates its lane's frequency cell
// every sample: per frame, the sum of the active lanes' accumulators. Events: "frame on
// note" or "frame off note", applied before the frame runs; a released lane (no envelopes)
// sounds through its release frame and is free after it; a started lane starts from 0.
const char* const kVoiceModel = R"(
import sys
import numpy as np
f = np.float32
frames = int(sys.argv[1])
events = {}
for e in sys.argv[2:]:
    n, kind, note = e.split(':')
    events.setdefault(int(n), []).append((kind, int(note)))
lanes = [None] * 4           # [note, acc, held] per lane of the single process
for n in range(frames):
    for kind, note in events.get(n, []):
        if kind == 'on':
            if any(l is not None and l[2] and l[0] == note for l in lanes):
                continue
            k = lanes.index(None)
            freq = f(440.0 * 2.0 ** ((note - 69) / 12.0) / 22050.0)
            lanes[k] = [note, f(0.0), True, freq]
        else:
            for l in lanes:
                if l is not None and l[2] and l[0] == note:
                    l[2] = False
                    break
    out = [f(0.0)] * 4
    for k, l in enumerate(lanes):
        if l is not None:
            l[1] = f(l[1] + l[3])
            out[k] = l[1]
    total = f(((float(out[0]) + float(out[1])) + float(out[2])) + float(out[3]))
    print('%08x' % np.array([total], dtype=np.float32).view(np.uint32)[0])
    for k, l in enumerate(lanes):
        if l is not None and not l[2]:
            lanes[k] = None
)";

}  // namespace

TEST_F(PolySectionTest, AScriptedNoteSequenceSoundsLikeTheFloat32Model)
{
    if (!zvtest::HavePythonModule("numpy"))
        GTEST_SKIP() << "numpy not installed";
    Build("float acc=0.0; movaps xmm0,acc; addps xmm0,in0; movaps acc,xmm0; movaps out0,xmm0;");
    struct Event {
        int frame;
        bool on;
        int note;
    };
    const std::vector<Event> events = {{0, true, 69}, {5, true, 72}, {9, true, 60}, {14, false, 72},
                                       {20, true, 81}, {25, false, 69}, {26, true, 64}, {33, false, 60}};
    const int frames = 48;
    std::vector<std::string> args = {std::to_string(frames)};
    for (const Event& e : events)
        args.push_back(std::to_string(e.frame) + (e.on ? ":on:" : ":off:") + std::to_string(e.note));
    std::istringstream reference(zvtest::RunPython(kVoiceModel, args));
    size_t next = 0;
    for (int n = 0; n < frames; ++n) {
        for (; next < events.size() && events[next].frame == n; ++next) {
            if (events[next].on)
                On(events[next].note);
            else
                Off(events[next].note);
        }
        output->RunSampleRoutine(n);
        std::string line;
        ASSERT_TRUE(std::getline(reference, line));
        const DWORD expected = DWORD(std::stoul(line, nullptr, 16));
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ(Bits(output->GetOutValue(0)[lane]), expected) << "frame " << n << " lane " << lane;
        engine.AdvanceSoundProcesses(1);
    }
    EXPECT_EQ(source->GetProcessCount(), 1);
}

TEST_F(PolySectionTest, TheProcessTableRefusesTheProcessBeyondItsRoom)
{
    Build(kPassThrough);
    // A released lane stays busy until the audio thread advances the process, so one note
    // started and released again and again takes a new lane every time.
    const int notes = CSoundProcess::kLaneCount * CInstPolyToMono::kMaxProcesses;
    for (int k = 0; k < notes; ++k) {
        On(60);
        Off(60);
    }
    ASSERT_EQ(source->GetProcessCount(), CInstPolyToMono::kMaxProcesses);
    EXPECT_EQ(sink->GetProcessCount(), CInstPolyToMono::kMaxProcesses);
    On(60);  // no room: the note does not start
    EXPECT_EQ(Where(60).first, -1);
    EXPECT_EQ(source->GetProcessCount(), CInstPolyToMono::kMaxProcesses);
    EXPECT_EQ(sink->GetTable()->count, DWORD(CInstPolyToMono::kMaxProcesses));
    EXPECT_EQ(sink->GetTable()->data[CInstPolyToMono::kMaxProcesses - 1],
              Addr32(source->GetProcess(CInstPolyToMono::kMaxProcesses - 1)->GetData()));
    Frame(0);
    EXPECT_EQ(source->GetProcessCount(), 0);  // every lane released: all freed
    EXPECT_EQ(sink->GetTable()->count, 0u);
}

TEST_F(PolySectionTest, NotesOnTheGuiThreadWhileTheAudioThreadRunsTheSection)
{
    Build(kPassThrough, 1);
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread audio([&] {
        SetAudioThreadFpMode();
        int n = 0;
        while (!stop.load()) {
            {
                CEngineLockGuard lock;
                output->RunSampleRoutine(n++);
            }
            engine.AdvanceSoundProcesses(1);
            frames.fetch_add(1);
        }
    });
    for (int round = 0; round < 300; ++round) {
        for (int note = 40; note < 52; ++note)
            On(note);
        Pedal(127);
        for (int note = 40; note < 52; ++note)
            Off(note);
        Pedal(0);
    }
    while (frames.load() < 1000)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
    engine.AdvanceSoundProcesses(1);
    EXPECT_EQ(source->GetProcessCount(), 0);
    EXPECT_EQ(sink->GetProcessCount(), 0);
    output->RunSampleRoutine(0);
    EXPECT_EQ(output->GetOutValue(0)[0], 0.0f);
}

TEST_F(PolySectionTest, InitDataBeforeTheLayoutLeavesTheRecordUnfilled)
{
    CInstMidiToPoly* unlaid = Add(new CInstMidiToPoly(&engine, Root(), midiToPolySymbol.get(), 0, 0));
    CCompileInstList record;
    unlaid->R2L_InitData(engine.NewCallId(), &record, 0);
    EXPECT_EQ(record.m_freqOffset, -1);
    EXPECT_EQ(record.m_pitchOffset, -1);
    EXPECT_EQ(record.m_velOffset, -1);
    int cursor = CSoundProcess::kFirstDataOffset;
    unlaid->R2L_AllocateOffsets(engine.NewCallId(), &cursor, 0);
    unlaid->R2L_InitData(engine.NewCallId(), &record, 0);
    EXPECT_EQ(record.m_freqOffset, int(CSoundProcess::kFirstDataOffset));
    EXPECT_EQ(record.m_velOffset, int(CSoundProcess::kFirstDataOffset) + 32);
}
