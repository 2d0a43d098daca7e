// CSchWndToolTip: the layer through which the schematic window drives its hover tooltip
// (CZVToolTipCtrl): made on first use, fed the window's mouse messages, given a text and the
// tool rectangle (client pixels) to show for.
//
// Threads: GUI thread only.
#pragma once

#include "platform/Geometry.h"
#include "platform/String.h"
#include "schematic_window/popups/ZVToolTipCtrl.h"

class CSchWndToolTip {
public:
    explicit CSchWndToolTip(gui::Window* owner) : m_pOwner(owner) {}

    // The tip window for the owner.
    void CreateTip();
    // A mouse message of the owner (the tip is made, hidden, when it has no window yet).
    void RelayTip(UINT message);
    // Shows text for the tool rectangle once the pointer rests there.
    void ShowTip(const CString& text, const CRect& rect);
    // Shows or hides the tip (hiding stops its timer).
    void ShowTipWindow(bool show);
    void DestroyTip();

    CZVToolTipCtrl& GetControl() { return m_tip; }
    const CString& GetText() const { return m_text; }

    UINT m_nFirstDelay = 1000;   // ms of rest before a tip shows
    UINT m_nSecondDelay = 3000;  // ms a tip stays shown

private:
    void EnsureTip();

    CZVToolTipCtrl m_tip;
    gui::Window* m_pOwner;  // not owned
    CString m_text;
};
