// The code-generating component base: layout, code emission and lane initialisation once
// per pass, shared class units, and the bounded routine build its code goes through.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/CompileInstList.h"
#include "engine/EngineLock.h"
#include "engine/RoutineBuild.h"
#include "platform/Arena.h"
#include "platform/MessageBox.h"
#include "tests/engine/CodeBuildTestSupport.h"

using namespace codebuildtest;

namespace {

// A class whose text is compiled once per class; its FreeSharedData frees the class unit.
class CSharedCode : public CCodeComponent {
public:
    CSharedCode(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, const std::string& text)
        : CCodeComponent(engine, parent, symbol, text, &s_classUnit)
    {
    }
    void FreeSharedData() override { FreeClassUnit(&s_classUnit); }
    static CCodeUnit* s_classUnit;
};
CCodeUnit* CSharedCode::s_classUnit = nullptr;

// A component that appends raw bytes after its text's code: rdtsc (0F 31) in stage 1 and
// stage 3, "mov eax,<n>" (B8 id) in stage 0.
class CRawCode : public CCodeComponent {
public:
    using CCodeComponent::CCodeComponent;
    int GetRawCodeSize(int stage) override { return stage == stageInit ? 5 : stage == stage2 ? 0 : 2; }
    void WriteRawCode(int stage, BYTE* dest) override
    {
        if (stage == stageInit) {
            dest[0] = 0xB8;
            std::memcpy(dest + 1, &m_value, 4);
        } else {
            dest[0] = 0x0F;
            dest[1] = 0x31;
        }
    }
    DWORD m_value = 0x12345678;
};

// Logs the notices and gatherings that reach its input.
class CNoticeProbe : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    std::vector<std::string> m_log;
    bool m_running = false;
    void L2R_GetCompileInsts(int callId, CPtrArray* list, short i) override
    {
        m_log.push_back("gather " + std::to_string(callId) + " in" + std::to_string(i));
        list->Add(this);
    }
    void L2R_ReLink(int callId, short i) override
    {
        m_log.push_back("relink " + std::to_string(callId) + " in" + std::to_string(i));
    }
    bool L2R_AmIRunning(int callId, short i) override
    {
        m_log.push_back("running? " + std::to_string(callId));
        return m_running;
    }
};

// Collects the components an R2L_GetProcessInsts reaches, as a per-block component would.
class CProcessSource : public CCodeComponent {
public:
    using CCodeComponent::CCodeComponent;
    void R2L_GetProcessInsts(int callId, CPtrArray* list, short i) override
    {
        list->Add(this);
        CCodeComponent::R2L_GetProcessInsts(callId, list, i);
    }
};

class InstDynBase2Test : public CodeBuildFixture {
protected:
    InstDynBase2Test()
        : twoOutSymbol(modeltest::MakeSymbol(970, {{CT_MONO, 0, 1}}, {{CT_MONO, 4, 1}, {CT_MONO, 4, 3}}))
    {
        buffer = static_cast<BYTE*>(ArenaAllocCode(kRoutineBufferBytes));
    }
    ~InstDynBase2Test() override { ArenaFree(buffer); }

    std::unique_ptr<CSymbol> twoOutSymbol;
    BYTE* buffer;
    // Every test here asks what the code build asks: under the engine lock, as the build does.
    CEngineLockGuard build;
};

}  // namespace

TEST_F(InstDynBase2Test, OutputsComeFirstThenTheSourcesThenOwnVariables)
{
    CCodeComponent* source = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(),
                                                    "float s=1.0; movaps xmm0,s; movaps out0,xmm0;"));
    CCodeComponent* two = Add(new CCodeComponent(&engine, Root(), twoOutSymbol.get(),
                                                 "float a=2.0; float b[3]; movaps xmm0,in0; addps xmm0,a;"
                                                 "movaps out0,xmm0; movaps out1,xmm0; float outside=3.0;"));
    Connect(source, 0, two, 0);

    const int c = 0x1040;
    int cursor = c;
    two->R2L_AllocateOffsets(7, &cursor, 0);
    EXPECT_EQ(two->R2L_GetOffset(0), c);
    EXPECT_EQ(two->R2L_GetOffset(1), c + 16);
    EXPECT_EQ(source->R2L_GetOffset(0), c + 32);
    EXPECT_EQ(source->Offset("s"), c + 48);
    EXPECT_EQ(two->Offset("a"), c + 64);
    EXPECT_EQ(two->Offset("b"), c + 80);         // three cells
    EXPECT_EQ(two->Offset("in0"), c + 32);
    EXPECT_EQ(two->Offset("out1"), c + 16);
    EXPECT_EQ(two->Offset("outside"), 0);        // an "out" name of no output stays unbound
    EXPECT_EQ(cursor, c + 128);

    // Once per pass: the same pass leaves the layout; a new one lays out again.
    two->R2L_AllocateOffsets(7, &cursor, 0);
    EXPECT_EQ(cursor, c + 128);
    cursor = 0x2000;
    two->R2L_AllocateOffsets(8, &cursor, 0);
    EXPECT_EQ(two->R2L_GetOffset(0), 0x2000);
    EXPECT_EQ(cursor, 0x2000 + 128);
}

