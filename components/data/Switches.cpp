/*
 * Passes one of several inputs, or a stored sample, to output 0. A switch follows the input
 * triggered last, a select follows the Boolean on input 2, and a sample and hold stores input 0
 * when input 1 is triggered. Stored values are updated before a trigger is sent on, because
 * components downstream may pull them during the send. ReadAs lets one template body serve several
 * value types, while the string switch and select read their input at request time.
 */
#include "components/data/Switches.h"

#include "components/graphics/PinAccess.h"
#include "platform/Archive.h"

namespace {

// Input k of the owner read as the family's value type, with the call id.
template <class T>
T ReadAs(CInstCustom* owner, int k, int callId);

template <>
float ReadAs<float>(CInstCustom* owner, int k, int callId)
{
    return InputFloat(owner, k, callId);
}

template <>
int ReadAs<int>(CInstCustom* owner, int k, int callId)
{
    return InputInt(owner, k, callId);
}

template <>
CString ReadAs<CString>(CInstCustom* owner, int k, int callId)
{
    return InputText(owner, k, callId);
}

}  // namespace

// ----- Switches -----

void CInstSwitchBase::LoadBinData(CArchive& ar, int version)
{
    // Earlier records have no selection to read, so m_selected keeps its present value.
    if (version >= 40)
        ar >> m_selected;
}

void CInstSwitchBase::SaveBinData(CArchive& ar)
{
    ar << m_selected;
}

void CInstSwitchBase::L2R_TriggerId(int callId, short i)
{
    // Both must match: id 5 on input 0 and then on input 1 passes twice and moves the selection,
    // but a second id 5 on input 1 is dropped.
    if (callId == m_lastCallId && BYTE(i) == m_selected)
        return;
    m_lastCallId = callId;
    m_selected = BYTE(i);
    // Cached switches read the newly selected input here, so the value is current before the send
    // below.
    OnSelected(callId);
    SendFromOutput(this, 0, callId);
}

template <class T>
void CInstCachedSwitch<T>::Evaluate()
{
    // No caller's id exists here, so a new one is made. m_lastCallId stays as it is, and a switch
    // still at -1 reads again on its first request.
    m_value = ReadAs<T>(this, SelectedIndex(), NewCallId());
}

template <class T>
void CInstCachedSwitch<T>::OnSelected(int callId)
{
    m_value = ReadAs<T>(this, SelectedIndex(), callId);
}

template <class T>
T CInstCachedSwitch<T>::Answer(int callId)
{
    // Only a switch with no trigger or request so far reads here; later requests get the cached
    // value whatever their id.
    if (m_lastCallId == -1) {
        m_lastCallId = callId;
        m_value = ReadAs<T>(this, SelectedIndex(), callId);
    }
    return m_value;
}

// The template bodies are in this .cpp, so a value type gets its code by being instantiated here,
// and it needs a ReadAs too.
template class CInstCachedSwitch<float>;
template class CInstCachedSwitch<int>;

CString CInstStringSwitch::R2L_GetString(int callId, short, CInstCustom*)
{
    return ReadAs<CString>(this, SelectedIndex(), callId);
}

// ----- Selects -----

CInstSelectBase::CInstSelectBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                                 bool dropsRepeats)
    : CInstCustom(engine, parent, symbol, x, y), m_dropsRepeats(dropsRepeats)
{
}

CString CInstSelectBase::GetDescription()
{
    return "Selects data from one of the first two inputs based on the value of the boolean input.\nUse this to "
           "flick between two values based on whether a particular condition is true or false";
}

void CInstSelectBase::LoadBinData(CArchive& ar, int version)
{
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

// Input 0 passes while the Boolean is false and input 1 while it is true. Input 2 passes on a
// change: with false remembered, a trigger reading true passes, and the next one reading true does
// not.
void CInstSelectBase::L2R_TriggerId(int callId, short i)
{
    if (m_dropsRepeats) {
        if (callId == m_lastTriggerId)
            return;
        // The id counts as seen even if the trigger is then held back.
        m_lastTriggerId = callId;
    }
    const bool b = ReadChoice(callId);
    bool passes = false;
    switch (i) {
    case 0: passes = !b; break;
    case 1: passes = b; break;
    case 2:
        passes = b != m_lastBoolean;
        // Triggers on inputs 0 and 1 leave the remembered Boolean alone, so they cannot hide a
        // change from input 2.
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
    // Marked before the inputs are read, so a feedback request with this id gets the previous
    // value instead of recursing.
    m_cacheCallId = callId;
    const bool useTrue = Choice(callId);
    m_value = ReadAs<T>(this, useTrue ? 1 : 0, callId);
    return m_value;
}

template class CInstCachedSelect<float>;
template class CInstCachedSelect<int>;

CString CInstStringSelect::R2L_GetString(int callId, short, CInstCustom*)
{
    return ReadAs<CString>(this, ReadChoice(callId) ? 1 : 0, callId);
}

DWORD* CInstStringSelect::R2L_GetColor(int callId, short)
{
    return InputColour(this, ReadChoice(callId) ? 1 : 0, callId);
}

// ----- Sample and Holds -----

template <class T>
CString CInstSampleAndHold<T>::GetDescription()
{
    return "When a trigger is receievd, this component takes a sample from the first input and holds it until the "
           "next trigger is received";
}

template <class T>
void CInstSampleAndHold<T>::LoadBinData(CArchive& ar, int version)
{
    if (version >= 40)
        ar >> m_held;
}

template <class T>
void CInstSampleAndHold<T>::SaveBinData(CArchive& ar)
{
    ar << m_held;
}

template <class T>
void CInstSampleAndHold<T>::L2R_TriggerId(int callId, short i)
{
    // A trigger on input 0 neither samples nor passes on.
    if (i != 1)
        return;
    if (m_dropsRepeats) {
        if (callId == m_lastTriggerId)
            return;
        m_lastTriggerId = callId;
    }
    m_held = ReadAs<T>(this, 0, callId);
    SendFromOutput(this, 0, callId);
}

template class CInstSampleAndHold<float>;
template class CInstSampleAndHold<int>;
template class CInstSampleAndHold<CString>;
