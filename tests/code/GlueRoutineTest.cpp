// Routines built with the glue assembler run natively in the arena: the frame and the loop
// of the poly-to-mono component over its sound processes, and every other form at least once
// (so each form's bytes are known to mean in 64-bit mode what they mean in x86-32).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "code/GlueAssembler.h"
#include "platform/Arena.h"
#include "platform/Threads.h"
#include "code/WaveTables.h"

namespace {

float* Cell(void* block, DWORD offset) { return reinterpret_cast<float*>(static_cast<BYTE*>(block) + offset); }
DWORD* Word(void* block, DWORD offset) { return reinterpret_cast<DWORD*>(static_cast<BYTE*>(block) + offset); }

// A routine buffer in the arena with the name table of its texts.
class CRoutine {
public:
    explicit CRoutine(size_t bytes = kRoutineBufferBytes)
        : m_bytes(int(bytes)), m_code(static_cast<BYTE*>(ArenaAllocCode(bytes)))
    {
    }
    ~CRoutine() { ArenaFree(m_code); }

    void Name(const char* name, DWORD offset)
    {
        m_names.Add(name);
        m_offsets.Add(offset);
    }
    // Appends the text; answers how many bytes it wrote.
    int Add(const CString& text)
    {
        const int start = m_position;
        RunAssembler(text, &m_names, &m_offsets, m_code, &m_position, m_bytes);
        return m_position - start;
    }
    int Size() const { return m_position; }
    void* Code() const { return m_code; }
    DWORD Address() const { return Addr32(m_code); }

private:
    int m_bytes;
    BYTE* m_code;
    int m_position = 0;
    CStringArray m_names;
    CDWordArray m_offsets;
};

// One 16-byte data block per sound process, as the engine hands them out.
struct CBlock {
    CBlock() : data(ArenaAllocData(kSoundProcessDataBytes)) {}
    ~CBlock() { ArenaFree(data); }
    DWORD Address() const { return Addr32(data); }
    void* data;
};

class GlueRoutine : public ::testing::Test {
protected:
    void SetUp() override { SetAudioThreadFpMode(); }
};

// The voice loop of the poly-to-mono component: for every sound process from the last table
// entry to the first, run the voice routine on its data block, mask its output cell with its
// active-lane mask and add it into the mono cell; then add the mono cell's four lanes and
// store the total into all four. The loop's jumps are measured with RunAssemblerNew.
TEST_F(GlueRoutine, PrologueVoiceLoopAndEpilogueGiveTheMaskedSum)
{
    const DWORD kIn = 0x1040, kGain = 0x1050, kPoly = 0x1060, kMask = 0x1030, kMono = 0x2000;

    CRoutine voice;
    voice.Name("in", kIn);
    voice.Name("gain", kGain);
    voice.Name("poly", kPoly);
    voice.Add("push ebp;mov ebp,edi;");
    voice.Add("movaps xmm0,in;mulps xmm0,gain;movaps poly,xmm0;");
    voice.Add("pop ebp;ret;");

    const int kProcesses = 3;
    CBlock processes[kProcesses];
    CBlock main;
    DWORD* table = static_cast<DWORD*>(ArenaAllocData(4 * kProcesses));
    DWORD* count = static_cast<DWORD*>(ArenaAllocData(4));
    const float in[kProcesses][4] = {{1, 2, 3, 4}, {0.5f, -1, 8, 16}, {-3, 0.25f, 2, 1}};
    const float gain[kProcesses][4] = {{2, 2, 2, 2}, {1, 0.5f, -1, 4}, {0.5f, 4, 1, 1}};
    const DWORD mask[kProcesses][4] = {{~0u, ~0u, ~0u, ~0u}, {~0u, 0, ~0u, 0}, {0, ~0u, ~0u, ~0u}};
    for (int p = 0; p < kProcesses; ++p) {
        std::memcpy(Cell(processes[p].data, kIn), in[p], 16);
        std::memcpy(Cell(processes[p].data, kGain), gain[p], 16);
        std::memcpy(Word(processes[p].data, kMask), mask[p], 16);
        table[p] = processes[p].Address();
    }

    CString loop = FormatString(
        "dec ebx;mov eax,%u;add eax,ebx;add eax,ebx;add eax,ebx;add eax,ebx;mov eax,[eax];"
        "mov edi,eax;call esi;mov ebp,edi;movaps xmm0,poly;andps xmm0,mask;mov ebp,%u;"
        "movaps xmm1,mono;addps xmm1,xmm0;movaps mono,xmm1;cmp ebx,0;",
        Addr32(table), main.Address());
    loop += FormatString("jnz %d;", -(RunAssemblerNew(loop) + 6));
    CString head = FormatString(
        "push ebp;push ebx;xorps xmm0,xmm0;mov ebp,%u;movaps mono,xmm0;mov esi,%u;mov eax,%u;"
        "mov eax,[eax];mov ebx,eax;cmp ebx,0;jz %d;",
        main.Address(), voice.Address(), Addr32(count), RunAssemblerNew(loop));
    CString tail = FormatString(
        "mov ebp,%u;\nfld mono[0];\nfadd mono[1];\nfadd mono[2];\nfadd mono[3];\nfst mono[0];\n"
        "fst mono[1];\nfst mono[2];\nfstp mono[3];\npop ebx;pop ebp;",
        main.Address());

    CRoutine routine;
    routine.Name("poly", kPoly);
    routine.Name("mask", kMask);
    routine.Name("mono", kMono);
    routine.Add("push ebp;mov ebp,edi;");
    routine.Add(head);
    EXPECT_EQ(routine.Add(loop), RunAssemblerNew(loop));
    routine.Add(tail);
    routine.Add("pop ebp;ret;");
    ASSERT_LT(routine.Size(), 40000);

    // Lane sums in the loop's order (last process first), then the four lanes in order.
    float lanes[4] = {0, 0, 0, 0};
    for (int p = kProcesses - 1; p >= 0; --p)
        for (int lane = 0; lane < 4; ++lane)
            if (mask[p][lane])
                lanes[lane] += in[p][lane] * gain[p][lane];
    const float total = float(double(lanes[0]) + lanes[1] + lanes[2] + lanes[3]);

    for (DWORD processCount : {DWORD(kProcesses), DWORD(0)}) {
        SCOPED_TRACE(processCount);
        *count = processCount;
        for (int lane = 0; lane < 4; ++lane)
            Cell(main.data, kMono)[lane] = 99.0f;
        CallRoutine(routine.Code(), main.data, 0);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(Cell(main.data, kMono)[lane], processCount ? total : 0.0f) << "lane " << lane;
    }
    for (int p = 0; p < kProcesses; ++p)
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(Cell(processes[p].data, kPoly)[lane], in[p][lane] * gain[p][lane]);
    ArenaFree(table);
    ArenaFree(count);
}

TEST_F(GlueRoutine, SseFormsComputeLaneByLane)
{
    const float a[4] = {1.5f, -2.0f, 3.0f, 0.25f};
    const float b[4] = {0.5f, 4.0f, -3.0f, 0.25f};
    CRoutine routine;
    routine.Name("a", 0x1040);
    routine.Name("b", 0x1050);
    for (int k = 0; k < 14; ++k)
        routine.Name(FormatString("r%d", k), DWORD(0x1100 + 16 * k));
    routine.Add(
        "push ebp;mov ebp,edi;movaps xmm0,a;movaps xmm1,b;"
        "movaps xmm2,xmm0;addps xmm2,xmm1;movaps r0,xmm2;"
        "movaps xmm2,xmm0;addps xmm2,b;movaps r1,xmm2;"
        "movaps xmm2,xmm0;subps xmm2,xmm1;movaps r2,xmm2;"
        "movaps xmm2,xmm0;subps xmm2,b;movaps r3,xmm2;"
        "movaps xmm2,xmm0;mulps xmm2,xmm1;movaps r4,xmm2;"
        "movaps xmm2,xmm0;mulps xmm2,b;movaps r5,xmm2;"
        "movaps xmm2,xmm0;divps xmm2,xmm1;movaps r6,xmm2;"
        "movaps xmm2,xmm0;maxps xmm2,b;movaps r7,xmm2;"
        "movaps xmm2,xmm0;minps xmm2,b;movaps r8,xmm2;"
        "movaps xmm2,xmm0;cmpps xmm2,b,1;movaps r9,xmm2;"
        "movaps xmm3,xmm2;andps xmm3,xmm0;movaps r10,xmm3;"
        "andps xmm2,b;movaps r11,xmm2;"
        "movaps xmm4,xmm1;xorps xmm4,xmm4;movaps r12,xmm4;"
        "rcpps xmm5,xmm1;movaps r13,xmm5;"
        "pop ebp;ret;");
    CBlock block;
    std::memcpy(Cell(block.data, 0x1040), a, 16);
    std::memcpy(Cell(block.data, 0x1050), b, 16);
    for (int k = 0; k < 14; ++k)
        for (int lane = 0; lane < 4; ++lane)
            Cell(block.data, 0x1100 + 16 * k)[lane] = 77.0f;
    CallRoutine(routine.Code(), block.data, 0);

    auto r = [&](int k, int lane) { return Cell(block.data, 0x1100 + 16 * k)[lane]; };
    auto bits = [&](int k, int lane) { return *Word(block.data, 0x1100 + 16 * k + 4 * lane); };
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE(lane);
        const float x = a[lane], y = b[lane];
        EXPECT_EQ(r(0, lane), x + y);
        EXPECT_EQ(r(1, lane), x + y);
        EXPECT_EQ(r(2, lane), x - y);
        EXPECT_EQ(r(3, lane), x - y);
        EXPECT_EQ(r(4, lane), x * y);
        EXPECT_EQ(r(5, lane), x * y);
        EXPECT_EQ(r(6, lane), x / y);
        EXPECT_EQ(r(7, lane), std::max(x, y));
        EXPECT_EQ(r(8, lane), std::min(x, y));
        EXPECT_EQ(bits(9, lane), x < y ? 0xFFFFFFFFu : 0u);
        EXPECT_EQ(r(10, lane), x < y ? x : 0.0f);
        EXPECT_EQ(r(11, lane), x < y ? y : 0.0f);
        EXPECT_EQ(bits(12, lane), 0u);
        // rcpps: |r y - 1| <= 1.5 x 2^-12 on every processor (the product is exact in a double).
        EXPECT_LE(std::fabs(double(r(13, lane)) * double(y) - 1.0), 1.5 / 4096.0);
    }
}

