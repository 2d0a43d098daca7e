// Pieces of the poly-section tests and benchmarks: the symbols of "MIDI to Poly", "Poly to
// Mono", a one-in one-out voice component and the envelopes, the envelopes' inputs, and an
// output device that is running.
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

// The five inputs of an envelope: outputs 0 "A", 1 "D" (Int), 2 "S" (Float), 3 "R" (Int),
// 4 "Hold" (Boolean), each answering with the value set here.
class CEnvelopeInputs : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    int R2L_GetInt(int, short i) override { return i == 0 ? a : i == 1 ? d : r; }
    float R2L_GetFloat(int, short i) override { return i == 2 ? s : float(R2L_GetInt(0, i)); }
    bool R2L_GetBoolean(int, short) override { return hold; }
    int a = 0, d = 0, r = 0;
    float s = 0.0f;
    bool hold = true;
};

// The envelope inputs' symbol: Int, Int, Float, Int, Boolean out.
inline std::unique_ptr<CSymbol> EnvelopeInputsSymbol()
{
    return modeltest::MakeSymbol(987, {},
                                 {{CT_INT, 4, 1}, {CT_INT, 4, 3}, {CT_FLOAT, 4, 5}, {CT_INT, 4, 7}, {CT_BOOLEAN, 4, 9}});
}
// An envelope's symbol: A, D, S, R, Hold in; one output of the given type (Mono or Poly).
inline std::unique_ptr<CSymbol> EnvelopeSymbol(int id, int outputType)
{
    return modeltest::MakeSymbol(id, {{CT_INT, 0, 1}, {CT_INT, 0, 3}, {CT_FLOAT, 0, 5}, {CT_INT, 0, 7}, {CT_BOOLEAN, 0, 9}},
                                 {{outputType, 6, 1}});
}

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
