/*
 * Draws and handles a driver list with a round button below it that opens the driver's control
 * panel. Painting and hit testing take the button's place from GetPanelButtonRect, which depends
 * on GetHeight and so on the channel count the derived component reports. A press is tried on the
 * button first and falls through to the list, and the button reacts only while a row is selected.
 */
#include "runtime/AsioDeviceList.h"

#include <algorithm>

#include "engine/AsioHost.h"
#include "engine/Synth.h"
#include "gui_base/MouseMsg.h"
#include "model/module/InstModule.h"
#include "platform/graphics/Graphics.h"

namespace {

const float kButtonSize = 1.6f;  // grid squares

}  // namespace

CAsioDeviceList::CAsioDeviceList(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                                 bool listAtLeft)
    : CInstDeviceList(engine, parent, symbol, x, y)
{
    m_singleSelect = 1;
    m_alignLeft = listAtLeft ? 1 : 0;
    m_linkSelected = 0;
    m_selectedColour = 0xFF000080;
    m_accentColour = 0xFF8080FF;
}

void CAsioDeviceList::FillItems()
{
    AsioListDrivers(m_items);
}

CString CAsioDeviceList::GetEmptyText()
{
    return "<no devices>";
}

int CAsioDeviceList::GetHeight()
{
    // The 2 extra squares keep the button, whose top is at height - 2, from overlapping the list.
    // With 4 channels and a list 6 high the result is max(11, 8) = 11, so the button starts at 9.
    return std::max(2 * GetChannelCount() + 3, CInstDeviceList::GetHeight() + 2);
}

gdip::RectF CAsioDeviceList::GetPanelButtonRect(float xOffset, float yOffset, float scale)
{
    const float left = m_alignLeft ? 0.5f : m_width - 2.1f;
    const float top = float(GetHeight()) - 2.0f;
    return gdip::RectF((left + xOffset) * scale, (top + yOffset) * scale, kButtonSize * scale, kButtonSize * scale);
}

void CAsioDeviceList::DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom)
{
    CInstDeviceList::DrawSnapped(graphics, px, py, zoom);
    if (!graphics || !(zoom > 0))
        return;
    const bool selected = HasSelection() != 0;
    // The pixel position is divided by the zoom because the rectangle multiplies its offsets by it
    // again: at zoom 8, px 80 becomes 10 squares, and a left edge of 0.5 lands at pixel 84.
    const gdip::RectF b = GetPanelButtonRect(float(px) / zoom, float(py) / zoom, zoom);
    gdip::SolidBrush disc{gdip::Color(selected ? 0xFF808080 : 0xFF737373)};
    graphics->FillEllipse(&disc, b.X, b.Y, b.Width, b.Height);
    // Two open arcs and a bar across them: a chain link, the sign of the driver's own panel.
    const float u = b.Width / 8.0f;
    gdip::Pen pen(gdip::Color(selected ? 0xFFFFFFFF : 0xFFC0C0C0), 0.1f * zoom);
    graphics->DrawArc(&pen, b.X + 1.4f * u, b.Y + 4.6f * u, 2.0f * u, 2.0f * u, 185.0f, 240.0f);
    graphics->DrawArc(&pen, b.X + 4.6f * u, b.Y + 1.4f * u, 2.0f * u, 2.0f * u, 15.0f, 240.0f);
    graphics->DrawLine(&pen, b.X + 3.0f * u, b.Y + 5.0f * u, b.X + 5.0f * u, b.Y + 3.0f * u);
}

bool CAsioDeviceList::HitEditArea(float x, float y)
{
    if (HasSelection()) {
        const gdip::RectF b = GetPanelButtonRect(0.0f, 0.0f, 1.0f);
        if (b.X <= x && x < b.X + b.Width && b.Y <= y && y < b.Y + b.Height)
            return true;
    }
    return CInstDeviceList::HitEditArea(x, y);
}

void CAsioDeviceList::OnMouse(CMouseMsg* msg)
{
    if (!msg || msg->m_kind != kMouseLeftDown)
        return;
    if (HasSelection()) {
        // Mouse positions count from the module's origin, so the component's own position is added
        // here, while HitEditArea works relative to the component and passes 0.
        const gdip::RectF b = GetPanelButtonRect(float(m_x), float(m_y), 1.0f);
        if (b.X <= msg->m_x && msg->m_x < b.X + b.Width && b.Y <= msg->m_y && msg->m_y < b.Y + b.Height) {
            AsioControlPanel();
            NotifySampleRateListeners();
            return;
        }
    }
    CInstDeviceList::OnMouse(msg);
}

void CAsioDeviceList::NotifySampleRateListeners()
{
    if (CSynth* engine = GetTopLevel())
        engine->NotifySampleRate();
}

void CAsioDeviceList::RedrawIfShown()
{
    CSynth* engine = GetTopLevel();
    if (engine && engine->m_pCurrentModule && GetParent() == engine->m_pCurrentModule)
        Redraw();
}
