#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/Arena.h"
#include "platform/Threads.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TestSupport.h"

namespace {

void Put32(std::vector<BYTE>& code, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        code.push_back(BYTE(v >> (8 * i)));
}

// push ebp; mov ebp,edi; movaps xmm0,[ebp+0x1040]; addps xmm0,[ebp+0x1050];
// movaps [ebp+0x1060],xmm0; pop ebp; ret
const std::vector<BYTE> kAddCells = {
    0x55, 0x8B, 0xEF,
    0x0F, 0x28, 0x85, 0x40, 0x10, 0x00, 0x00,
    0x0F, 0x58, 0x85, 0x50, 0x10, 0x00, 0x00,
    0x0F, 0x29, 0x85, 0x60, 0x10, 0x00, 0x00,
    0x5D, 0xC3,
};

void* Install(const std::vector<BYTE>& code)
{
    void* routine = ArenaAllocCode(kRoutineBufferBytes);
    EXPECT_NE(routine, nullptr);
    std::memcpy(routine, code.data(), code.size());
    return routine;
}

float* FromAddr32Float(DWORD a)
{
    return static_cast<float*>(FromAddr32(a));
}

float* Cell(void* data, DWORD offset) { return reinterpret_cast<float*>(static_cast<BYTE*>(data) + offset); }

struct Counter {
    int calls = 0;
    DWORD lastEcx = 0;
};

// mov byte ptr [edi+offset],0x5A; ret: a store by generated code, which no sanitizer sees.
std::vector<BYTE> StoreByteAt(DWORD offset)
{
    std::vector<BYTE> code = {0xC6, 0x87};
    Put32(code, offset);
    code.push_back(0x5A);
    code.push_back(0xC3);
    return code;
}

DWORD CountCall(void* object)
{
    Counter* c = static_cast<Counter*>(object);
    ++c->calls;
    return 1234u + DWORD(c->calls);
}

}  // namespace

TEST(Arena, BlocksLieLowAlignedAndZeroed)
{
    void* code = ArenaAllocCode(kRoutineBufferBytes);
    void* data = ArenaAllocData(kSoundProcessDataBytes);
    void* small = ArenaAllocData(24);
    ASSERT_NE(code, nullptr);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(small, nullptr);
    for (void* p : {code, data, small}) {
        EXPECT_LT(uintptr_t(p) + 4096, 0x7F800000u);
        EXPECT_EQ(uintptr_t(p) % 16, 0u);
        EXPECT_TRUE(ArenaContains(p));
    }
    const BYTE* c = static_cast<const BYTE*>(code);
    EXPECT_EQ(c[0], 0xC3);
    EXPECT_EQ(c[kRoutineBufferBytes - 1], 0xC3);
    const BYTE* d = static_cast<const BYTE*>(data);
    for (size_t i = 0; i < kSoundProcessDataBytes; i += 997)
        ASSERT_EQ(d[i], 0);

    // Freed memory is reused and comes back zeroed.
    std::memset(data, 0x5A, kSoundProcessDataBytes);
    ArenaFree(data);
    void* again = ArenaAllocData(kSoundProcessDataBytes);
    EXPECT_EQ(again, data);
    EXPECT_EQ(static_cast<BYTE*>(again)[100], 0);
    std::memset(small, 0x77, 24);
    ArenaFree(small);
    void* small2 = ArenaAllocData(20);
    EXPECT_EQ(small2, small);
    EXPECT_EQ(static_cast<BYTE*>(small2)[3], 0);
    ArenaFree(small2);
    ArenaFree(again);
    ArenaFree(code);
}

