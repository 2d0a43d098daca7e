// The host's timing for a schematic:
//
//   "Timing Info"      179  Float BPM -> Float sample rate, Float tempo
//   "Sample Position"  180  Trigger start -> Poly: the host position cell of the engine's main
//                           sound process minus the start latched by the trigger
//
// "Timing Info" follows the engine's sample rate as a sample-rate listener; its BPM input only
// sets the tempo (for trying a schematic at a tempo), firing nothing. "Sample Position"
// generates code that reads its cell through a pointer kept in arena state, so the pointer can
// move without a recompile: it is refreshed at every code build and whenever the audio device
// changes (the device components tell the engine's sample-rate listeners, which it joins), and
// points at a process-wide zero cell without an engine or main sound process. Only a plug-in
// host writes the cell and advances the engine's sample counter; in the player both stay 0.
//
// Threads: GUI thread (construction, triggers, device changes); the code build runs under the
// engine lock, and the pointer is moved under it.
#pragma once

#include "components/shared/CodeState.h"
#include "components/shared/InstDynBase2.h"
#include "model/InstCustom.h"

class CInstTimingInfo : public CInstCustom {
public:
    CInstTimingInfo(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Leaves the engine's listener list.
    ~CInstTimingInfo() override;

    void L2R_TriggerId(int callId, short i) override;
    float R2L_GetFloat(int callId, short i) override;
    void SampleRateChanged() override;
    void Disconnect() override;
    void Reconnect() override;

    // Stores each value that differs from the stored one and is not -1.0, firing its output
    // (0 the sample rate, 1 the tempo) with a new call id.
    void SetTimingValues(float sampleRate, float tempo);

private:
    CSynth* m_engine;
    float m_tempo = 120.0f;
    float m_sampleRate = 44100.0f;
};

class CInstSamplePosition : public CInstDynBase2 {
public:
    CInstSamplePosition(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Leaves the engine's lists.
    ~CInstSamplePosition() override;

    // Points at the host position cell of the engine's current main sound process, or at the
    // zero cell without an engine or main process.
    void UpdatePositionCell();

    void L2R_TriggerId(int callId, short i) override;
    int R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short i) override;
    void SampleRateChanged() override;
    void Disconnect() override;
    void Reconnect() override;

    // What running code reads: the cell it points at, and the start.
    const float* GetPositionCell() const;
    float GetStart() const { return m_state.Get() ? m_state->start : 0.0f; }
    // The process-wide cell that holds 0.0.
    static const float* ZeroCell();

private:
    struct SState {
        DWORD cell;   // 32-bit address of the position cell
        float start;  // the latched start
    };
    void PointAt(const float* cell);

    CSynth* m_engine;
    CCodeState<SState> m_state;
};