// Each callee stores its mark into "u" lane 1 of the caller's data block (EBP unchanged).
TEST_F(GlueRoutine, GeneralRegisterX87AndAddressingForms)
{
    const DWORD kF = 0x1100, kW = 0x1110, kI = 0x1120, kV = 0x1130, kU = 0x1140, kA = 0x1150,
                kR = 0x1160, kS = 0x1200, kTable = 0x1300, kAuxCell = 0x40, kAuxStore = 0x60;
    auto name = [&](CRoutine& r) {
        r.Name("f", kF);
        r.Name("w", kW);
        r.Name("i", kI);
        r.Name("v", kV);
        r.Name("u", kU);
        r.Name("a", kA);
        r.Name("r", kR);
        r.Name("auxcell", kAuxCell);
        r.Name("auxstore", kAuxStore);
    };
    CRoutine callee1(64), callee2(64), callee3(64);
    name(callee1);
    name(callee2);
    name(callee3);
    callee1.Add("mov eax,777;mov u[1],eax;ret;");
    callee2.Add("mov eax,888;mov u[2],eax;ret;");
    callee3.Add("mov eax,999;mov u[3],eax;ret;");

    CBlock block, aux;
    DWORD* words = static_cast<DWORD*>(ArenaAllocData(64));
    words[0] = 0;           // counter for inc [eax]
    words[1] = 0x12345678;  // read through mov eax,[eax]
    words[2] = 0xFFFFFFFF;  // and dword ptr[eax+U],K
    words[3] = 0;           // loop counter
    float* single = reinterpret_cast<float*>(words + 4);
    *single = 2.75f;
    const DWORD wordsAt = Addr32(words);

    CRoutine routine;
    name(routine);
    routine.Add("push ebp;mov ebp,edi;push ebx;push esi;");
    routine.Add(FormatString("mov eax,%u;inc [eax];inc [eax];", wordsAt));
    routine.Add(FormatString("mov eax,%u;fld [eax];fstp f[0];", wordsAt + 16));
    routine.Add(FormatString("mov eax,%u;mov eax,[eax];mov w[0],eax;", wordsAt + 4));
    routine.Add("mov eax,12345;and eax,255;mov w[1],eax;");
    routine.Add("mov eax,7;shl eax,4;mov w[2],eax;");
    routine.Add("mov eax,3;mov ebx,eax;add eax,ebx;add eax,ebx;mov w[3],eax;");
    routine.Add("mov eax,i[0];add eax,i[1];mov v[0],eax;shl i[2],5;");
    routine.Add("fild i[3];fst f[1];fadd f[1];fistp v[1];");
    routine.Add("fld f[0];fadd f[0];fst f[2];fstp f[3];");
    routine.Add(FormatString("mov eax,4;and dword ptr[eax+%u],-16;", wordsAt + 4));
    // The table's address is taken when the text is assembled.
    float* savedSine = g_sineTable;
    g_sineTable = static_cast<float*>(ArenaAllocData(64));
    const DWORD sineAt = Addr32(g_sineTable);
    routine.Add("mov eax,0;add eax,table_sine;mov v[2],eax;");
    ArenaFree(g_sineTable);
    g_sineTable = savedSine;
    // A count-down loop of five rounds closed by jg; then jz skips a 5-byte move.
    CString body = FormatString("push eax;mov eax,%u;inc [eax];pop eax;dec eax;cmp eax,0;", wordsAt + 12);
    routine.Add("mov eax,5;" + body + FormatString("jg %d;", -(RunAssemblerNew(body) + 6)));
    routine.Add("cmp eax,0;jz 5;mov eax,99;mov u[0],eax;");
    routine.Add("mov eax,41;push eax;mov eax,5;pop eax;mov v[3],eax;");
    // Calls through a table in the data block, an immediate, eax and esi.
    routine.Add(FormatString("mov eax,1;mov edi,dword ptr[ebp+eax*4+%u];call edi;", kTable));
    routine.Add(FormatString("mov edi,%u;call edi;", callee2.Address()));
    routine.Add(FormatString("mov esi,%u;mov eax,%u;add esi,eax;call esi;", callee3.Address() - 100, 100));
    // Stores through a scaled index and through esi; loads through ebp set from esi, eax, K.
    routine.Add(FormatString("movaps xmm0,a;mov eax,2;movaps dword ptr[ebp+eax*8+%u],xmm0;", kS));
    routine.Add(FormatString("mov esi,%u;movaps dword ptr[esi+32],xmm0;", aux.Address()));
    routine.Add("push ebp;mov ebp,esi;movaps xmm1,auxcell;pop ebp;movaps r,xmm1;");
    routine.Add(FormatString("push ebp;mov eax,%u;mov ebp,eax;fld auxcell[2];pop ebp;fstp f[2];", aux.Address()));
    routine.Add(FormatString("push ebp;mov ebp,%u;movaps auxstore,xmm0;pop ebp;", aux.Address()));
    routine.Add("pop esi;pop ebx;pop ebp;ret;");

    const float a[4] = {1.0f, -2.5f, 3.25f, 8.0f};
    const float auxValues[4] = {0.5f, 1.5f, -6.0f, 7.0f};
    std::memcpy(Cell(block.data, kA), a, 16);
    std::memcpy(Cell(aux.data, kAuxCell), auxValues, 16);
    const LONG ints[4] = {1000, -58, 3, 21};
    std::memcpy(Word(block.data, kI), ints, 16);
    Word(block.data, kTable)[0] = 0;
    Word(block.data, kTable)[1] = callee1.Address();
    CallRoutine(routine.Code(), block.data, 0);

    EXPECT_EQ(words[0], 2u);
    EXPECT_EQ(words[2], 0xFFFFFFF0u);
    EXPECT_EQ(words[3], 5u);
    const DWORD* w = Word(block.data, kW);
    EXPECT_EQ(w[0], 0x12345678u);
    EXPECT_EQ(w[1], 12345u & 255u);
    EXPECT_EQ(w[2], 112u);
    EXPECT_EQ(w[3], 9u);
    const DWORD* v = Word(block.data, kV);
    EXPECT_EQ(LONG(v[0]), 1000 - 58);
    EXPECT_EQ(LONG(v[1]), 42);
    EXPECT_EQ(v[2], sineAt);
    EXPECT_EQ(v[3], 41u);
    EXPECT_EQ(LONG(Word(block.data, kI)[2]), 3 << 5);
    const float* f = Cell(block.data, kF);
    EXPECT_EQ(f[0], 2.75f);
    EXPECT_EQ(f[1], 21.0f);
    EXPECT_EQ(f[2], -6.0f);   // overwritten by the load through ebp = eax
    EXPECT_EQ(f[3], 5.5f);
    const DWORD* u = Word(block.data, kU);
    EXPECT_EQ(u[0], 0u);
    EXPECT_EQ(u[1], 777u);
    EXPECT_EQ(u[2], 888u);
    EXPECT_EQ(u[3], 999u);
    for (int lane = 0; lane < 4; ++lane) {
        SCOPED_TRACE(lane);
        EXPECT_EQ(Cell(block.data, kS + 16)[lane], a[lane]);
        EXPECT_EQ(Cell(aux.data, 32)[lane], a[lane]);
        EXPECT_EQ(Cell(block.data, kR)[lane], auxValues[lane]);
        EXPECT_EQ(Cell(aux.data, kAuxStore)[lane], a[lane]);
    }
    ArenaFree(words);
}

}  // namespace