TEST_F(InstDynBase2Test, AnUnlinkedInputReadsTheZeroCell)
{
    CCodeComponent* lone = AddCode("movaps xmm0,in0; movaps out0,xmm0;");
    int cursor = 0x1040;
    lone->R2L_AllocateOffsets(1, &cursor, 0);
    EXPECT_EQ(lone->Offset("in0"), 0);
    EXPECT_EQ(cursor, 0x1050);
}

TEST_F(InstDynBase2Test, EachStageIsEmittedOncePerPassAndSourcesFirst)
{
    CCodeComponent* source = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(),
                                                    "fld1; stage 2; rdtsc; stage 0; push eax; pop eax;"));
    CCodeComponent* sink = AddCode("fsin; stage 2; fcos;");
    Connect(source, 0, sink, 0);
    int cursor = 0x1040;
    sink->R2L_AllocateOffsets(3, &cursor, 0);

    int pos = 0;
    sink->R2L_Compile(3, nullptr, stage1, buffer, &pos, 0);
    sink->R2L_Compile(3, nullptr, stage1, buffer, &pos, 0);
    EXPECT_EQ(Bytes(buffer, pos), (std::vector<BYTE>{0xD9, 0xE8, 0xD9, 0xFE}));
    sink->R2L_Compile(3, nullptr, stage2, buffer, &pos, 0);
    sink->R2L_Compile(3, nullptr, stageInit, buffer, &pos, 0);
    EXPECT_EQ(Bytes(buffer, pos),
              (std::vector<BYTE>{0xD9, 0xE8, 0xD9, 0xFE, 0x0F, 0x31, 0xD9, 0xFF, 0x50, 0x58}));
    // Stages outside 0 to 3 append nothing.
    const int before = pos;
    sink->R2L_Compile(4, nullptr, 4, buffer, &pos, 0);
    sink->R2L_Compile(4, nullptr, -1, buffer, &pos, 0);
    EXPECT_EQ(pos, before);
}

TEST_F(InstDynBase2Test, AComponentNeverLaidOutEmitsNothing)
{
    CCodeComponent* lone = AddCode("fld1;");
    int pos = 0;
    lone->R2L_Compile(1, nullptr, stage1, buffer, &pos, 0);
    EXPECT_EQ(pos, 0);
}

TEST_F(InstDynBase2Test, EachLaneIsInitialisedOncePerPassInsideTheLayout)
{
    CCodeComponent* source = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(), "float s=1.5;"));
    CCodeComponent* sink = AddCode("float v=2.5; int n=7; float out3=9.0; fld in0[0];");
    Connect(source, 0, sink, 0);
    CSoundProcess process(nullptr, 0x2000);
    int cursor = 0x1040;
    sink->R2L_AllocateOffsets(5, &cursor, 0);
    for (int lane = 0; lane < 4; ++lane) {
        sink->R2L_InitLane(5, &process, lane, 0);
        sink->R2L_InitLane(5, &process, lane, 0);
    }
    EXPECT_EQ(sink->m_laneInits, (std::vector<int>{0, 1, 2, 3}));
    const BYTE* data = process.GetData();
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE(lane);
        EXPECT_EQ(reinterpret_cast<const float*>(data + source->Offset("s"))[lane], 1.5f);
        EXPECT_EQ(reinterpret_cast<const float*>(data + sink->Offset("v"))[lane], 2.5f);
        EXPECT_EQ(reinterpret_cast<const int*>(data + sink->Offset("n"))[lane], 7);
    }
    // "out3" names no output of the sink: it has no cell, and the zero cell stays zero.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(data[k], 0) << k;

    // A process too small for the layout gets nothing written past its block.
    CSoundProcess small(nullptr, 0x1040);
    sink->R2L_InitLane(6, &small, 0, 0);
    ASSERT_EQ(small.GetDataSize(), 0x1040);
    // Builds with arena guards check the bytes behind the block when `small` frees it (and
    // AddressSanitizer stops a read of them); others hand out whole pages, so the word behind
    // the block can be looked at.
    if (!ArenaChecksGuards()) {
        EXPECT_EQ(reinterpret_cast<const float*>(small.GetData() + sink->Offset("v"))[0], 0.0f);
    }
}

