// Components between the signal path and Float values: "Mono to Float" reads lane 0 of a
// mono stream every sample for the GUI side, "Float to Poly" puts a Float into every voice's
// lane of a poly stream when the voice starts.
//
// Threads: GUI thread (construction, triggers, compile requests under the engine lock); the
// value "Mono to Float" reads is written by the audio thread's routine.
#pragma once

#include "components/shared/CodeState.h"
#include "components/shared/InstDynBase2.h"

// "Mono to Float" (type id 227). Inputs: 0 Mono, 1 Trigger (a poll); output 0 Float.
// Every sample its code stores lane 0 of input 0 into the value in its state block. The
// engine keeps it in its monitor list and compiles it into the main routine after the
// device's inputs, so it runs although nothing pulls it: construction adds it, Disconnect
// takes it out, Reconnect puts it back, destruction removes it. Reading output 0 answers the
// value and records it as last read; a trigger on either input is passed on (same id) only
// when the value differs from the last read one, so a poll through input 1 passes changes.
class CInstMonoToFloat : public CInstDynBase2 {
public:
    CInstMonoToFloat(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstMonoToFloat() override;

    void Disconnect() override;
    void Reconnect() override;

    float R2L_GetFloat(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;
    // Its input takes the Mono type whatever its source offers.
    void L2R_InOutTypeChanged(int callId, short i) override;

    float GetValue() const { return m_state->value; }

private:
    struct SState {
        float value;  // lane 0 of the input, written by the routine every sample
    };
    CCodeState<SState> m_state;
    float m_lastRead = 0.0f;
};

// "Float to Poly" (type id 19). Input 0 Float; output 0 Poly. Emits no code: its output is
// one 16-byte cell laid out once per pass, into whose lane the input's Float is written when
// a lane is initialised. Only the first lane request of a pass reads and writes (the lane
// does not count), so of the four lane requests of one pass only the first lane is written.
// A trigger on the input only updates the kept value.
class CInstFloatToPoly : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    void R2L_AllocateOffsets(int callId, int* cursor, short i) override;
    int R2L_GetOffset(short i) override;
    void R2L_InitLane(int callId, CSoundProcess* process, int lane, short i) override;
    void L2R_TriggerId(int callId, short i) override;

    float GetValue() const { return m_value; }

private:
    int m_layoutPass = -1;
    int m_initPass = -1;
    int m_outOffset = 0;  // data offset of the output cell; 0 (the zero cell) until laid out
    float m_value = 0.0f;
};