// Generated code must never take a page fault: data and code blocks are in memory when they
// are handed out, a sparse block exactly where it was asked to be, keeping what it holds.
TEST(Arena, BlocksAreInMemoryWhenHandedOutAndSparseBlocksWhereAsked)
{
    const size_t kPage = 4096;
    const size_t kData = 1 << 20;
    void* data = ArenaAllocData(kData);
    void* code = ArenaAllocCode(kRoutineBufferBytes);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(code, nullptr);
    size_t pages = 0;
    EXPECT_EQ(zvtest::PagesInMemory(data, kData, &pages), pages);
    EXPECT_EQ(zvtest::PagesInMemory(code, kRoutineBufferBytes, &pages), pages);

    const size_t kSparse = 4 << 20;
    BYTE* sparse = static_cast<BYTE*>(ArenaAllocSparseData(kSparse));
    ASSERT_NE(sparse, nullptr);
    EXPECT_EQ(uintptr_t(sparse) % kPage, 0u);
    EXPECT_TRUE(ArenaContains(sparse));
    // (A debug build writes its guard bytes after the block, into the page after its last.)
    EXPECT_EQ(zvtest::PagesInMemory(sparse, kSparse), 0u);
    ASSERT_TRUE(ArenaMakeResident(sparse, 16 * kPage + 100, 2 * kPage));  // pages 16 to 18
    EXPECT_EQ(zvtest::PagesInMemory(sparse + 16 * kPage, 3 * kPage), 3u);
    EXPECT_EQ(zvtest::PagesInMemory(sparse, 16 * kPage), 0u);
    EXPECT_EQ(zvtest::PagesInMemory(sparse + 19 * kPage, kSparse - 19 * kPage), 0u);
    sparse[16 * kPage + 200] = 0x5A;
    ASSERT_TRUE(ArenaMakeResident(sparse, 16 * kPage, 3 * kPage));
    EXPECT_EQ(sparse[16 * kPage + 200], 0x5A);
    EXPECT_EQ(sparse[16 * kPage + 199], 0);
    EXPECT_EQ(sparse[18 * kPage + kPage - 1], 0);

    // Ranges past the block's pages, sums that wrap, and addresses that begin no block.
    EXPECT_FALSE(ArenaMakeResident(sparse, kSparse + 2 * kPage, kPage));
    EXPECT_FALSE(ArenaMakeResident(sparse, kPage, ~size_t(0) - 100));
    EXPECT_FALSE(ArenaMakeResident(sparse + kPage, 0, kPage));
    int stack = 0;
    EXPECT_FALSE(ArenaMakeResident(&stack, 0, sizeof stack));
    EXPECT_TRUE(ArenaMakeResident(data, 0, kData));

    // A block of equal parts (channel blocks): the first bytes of each part, and nothing else.
    const size_t kParts = 4, kPart = 16 * kPage;
    BYTE* channels = static_cast<BYTE*>(ArenaAllocSparseData(kParts * kPart));
    ASSERT_NE(channels, nullptr);
    ASSERT_TRUE(ArenaMakePartsResident(channels, kParts, kPart, kPage + 1));
    for (size_t k = 0; k < kParts; ++k) {
        EXPECT_EQ(zvtest::PagesInMemory(channels + k * kPart, 2 * kPage), 2u) << "part " << k;
        EXPECT_EQ(zvtest::PagesInMemory(channels + k * kPart + 2 * kPage, kPart - 2 * kPage), 0u) << "part " << k;
    }
    // Past the block (and past the page of guard bytes a debug build gives it).
    EXPECT_FALSE(ArenaMakePartsResident(channels, kParts + 1, kPart, 2 * kPage));
    EXPECT_FALSE(ArenaMakePartsResident(channels, kParts, kPart, kPart + 1));  // a part's bytes
    EXPECT_FALSE(ArenaMakePartsResident(channels, ~size_t(0) / 2, kPart, kPage));  // a reach that wraps
    ArenaFree(channels);

    ArenaFree(sparse);
    ArenaFree(code);
    ArenaFree(data);
}