TEST_F(InstDynBase2Test, InstancesOfASharedClassCopyTheFirstUnit)
{
    CCodeUnit* classUnit = nullptr;
    auto* first = Add(new CCodeComponent(&engine, Root(), streamSymbol.get(), "fld1;", &classUnit));
    auto* second = Add(new CCodeComponent(&engine, Root(), streamSymbol.get(), "fsin; fcos;", &classUnit));
    ASSERT_NE(classUnit, nullptr);
    EXPECT_EQ(classUnit->GetStageCapacity(stage1), 2);
    EXPECT_NE(first->GetCodeUnit(), classUnit);
    EXPECT_NE(second->GetCodeUnit(), first->GetCodeUnit());
    EXPECT_EQ(second->GetCodeUnit()->GetStageSize(stage1), 2);
    EXPECT_EQ(second->GetCodeUnit()->GetStageCode(stage1)[1], 0xE8);
    EXPECT_EQ(second->GetCodeUnit()->GetOwner(), second);
    CInstDynBase2::FreeClassUnit(&classUnit);
    EXPECT_EQ(classUnit, nullptr);
    // Instances keep their copies.
    EXPECT_EQ(first->GetCodeUnit()->GetStageSize(stage1), 2);

    // Own units have 20 spare bytes per stage; without an engine nothing is compiled.
    CCodeComponent* own = AddCode("fld1;");
    EXPECT_EQ(own->GetCodeUnit()->GetStageCapacity(stage1), 22);
    CCodeComponent orphan(nullptr, nullptr, streamSymbol.get(), "fld1;");
    EXPECT_EQ(orphan.GetCodeUnit(), nullptr);
}

TEST_F(InstDynBase2Test, AnOffsetPastTheOutputsIsReportedAndAnswersTheZeroCell)
{
    CCodeComponent* lone = AddCode("fld1;");
    lone->SetCaption("osc");
    int cursor = 0x1040;
    lone->R2L_AllocateOffsets(2, &cursor, 0);
    CMessageRecorder messages;
    EXPECT_EQ(lone->R2L_GetOffset(0), 0x1040);
    EXPECT_EQ(lone->R2L_GetOffset(1), 0);
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_EQ(messages.Texts()[0], "CInstDynBase2::R2L_GetOffset> error: outIndex>=m_outOffsets.GetSize()\r\ncaption=osc");
}

TEST_F(InstDynBase2Test, VoiceDataListsTheLaidOutVariablesUpstreamFirstOncePerPass)
{
    CCodeComponent* source = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(),
                                                    "float s=1.0; movaps xmm0,s; movaps out0,xmm0;"));
    CCodeComponent* sink = AddCode("float v=2.0; movaps xmm0,in0; addps xmm0,v; movaps out0,xmm0; fld out3[0];");
    Connect(source, 0, sink, 0);
    int cursor = 0x1040;
    sink->R2L_AllocateOffsets(4, &cursor, 0);

    CCompileInstList record;
    sink->R2L_InitData(4, &record, 0);
    sink->R2L_InitData(4, &record, 0);
    std::vector<std::string> names;
    for (int k = 0; k < record.m_vars.GetSize(); ++k)
        names.push_back(record.m_vars[k]->GetName().str());
    // "in0" is the source's cell; "out3" names no output and has no cell.
    // Variables in the order their units made them: declarations and first uses.
    EXPECT_EQ(names, (std::vector<std::string>{"s", "out0", "v", "out0"}));
    EXPECT_EQ(record.m_vars[1]->GetDataOffset(), source->R2L_GetOffset(0));
    EXPECT_EQ(record.m_vars[3]->GetDataOffset(), sink->R2L_GetOffset(0));
    sink->R2L_InitData(5, &record, 0);
    EXPECT_EQ(record.m_vars.GetSize(), 8);
}

