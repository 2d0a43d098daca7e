// What the Bus tests share: the end of a stream element's way through a bus, run in the arena.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine/CodeBuildTestSupport.h"

namespace bustest {

// Writes four lanes into the source's output cell, runs the device output's routine once and
// expects the doubler (fed through the bus) to hold twice each lane.
inline void ExpectDoubledThroughTheBus(codebuildtest::CTestOutput* out, CInstCustom* source, CInstCustom* doubler)
{
    BYTE* data = out->GetSoundProcess()->GetData();
    const float in[4] = {1.0f, -2.5f, 3.25f, 1e6f};
    std::memcpy(data + source->R2L_GetOffset(0), in, 16);
    out->RunSampleRoutine(0);
    const auto* cell = reinterpret_cast<const float*>(data + doubler->R2L_GetOffset(0));
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(cell[lane], 2.0f * in[lane]) << lane;
}

}  // namespace bustest
