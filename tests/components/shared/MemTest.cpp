// Memory buffer records: the user list, the owner's release order, the user protocol, the
// MemArray text, and the graph value's one-cell minimum.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "components/shared/Mem.h"
#include "model/SharedRecords.h"
#include "platform/Arena.h"

namespace {

// A component that keeps a buffer as the user protocol says and logs what it is told.
class CRecordingUser : public CInstCustom, public CMemUser {
public:
    CRecordingUser(const char* name, std::vector<std::string>* log)
        : CInstCustom(nullptr, nullptr, nullptr, 0, 0), m_name(name), m_log(log)
    {
    }
    ~CRecordingUser() override { ForgetMem(this, m_held); }

    void Take(CMem* mem) { FollowMem(this, m_held, mem); }

    void MemReleased(CMem* mem) override
    {
        // The buffer must still be allocated when a user is told: the owner frees it after.
        std::string entry = m_name + " told";
        if (mem == m_held) {
            const bool allocated = m_inUseWhileHeld && ArenaBytesInUse() >= m_inUseWhileHeld;
            entry += allocated ? " (buffer still there)" : " (buffer gone)";
            m_held = nullptr;
        } else {
            entry += " of another buffer";
        }
        m_log->push_back(entry);
    }

    CMem* m_held = nullptr;
    size_t m_inUseWhileHeld = 0;  // arena bytes in use while the buffer was allocated

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

}  // namespace

TEST(Mem, ReleaseTellsUsersInOrderBeforeTheBufferIsFreed)
{
    std::vector<std::string> log;
    CRecordingUser first("first", &log), second("second", &log);
    CInstCustom plain(nullptr, nullptr, nullptr, 0, 0);  // of another kind: skipped

    CMem* mem = NewArenaMem(64);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(mem->m_nSize, 64);
    EXPECT_EQ(mem->FloatCount(), 16);
    EXPECT_TRUE(ArenaContains(mem->m_pData));
    for (int i = 0; i < 16; i++)
        ASSERT_EQ(mem->m_pData[i], 0.0f);

    second.Take(mem);
    mem->AddUser(&plain);
    first.Take(mem);
    first.Take(mem);  // the same record again changes nothing
    ASSERT_EQ(mem->m_users, (std::vector<CInstCustom*>{&second, &plain, &first}));

    const size_t before = ArenaBytesInUse();
    first.m_inUseWhileHeld = second.m_inUseWhileHeld = before;
    ReleaseArenaMem(mem);
    EXPECT_EQ(mem, nullptr);
    EXPECT_LT(ArenaBytesInUse(), before);
    EXPECT_EQ(log, (std::vector<std::string>{"second told (buffer still there)",
                                             "first told (buffer still there)"}));
    EXPECT_EQ(first.m_held, nullptr);
    EXPECT_EQ(second.m_held, nullptr);
    ReleaseArenaMem(mem);  // null: nothing
}

TEST(Mem, UserThatSwitchedIsNotToldAndSecondReleaseFindsNobody)
{
    std::vector<std::string> log;
    CRecordingUser reader("reader", &log), stays("stays", &log);
    CMem a(nullptr, 8), b(nullptr, 16);

    reader.Take(&a);
    stays.Take(&a);
    reader.Take(&b);
    EXPECT_EQ(a.m_users, (std::vector<CInstCustom*>{&stays}));
    EXPECT_EQ(b.m_users, (std::vector<CInstCustom*>{&reader}));

    a.ReleaseUsers();
    EXPECT_EQ(log, (std::vector<std::string>{"stays told (buffer gone)"}));  // no buffer: data null
    EXPECT_TRUE(a.m_users.empty());
    EXPECT_EQ(reader.m_held, &b);

    a.ReleaseUsers();
    EXPECT_EQ(log.size(), 1u);

    // RemoveUser drops every entry equal to the component; a destroyed user leaves its list.
    b.AddUser(&stays);
    b.AddUser(&stays);
    b.RemoveUser(&stays);
    EXPECT_EQ(b.m_users, (std::vector<CInstCustom*>{&reader}));
    {
        CRecordingUser brief("brief", &log);
        brief.Take(&b);
        EXPECT_EQ(b.m_users.size(), 2u);
    }
    EXPECT_EQ(b.m_users, (std::vector<CInstCustom*>{&reader}));
    ForgetMem(&reader, reader.m_held);
    EXPECT_TRUE(b.m_users.empty());
}

TEST(Mem, UserLeavingWhileToldDoesNotSkipTheNext)
{
    // A user whose handler leaves the list itself, as a splitter releasing its parts may.
    struct CLeaving : CInstCustom, CMemUser {
        CLeaving(std::vector<int>* told, int id)
            : CInstCustom(nullptr, nullptr, nullptr, 0, 0), told(told), id(id)
        {
        }
        void MemReleased(CMem* mem) override
        {
            mem->RemoveUser(this);
            told->push_back(id);
        }
        std::vector<int>* told;
        int id;
    };
    std::vector<int> told;
    CLeaving one(&told, 1), two(&told, 2), three(&told, 3);
    CMem mem(nullptr, 0);
    mem.AddUser(&one);
    mem.AddUser(&two);
    mem.AddUser(&three);
    mem.ReleaseUsers();
    EXPECT_EQ(told, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(mem.m_users.empty());
}

TEST(Mem, ArenaBuffersRefuseWhatTheArenaCannotHold)
{
    EXPECT_EQ(NewArenaMem(-1), nullptr);
    EXPECT_EQ(NewArenaMem(INT_MAX), nullptr);  // above what the arena hands out in one block
    CMem* empty = NewArenaMem(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->m_nSize, 0);
    EXPECT_EQ(empty->FloatCount(), 0);
    EXPECT_TRUE(ArenaContains(empty->m_pData));  // even an empty buffer has an address
    ReleaseArenaMem(empty);

    CMem odd(nullptr, -8);
    EXPECT_EQ(odd.FloatCount(), 0);
}

TEST(Mem, LayoutTypesAndMemArrayText)
{
    EXPECT_EQ(MemLayoutType(1), CT_MEMMONO);
    EXPECT_EQ(MemLayoutType(2), CT_MEMSTEREO);
    EXPECT_EQ(MemLayoutType(0), CT_MEM);
    EXPECT_EQ(MemLayoutType(6), CT_MEM);

    CMem a(nullptr, 40), c(nullptr, 20);
    const CMemArray entries = {&a, nullptr, &c};
    EXPECT_STREQ(MemArrayText(&entries),
                 "n waves=3\r\nindex\tsize in bytes\r\n0\t\t40\t\r\n1\t\t\r\n2\t\t20\t\r\n");
    EXPECT_STREQ(MemArrayText(nullptr), "n waves=0\r\nindex\tsize in bytes\r\n");
    const CMemArray none;
    EXPECT_STREQ(MemArrayText(&none), "n waves=0\r\nindex\tsize in bytes\r\n");
}

TEST(Mem, GraphFromNoValuesHoldsOneZero)
{
    for (int count : {0, -5}) {
        SCOPED_TRACE(count);
        CValueArray graph;
        graph.AllocZeroed(count);
        ASSERT_EQ(graph.m_nCount, 1);
        EXPECT_EQ(graph.m_pCells[0], 0.0f);
    }
}
