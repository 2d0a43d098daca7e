// CInstPitchToFreq: "Pitch to Freq" (type id 35). Turns a pitch stream (MIDI note numbers,
// fractional allowed) into a frequency stream relative to half the sample rate, the unit of
// the oscillators' "Freq": 440 x 2^((pitch - 57) / 12) / fs, so that note 69 gives
// 880 / fs, i.e. 440 Hz. The power of two is a 12-term power series of the exponential,
// evaluated on samples whose counter is a multiple of 4; the output holds in between.
//
// Connectors: input 0 "Pitch" (Stream, note numbers), output 0 "Frequency" (Stream).
//
// The scale s = 440 / (fs / 2) lives in one class-wide arena block (four equal floats) that
// the class's shared code unit names by address; it is made with the unit and freed with it
// (FreeSharedData), so no instance's removal can leave a running copy reading freed memory.
// Every instance with an engine listens to the engine's sample rate and rewrites the block;
// one block per process means engines of different rates share the last rate written.
//
// Threads: GUI thread (construction, listeners, the block); the code on the audio thread.
#pragma once

#include "components/shared/InstDynBase2.h"

class CInstPitchToFreq : public CInstDynBase2 {
public:
    CInstPitchToFreq(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Leaves the engine's sample-rate listeners (again: the editor's Disconnect may have).
    ~CInstPitchToFreq() override;

    // s from the engine's current rate (440 / 22050 without an engine) into the block.
    void SampleRateChanged() override;
    void Disconnect() override;
    void Reconnect() override;
    void FreeSharedData() override;

    // The scale this instance computed last.
    float GetScale() const { return m_scale; }
    // The class-wide block (four floats), null before the first instance and after
    // FreeSharedData.
    static float* GetScaleBlock() { return s_scaleBlock; }

    static CCodeUnit* s_classUnit;

private:
    static float* s_scaleBlock;
    CSynth* m_engine;  // the engine whose listener list it joins, null without one
    float m_scale = 0.0f;
};