// Free pages are zero, so that a block made of them needs no clearing: pages the process has
// locked in memory cannot be given back to the kernel when their block is freed, and are
// cleared instead.
TEST(Arena, PagesOfAFreedBlockComeBackZeroAlsoWhenLocked)
{
    const size_t kBytes = 16 * 1024;  // within the smallest lock limit a process has
    for (bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        BYTE* block = static_cast<BYTE*>(ArenaAllocSparseData(kBytes));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x5A, kBytes);
        if (locked && mlock(block, kBytes) != 0)
            GTEST_SKIP() << "this process may not lock memory: " << std::strerror(errno);
        ArenaFree(block);
        // The first fit for this size is the block just freed: nothing else was freed between.
        BYTE* again = static_cast<BYTE*>(ArenaAllocSparseData(kBytes));
        ASSERT_EQ(again, block);
        size_t nonZero = 0;
        for (size_t i = 0; i < kBytes; ++i)
            nonZero += again[i] != 0;
        EXPECT_EQ(nonZero, 0u);
        if (locked)
            munlock(again, kBytes);
        ArenaFree(again);
    }
}

TEST(Arena, ExhaustionAnswersNull)
{
    EXPECT_EQ(ArenaAllocData(size_t(3) << 30), nullptr);
    EXPECT_EQ(ArenaAllocCode(size_t(3) << 30), nullptr);
    void* p = ArenaAllocData(64);
    EXPECT_NE(p, nullptr);  // still usable afterwards
    ArenaFree(p);
}

TEST(Arena, HandAssembledSseRoutineMatchesGnuAs)
{
    if (!zvtest::HaveBinutils())
        GTEST_SKIP() << "binutils not installed";
    std::vector<BYTE> gas = zvtest::GasAssemble(
        "push ebp\n"
        "{load} mov ebp,edi\n"
        "movaps xmm0,XMMWORD PTR [ebp+0x1040]\n"
        "addps xmm0,XMMWORD PTR [ebp+0x1050]\n"
        "movaps XMMWORD PTR [ebp+0x1060],xmm0\n"
        "pop ebp\n"
        "ret\n");
    EXPECT_EQ(zvtest::Hex(kAddCells), zvtest::Hex(gas));
    std::vector<std::string> lines = zvtest::ObjdumpIntel(kAddCells);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2], "3: movaps xmm0,XMMWORD PTR [ebp+0x1040]");
    EXPECT_EQ(lines[3], "a: addps xmm0,XMMWORD PTR [ebp+0x1050]");
}

TEST(Arena, RoutineAddsTwoCells)
{
    SetAudioThreadFpMode();
    void* routine = Install(kAddCells);
    void* data = ArenaAllocData(kSoundProcessDataBytes);
    const float a[4] = {1.5f, -2.0f, 1e-3f, 3e38f};
    const float b[4] = {0.25f, 2.0f, 1e-7f, 3e38f};
    std::memcpy(Cell(data, 0x1040), a, 16);
    std::memcpy(Cell(data, 0x1050), b, 16);
    CallRoutine(routine, data, 0);
    for (int lane = 0; lane < 4; ++lane) {
        volatile float sum = a[lane] + b[lane];
        EXPECT_EQ(Cell(data, 0x1060)[lane], sum) << "lane " << lane;
    }
    ArenaFree(data);
    ArenaFree(routine);
}

