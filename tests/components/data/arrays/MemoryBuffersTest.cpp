// The memory-buffer components and the Float Stack, made by the factory and fed through real
// links: "Mem Create" with the release of its buffers to their users, its record against an
// independent Python struct encoder, the buffer pickers, the address "Mem to Integer" gives
// generated code, and the stack.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "components/data/arrays/MemoryBuffers.h"
#include "model/factory/TypeIds.h"
#include "platform/Arena.h"
#include "platform/Exceptions.h"
#include "tests/components/data/arrays/ArrayTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace datatest;

namespace {

// A component that keeps a buffer as the user protocol says and logs, when told it goes,
// whether its record and bytes were still there: the byte pattern it reads from the record's
// buffer (freed memory would be reported by AddressSanitizer, and arena bytes in use would
// have dropped).
class CBufferUser : public CInstCustom, public CMemUser {
public:
    CBufferUser() : CInstCustom(nullptr, nullptr, nullptr, 0, 0) {}
    ~CBufferUser() override { ForgetMem(this, m_held); }

    void Take(CMem* mem)
    {
        FollowMem(this, m_held, mem);
        m_inUse = ArenaBytesInUse();
    }

    void MemReleased(CMem* mem) override
    {
        std::string entry = "told";
        if (mem == m_held) {
            entry += FormatString(" size %d", mem->m_nSize).str();
            if (mem->m_nSize > 0)
                entry += FormatString(" first byte %d", reinterpret_cast<BYTE*>(mem->m_pData)[0]).str();
            if (ArenaBytesInUse() < m_inUse)
                entry += " after the free";
            m_held = nullptr;
        }
        log.push_back(entry);
    }

    CMem* m_held = nullptr;
    size_t m_inUse = 0;
    std::vector<std::string> log;
};



class MemoryBuffersTest : public ArrayFixture {
protected:
    static std::vector<BYTE> Bytes(const CMem* mem)
    {
        const BYTE* p = reinterpret_cast<const BYTE*>(mem->m_pData);
        return std::vector<BYTE>(p, p + mem->m_nSize);
    }
};

}  // namespace

