/*
 * Turns a zoom value into a slider position on a logarithmic scale and keeps it, together with the
 * range, for the modifier it is attached to.
 */
#include "schematic_window/navigator/ZoomControl.h"

#include <cmath>
#include <utility>

CZoomControl::~CZoomControl()
{
    if (m_pModifier)
        m_pModifier->AttachZoomControl(nullptr);
}

void CZoomControl::Attach(CSchematicModifier* modifier)
{
    if (modifier == m_pModifier)
        return;
    if (m_pModifier)
        m_pModifier->AttachZoomControl(nullptr);
    m_pModifier = modifier;
    const BYTE enabled = modifier ? 1 : 0;
    if (modifier)
        modifier->AttachZoomControl(this);
    if (enabled != m_bEnabled) {
        m_bEnabled = enabled;
        Invalidate();
    }
}

float CZoomControl::PositionOf(float value) const
{
    const float span = m_fMaximum - m_fMinimum;
    float p = 0.0f;
    // A value halfway through the range gives ln(50.5) / ln(100), about 0.85, so the lower half of
    // the range takes most of the slider's travel.
    if (span > 0.0f && m_fScale > 0.0f)
        p = float(std::log(double((value - m_fMinimum) / span) * 99.0 + 1.0) / std::log(100.0));
    // Not a number (below the minimum's reach) and anything outside go to the nearer end.
    if (!(p > 0.0f))
        return 0.0f;
    return p > 1.0f ? 1.0f : p;
}

void CZoomControl::SetRange(float value, float minimum, float maximum, float scale)
{
    if (maximum < minimum)
        std::swap(minimum, maximum);
    m_fMinimum = minimum;
    m_fMaximum = maximum;
    m_fScale = scale;
    // PositionOf reads the stored bounds and scale, so they must be set before this call.
    m_fPosition = PositionOf(value);
    Invalidate();
}

void CZoomControl::SetValue(float value)
{
    m_fPosition = PositionOf(value);
    Invalidate();
}
