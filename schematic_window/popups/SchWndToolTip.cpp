/*
 * Keeps one tooltip control for the owner window and passes the owner's mouse messages, text, tool
 * rectangle and delays on to it.
 */
#include "schematic_window/popups/SchWndToolTip.h"

void CSchWndToolTip::CreateTip()
{
    if (m_pOwner)
        m_tip.Create(m_pOwner);
}

void CSchWndToolTip::EnsureTip()
{
    // While the owner has no window of its own this gives up quietly, and a later call tries
    // again.
    if (m_tip.IsWindow() || !m_pOwner || !m_pOwner->IsWindow())
        return;
    CreateTip();
    m_tip.ShowWindow(false);
}

void CSchWndToolTip::RelayTip(UINT message)
{
    EnsureTip();
    m_tip.RelayEvent(message);
}

void CSchWndToolTip::ShowTip(const CString& text, const CRect& rect)
{
    if (!m_pOwner)
        return;
    EnsureTip();
    m_text = text;
    m_tip.m_text = text;
    m_tip.SplitLines();
    m_tip.m_toolRect = rect;
    m_tip.m_nInitialDelay = m_nFirstDelay;
    m_tip.m_nVisibleTime = m_nSecondDelay;
    m_tip.Enable(true);
}

void CSchWndToolTip::ShowTipWindow(bool show)
{
    if (show) {
        m_tip.Enable(true);
        return;
    }
    if (m_tip.m_nTimer)
        m_tip.Hide();
    m_tip.Enable(false);
}

void CSchWndToolTip::DestroyTip()
{
    m_tip.DestroyWindow();
}
