// CInstDelay: "Delay" (type id 77). Delays lane 0 of a mono stream by NS samples through a
// ring of 131072 floats held by the component: stage 2 puts ring[position] on the output,
// stage 3 writes the input there and advances the position, back to 0 at the length. Code
// that reads the output in stage 1 therefore sees it one sample later. Lanes 1-3 of the
// output keep what they hold (the cell is stored whole, with the same lanes 1-3).
//
// Connectors: input 0 "In" (Mono), input 1 "NS" (Int, samples; clamped to 1..131071, so 0
// delays by one sample); one Mono output.
//
// The ring, position and length are one arena block whose addresses the code text embeds;
// every routine holding the component shares them and they survive rebuilds. A new length
// (an evaluation or a trigger on either input) clears the ring and restarts the position;
// lane initialisations and voice-init records clear the ring and keep the position.
//
// Threads: GUI thread; the length, position and ring change under the engine lock, so the
// audio routine never sees a half-cleared ring. The routine uses them without a lock.
#pragma once

#include "components/shared/CodeState.h"
#include "components/shared/InstDynBase2.h"

class CInstDelay : public CInstDynBase2 {
public:
    static constexpr int kRingFloats = 131072;
    struct SState {
        DWORD position;  // next sample of the ring, 0 .. length - 1
        DWORD length;    // the delay in samples, 1 .. 131071 (40000 after construction)
        float ring[kRingFloats];
    };

    CInstDelay(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    // Retypes the input, then reads the length.
    void Evaluate() override;
    // Reads the length with callId, whichever input the trigger came through.
    void L2R_TriggerId(int callId, short i) override;
    void R2L_InitData(int callId, CCompileInstList* record, short i) override;
    void OnLaneInit(int passId, CSoundProcess* process, int lane, short i) override;
    // Sends Mono up input 0.
    void L2R_InOutTypeChanged(int callId, short i) override;

    // The block the code runs on; null when the arena was exhausted.
    const SState* GetState() const { return m_state.Get(); }

private:
    // Under the engine lock: length from input 1, clamped; ring cleared, position 0.
    void ReadLength(int callId);
    void ClearRing();

    CCodeState<SState> m_state;
};
