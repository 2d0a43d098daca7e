// Checks shared by the mix-cell tests of the input connector and of the wireless receiver:
// the bytes of one mix instruction, and a run of the emitted mix code in the arena against a
// float32 reference.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

#include "platform/Arena.h"
#include "platform/Threads.h"
#include "tests/model/ProtocolTestSupport.h"

namespace modeltest {

// One mix instruction: 0F <opcode> 85 <offset 32>, that is <op> xmm0,[ebp+offset].
inline std::vector<BYTE> MixInstr(BYTE opcode, DWORD offset)
{
    return {0x0F, opcode, 0x85, BYTE(offset), BYTE(offset >> 8), BYTE(offset >> 16), BYTE(offset >> 24)};
}

inline std::vector<BYTE> CatBytes(std::initializer_list<std::vector<BYTE>> parts)
{
    std::vector<BYTE> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Runs the routine at the start of buffer 20 times, with random cells at the sources' offsets
// of a process's data block, and expects the 16-byte cell at mixOffset to hold, lane by lane,
// their sum in float32 taken in source order (every other round with small values).
inline void ExpectMixSumsLikeFloat32(CSynth* engine, BYTE* buffer, const std::vector<CStreamSource*>& sources,
                                     int mixOffset, unsigned seed)
{
    SetAudioThreadFpMode();
    CTapProcess process(engine);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    for (int round = 0; round < 20; ++round) {
        std::vector<float> cells(sources.size() * 4);
        for (size_t s = 0; s < sources.size(); ++s) {
            for (size_t lane = 0; lane < 4; ++lane)
                cells[4 * s + lane] = value(random) * (round % 2 ? 1e-3f : 1.0f);
            std::memcpy(process.m_pData + sources[s]->m_offset, &cells[4 * s], 16);
        }
        CallRoutine(buffer, process.m_pData, 0);
        float mix[4];
        std::memcpy(mix, process.m_pData + mixOffset, 16);
        for (size_t lane = 0; lane < 4; ++lane) {
            volatile float reference = cells[lane];
            for (size_t s = 1; s < sources.size(); ++s)
                reference = reference + cells[4 * s + lane];
            EXPECT_EQ(mix[lane], reference) << "round " << round << " lane " << lane;
        }
    }
}

}  // namespace modeltest
