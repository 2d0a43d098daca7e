/*
 * Runs a hover tooltip as a small state machine on timers. Mouse moves relayed by the owner
 * restart the show timer while the pointer is inside the tool rectangle; when it fires, the window
 * is sized, placed by the pointer and shown, and the visible timer takes over. Hide ends either
 * phase and starts the reset timer, which brings back the normal delay. m_nTimer tells which of
 * the first two timers runs. SplitLines has to follow each change of m_text, because measuring and
 * line drawing go by m_lines.
 */
#include "schematic_window/popups/ZVToolTipCtrl.h"

#include <algorithm>

#include "gui_base/GdipHelpers.h"
#include "platform/graphics/Brush.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Pen.h"

namespace {

const char* const kFamily = "Tahoma";
const float kTextSize = 10.5f;
const gdip::ARGB kFill = 0xF0FDFDD5;
const gdip::ARGB kFrame = 0xE6202020;
const gdip::ARGB kTextColour = 0xFF202020;
// Layout width of the first line when measuring.
const float kFirstLineWidth = 600.0f;

}  // namespace

CZVToolTipCtrl::~CZVToolTipCtrl()
{
    DestroyWindow();
}

bool CZVToolTipCtrl::Create(gui::Window* owner)
{
    if (!owner)
        return false;
    m_pOwner = owner;
    return gui::PopupWindow::Create(owner, CRect(0, 0, 1, 1));
}

void CZVToolTipCtrl::KillRunningTimer()
{
    if (m_nTimer)
        KillTimer(m_nTimer);
    m_nTimer = 0;
}

void CZVToolTipCtrl::Enable(bool enable)
{
    // Unlike Hide, switching off does not touch the reset timer or the count of shown tips.
    if (!enable) {
        KillRunningTimer();
        ShowWindow(false);
    }
    m_bEnabled = enable ? 1 : 0;
}

void CZVToolTipCtrl::Hide()
{
    KillRunningTimer();
    ShowWindow(false);
    // The old reset timer is replaced, so the time counts from the latest hide: with an initial
    // delay of 1000 ms the quick mode ends 2000 ms later.
    if (m_nResetTimer)
        KillTimer(m_nResetTimer);
    m_nResetTimer = SetTimer(kResetTimer, m_nInitialDelay + 1000);
}

void CZVToolTipCtrl::RelayEvent(UINT message)
{
    switch (message) {
    case WM_MOUSEMOVE:
        CheckPointer();
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        Hide();
        break;
    default:
        break;
    }
}

void CZVToolTipCtrl::CheckPointer()
{
    CPoint screen;
    if (!ReadCursorPos(&screen))
        return;
    CPoint client = screen;
    if (m_pOwner)
        m_pOwner->ScreenToClient(&client);
    // While a tip is shown no new wait starts; a move then only hides it, and the next move inside
    // the rectangle begins a fresh wait.
    if (!m_toolRect.IsRectEmpty() && m_bEnabled && m_nTimer != kVisibleTimer && m_toolRect.PtInRect(client)) {
        m_cursorPos = screen;
        // Every move restarts the wait: a tip shows only once the pointer rests.
        m_nTimer = SetTimer(kShowTimer, m_bQuick ? kQuickDelayMs : m_nInitialDelay);
    }
    // A move message can arrive without any movement, so the position is compared with the rest
    // point; otherwise such a message would hide the tip.
    if (screen != m_cursorPos && m_nTimer == kVisibleTimer)
        Hide();
}

