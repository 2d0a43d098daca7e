// The switch and sample-and-hold bases: what a "... Switch" and a "... Sample and Hold" do
// with triggers and requests, whatever their value type. The Float, Int and String members
// (components/data/flow/Switches.h) and "Colour Switch" and "Area Sample and Hold" (components/
// graphics/) derive from them; a member answers its type's request (R2L_GetFloat,
// R2L_GetColor, ...) from the value its base keeps, and says what its record holds.
//
// Inputs are read into the kept value with ReadInput (components/shared/PinAccess.h), with the
// call id of the trigger or request being handled unless a new id is named: a Float, Int or
// String input always, a Colour or Area input only when it answers one. A trigger goes on from
// output 0 with the caller's id.
//
// Threads: whichever thread delivers the trigger or the request; no lock, the kept values are
// plain members.
#pragma once

#include "components/shared/PinAccess.h"
#include "model/InstCustom.h"
#include "platform/String.h"
#include "platform/Types.h"

// ----- Switches -----

// "Outputs data from the input which most recently changed". A trigger whose call id equals the
// last one taken while it arrives on the input already selected is dropped; any other trigger
// selects its input and goes on. So one source linked to both inputs passes twice with one id,
// and the later input ends selected.
//
// Record (after the common one; no length or version of its own): u8 the selected input, from
// format version 40 (below it nothing is read and input 0 stays selected).
class CInstSwitchBase : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
    void L2R_TriggerId(int callId, short i) override;

    // 1 selects input 1; every other value input 0.
    BYTE GetSelectedInput() const { return m_selected; }

protected:
    int SelectedIndex() const { return m_selected == 1 ? 1 : 0; }
    // What a trigger on input i leaves as the selection: the low byte of its index, kept as it
    // is (and saved so); a member that keeps only 0 or 1 says so here.
    virtual BYTE SelectionOf(short i) const { return BYTE(i); }
    // Runs between selecting the input and passing the trigger on.
    virtual void OnSelected(int callId) {}

    int m_lastCallId = -1;  // -1: nothing has triggered or asked yet
    BYTE m_selected = 0;    // the selection the last trigger left
};

// A switch that keeps the selected input's value: read when a trigger selects it, by Evaluate
// (after creation or load, with a new id), and by the very first request when nothing
// triggered before it. Every other request answers the kept value without asking any input.
template <class T>
class CInstCachedSwitch : public CInstSwitchBase {
public:
    using CInstSwitchBase::CInstSwitchBase;

    void Evaluate() override { ReadInput(this, SelectedIndex(), NewCallId(), m_value); }

protected:
    void OnSelected(int callId) override { ReadInput(this, SelectedIndex(), callId, m_value); }
    // The kept value, read first when this is the first request and nothing triggered before.
    T& Answer(int callId)
    {
        if (m_lastCallId == -1) {
            m_lastCallId = callId;
            ReadInput(this, SelectedIndex(), callId, m_value);
        }
        return m_value;
    }

    T m_value{};
};

// ----- Sample and Holds -----

// A trigger on input 1 takes the value of input 0 (read with the trigger's id), holds it and
// goes on; triggers on other inputs are ignored. Requests answer the held value, so a change
// of input 0 alone changes nothing. With dropsRepeats a trigger whose id equals the last one
// taken is dropped. The base keeps no record: a member that saves its value says so.
template <class T>
class CInstSampleAndHold : public CInstCustom {
public:
    CInstSampleAndHold(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                       bool dropsRepeats = false)
        : CInstCustom(engine, parent, symbol, x, y), m_dropsRepeats(dropsRepeats)
    {
    }

    void L2R_TriggerId(int callId, short i) override
    {
        if (i != 1)
            return;
        if (m_dropsRepeats) {
            if (callId == m_lastTriggerId)
                return;
            m_lastTriggerId = callId;
        }
        ReadInput(this, 0, callId, m_held);
        SendFromOutput(this, 0, callId);
    }

    const T& GetHeldValue() const { return m_held; }

protected:
    T m_held{};

private:
    int m_lastTriggerId = -1;
    const bool m_dropsRepeats;
};
