// Pieces of the poly-section tests and benchmark: the symbols of "MIDI to Poly", "Poly to
// Mono" and a one-in one-out voice component, and an output device that is running.
#pragma once

#include <memory>

#include "tests/engine/CodeBuildTestSupport.h"

namespace polytest {

// An output device that answers the running question as a selected device does.
class CRunningOutput : public codebuildtest::CTestOutput {
public:
    using CTestOutput::CTestOutput;
    bool L2R_AmIRunning(int, short) override { return m_selected; }
};

// Midi in; Frequency, Pitch, Vel (Poly) and Gate (PolyBoolean) out.
inline std::unique_ptr<CSymbol> MidiToPolySymbol()
{
    return modeltest::MakeSymbol(980, {{CT_MIDI, 0, 1}},
                                 {{CT_POLY, 4, 1}, {CT_POLY, 4, 2}, {CT_POLY, 4, 3}, {CT_POLYBOOLEAN, 4, 4}});
}
// Poly in; Mono and String out.
inline std::unique_ptr<CSymbol> PolyToMonoSymbol()
{
    return modeltest::MakeSymbol(981, {{CT_POLY, 0, 1}}, {{CT_MONO, 4, 1}, {CT_STRING, 4, 3}});
}
// Poly in, Poly out.
inline std::unique_ptr<CSymbol> VoiceSymbol()
{
    return modeltest::MakeSymbol(982, {{CT_POLY, 0, 1}}, {{CT_POLY, 4, 1}});
}

}  // namespace polytest
