// The sound process as the component model uses it: its data block and output list.
#include <gtest/gtest.h>

#include "platform/Arena.h"
#include "runtime/SoundProcess.h"

// Checks the memory block a CSoundProcess owns, from creation through resizing to release, and
// that its output list ignores duplicates.
TEST(SoundProcessTest, DataBlockIsLowAlignedAndZeroed)
{
    CSoundProcess p(nullptr);
    ASSERT_NE(p.m_pData, nullptr);
    EXPECT_EQ(p.m_dataSize, 120000);
    EXPECT_TRUE(ArenaContains(p.m_pData));
    EXPECT_EQ(uintptr_t(p.m_pData) % 16, 0u);
    for (int k = 0; k < p.m_dataSize; k += 499)
        ASSERT_EQ(p.m_pData[k], 0);
    p.SetDataSize(64);
    EXPECT_EQ(p.m_dataSize, 64);
    // A negative size drops the block and is stored as 0, not as -1.
    p.SetDataSize(-1);
    EXPECT_EQ(p.m_pData, nullptr);
    EXPECT_EQ(p.m_dataSize, 0);
}

TEST(SoundProcessTest, OutputsAreListedOnce)
{
    CSoundProcess p(nullptr, 256);
    // Made-up addresses suffice as long as AddOutput compares and stores pointers without
    // dereferencing them.
    auto* a = reinterpret_cast<CConnOut*>(0x100);
    auto* b = reinterpret_cast<CConnOut*>(0x200);
    p.AddOutput(a);
    p.AddOutput(b);
    p.AddOutput(a);
    ASSERT_EQ(p.m_outputs.GetSize(), 2);
    EXPECT_EQ(p.m_outputs[0], a);
    EXPECT_EQ(p.m_outputs[1], b);
}
