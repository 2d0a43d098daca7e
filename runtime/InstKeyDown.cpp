/*
 * Turns key messages into schematic triggers. An evaluation or a trigger rereads the enable input
 * and joins or leaves one of two engine lists, chosen by a flag fixed at construction. The key
 * handler stores the message's values, then triggers the outputs; R2L_GetInt answers from those
 * stored values.
 */
#include "runtime/InstKeyDown.h"

#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "engine/Synth.h"

CInstKeyDown::CInstKeyDown(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstKeyDown(engine, parent, symbol, x, y, false)
{
}

CInstKeyDown::CInstKeyDown(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, bool keyUp)
    : CInstCustom(engine, parent, symbol, x, y), m_pSynth(engine), m_keyUp(keyUp)
{
}

CInstKeyDown::~CInstKeyDown()
{
    // Runs even if the component never joined, so the engine's remove calls must accept an
    // unlisted one.
    JoinList(false);
}

void CInstKeyDown::JoinList(bool join)
{
    if (!m_pSynth)
        return;
    if (m_keyUp) {
        if (join)
            m_pSynth->AddKeyUpComponent(this);
        else
            m_pSynth->RemoveKeyUpComponent(this);
    } else {
        if (join)
            m_pSynth->AddKeyDownComponent(this);
        else
            m_pSynth->RemoveKeyDownComponent(this);
    }
}

void CInstKeyDown::ReadEnable()
{
    if (!m_pSynth)
        return;
    CConnIn* in = GetInput(0);
    const bool enabled = in && in->GetBoolean(NewCallId());
    m_enabled = enabled ? 1 : 0;
    // Not compared with the previous state: two true reads in a row make two add calls.
    JoinList(enabled);
}

void CInstKeyDown::Evaluate()
{
    ReadEnable();
}

void CInstKeyDown::L2R_TriggerId(int, short)
{
    ReadEnable();
}

int CInstKeyDown::R2L_GetInt(int, short i)
{
    switch (i) {
    case 0:
        return m_key;
    case 1:
        return m_repeatCount;
    case 2:
        return m_flags;
    default:
        return 0;
    }
}

void CInstKeyDown::OnKey(int key, int repeatCount, int flags)
{
    // Stored before the first trigger, so a read caused by output 0 already gets this key's repeat
    // count and flags.
    m_key = key;
    m_repeatCount = repeatCount;
    m_flags = flags;
    if (!m_pSynth)
        return;
    const int callId = NewCallId();
    for (short k = 0; k < 3; ++k) {
        if (CConnOut* out = GetOutput(k))
            out->SendTrigger(callId);
    }
}

CInstKeyUp::CInstKeyUp(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstKeyDown(engine, parent, symbol, x, y, true)
{
}
