/*
 * Three components query the plug-in linked to input 0, or receive its parameter changes, and keep
 * the latest answer in their members. Triggers and L2R_SetVstParameter refresh those members, then
 * fire outputs. The R2L getters return only what is stored, so a member must be written before
 * SendFromOutput.
 */
#include "components/stream/plugins/VstComponents.h"

#include "components/shared/PinAccess.h"
#include "components/stream/plugins/VstParamInfo.h"
#include "model/links/ConnIn.h"

// ----- "VST CanDo" -----

bool CInstVstCanDo::Ask()
{
    const CString text = InputText(this, 1, NewCallId());
    CConnIn* plugin = GetInput(0);
    const bool before = m_answer;
    // With nothing linked the answer is false, so removing the link after a true answer counts as
    // a change at the next trigger.
    m_answer = plugin ? plugin->R2L_GetVstCanDo(NewCallId(), text) : false;
    return m_answer != before;
}

void CInstVstCanDo::Evaluate()
{
    Ask();
    SendFromOutput(this, 1, NewCallId());
}

void CInstVstCanDo::L2R_TriggerId(int callId, short)
{
    if (Ask())
        SendFromOutput(this, 1, callId);
}

bool CInstVstCanDo::R2L_GetBoolean(int, short i)
{
    return i == 1 && m_answer;
}

// ----- "VST Parameter" -----

void CInstVstParameterInfo::L2R_TriggerId(int callId, short i)
{
    if (i != 1)
        return;
    const int index = InputInt(this, 1, callId);
    CConnIn* plugin = GetInput(0);
    // The record is valid only until the plug-in's next answer, so its fields are copied at once.
    // Without a record the old values stay, and the outputs still fire.
    if (CVstParamInfo* info = plugin ? plugin->R2L_GetParamInfo(NewCallId(), index) : nullptr) {
        m_value = info->m_value;
        m_name = info->m_name;
        m_display = info->m_display;
        m_label = info->m_label;
    }
    for (int k = 0; k < 4; ++k)
        SendFromOutput(this, k, callId);
}

void CInstVstParameterInfo::L2R_SetVstParameter(int callId, int index, float value, short)
{
    if (index != InputInt(this, 1, NewCallId()))
        return;
    m_value = value;
    SendFromOutput(this, 0, callId);
}

float CInstVstParameterInfo::R2L_GetFloat(int, short i)
{
    return i == 0 ? m_value : 0.0f;
}

CString CInstVstParameterInfo::R2L_GetString(int, short i, CInstCustom*)
{
    switch (i) {
    case 1:
        return m_name;
    case 2:
        return m_display;
    case 3:
        return m_label;
    default:
        return CString();
    }
}

// ----- "VST Parameter Change" -----

void CInstVstParameterChange::L2R_SetVstParameter(int callId, int index, float, short)
{
    // Only the index is compared: 3, 3, 5 fires twice, whatever the values. The initial -1 lets
    // index 0 fire.
    if (index == m_index)
        return;
    m_index = index;
    SendFromOutput(this, 0, callId);
}

int CInstVstParameterChange::R2L_GetInt(int, short)
{
    return m_index;
}