TEST(Arena, GeneratedCodeCallsBackThroughAThunk)
{
    Counter counter;
    DWORD handle = MakeObjectHandle(&counter);
    void* thunk = MakeCallThunk(&CountCall);
    ASSERT_NE(handle, 0u);
    ASSERT_NE(thunk, nullptr);
    // push ebp; mov ebp,edi; push ebx; mov ebx,0x600DF00D;
    // mov ecx,<handle>; mov eax,<thunk>; call eax; mov [ebp+0x1040],eax;
    // mov [ebp+0x1044],ebx; mov [ebp+0x1048],ebp; pop ebx; pop ebp; ret
    std::vector<BYTE> code = {0x55, 0x8B, 0xEF, 0x53, 0xBB};
    Put32(code, 0x600DF00Du);
    code.push_back(0xB9);
    Put32(code, handle);
    code.push_back(0xB8);
    Put32(code, Addr32(thunk));
    const BYTE tail[] = {0xFF, 0xD0, 0x89, 0x85, 0x40, 0x10, 0x00, 0x00, 0x89, 0x9D, 0x44, 0x10, 0x00, 0x00,
                         0x89, 0xAD, 0x48, 0x10, 0x00, 0x00, 0x5B, 0x5D, 0xC3};
    code.insert(code.end(), tail, tail + sizeof tail);
    void* routine = Install(code);
    void* data = ArenaAllocData(kSoundProcessDataBytes);
    CallRoutine(routine, data, 0);
    CallRoutine(routine, data, 1);
    EXPECT_EQ(counter.calls, 2);
    const DWORD* cells = reinterpret_cast<const DWORD*>(Cell(data, 0x1040));
    EXPECT_EQ(cells[0], 1236u);         // the function's result in EAX
    EXPECT_EQ(cells[1], 0x600DF00Du);   // EBX kept across the call
    EXPECT_EQ(cells[2], Addr32(data));  // EBP kept across the call
    ArenaFree(data);
    ArenaFree(routine);
    ArenaFree(thunk);
    FreeObjectHandle(handle);
}

TEST(Arena, OneRoutineRunsOnTwoThreadsWithSeparateBlocks)
{
    void* routine = Install(kAddCells);
    auto work = [routine](float base, bool* ok) {
        SetAudioThreadFpMode();
        void* data = ArenaAllocData(kSoundProcessDataBytes);
        *ok = data != nullptr;
        for (int frame = 0; frame < 20000 && *ok; ++frame) {
            float a[4], b[4];
            for (int lane = 0; lane < 4; ++lane) {
                a[lane] = base + float(frame) + float(lane);
                b[lane] = 0.5f * float(lane);
            }
            std::memcpy(Cell(data, 0x1040), a, 16);
            std::memcpy(Cell(data, 0x1050), b, 16);
            CallRoutine(routine, data, DWORD(frame));
            for (int lane = 0; lane < 4; ++lane)
                if (Cell(data, 0x1060)[lane] != a[lane] + b[lane])
                    *ok = false;
        }
        ArenaFree(data);
    };
    bool ok1 = false, ok2 = false;
    std::thread t1(work, 0.0f, &ok1);
    std::thread t2(work, 100000.0f, &ok2);
    t1.join();
    t2.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
    ArenaFree(routine);
}

// The frame loop of the output devices, read back by GNU objdump: the routine and data block
// built in, two moves per copy with absolute arena addresses, the count in R14/R15.
TEST(Arena, FrameLoopCodeDisassemblesAsBuilt)
{
    if (!zvtest::HaveBinutils())
        GTEST_SKIP() << "binutils not installed";
    const SRoutineCopy copies[2] = {{FromAddr32Float(0x1234560), FromAddr32Float(0x2000000)},
                                    {FromAddr32Float(0x1234570), FromAddr32Float(0x2008000)}};
    std::vector<BYTE> code(FrameLoopBytes(2), 0xCC);
    ASSERT_TRUE(BuildFrameLoop(code.data(), FromAddr32(0x3000000), FromAddr32(0x1230000), copies, 2));
    std::vector<std::string> lines = zvtest::ObjdumpIntel(code, true);
    std::vector<std::string> text;
    for (const std::string& line : lines)
        text.push_back(line.substr(line.find(' ') + 1));
    const std::vector<std::string> expected = {
        "push rbp", "push rbx", "push r12", "push r14", "push r15",
        "mov r15d,edi", "xor r14d,r14d", "test r15d,r15d", "jle 0x52",
        "mov r12d,0x3000000", "mov edi,0x1230000", "mov ecx,r14d", "call r12",
        "mov eax,DWORD PTR ds:0x1234560", "mov DWORD PTR [r14*4+0x2000000],eax",
        "mov eax,DWORD PTR ds:0x1234570", "mov DWORD PTR [r14*4+0x2008000],eax",
        "inc r14d", "cmp r14d,r15d", "jl 0x1d",
        "pop r15", "pop r14", "pop r12", "pop rbx", "pop rbp", "ret",
    };
    EXPECT_EQ(text, expected);
    EXPECT_EQ(lines.back(), "5a: ret");
    EXPECT_EQ(code.size(), 0x5bu);

    // Addresses outside the arena's range are refused.
    const SRoutineCopy high[1] = {{reinterpret_cast<const float*>(uintptr_t(1) << 40), FromAddr32Float(0x2000000)}};
    EXPECT_FALSE(BuildFrameLoop(code.data(), FromAddr32(0x3000000), FromAddr32(0x1230000), high, 1));
}

