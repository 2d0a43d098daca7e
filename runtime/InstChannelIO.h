// The channel and plug-in I/O components: Left Out and Right Out (a sound card's left and
// right channel), Mono Out (a signal sent to a plug-in host) and VST input (a signal received
// from a plug-in host), and the callback record of a library in the program's own plug-in
// format.
//
// In the player none of them reaches a device or a host: each registers with the engine and
// keeps its place in the design, so that designs holding them load, link and compile. The
// Left Out and Right Out slots keep one of each per engine (the factory refuses a second);
// a relink that reaches a Mono Out has the engine build its own routines; a VST input feeds
// silence from a ring that nothing fills, advancing its read position once per frame.
//
// Threads: GUI thread. The removals from the engine's Mono Out and VST input lists take the
// engine lock inside the engine; Left Out and Right Out take it themselves to clear their
// slot. The VST input's code runs on the audio thread under the engine lock.
#pragma once

#include "components/shared/CodeState.h"
#include "components/shared/InstDynBase2.h"
#include "components/shared/InstOfKind.h"
#include "model/InstCustom.h"
#include "platform/String.h"
#include "platform/Types.h"

// Left Out and Right Out: one Mono input; the component holds its engine slot while it is
// in the design. One class, the channel chosen by the kind.
enum class EChannelOut : BYTE { Left, Right };

class CInstChannelOut : public CInstCustom {
public:
    CInstChannelOut(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, EChannelOut channel);
    ~CInstChannelOut() override;
    void Disconnect() override;
    void Reconnect() override;

private:
    // Under the engine lock: the slot is emptied when it holds this component.
    void LeaveSlot();

    CSynth* m_pSynth;  // the engine the component was made in, or null; not owned
    CInstCustom* CSynth::*m_slot;  // the engine's field for this channel (m_pXLeftOut or m_pXRightOut)
};

// The factory's classes.
using CInstLeftOut = CInstOfKind<CInstChannelOut, EChannelOut::Left>;
using CInstRightOut = CInstOfKind<CInstChannelOut, EChannelOut::Right>;

// Mono Out: one Mono input, registered in the engine's Mono Out list.
class CInstMonoOut : public CInstCustom {
public:
    CInstMonoOut(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstMonoOut() override;
    void Disconnect() override;
    void Reconnect() override;
    // The engine builds its own routines (CSynth::BuildMainCode) with the call id.
    void L2R_ReLink(int callId, short i) override;
    // A new call id, and R2L_SetInOutType with type Poly through input 0 (no once-per-id
    // check).
    void L2R_InOutTypeChanged(int callId, short i) override;
    bool L2R_AmIRunning(int callId, short i) override;

private:
    CSynth* m_pSynth;  // not owned; null outside an engine
};

// VST input: one Mono output fed by compiled code from a ring of floats that a plug-in host
// would fill; in the player the ring stays silent.
class CInstVstInput : public CInstDynBase2 {
public:
    // Ring floats reserved, and the part the code reads (the read position modulo this).
    static constexpr int kRingReserved = 16384;
    static constexpr int kRingUsed = 8192;

    CInstVstInput(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstVstInput() override;
    void Disconnect() override;
    void Reconnect() override;

    const float* GetRing() const { return m_ring.Get() ? m_ring->samples : nullptr; }
    // The read position: advanced by one per frame by the component's code, reduced modulo
    // kRingUsed only when read.
    int GetRingIndex() const { return m_ringIndex.Get() ? *m_ringIndex.Get() : 0; }

private:
    struct SRing {
        float samples[kRingReserved];
    };

    CSynth* m_pSynth;  // not owned; null outside an engine
    // Both in the low arena, since the generated code embeds their addresses.
    CCodeState<SRing> m_ring;
    CCodeState<int> m_ringIndex;
};
