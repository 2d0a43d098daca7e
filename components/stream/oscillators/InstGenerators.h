// The simple generators of the signal path: "Sine" (type id 33), "Ramp" (32), "Sine LFO"
// (46), "Ramp LFO" (45), "Impulse" (36) and "Mono Counter" (343).
//
// The phase generators keep a phase v in cycles per lane (the variable `var`, 0 when the lane
// is initialised) and wrap it once per update: 1 is subtracted where the new phase is at
// least 1 (or no number).
//   Sine      inputs 0 "Freq" (relative to half the sample rate), 1 "Phase" (cycles); every
//             sample v += Freq / 2 and the output is the engine's 65536-point sine table at
//             nearest((v + Phase) x 65536) mod 65536 (nearest rounds half to even), no
//             interpolation. An SSE2 form (cvtps2dq) and an x87 form (fistp per lane) of
//             the index, chosen by g_hasSse2 when the class unit is first compiled, give the
//             same values; both read the four entries into one register (SineTableLanes).
//             One unit per class.
//   Ramp      input 0 (frequency as above); every sample v += f / 2, output v (0 to 1).
//   Sine LFO  as Sine, updated only on samples whose counter is a multiple of 4, with
//             v += 4 f (f in cycles per sample); the output holds between updates.
//   Ramp LFO  input 0; every fourth sample v += f, output v; holds between updates.
// "Impulse" (no inputs; one Poly output) gives 1.0 on the first sample of a lane and 0.0
// afterwards. A trigger starts one voice: a new sound process whose lane 0 is started and at
// once released, handed to every "Poly to Mono" section downstream; the process ends after
// the next audio block. Further triggers do nothing while that process lives.
// "Mono Counter" (input 0 "Reset" Trigger; one Poly output) outputs a count that every run
// of a routine containing it advances by 1 in each lane. The count lives in the component
// (arena memory), not in a data block: lane initialisation does not reset it, a trigger on
// input 0 does.
//
// Threads: GUI thread (construction); the code runs on the audio thread. The Impulse's
// trigger and the counter's reset come on the thread that delivers the trigger and take the
// engine lock.
#pragma once

#include "components/shared/CodeState.h"
#include "components/shared/InstDynBase2.h"
#include "components/stream/LaneCode.h"
#include "platform/Collections.h"

class CCodeUnit;

// The assembler texts: "Sine" and "Sine LFO" (sse2 selects the form), and the others.
CString SineText(bool sse2);
CString RampText();
CString SineLfoText(bool sse2);
CString RampLfoText();

// The four phase generators: a fixed text each, named whenever they have a symbol.
class CInstSine : public CInstFixedCode {
public:
    CInstSine(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    void FreeSharedData() override;
    static CCodeUnit* s_classUnit;
};

class CInstRamp : public CInstFixedCode {
public:
    CInstRamp(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
};

class CInstSineLFO : public CInstFixedCode {
public:
    CInstSineLFO(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
};

class CInstRampLFO : public CInstFixedCode {
public:
    CInstRampLFO(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
};

class CInstImpulse : public CInstDynBase2 {
public:
    // Registers as a poly source when it has an engine.
    CInstImpulse(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Unregisters and deletes the processes it made (their sections are told).
    ~CInstImpulse() override;

    // Gathers the running sections downstream and compiles them, as "MIDI to Poly" does.
    void vCompile(int passId, BYTE* dataBlock) override;
    // Starts an impulse unless one is still sounding (engine lock taken).
    void L2R_TriggerId(int callId, short i) override;
    void OnProcessRemoved(CSoundProcess* process) override;
    void FreeProcesses() override;
    void Register() override;
    void Unregister() override;
    void Disconnect() override;
    void Reconnect() override;

    // ----- for tests -----
    bool IsBusy() const { return m_busy != 0; }
    int GetProcessCount() const { return m_processes.GetSize(); }
    CSoundProcess* GetProcess(int k) const { return m_processes[k]; }
    int GetSectionCount() const { return m_sections.GetSize(); }

private:
    int m_compilePass = -1;
    BYTE m_busy = 0;                      // set from a trigger until its process goes
    CArrayT<CSoundProcess*> m_processes;  // made here and still alive; they own themselves
    CArrayT<CInstCustom*> m_sections;     // running "Poly to Mono" of the last compile
};

class CInstMonoCounter : public CInstDynBase2 {
public:
    CInstMonoCounter(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Input 0 sets the count of every lane to 0; other inputs do nothing.
    void L2R_TriggerId(int callId, short i) override;

    // The four lanes of the count (arena memory); null when the arena was exhausted.
    const float* GetCount() const { return m_blocks.Get() ? m_blocks->count : nullptr; }

private:
    struct SBlocks {
        alignas(16) float increment[4];
        alignas(16) float count[4];
    };
    CCodeState<SBlocks> m_blocks;
};
