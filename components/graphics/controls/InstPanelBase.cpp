// The panel component base: the properties helper, its toggle and record, and the sign.
#include "components/graphics/controls/InstPanelBase.h"

#include "model/module/InstModule.h"
#include "model/panels/PropertiesHelper.h"
#include "platform/Archive.h"
#include "platform/graphics/Brush.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/GraphicsPath.h"
#include "platform/graphics/Pen.h"

CInstPanelBase::CInstPanelBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CInstPanelBase::~CInstPanelBase()
{
    delete m_pProperties;
}

void CInstPanelBase::CreateProperties() {}

// ----- record -----

void CInstPanelBase::LoadBinData(CArchive& ar, int version)
{
    BYTE shown = 0, hasProperties = 0;
    ar >> shown >> hasProperties;
    m_bShown = shown ? 1 : 0;
    // No layout record follows when the second byte is zero, so reading on would consume the
    // derived class's data.
    if (!hasProperties)
        return;
    if (!m_pProperties)
        CreateProperties();
    if (m_pProperties) {
        m_pProperties->LoadBin(ar, version);
    } else {
        // A class that makes no helper still reads the layout, so that what follows in the
        // file is read from its own place.
        CPropertiesHelper unused(this, nullptr, 0);
        unused.LoadBin(ar, version);
    }
}

void CInstPanelBase::SaveBinData(CArchive& ar)
{
    // The second byte has to agree with whether SaveBin runs below, because LoadBinData decides by
    // it whether to read a layout.
    ar << BYTE(m_bShown ? 1 : 0) << BYTE(m_pProperties ? 1 : 0);
    if (m_pProperties)
        m_pProperties->SaveBin(ar);
}

// ----- properties panel -----

void CInstPanelBase::ToggleFlag()
{
    // An existing helper and panel are used again, and only the value is pushed anew. The flag
    // flips last, so GetFlag still reads false while the value is being pushed. A class that makes
    // no helper still toggles its sign.
    if (!m_bShown) {
        if (!m_pProperties)
            CreateProperties();
        if (m_pProperties && !m_pProperties->GetPanel())
            CreatePropertiesPanel();
        if (m_pProperties)
            m_pProperties->SendTrigger(NewCallId(), 0);
    }
    m_bShown = m_bShown ? 0 : 1;
}

void CInstPanelBase::WriteProperties()
{
    if (m_pProperties)
        m_pProperties->SendTrigger(NewCallId(), 0);
}

void CInstPanelBase::DeletePropertiesPanel()
{
    if (!m_pProperties || m_pProperties->GetKeep() != 0)
        return;
    CInstModule* panel = m_pProperties->GetPanel();
    if (!panel)
        return;
    // Detached before the delete: the helper deletes the panel it holds, so a pointer left there
    // would be deleted a second time with the helper.
    m_pProperties->AttachPanel(nullptr);
    delete panel;
}

void CInstPanelBase::SetTextFromArray(const CStringArray* texts)
{
    // The texts themselves are not read; a non-empty array only signals that the panel needs the
    // current value again.
    if (texts && texts->GetSize() > 0 && m_bShown && m_pProperties)
        m_pProperties->SendTrigger(NewCallId(), 0);
}

// ----- drawing -----

void CInstPanelBase::Draw(gdip::Graphics* graphics, float scale, CInstCustom* positionSource, gdip::RectF* clip)
{
    CInstCustom::Draw(graphics, scale, positionSource, clip);
    if (m_bShown)
        DrawPropertiesSign(graphics, float(m_x) * scale, float(m_y) * scale, scale);
}

void CInstPanelBase::DrawSnapped(gdip::Graphics* graphics, int px, int py, float scale)
{
    CInstCustom::DrawSnapped(graphics, px, py, scale);
    if (m_bShown)
        DrawPropertiesSign(graphics, float(px), float(py), scale);
}

void CInstPanelBase::DrawPropertiesSign(gdip::Graphics* graphics, float x, float y, float s)
{
    // At s = 10 and x = y = 0 the tab is (22, 37.5, 28, 25), and the band below fills y from 43.75
    // to 50.
    const gdip::RectF r(x + 2.2f * s, y + 3.75f * s, 2.8f * s, 2.5f * s);
    gdip::SolidBrush shadow{gdip::Color(0x80808080)};
    graphics->FillEllipse(&shadow, r.X + 0.4f * s, r.Y + 0.4f * s, r.Width, r.Height);
    gdip::SolidBrush tab{gdip::Color(0xFF606060)};
    graphics->FillEllipse(&tab, r);
    graphics->FillRectangle(&tab, r.X, r.Y + r.Height / 4.0f, r.Width, r.Height / 4.0f);

    const float px = r.X + 0.45f * r.Width, py = r.Y + 0.55f * r.Height;
    const float pw = 0.15f * r.Width, ph = 0.3f * r.Height;
    // The stem runs upwards, then along the top to px + 0.75 pw, which is the top centre of the
    // arc's box. The half turn ends at the bottom centre, at half the letter's height, and the
    // last line returns to the stem, so the pieces join without a gap.
    gdip::GraphicsPath letter;
    letter.AddLine(px, py + ph, px, py);
    letter.AddLine(px, py, px + 0.75f * pw, py);
    letter.AddArc(px + pw / 2.0f, py, pw / 2.0f, ph / 2.0f, -90.0f, 180.0f);
    letter.AddLine(px + 0.75f * pw, py + ph / 2.0f, px, py + ph / 2.0f);
    gdip::Pen pen(gdip::Color(0xFFE6E6E6), 0.18f * s);
    graphics->DrawPath(&pen, &letter);
}
