// The band-limited wave-table oscillators: "Sawtooth" (type id 27), "Sawtooth DB" (196),
// "Sawtooth HB" (157), "Sawtooth NI" (72) and "Triangle" (165).
//
// Per sample and per lane each chooses one of the engine's 256 tables of 2048 points (table
// n holds harmonics 1..n of the saw, or the first n odd harmonics of the triangle) by the
// approximate reciprocal of the frequency, advances a phase accumulator (cycles, wrapped
// once per sample when it reaches 1) and reads the table at (phase + phase input) x 2048,
// interpolated linearly from the nearest point towards the next one ("Sawtooth NI": the
// nearest point only).
//
// Connectors (all Stream): input 0 "Freq" (cycles per sample x 2, i.e. relative to half the
// sample rate), input 1 "Phase" (cycles), one output (the wave, about -1..1).
//
// Table choice n (its low 8 bits select the table):
//   Sawtooth     nearest(min(r(f), 255) - 0.5),      phase step f / 2
//   Sawtooth DB  nearest(min(2 r(f), 255) - 0.5),    phase step f / 2
//   Sawtooth HB  nearest(min(r(2 f), 255) - 0.5),    phase step f / 2
//   Sawtooth NI  nearest(min(r(2 f), 255) - 0.5),    phase step f, no interpolation
//   Triangle     nearest(min(r(2 f), 255) - 0.5),    phase step f
// r is the processor's reciprocal estimate (rcpps), nearest rounds half to even.
//
// "Sawtooth" has an SSE2 form (cvtps2dq) and an x87 form (fistp per lane), chosen by
// g_hasSse2 when its class unit is first compiled; both give the same values. "Sawtooth",
// "Sawtooth HB" and "Triangle" compile once per class.
//
// Threads: GUI thread (construction); the code runs on the audio thread. The wave tables may
// still be filling while the code runs: they read as silence until then.
#pragma once

#include "components/shared/InstDynBase2.h"

class CCodeUnit;

// The five oscillators differ only in their text; the kind selects it.
enum EWaveOscKind { kOscSaw, kOscSawDB, kOscSawHB, kOscSawNI, kOscTriangle };

// The assembler text of one oscillator (sse2 matters only for kOscSaw).
CString WaveOscillatorText(EWaveOscKind kind, bool sse2);

class CInstWaveOscillator : public CInstDynBase2 {
protected:
    // Requests the oscillator's wave table from an engine, writes the text and compiles it
    // (through classUnit when the class shares one).
    CInstWaveOscillator(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                        EWaveOscKind kind, CCodeUnit** classUnit);
};

class CInstSawtooth : public CInstWaveOscillator {
public:
    CInstSawtooth(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    void FreeSharedData() override;
    static CCodeUnit* s_classUnit;
};

class CInstSawtoothDB : public CInstWaveOscillator {
public:
    CInstSawtoothDB(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
};

class CInstSawtoothHB : public CInstWaveOscillator {
public:
    CInstSawtoothHB(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    void FreeSharedData() override;
    static CCodeUnit* s_classUnit;
};

class CInstSawtoothNI : public CInstWaveOscillator {
public:
    CInstSawtoothNI(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
};

class CInstTriangle : public CInstWaveOscillator {
public:
    CInstTriangle(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    void FreeSharedData() override;
    static CCodeUnit* s_classUnit;
};
