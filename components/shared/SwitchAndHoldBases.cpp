/*
 * Takes a trigger in a fixed order: the id and selection are stored before OnSelected runs, so an
 * override reads the newly selected input before output 0 sends.
 */
#include "components/shared/SwitchAndHoldBases.h"

#include "platform/Archive.h"

// ----- Switches -----

void CInstSwitchBase::LoadBinData(CArchive& ar, int version)
{
    if (version >= 40)
        ar >> m_selected;
}

void CInstSwitchBase::SaveBinData(CArchive& ar)
{
    ar << m_selected;
}

void CInstSwitchBase::L2R_TriggerId(int callId, short i)
{
    if (callId == m_lastCallId && BYTE(i) == m_selected)
        return;
    m_lastCallId = callId;
    m_selected = SelectionOf(i);
    OnSelected(callId);
    SendFromOutput(this, 0, callId);
}
