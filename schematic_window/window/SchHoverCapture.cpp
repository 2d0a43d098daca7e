/*
 * Keeps one highlighted rectangle in step with the mouse capture: Track takes or swaps the
 * rectangle, Release gives it up, and both can mark its area for repaint.
 */
#include "schematic_window/window/SchHoverCapture.h"

#include "platform/Geometry.h"
#include "platform/window/Window.h"

void CSchHoverCapture::Track(bool show, const gdip::RectF& rect, bool invalidate)
{
    if (!show) {
        if (m_bActive)
            Release(invalidate);
        return;
    }
    if (m_bActive) {
        if (m_rect.Equals(rect))
            return;
        m_bActive = 0;
        if (invalidate)
            Invalidate(m_rect);
    }
    if (m_pWindow)
        m_pWindow->SetCapture();
    m_rect = rect;
    m_bActive = 1;
    if (invalidate)
        Invalidate(m_rect);
}

void CSchHoverCapture::Release(bool invalidate)
{
    m_bActive = 0;
    // Only a capture this window holds is let go: a component's drag keeps its own.
    if (m_pWindow && gui::Window::GetCapture() == m_pWindow)
        gui::Window::ReleaseCapture();
    // Marked before m_rect is cleared, or the area to repaint would be lost.
    if (invalidate)
        Invalidate(m_rect);
    m_rect = gdip::RectF();
}

void CSchHoverCapture::Invalidate(const gdip::RectF& rect)
{
    if (!m_pWindow)
        return;
    // Adding 0.5 before truncation rounds non-negative sides to the nearest pixel: 10.4 gives 10,
    // 10.6 gives 11.
    const CRect r(int(rect.X + 0.5f), int(rect.Y + 0.5f), int(rect.X + rect.Width + 0.5f),
                  int(rect.Y + rect.Height + 0.5f));
    m_pWindow->InvalidateRect(&r);
}
