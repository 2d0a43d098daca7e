// CInstPanelBase: the base of the components that carry a prefab properties panel and show a
// properties sign ("P" on a grey tab) on their schematic body ("Trigger Button", "Colour").
//
// It owns the component's CPropertiesHelper (model/panels/PropertiesHelper.h), made on demand by
// the derived class (CreateProperties) on the first toggle on or when a record says there was one,
// and deleted with the component (with the panel it holds). Toggling on makes the helper and its
// panel when missing and pushes the current value into the panel; toggling off only hides the sign:
// helper and panel stay.
//
// Record (after the component header, before the derived class's data): byte shown (any
// non-zero byte loads as 1), byte has-properties, then the helper's layout record when
// has-properties is set.
//
// The sign, while shown, at pixel point (x, y) and scale s (pixels per grid square): a tab
// R = (x + 2.2s, y + 3.75s, 2.8s, 2.5s) with its shadow (0x80808080, moved by 0.4s), the
// tab (0xFF606060: an ellipse and a band across its second quarter) and a letter P stroked
// in 0xFFE6E6E6, 0.18s wide.
//
// Threads: GUI thread only.
#pragma once

#include "model/InstCustom.h"
#include "platform/graphics/GdipTypes.h"

class CInstPanelBase : public CInstCustom {
public:
    CInstPanelBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Deletes the helper and the panel attached to it.
    ~CInstPanelBase() override;

    // ----- the operation added by the class -----

    // Makes the helper (none here: the derived classes know their panels).
    virtual void CreateProperties();

    // ----- record -----
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    // ----- properties panel -----
    bool GetFlag() override { return m_bShown != 0; }
    CPropertiesHelper* GetProperties() override { return m_pProperties; }
    void ToggleFlag() override;
    // The value pushed into the panel with a new call id; nothing without a helper.
    void WriteProperties() override;
    // The panel detached and deleted, unless the helper's keep byte holds it.
    void DeletePropertiesPanel() override;
    // An undo or redo of a panel value: pushed into the panel while the sign is shown.
    void SetTextFromArray(const CStringArray* texts) override;

    // ----- drawing -----
    void Draw(gdip::Graphics* graphics, float scale, CInstCustom* positionSource, gdip::RectF* clip) override;
    void DrawSnapped(gdip::Graphics* graphics, int px, int py, float scale) override;

    // The properties sign at pixel point (x, y).
    static void DrawPropertiesSign(gdip::Graphics* graphics, float x, float y, float scale);

protected:
    BYTE m_bShown = 0;                           // the sign is shown and the panel is on
    CPropertiesHelper* m_pProperties = nullptr;  // owned; null until made
};
