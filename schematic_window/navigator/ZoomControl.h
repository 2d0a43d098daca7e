// CZoomControl: the zoom slider observer of the schematic modifier. It keeps the range, the
// scale and the slider position (0.0 to 1.0) of a zoom on a logarithmic scale; the minimum
// maps to 0 and the maximum to 1. The window around it (painting, dragging) is the host's:
// Invalidate is the hook a host overrides to repaint. The player attaches none.
//
// Threads: GUI thread only.
#pragma once

#include "platform/Types.h"
#include "schematic_window/modifier/SchematicModifier.h"

class CZoomControl : public CSchZoomControlFace {
public:
    ~CZoomControl() override;

    // Nothing when unchanged; the old modifier lets go of this control, the new one (when not
    // null) is told to attach it, which hands over the range and zoom; enabled follows.
    void Attach(CSchematicModifier* modifier);

    void SetModifier(CSchematicModifier* modifier) override { m_pModifier = modifier; }
    // Stores the bounds (swapped when the maximum is the smaller) and the scale, then places
    // the slider at the value.
    void SetRange(float value, float minimum, float maximum, float scale) override;
    void SetValue(float value) override;

    // The slider position of a value: ln(((v - min) / (max - min)) * 99 + 1) / ln(100) with a
    // positive span and scale, else 0; limited to 0 to 1.
    float PositionOf(float value) const;

    float GetPosition() const { return m_fPosition; }
    float GetMinimum() const { return m_fMinimum; }
    float GetMaximum() const { return m_fMaximum; }
    float GetScale() const { return m_fScale; }
    bool IsEnabled() const { return m_bEnabled != 0; }
    CSchematicModifier* GetModifier() const { return m_pModifier; }

protected:
    // Repaint request (with erase) of the host's window; counted here.
    virtual void Invalidate() { ++m_invalidations; }

public:
    int m_invalidations = 0;

private:
    float m_fPosition = 0.0f;
    float m_fScale = 0.0f;
    float m_fMaximum = 0.0f;
    float m_fMinimum = 0.0f;
    BYTE m_bEnabled = 0;
    CSchematicModifier* m_pModifier = nullptr;
};