void CZVToolTipCtrl::SplitLines()
{
    m_lines.clear();
    const std::string& text = m_text.str();
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            m_lines.push_back(CString(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    // "a\nb" gives "a" and "b", "a\n" gives just "a", and "a\n\nb" keeps the empty line in the
    // middle.
    if (start < text.size())
        m_lines.push_back(CString(text.substr(start)));
}

CRect CZVToolTipCtrl::CalcSize()
{
    if (!IsWindow())
        return CRect();
    // Text measures the same on every surface: a scratch picture serves.
    gdip::Bitmap scratch(1, 1, gdip::PixelFormat32bppPARGB);
    gdip::Graphics g(&scratch);
    float maxWidth = 0.0f, totalHeight = 0.0f;
    const bool boldFirst = m_lines.size() >= 2;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const int style = (i == 0 && boldFirst) ? gdip::FontStyleBold : gdip::FontStyleRegular;
        const float layout = i == 0 ? kFirstLineWidth : float(m_nLineWidth);
        const gdip::RectF box = GdipMeasureText(&g, m_lines[i], kFamily, kTextSize, style, layout);
        maxWidth = std::max(maxWidth, box.Width);
        totalHeight += box.Height + 5.0f;
    }
    // A single line measured at 100.6 by 13 pixels gives a window of 112 by 22.
    return CRect(0, 0, int(maxWidth) + 12, int(totalHeight) + 4);
}

void CZVToolTipCtrl::ShowTip()
{
    const CRect size = CalcSize();
    const int x = std::min(m_cursorPos.x + 8, ScreenWidth() - size.Width());
    const int y = m_cursorPos.y + 24;
    MoveWindow(CRect(x, y, x + size.Width(), y + size.Height()));
    ShowWindow(true);
    Invalidate();
}

void CZVToolTipCtrl::OnTimer(UINT_PTR id)
{
    switch (id) {
    case kShowTimer:
        KillTimer(kShowTimer);
        m_nTimer = 0;
        // The tip may have been switched off during the wait, or another window may now cover the
        // rest point.
        if (!m_bEnabled || !IsOwnerAt(m_cursorPos))
            return;
        ShowTip();
        // Tips shown after the normal delay are counted, and the third switches to quick mode, so
        // the fourth waits only 100 ms. In quick mode the pending reset is cancelled instead, and
        // the Hide that ends this tip starts it again.
        if (!m_bQuick) {
            ++m_nShowCount;
        } else if (m_nResetTimer) {
            KillTimer(m_nResetTimer);
            m_nResetTimer = 0;
        }
        m_bQuick = m_nShowCount >= 3 ? 1 : 0;
        m_nTimer = SetTimer(kVisibleTimer, m_nVisibleTime);
        break;
    case kVisibleTimer:
        Hide();
        // The tip does not come back until the owner names a new tool rectangle.
        m_toolRect.SetRectEmpty();
        break;
    case kResetTimer:
        m_bQuick = 0;
        m_nShowCount = 0;
        break;
    default:
        break;
    }
}

void CZVToolTipCtrl::OnDestroy()
{
    m_nTimer = 0;
    m_nResetTimer = 0;
}

void CZVToolTipCtrl::OnPaint(gdip::Graphics& g, const CRect&)
{
    if (m_text.IsEmpty())
        return;
    const CRect client = gui::Window::GetClientRect();
    const float w = float(client.Width()), h = float(client.Height());
    gdip::SolidBrush fill{gdip::Color(kFill)};
    g.FillRectangle(&fill, 0.0f, 0.0f, w, h);
    gdip::Pen frame(gdip::Color(kFrame), 1.0f);
    // One pixel less each way, so that the right and bottom lines fall inside the client area.
    g.DrawRectangle(&frame, 0.0f, 0.0f, w - 1.0f, h - 1.0f);
    const bool boldFirst = m_lines.size() >= 2;
    float y = 2.0f;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const int style = (i == 0 && boldFirst) ? gdip::FontStyleBold : gdip::FontStyleRegular;
        const gdip::RectF layout(5.0f, y + 2.0f, w - 8.0f, h - 2.0f);
        GdipDrawText(&g, m_lines[i], kFamily, kTextSize, kTextColour, gdip::StringAlignmentNear,
                     gdip::StringAlignmentNear, &layout, style, false);
        y += GdipMeasureText(&g, m_lines[i], kFamily, kTextSize, gdip::FontStyleRegular, w).Height + 5.0f;
    }
}

bool CZVToolTipCtrl::ReadCursorPos(CPoint* point)
{
    return gui::GetCursorPos(point);
}

bool CZVToolTipCtrl::IsOwnerAt(CPoint screenPoint)
{
    return m_pOwner && gui::WindowFromPoint(screenPoint) == m_pOwner;
}

int CZVToolTipCtrl::ScreenWidth()
{
    return gui::GetSystemMetrics(SM_CXSCREEN);
}