TEST_F(InstDynBase2Test, CodeSizeEqualsTheBytesCompiledForEveryKindOfComponent)
{
    // Each case: a source and a sink; the sink's size asked with one pass must equal the bytes
    // its compile appends with another, stage by stage, sources included. Every stream
    // component class gets a row here as it lands (made through the factory by its type id).
    struct Case {
        const char* name;
        std::function<CInstDynBase2*()> make;
    };
    auto text = [this](const char* code) { return [this, code]() -> CInstDynBase2* { return AddCode(code); }; };
    auto made = [this](int typeId) {
        return [this, typeId]() -> CInstDynBase2* {
            auto* component = dynamic_cast<CInstDynBase2*>(Root()->CreateInst(&engine, Root(), typeId, 0, 0));
            return component ? Add(component) : nullptr;
        };
    };
    const Case cases[] = {
        {"empty text", text("")},
        {"every stage", text("stage 0; float a=1.0; movaps xmm0,a; stage 1; movaps xmm0,in0; movaps out0,xmm0;"
                             "stage 2; fld1; fstp st(0); stage 3; rdtsc;")},
        {"jumps and labels", text("mov eax,ecx; and eax,3; cmp eax,0; jnz end; fld1; fstp st(0); end:")},
        {"stops after a push", text("fld1; push ebp; mov ebp,edi; fsin;")},
        {"stops at a jump beyond", text("fld1; jnz over; fsin; push ebp; over: fcos; mov edx,eax;")},
        {"indexed without variable", text("mov eax,0; movaps xmm0,w[eax]; movaps out0,xmm0;")},
        {"raw bytes",
         [this]() -> CInstDynBase2* {
             return Add(new CRawCode(&engine, Root(), streamSymbol.get(), "fld1; stage 2; fsin;"));
         }},
        {"VST input (207)", made(207)},
        {"Stream Add (15)", made(15)},
        {"Stream Multiply (20)", made(20)},
        {"Mono Divide (296)", made(296)},
        {"Poly Less (318)", made(318)},
        {"Poly Invert (38)", made(38)},
        {"Poly Sine (42)", made(42)},
        {"Poly Cosine (43)", made(43)},
        {"Poly Tangent (44)", made(44)},
        {"Delay by One Sample (30)", made(30)},
        {"Poly to PolyInt (185)", made(185)},
        {"PolyInt to Poly (186)", made(186)},
        {"Pack (205)", made(205)},
        {"Unpack (206)", made(206)},
        {"Mono to Float (227)", made(227)},
        {"Stream Delay (369)", made(369)},
        {"Down-sample (368)", made(368)},
        {"shared class",
         [this]() -> CInstDynBase2* {
             return Add(new CSharedCode(&engine, Root(), streamSymbol.get(),
                                        "movaps xmm0,in0; mulps xmm0,in0; movaps out0,xmm0;"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCodeComponent* a = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(), "fld1; fstp st(0);"));
        CCodeComponent* b = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(), "stage 0; fldz; fstp st(0);"));
        CInstDynBase2* sink = c.make();
        ASSERT_NE(sink, nullptr);
        if (sink->GetInputCount() > 0) {
            Connect(a, 0, sink, 0);
            Connect(b, 0, sink, 0);  // two links: the mix code counts too
        }
        int cursor = 0x1040;
        const int layout = engine.NewCallId();
        sink->R2L_AllocateOffsets(layout, &cursor, 0);
        const int sizePass = engine.NewCallId();
        const int codePass = engine.NewCallId();
        int total = 0;
        for (int stage = stageInit; stage <= stage3; ++stage) {
            SCOPED_TRACE(stage);
            const int size = sink->R2L_GetCodeSize(sizePass, stage, 0);
            total += size;
            EXPECT_EQ(sink->R2L_GetCodeSize(sizePass, stage, 0), 0);  // once per pass and stage
            int pos = 0;
            sink->R2L_Compile(codePass, nullptr, stage, buffer, &pos, 0);
            EXPECT_EQ(size, pos);
        }
        EXPECT_GT(total, 0);
        CSharedCode::FreeClassUnit(&CSharedCode::s_classUnit);
    }
}

TEST_F(InstDynBase2Test, RawBytesFollowTheTextCodeOfTheirStage)
{
    CRawCode* raw = Add(new CRawCode(&engine, Root(), streamSymbol.get(), "fld1;"));
    int cursor = 0x1040;
    raw->R2L_AllocateOffsets(1, &cursor, 0);
    int pos = 0;
    raw->R2L_Compile(1, nullptr, stage1, buffer, &pos, 0);
    raw->R2L_Compile(1, nullptr, stageInit, buffer, &pos, 0);
    EXPECT_EQ(Bytes(buffer, pos), (std::vector<BYTE>{0xD9, 0xE8, 0x0F, 0x31, 0xB8, 0x78, 0x56, 0x34, 0x12}));
}