// Create makes a buffer of the size read (0 included), Delete drops it, and both send their
// trigger with a new call id, also when they make or drop nothing (a negative size, one the
// arena cannot give, no buffer). Every buffer's users are told before its record and bytes go:
// on Create, Delete and the destruction of the component.
TEST_F(MemoryBuffersTest, MemCreateMakesAndDropsBuffersAndTellsTheirUsersFirst)
{
    auto* c = Make<CInstMemCreate>(TypeId::MemCreate);
    CArrayValueSource* size = Feed(c, 0, kSrcInt);
    CRecorder* sink = SinkAll(c);
    CBufferUser user;
    EXPECT_EQ(c->R2L_GetMem(1, 0), nullptr);

    struct Step {
        const char* what;
        int input;
        int size;
        int madeSize;  // -1: no buffer after the step
        const char* told;  // what the user of the buffer before the step was told, "" none
    };
    const Step steps[] = {
        {"create 0", 1, 0, 0, ""},
        {"create 16", 1, 16, 16, "told size 0"},
        {"delete", 2, 0, -1, "told size 16 first byte 7"},
        {"delete without a buffer", 2, 0, -1, ""},
        {"create 8", 1, 8, 8, ""},
        {"create -5", 1, -5, -1, "told size 8 first byte 7"},
        {"create 4", 1, 4, 4, ""},
        {"create beyond the arena", 1, INT_MAX, -1, "told size 4 first byte 7"},
        {"create 3", 1, 3, 3, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (CMem* held = c->R2L_GetMem(NewRequestId(), 0)) {
            if (held->m_nSize > 0)
                reinterpret_cast<BYTE*>(held->m_pData)[0] = 7;
            user.Take(held);
        }
        user.log.clear();
        ClearLog(sink);
        size->intValue = step.size;
        const int id = NewRequestId();
        c->L2R_TriggerId(id, short(step.input));
        EXPECT_EQ(Outputs(sink), "0");
        EXPECT_TRUE(FreshIds(TriggerIds(sink), id));
        EXPECT_EQ(user.log, step.told[0] ? std::vector<std::string>{step.told} : std::vector<std::string>{});
        CMem* mem = c->R2L_GetMem(NewRequestId(), 0);
        if (step.madeSize < 0) {
            EXPECT_EQ(mem, nullptr);
            continue;
        }
        ASSERT_NE(mem, nullptr);
        EXPECT_EQ(mem->m_nSize, step.madeSize);
        EXPECT_TRUE(ArenaContains(mem->m_pData));
        EXPECT_TRUE(mem->m_users.empty());
        EXPECT_EQ(Bytes(mem), std::vector<BYTE>(size_t(step.madeSize), 0));
    }
    // A trigger at the Size input does nothing.
    ClearLog(sink);
    c->L2R_TriggerId(NewRequestId(), 0);
    EXPECT_EQ(Outputs(sink), "");

    // Destruction tells the user of the buffer held, without a trigger.
    auto* doomed = dynamic_cast<CInstMemCreate*>(module->CreateInst(&engine, module, TypeId::MemCreate, 40, 40));
    ASSERT_NE(doomed, nullptr);
    Feed(doomed, 0, kSrcInt)->intValue = 32;
    doomed->L2R_TriggerId(NewRequestId(), 1);
    CMem* mem = doomed->R2L_GetMem(NewRequestId(), 0);
    ASSERT_NE(mem, nullptr);
    reinterpret_cast<BYTE*>(mem->m_pData)[0] = 9;
    user.Take(mem);
    user.log.clear();
    delete doomed;
    EXPECT_EQ(user.log, std::vector<std::string>{"told size 32 first byte 9"});
    EXPECT_EQ(user.m_held, nullptr);
}

// The record against an independent Python struct encoder: the size as a 32-bit integer, then
// the bytes; a size of 0 or less loads no buffer; a size larger than the bytes left is refused
// as damaged, keeping the buffer held and allocating nothing large.
TEST_F(MemoryBuffersTest, MemCreateRecordRoundTripsAndRefusesDamagedSizes)
{
    const std::vector<std::vector<BYTE>> records = FromHexLines(zvtest::RunPython(R"(
import struct
for r in [struct.pack('<i', 4) + bytes([1, 2, 3, 4]),
          struct.pack('<i', 0),
          struct.pack('<i', -5) + bytes([9, 9]),
          struct.pack('<i', 0x7FFFFFFF) + bytes(16),
          struct.pack('<i', 100) + bytes(99),
          struct.pack('<i', 0x40000000) + bytes(8)]:
    print(r.hex())
)"),
                                                                  true);
    ASSERT_EQ(records.size(), 6u);

    auto* c = Make<CInstMemCreate>(TypeId::MemCreate);
    EXPECT_EQ(zvtest::Hex(Store([&](CArchive& ar) { c->SaveBinData(ar); })), zvtest::Hex(records[1]));
    for (int version : {0, 80}) {  // read whatever the format version
        SCOPED_TRACE(version);
        EXPECT_EQ(Load(records[0], [&](CArchive& ar) { c->LoadBinData(ar, version); }), 0);
        CMem* mem = c->R2L_GetMem(NewRequestId(), 0);
        ASSERT_NE(mem, nullptr);
        EXPECT_EQ(Bytes(mem), std::vector<BYTE>({1, 2, 3, 4}));
        EXPECT_TRUE(ArenaContains(mem->m_pData));
        EXPECT_EQ(zvtest::Hex(Store([&](CArchive& ar) { c->SaveBinData(ar); })), zvtest::Hex(records[0]));
    }

    // A size of 0 or less reads nothing more and leaves no buffer; the user of the buffer
    // held before is told.
    CBufferUser user;
    for (int k : {1, 2}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Load(records[0], [&](CArchive& ar) { c->LoadBinData(ar, 80); }), 0);
        user.Take(c->R2L_GetMem(NewRequestId(), 0));
        user.log.clear();
        EXPECT_EQ(Load(records[size_t(k)], [&](CArchive& ar) { c->LoadBinData(ar, 80); }),
                  long(records[size_t(k)].size()) - 4);
        EXPECT_EQ(c->R2L_GetMem(NewRequestId(), 0), nullptr);
        EXPECT_EQ(user.log, std::vector<std::string>{"told size 4 first byte 1"});
    }

    // Damaged sizes: refused, the buffer held kept, nothing large allocated.
    EXPECT_EQ(Load(records[0], [&](CArchive& ar) { c->LoadBinData(ar, 80); }), 0);
    CMem* held = c->R2L_GetMem(NewRequestId(), 0);
    const size_t arenaBefore = ArenaBytesInUse();
    const long peakBefore = PeakKiB();
    for (int k : {3, 4, 5}) {
        SCOPED_TRACE(k);
        try {
            Load(records[size_t(k)], [&](CArchive& ar) { c->LoadBinData(ar, 80); });
            ADD_FAILURE() << "accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badCount);
        }
        EXPECT_EQ(c->R2L_GetMem(NewRequestId(), 0), held);
    }
    EXPECT_EQ(ArenaBytesInUse(), arenaBefore);
    EXPECT_LT(PeakKiB() - peakBefore, kLargeAllocationKiB);
    EXPECT_EQ(Bytes(held), std::vector<BYTE>({1, 2, 3, 4}));
}

