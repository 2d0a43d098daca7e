// Fixture of the frame tests: frame components made through the factory in an engine's root
// module, fed by lane sources the test writes, played by an output device.
#pragma once

#include <cstring>

#include "components/stream/frames/FrameComponents.h"
#include "engine/SoundProcess.h"
#include "model/factory/TypeIds.h"
#include "tests/components/stream/wave/WaveMemTestSupport.h"

namespace frametest {

class FrameFixture : public wavememtest::WaveMemFixture {
protected:
    // A Poly source whose four lanes the test sets, through "Poly to Frame" into input of c.
    wavememtest::CLanes* FrameSource(CInstCustom* into, int input, CInstPolyToFrame** converter = nullptr)
    {
        auto* toFrame = Make<CInstPolyToFrame>(TypeId::PolyToFrame);
        wavememtest::CLanes* lanes = Lanes(toFrame, 0);
        Connect(toFrame, 0, into, input);
        if (converter)
            *converter = toFrame;
        return lanes;
    }
    // c's frame output 0 through "Frame to Poly" into an output device, compiled.
    codebuildtest::CTestOutput* PlayFrames(CInstCustom* c, CInstFrameToPoly** converter = nullptr)
    {
        auto* toPoly = Make<CInstFrameToPoly>(TypeId::FrameToPoly);
        Connect(c, 0, toPoly, 0);
        if (converter)
            *converter = toPoly;
        return Play(toPoly);
    }
    static BYTE* Data(codebuildtest::CTestOutput* out) { return out->GetSoundProcess()->GetData(); }
    static void SetActive(codebuildtest::CTestOutput* out, DWORD l0, DWORD l1, DWORD l2, DWORD l3)
    {
        DWORD* mask = reinterpret_cast<DWORD*>(Data(out) + CSoundProcess::kActiveMaskOffset);
        mask[0] = l0;
        mask[1] = l1;
        mask[2] = l2;
        mask[3] = l3;
    }
    // Block of lane of output 0's frame cell.
    static float* Block(codebuildtest::CTestOutput* out, CInstDynBase2* c, int lane)
    {
        return FrameBlock(Data(out), c->R2L_GetOffset(0), lane);
    }
};

}  // namespace frametest