TEST_F(InstDynBase2Test, AFreedClassUnitGoesOnceAndTheNextInstanceMakesANewOne)
{
    CSharedCode* first = Add(new CSharedCode(&engine, Root(), streamSymbol.get(), "fld1;"));
    CSharedCode* second = Add(new CSharedCode(&engine, Root(), streamSymbol.get(), "fsin; fcos;"));
    ASSERT_NE(CSharedCode::s_classUnit, nullptr);
    // The engine's shutdown tells every component: the class unit is deleted by the first.
    first->FreeSharedData();
    EXPECT_EQ(CSharedCode::s_classUnit, nullptr);
    second->FreeSharedData();
    EXPECT_EQ(second->GetCodeUnit()->GetStageSize(stage1), 2);
    CSharedCode* third = Add(new CSharedCode(&engine, Root(), streamSymbol.get(), "fsin; fcos;"));
    EXPECT_EQ(third->GetCodeUnit()->GetStageSize(stage1), 4);
    third->FreeSharedData();
}

TEST_F(InstDynBase2Test, GatheringsAndNoticesPassOncePerIdInTheirDirection)
{
    CProcessSource* source = Add(new CProcessSource(&engine, Root(), sourceSymbol.get(), "fld1;"));
    CCodeComponent* middle = AddCode("fld1;");
    CNoticeProbe* left = Add(new CNoticeProbe(&engine, Root(), streamSymbol.get(), 0, 0));
    CNoticeProbe* right = Add(new CNoticeProbe(&engine, Root(), streamSymbol.get(), 0, 0));
    Connect(source, 0, middle, 0);
    Connect(middle, 0, left, 0);
    Connect(middle, 0, right, 0);

    CPtrArray list;
    middle->L2R_GetCompileInsts(30, &list, 0);
    middle->L2R_GetCompileInsts(30, &list, 0);
    middle->L2R_ReLink(30, 0);  // its own id member: the same id passes once more
    middle->L2R_ReLink(30, 0);
    EXPECT_EQ(left->m_log, (std::vector<std::string>{"gather 30 in0", "relink 30 in0"}));
    EXPECT_EQ(list.GetSize(), 2);

    // Running: the first output that answers true ends the question; a repeated id is false.
    right->m_running = true;
    EXPECT_TRUE(middle->L2R_AmIRunning(31, 0));
    EXPECT_FALSE(middle->L2R_AmIRunning(31, 0));
    right->m_running = false;
    EXPECT_FALSE(middle->L2R_AmIRunning(32, 0));

    // The per-block gathering goes upstream once per id.
    CPtrArray processes;
    middle->R2L_GetProcessInsts(33, &processes, 0);
    middle->R2L_GetProcessInsts(33, &processes, 0);
    ASSERT_EQ(processes.GetSize(), 1);
    EXPECT_EQ(processes[0], source);
    EXPECT_EQ(middle->R2L_GetCode(0, 0), middle->GetCodeUnit());
}

TEST_F(InstDynBase2Test, AMovedSourceCellIsPatchedIntoTheLabelledOrNumberedInput)
{
    std::unique_ptr<CSymbol> labelled(modeltest::MakeSymbol(972, {{CT_MONO, 0, 1, "freq"}, {CT_MONO, 0, 3}},
                                                            {{CT_MONO, 4, 1}}));
    CCodeComponent* a = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(), "fld1;"));
    CCodeComponent* b = Add(new CCodeComponent(&engine, Root(), sourceSymbol.get(), "fld1;"));
    CCodeComponent* sink = Add(new CCodeComponent(&engine, Root(), labelled.get(),
                                                  "movaps xmm0,freq; addps xmm0,in1; movaps out0,xmm0;"));
    int cursor = 0x1040;
    sink->R2L_AllocateOffsets(1, &cursor, 0);
    EXPECT_EQ(sink->Offset("freq"), 0x1050);  // a variable of its own until a source moves in
    // Linking later: the source's cell reaches the variable without a new layout.
    a->R2L_AllocateOffsets(1, &cursor, 0);
    b->R2L_AllocateOffsets(1, &cursor, 0);
    Connect(a, 0, sink, 0);
    Connect(b, 0, sink, 1);
    sink->L2R_OffsetChange(a, 0);
    sink->L2R_OffsetChange(b, 1);
    EXPECT_EQ(sink->Offset("freq"), a->R2L_GetOffset(0));
    EXPECT_EQ(sink->Offset("in1"), b->R2L_GetOffset(0));
    const BYTE* code = sink->GetCodeUnit()->GetStageCode(stage1);
    DWORD patched = 0;
    std::memcpy(&patched, code + 3, 4);
    EXPECT_EQ(int(patched), a->R2L_GetOffset(0));
}