// "GetAt" answers the entry at the index on request, "Mem Get At" selects it on Get; an index
// outside the array, an empty slot or no array give null. GetAt passes every trigger on with
// its id; Mem Get At sends both triggers with new ids also when it selected nothing.
TEST_F(MemoryBuffersTest, BufferPickersAnswerTheEntryOrNull)
{
    CMem* first = NewArenaMem(8);
    CMem* third = NewArenaMem(12);
    ASSERT_TRUE(first && third);
    CMemArray array = {first, nullptr, third};

    auto* getAt = Make<CInstGetAt>(TypeId::GetAt);
    auto* memGetAt = Make<CInstMemGetAt>(TypeId::MemGetAt);
    CArrayValueSource* arrayA = Feed(getAt, 0, kSrcMemArray);
    CArrayValueSource* arrayB = Feed(memGetAt, 0, kSrcMemArray);
    arrayA->mems = arrayB->mems = &array;
    CArrayValueSource* indexA = Feed(getAt, 1, kSrcInt);
    CArrayValueSource* indexB = Feed(memGetAt, 1, kSrcInt);
    CRecorder* sinkA = SinkAll(getAt);
    CRecorder* sinkB = SinkAll(memGetAt);
    EXPECT_EQ(memGetAt->R2L_GetMem(1, 0), nullptr);

    const struct {
        int index;
        CMem* expected;
    } cases[] = {{0, first}, {1, nullptr}, {2, third}, {-1, nullptr}, {3, nullptr}, {INT_MIN, nullptr},
                 {INT_MAX, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        indexA->intValue = indexB->intValue = c.index;
        EXPECT_EQ(getAt->R2L_GetMem(NewRequestId(), 0), c.expected);
        ClearLog(sinkB);
        const int id = NewRequestId();
        memGetAt->L2R_TriggerId(id, 2);
        EXPECT_EQ(memGetAt->R2L_GetMem(NewRequestId(), 0), c.expected);
        EXPECT_EQ(Outputs(sinkB), "0 1");
        EXPECT_TRUE(FreshIds(TriggerIds(sinkB), id));
    }
    // Without an array: null.
    arrayA->mems = arrayB->mems = nullptr;
    indexA->intValue = indexB->intValue = 0;
    EXPECT_EQ(getAt->R2L_GetMem(NewRequestId(), 0), nullptr);
    memGetAt->L2R_TriggerId(NewRequestId(), 2);
    EXPECT_EQ(memGetAt->R2L_GetMem(NewRequestId(), 0), nullptr);
    arrayA->mems = arrayB->mems = &array;

    // GetAt passes every trigger on, the same id again included; Mem Get At ignores inputs
    // 0 and 1.
    const int id = NewRequestId();
    for (short input : {0, 1, 1})
        getAt->L2R_TriggerId(id, input);
    EXPECT_EQ(Outputs(sinkA), "0 0 0");
    EXPECT_EQ(TriggerIds(sinkA), std::vector<int>({id, id, id}));
    ClearLog(sinkB);
    memGetAt->L2R_TriggerId(NewRequestId(), 0);
    memGetAt->L2R_TriggerId(NewRequestId(), 1);
    EXPECT_EQ(Outputs(sinkB), "");

    // The record Mem Get At selected belongs to the array's owner: when the owner drops it,
    // Mem Get At answers null, never the freed record.
    indexB->intValue = 2;
    memGetAt->L2R_TriggerId(NewRequestId(), 2);
    ASSERT_EQ(memGetAt->R2L_GetMem(NewRequestId(), 0), third);
    EXPECT_EQ(third->m_users, std::vector<CInstCustom*>{memGetAt});
    array[2] = nullptr;
    ReleaseArenaMem(third);
    EXPECT_EQ(memGetAt->R2L_GetMem(NewRequestId(), 0), nullptr);
    // Selecting another record leaves the first's user list; disconnecting or destroying the
    // component leaves the list it is on.
    indexB->intValue = 0;
    memGetAt->L2R_TriggerId(NewRequestId(), 2);
    EXPECT_EQ(first->m_users, std::vector<CInstCustom*>{memGetAt});
    memGetAt->Disconnect();
    EXPECT_TRUE(first->m_users.empty());
    EXPECT_EQ(memGetAt->R2L_GetMem(NewRequestId(), 0), nullptr);
    memGetAt->Reconnect();
    memGetAt->L2R_TriggerId(NewRequestId(), 2);
    EXPECT_EQ(first->m_users, std::vector<CInstCustom*>{memGetAt});
    auto* doomed = dynamic_cast<CInstMemGetAt*>(module->CreateInst(&engine, module, TypeId::MemGetAt, 40, 40));
    ASSERT_NE(doomed, nullptr);
    Feed(doomed, 0, kSrcMemArray)->mems = &array;
    doomed->L2R_TriggerId(NewRequestId(), 2);
    EXPECT_EQ(first->m_users.size(), 2u);
    delete doomed;
    EXPECT_EQ(first->m_users, std::vector<CInstCustom*>{memGetAt});
    ReleaseArenaMem(first);
    EXPECT_EQ(memGetAt->R2L_GetMem(NewRequestId(), 0), nullptr);
}

// "Mem to Integer" gives the buffer's arena address as a positive 32-bit integer and its size,
// sending both outputs with the incoming id; without a buffer it keeps what it had and sends
// nothing; a buffer outside the arena gives address 0, never a truncated pointer.
TEST_F(MemoryBuffersTest, MemToIntegerAnswersTheArenaAddressAndSize)
{
    auto* c = Make<CInstMemToInteger>(TypeId::MemToInteger);
    CArrayValueSource* source = Feed(c, 0, kSrcMem);
    CRecorder* sink = SinkAll(c);
    EXPECT_EQ(c->R2L_GetInt(1, 0), 0);
    EXPECT_EQ(c->R2L_GetInt(1, 1), 0);

    CMem* mem = NewArenaMem(16);
    ASSERT_NE(mem, nullptr);
    source->mem = mem;
    const int id = NewRequestId();
    c->L2R_TriggerId(id, 0);
    const int address = c->R2L_GetInt(1, 0);
    EXPECT_GT(address, 0);
    EXPECT_EQ(FromAddr32(DWORD(address)), static_cast<void*>(mem->m_pData));
    EXPECT_TRUE(ArenaContains(FromAddr32(DWORD(address))));
    EXPECT_EQ(c->R2L_GetInt(1, 1), 16);
    EXPECT_EQ(c->R2L_GetInt(1, 2), 0);
    EXPECT_EQ(Outputs(sink), "0 1");
    EXPECT_EQ(TriggerIds(sink), std::vector<int>({id, id}));

    // No buffer: everything stays.
    source->mem = nullptr;
    ClearLog(sink);
    c->L2R_TriggerId(NewRequestId(), 0);
    EXPECT_EQ(Outputs(sink), "");
    EXPECT_EQ(c->R2L_GetInt(1, 0), address);
    EXPECT_EQ(c->R2L_GetInt(1, 1), 16);

    std::vector<float> heap(6);
    CMem outside(heap.data(), 24);
    source->mem = &outside;
    c->L2R_TriggerId(NewRequestId(), 0);
    EXPECT_EQ(c->R2L_GetInt(1, 0), 0);
    EXPECT_EQ(c->R2L_GetInt(1, 1), 24);
    ReleaseArenaMem(mem);
}

// Push 1, push 2, pop: top 1 and N 1; two more pops: N 0, top 0.0, both triggers still sent
// with the incoming id; linking an input fires nothing.
TEST_F(MemoryBuffersTest, FloatStackPushesAndPops)
{
    auto* c = Make<CInstFloatStack>(TypeId::FloatStack);
    CArrayValueSource* value = Feed(c, 0, kSrcFloat);
    CRecorder* sink = SinkAll(c);
    CArrayValueSource* pusher = ValueSource();
    CLink* link = Connect(pusher, kSrcTrigger, c, 1);
    link->GetEnd()->NotifyLinksChanged();
    EXPECT_EQ(Outputs(sink), "");
    EXPECT_EQ(c->R2L_GetInt(1, 1), 0);

    const struct {
        short input;
        float value;
        float top;
        int count;
    } steps[] = {{1, 1.0f, 1.0f, 1}, {1, 2.0f, 2.0f, 2}, {2, 0, 1.0f, 1}, {2, 0, 0.0f, 0}, {2, 0, 0.0f, 0},
                 {1, -3.5f, -3.5f, 1}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.value);
        value->floatValue = s.value;
        ClearLog(sink);
        const int id = NewRequestId();
        c->L2R_TriggerId(id, s.input);
        EXPECT_EQ(c->R2L_GetFloat(1, 0), s.top);
        EXPECT_EQ(c->R2L_GetInt(1, 1), s.count);
        EXPECT_EQ(Outputs(sink), "0 1");
        EXPECT_EQ(TriggerIds(sink), std::vector<int>({id, id}));
    }
    EXPECT_EQ(c->R2L_GetFloat(1, 1), 0.0f);
    EXPECT_EQ(c->R2L_GetInt(1, 0), 0);
    ClearLog(sink);
    c->L2R_TriggerId(NewRequestId(), 0);
    EXPECT_EQ(Outputs(sink), "");
    EXPECT_EQ(c->R2L_GetInt(1, 1), 1);
}