// A routine assembled by GNU as stores ECX into a table and float(ECX) and float(2 ECX) into
// two cells, calls back into C++ through a thunk (which may use every register C++ may), then
// clears ESI, EDI, ECX and EDX, which the contract lets it change. Every frame must still see
// its own index and the data block, the copies must land at the frame's place in their
// blocks, and nothing may run beyond the frames asked for.
TEST(Arena, FrameLoopRunsTheRoutineOncePerFrameAndCopiesEveryChannel)
{
    if (!zvtest::HaveBinutils())
        GTEST_SKIP() << "binutils not installed";
    SetAudioThreadFpMode();
    Counter counter;
    const DWORD handle = MakeObjectHandle(&counter);
    void* thunk = MakeCallThunk(&CountCall);
    ASSERT_NE(handle, 0u);
    ASSERT_NE(thunk, nullptr);
    char text[1024];
    std::snprintf(text, sizeof text,
                  "push ebp\n"
                  "{load} mov ebp,edi\n"
                  "mov DWORD PTR [ebp+ecx*4+0x2000],ecx\n"
                  "cvtsi2ss xmm0,ecx\n"
                  "movss DWORD PTR [ebp+0x1040],xmm0\n"
                  "lea eax,[ecx+ecx]\n"
                  "cvtsi2ss xmm1,eax\n"
                  "movss DWORD PTR [ebp+0x1050],xmm1\n"
                  "mov ecx,0x%x\n"
                  "mov eax,0x%x\n"
                  "call eax\n"
                  "xor esi,esi\n"
                  "xor edi,edi\n"
                  "xor ecx,ecx\n"
                  "xor edx,edx\n"
                  "pop ebp\n"
                  "ret\n",
                  unsigned(handle), unsigned(Addr32(thunk)));
    void* routine = Install(zvtest::GasAssemble(text));
    void* data = ArenaAllocData(kSoundProcessDataBytes);
    float* left = static_cast<float*>(ArenaAllocData(4 * 8193));
    float* right = static_cast<float*>(ArenaAllocData(4 * 8193));
    void* loop = ArenaAllocCode(FrameLoopBytes(2));
    ASSERT_NE(loop, nullptr);

    struct Case {
        int frames;
        int copies;
    };
    const Case cases[] = {{0, 2}, {1, 2}, {256, 2}, {256, 0}, {256, 1}, {8192, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames, " + std::to_string(c.copies) + " copies");
        std::memset(static_cast<BYTE*>(data) + 0x2000, 0xFF, 4 * 8193);
        std::fill(left, left + 8193, -7.0f);
        std::fill(right, right + 8193, -7.0f);
        const SRoutineCopy copies[2] = {{Cell(data, 0x1040), left}, {Cell(data, 0x1050), right}};
        ASSERT_TRUE(BuildFrameLoop(loop, routine, data, copies, c.copies));
        counter.calls = 0;
        RunFrameLoop(loop, c.frames);
        EXPECT_EQ(counter.calls, c.frames);
        const DWORD* seen = reinterpret_cast<const DWORD*>(static_cast<BYTE*>(data) + 0x2000);
        for (int f = 0; f < c.frames; ++f) {
            ASSERT_EQ(seen[f], DWORD(f)) << "ECX of frame " << f;
            ASSERT_EQ(left[f], c.copies >= 1 ? float(f) : -7.0f) << "left of frame " << f;
            ASSERT_EQ(right[f], c.copies >= 2 ? float(2 * f) : -7.0f) << "right of frame " << f;
        }
        EXPECT_EQ(seen[c.frames], 0xFFFFFFFFu);  // no frame beyond the count
        EXPECT_EQ(left[c.frames], -7.0f);
        EXPECT_EQ(right[c.frames], -7.0f);
    }
    ArenaFree(loop);
    ArenaFree(left);
    ArenaFree(right);
    ArenaFree(data);
    ArenaFree(routine);
    ArenaFree(thunk);
    FreeObjectHandle(handle);
}

// Blocks of every kind: small ones of a size class, the largest small one, whole pages, and a
// sound process's data block.
const size_t kGuardedSizes[] = {1, 24, 32, 2032, 2048, 4096, kSoundProcessDataBytes};

TEST(ArenaDeathTest, AWriteByGeneratedCodeOnePastADataBlockIsReportedWhenItIsFreed)
{
    if (!ArenaChecksGuards())
        GTEST_SKIP() << "guards are checked in debug and sanitizer builds";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SetAudioThreadFpMode();
    for (size_t bytes : kGuardedSizes) {
        SCOPED_TRACE(bytes);
        // The block's own last byte is no fault.
        void* last = Install(StoreByteAt(DWORD(bytes - 1)));
        void* data = ArenaAllocData(bytes);
        CallRoutine(last, data, 0);
        EXPECT_EQ(static_cast<BYTE*>(data)[bytes - 1], 0x5A);
        ArenaFree(data);
        ArenaFree(last);

        void* past = Install(StoreByteAt(DWORD(bytes)));
        data = ArenaAllocData(bytes);
        std::string report = "Arena: the data block at 0x[0-9a-f]{8} \\(" + std::to_string(bytes) +
                             " bytes\\) was written past its end: byte " + std::to_string(bytes) + " is 0x5a";
        EXPECT_DEATH(
            {
                CallRoutine(past, data, 0);
                ArenaFree(data);
            },
            report);
        ArenaFree(data);
        ArenaFree(past);
    }
}

TEST(ArenaDeathTest, AWritePastACodeBlockIsReportedWhenItIsFreed)
{
    if (!ArenaChecksGuards())
        GTEST_SKIP() << "guards are checked in debug and sanitizer builds";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SetAudioThreadFpMode();
    void* store = Install(StoreByteAt(DWORD(kRoutineBufferBytes)));
    void* code = ArenaAllocCode(kRoutineBufferBytes);
    EXPECT_DEATH(
        {
            CallRoutine(store, code, 0);  // the routine's data block is the code block
            ArenaFree(code);
        },
        "Arena: the code block at 0x[0-9a-f]{8} \\(50000 bytes\\) was written past its end: byte 50000 is 0x5a");
    ArenaFree(code);
    ArenaFree(store);
}

#ifdef ZV_SANITIZE_ADDRESS
// Under AddressSanitizer, C++ code is stopped at the write itself.
TEST(ArenaDeathTest, AddressSanitizerStopsACppWritePastABlock)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (size_t bytes : kGuardedSizes) {
        SCOPED_TRACE(bytes);
        BYTE* data = static_cast<BYTE*>(ArenaAllocData(bytes));
        volatile BYTE* last = data + bytes;
        EXPECT_DEATH(*last = 1, "AddressSanitizer: use-after-poison");
        ArenaFree(data);
    }
}
#endif