TEST(CompileInstListTest, ResetEmptiesTheListsAndAddFollowsTheBothFlag)
{
    CCompileInstList record;
    EXPECT_EQ(record.m_freqOffset, -1);
    EXPECT_EQ(record.m_pitchOffset, -1);
    EXPECT_EQ(record.m_velOffset, -1);
    EXPECT_EQ(record.m_addBoth, 1);
    CInstCustom* a = reinterpret_cast<CInstCustom*>(0x10);
    CInstCustom* b = reinterpret_cast<CInstCustom*>(0x20);
    record.Add(a);
    record.m_addBoth = 0;
    record.Add(b);
    EXPECT_EQ(record.m_laneStart.Vector(), (std::vector<CInstCustom*>{a, b}));
    EXPECT_EQ(record.m_registerStage.Vector(), (std::vector<CInstCustom*>{a}));
    record.m_freqOffset = 0x1040;
    record.m_taps.Add(nullptr);
    record.Reset();
    EXPECT_EQ(record.m_freqOffset, -1);
    EXPECT_EQ(record.m_laneStart.GetSize() + record.m_registerStage.GetSize() + record.m_taps.GetSize(), 0);
    EXPECT_EQ(record.m_addBoth, 0);  // kept
}

TEST(RoutineBuildTest, CodeThatDoesNotFitIsNotWrittenAndEmptiesTheRoutine)
{
    CEngineLockGuard build;  // a routine is built under the engine lock
    // The routine's buffer lies inside a larger block; the bytes after it must stay as they are.
    const int capacity = 2000;
    BYTE* block = static_cast<BYTE*>(ArenaAllocCode(4096));
    std::memset(block, 0xAA, 4096);
    const int room = capacity - CRoutineBuild::EpilogueBytes() - CRoutineBuild::UnclaimedMixBytes();
    std::vector<BYTE> code(size_t(room), 0x90);
    {
        CRoutineBuild routine(block, capacity, nullptr, nullptr);
        int* pos = routine.Position();
        EXPECT_EQ(*pos, 3);
        EXPECT_TRUE(CRoutineBuild::Claim(block, *pos, room - 3));
        *pos = room;
        EXPECT_FALSE(CRoutineBuild::Claim(block, *pos, 1));
        EXPECT_TRUE(routine.IsStopped());
        EXPECT_TRUE(CRoutineBuild::Stopped(block));
        EXPECT_FALSE(CRoutineBuild::Claim(block, 0, 0));  // nothing more once stopped
        EXPECT_EQ(routine.Finish(), -1);
    }
    for (int k = 0; k < capacity; ++k)
        ASSERT_EQ(block[k], 0xC3) << k;
    for (int k = capacity; k < 4096; ++k)
        ASSERT_EQ(block[k], 0xAA) << k;
    // Outside any build a buffer has no known room.
    EXPECT_TRUE(CRoutineBuild::Claim(block, 1 << 30, 1));
    EXPECT_FALSE(CRoutineBuild::Stopped(block));
    ArenaFree(block);
}

TEST(RoutineBuildTest, AWholeRoutineEndsWithTheEpilogueAndReturnsAfterIt)
{
    CEngineLockGuard build;  // a routine is built under the engine lock
    BYTE* block = static_cast<BYTE*>(ArenaAllocCode(4096));
    std::memset(block, 0x90, 4096);
    CStringArray names;
    CDWordArray offsets;
    CRoutineBuild routine(block, 4096, &names, &offsets);
    EXPECT_EQ(CRoutineBuild::PrologueBytes(), 3);
    EXPECT_EQ(CRoutineBuild::EpilogueBytes(), 2);
    EXPECT_EQ(routine.Finish(), 5);
    EXPECT_EQ(Bytes(block, 5), (std::vector<BYTE>{0x55, 0x8B, 0xEF, 0x5D, 0xC3}));
    for (int k = 5; k < 4096; ++k)
        ASSERT_EQ(block[k], 0xC3) << k;
    EXPECT_EQ(routine.Finish(), 5);  // a second call changes nothing
    ArenaFree(block);
}
