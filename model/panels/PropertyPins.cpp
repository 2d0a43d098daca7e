/*
 * Routes requests that reach a properties panel's module pins to the component owning the panel.
 * Value requests go through the helper to the owner's output, while text is chosen by pin index.
 * Triggers take the opposite direction and end in the owner's change handler. Neither pin stores a
 * value, so each request asks the owner afresh.
 */
#include "model/panels/PropertyPins.h"

#include "model/panels/PropertiesHelper.h"

namespace {

// The property input pins whose String answer is not the owner's value.
const int kCaptionPin = 1;
const int kEmptyPin = 2;

}  // namespace

// ===== CInstPropertyIn =====

CInstPropertyIn::CInstPropertyIn(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                                 CPropertiesHelper* properties)
    : CInstAllIn(engine, parent, symbol, x, y), m_pProperties(properties)
{
}

float CInstPropertyIn::R2L_GetFloat(int callId, short)
{
    return m_pProperties ? m_pProperties->GetOwnerFloat(callId, short(m_inIndex)) : 0.0f;
}

int CInstPropertyIn::R2L_GetInt(int callId, short)
{
    return m_pProperties ? m_pProperties->GetOwnerInt(callId, short(m_inIndex)) : 0;
}

bool CInstPropertyIn::R2L_GetBoolean(int callId, short)
{
    return m_pProperties && m_pProperties->GetOwnerBoolean(callId, short(m_inIndex));
}

DWORD* CInstPropertyIn::R2L_GetColor(int callId, short)
{
    return m_pProperties ? m_pProperties->GetOwnerColor(callId, short(m_inIndex)) : nullptr;
}

CString CInstPropertyIn::R2L_GetString(int callId, short, CInstCustom*)
{
    if (!m_pProperties)
        return CString();
    // The index is the one the helper copied from the replaced pin. For example, pin 1 returns the
    // caption, pin 0 the owner output's text, and pin 3 calls the owner's own R2L_GetString with
    // 3.
    if (m_inIndex == kCaptionPin)
        return m_pProperties->GetOwnerLabel();
    if (m_inIndex == kEmptyPin)
        return m_pProperties->GetEmptyString();
    return m_pProperties->GetOwnerString(callId, short(m_inIndex));
}

// ===== CInstPropertyOut =====

CInstPropertyOut::CInstPropertyOut(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                                   CPropertiesHelper* properties)
    : CInstAllOut(engine, parent, symbol, x, y), m_pProperties(properties)
{
}

void CInstPropertyOut::L2R_TriggerId(int callId, short)
{
    // The owner's handler runs inside this call, under the same call id.
    if (m_pProperties)
        m_pProperties->OwnerChanged(callId);
}
