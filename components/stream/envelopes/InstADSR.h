// The linear-segment envelope generators of the signal path: "ADSR" (type id 28, CInstADSR),
// updated every fourth sample and clamped to 0..1, and "ADSR (sampling rate)" (type id 217,
// CInstADSRSamplingRate), updated every sample.
//
// Connectors: input 0 "A" (Int, attack in samples), 1 "D" (Int, decay in samples), 2 "S"
// (Float, sustain level), 3 "R" (Int, release in samples), 4 "Hold" (Boolean); one Stream
// output (the envelope, 0 to 1).
//
// Each lane runs its own envelope. Its stage variable holds 1 attack, 2 decay, 3 sustain,
// 4 release, 5 free; the code compares it against the half-way thresholds. Per update: in
// attack the value rises by `attack` and moves on to decay at 1; in decay it falls by `decay`
// to the sustain level and moves on to sustain; in sustain it is the sustain level; from the
// release on it falls by `release`, and at 0 or below the stage becomes 5 and the value 0.
// The first release update uses the step written when the lane started (from S); it then
// replaces the step by the level held at the note-off times the reciprocal estimate of
// `relSamples`, so that a release from any level lasts about R samples.
//
// Nothing in the code leaves the sustain stage: the sound process writes 4.0 into the stage
// of a lane it releases when the envelope registered the lane's stage cell with it (Hold
// true), and frees the lane once the stage has reached 5. With Hold false the envelope
// neither holds nor releases its lane.
//
// The inputs are read when a compile initialises a lane (OnLaneInit) and when a voice starts
// in it (OnLaneStart): a change of A, D, S, R or Hold affects the next voice.
//
// Threads: GUI thread (construction); the lane hooks run under the engine lock on the thread
// that builds the code or starts the voice; the code runs on the audio thread.
#pragma once

#include "components/shared/InstDynBase2.h"

class CCodeUnit;

// What the two envelopes share: the text, the per-lane parameters and the registration.
class CInstADSRBase : public CInstDynBase2 {
public:
    // The per-lane parameters of one voice, from the inputs A, D, S, R.
    struct SParams {
        float attack, decay, sustain, release, relSamples;
    };
    // everyFourth: the "ADSR" form (updates on samples whose counter is a multiple of 4,
    // times of fewer than 5 samples raised to 5, output clamped), else the per-sample form
    // (times raised to at least 2).
    static SParams ComputeParams(bool everyFourth, int a, int d, float s, int r);
    // The assembler text of either form.
    static CString CodeText(bool everyFourth);

    // The voice-init record lists the variables and this component, so that a voice start
    // re-initialises the lane and calls OnLaneStart and RegisterStage.
    void R2L_InitData(int callId, CCompileInstList* record, short i) override;
    // Writes the parameters into the lane and registers its stage when Hold is true.
    void OnLaneInit(int passId, CSoundProcess* process, int lane, short i) override;
    // Writes the parameters into the lane of the new voice.
    void OnLaneStart(int callId, CSoundProcess* process, int lane) override;
    // Registers the lane's stage cell with the process when Hold is true.
    void RegisterStage(int callId, CSoundProcess* process, int lane) override;

protected:
    CInstADSRBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, bool everyFourth);

private:
    void WriteParams(int callId, CSoundProcess* process, int lane);
    bool ReadHold(int callId);

    bool m_everyFourth;
};

class CInstADSR : public CInstADSRBase {
public:
    CInstADSR(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    void FreeSharedData() override;
    static CCodeUnit* s_classUnit;
};

class CInstADSRSamplingRate : public CInstADSRBase {
public:
    CInstADSRSamplingRate(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
};
