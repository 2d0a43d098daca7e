/*
 * Routes triggers and value requests by a Boolean or by the input selected last. A trigger is
 * pushed out through L2R_TriggerId, and a reader it reaches can pull the value back through an R2L
 * getter. The last Boolean links these paths: it filters input-2 triggers, decides Int Select's
 * answer and goes into the record.
 */
#include "components/data/flow/Switches.h"

#include "components/shared/PinAccess.h"
#include "platform/Archive.h"

// ----- Switches -----

CString CInstStringSwitch::R2L_GetString(int callId, short, CInstCustom*)
{
    return InputText(this, SelectedIndex(), callId);
}

// ----- Selects -----

CInstSelectBase::CInstSelectBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                                 bool dropsRepeats)
    : CInstCustom(engine, parent, symbol, x, y), m_dropsRepeats(dropsRepeats)
{
}

void CInstSelectBase::LoadBinData(CArchive& ar, int version)
{
    // Reading a byte for an older record would consume the start of whatever follows it in the
    // archive.
    if (version < 75)
        return;
    BYTE value = 0;
    ar >> value;
    m_lastBoolean = value != 0;
}

void CInstSelectBase::SaveBinData(CArchive& ar)
{
    ar << BYTE(m_lastBoolean ? 1 : 0);
}

bool CInstSelectBase::ReadChoice(int callId)
{
    return InputBoolean(this, 2, callId);
}

void CInstSelectBase::L2R_TriggerId(int callId, short i)
{
    if (m_dropsRepeats) {
        if (callId == m_lastTriggerId)
            return;
        m_lastTriggerId = callId;
    }
    const bool b = ReadChoice(callId);
    bool passes = false;
    switch (i) {
    case 0: passes = !b; break;
    case 1: passes = b; break;
    case 2:
        passes = b != m_lastBoolean;
        // Replaced before the send below, because Int Select answers from it while the trigger
        // runs. With false kept, a first true passes and a second true does not.
        m_lastBoolean = b;
        break;
    default: break;
    }
    if (passes)
        SendFromOutput(this, 0, callId);
}

template <class T>
T CInstCachedSelect<T>::Answer(int callId)
{
    if (callId == m_cacheCallId)
        return m_value;
    // Set before the inputs are read, so a request that loops back with the same id gets the old
    // value instead of recursing.
    m_cacheCallId = callId;
    const bool useTrue = Choice(callId);
    ReadInput(this, useTrue ? 1 : 0, callId, m_value);
    return m_value;
}

template class CInstCachedSelect<float>;
template class CInstCachedSelect<int>;

CString CInstStringSelect::R2L_GetString(int callId, short, CInstCustom*)
{
    return InputText(this, ReadChoice(callId) ? 1 : 0, callId);
}

DWORD* CInstStringSelect::R2L_GetColor(int callId, short)
{
    return InputColour(this, ReadChoice(callId) ? 1 : 0, callId);
}

// ----- Sample and Holds -----

template <class T>
void CInstSavedSampleAndHold<T>::LoadBinData(CArchive& ar, int version)
{
    if (version >= 40)
        ar >> this->m_held;
}

template <class T>
void CInstSavedSampleAndHold<T>::SaveBinData(CArchive& ar)
{
    ar << this->m_held;
}

// The member bodies are defined only here, so each held type needs its instantiation for other
// files to link.
template class CInstSavedSampleAndHold<float>;
template class CInstSavedSampleAndHold<int>;
template class CInstSavedSampleAndHold<CString>;
