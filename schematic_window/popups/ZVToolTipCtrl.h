// CZVToolTipCtrl: the program's own tooltip: a borderless pop-up that shows once the pointer
// has rested for a while inside a "tool" rectangle of its owner window. It holds one or more
// lines of "Tahoma" 10.5 pixels on a pale yellow box (the first line bold when there are
// several), placed 8 pixels right of and 24 pixels below the rest point (pulled in at the
// right edge of the screen), and hides after a while, when the pointer moves or on a press.
// After three tips in a row it enters a quick mode in which a tip shows 100 ms after the
// pointer rests; the mode ends when no tip has shown for the initial delay plus a second.
//
// Timers of the tip window: 1 while waiting to show, 2 while shown, 3 the quick-mode reset.
// Owners set the text, the tool rectangle (owner client pixels), the delays and the enable
// flag directly and call SplitLines.
//
// Threads: GUI thread only.
#pragma once

#include <vector>

#include "platform/Geometry.h"
#include "platform/String.h"
#include "platform/Types.h"
#include "platform/window/PopupWindow.h"

class CZVToolTipCtrl : public gui::PopupWindow {
public:
    static constexpr UINT_PTR kShowTimer = 1;
    static constexpr UINT_PTR kVisibleTimer = 2;
    static constexpr UINT_PTR kResetTimer = 3;
    static constexpr UINT kQuickDelayMs = 100;

    CZVToolTipCtrl() = default;
    ~CZVToolTipCtrl() override;

    // The hidden tip window of owner; false for a null owner or a failed creation.
    bool Create(gui::Window* owner);
    // Switching off stops the wait or the shown tip.
    void Enable(bool enable);
    // Stops the running timer, hides the tip and starts the quick-mode reset timer again.
    void Hide();
    // A mouse message of the owner: moves check the pointer, button presses hide the tip.
    void RelayEvent(UINT message);
    // m_text split at every line feed into m_lines; no empty last line after a final line
    // feed; carriage returns stay.
    void SplitLines();
    // (0, 0, width, height) of the window for the current lines; empty without a window.
    CRect CalcSize();

    void OnPaint(gdip::Graphics& g, const CRect& update) override;
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;

    BYTE m_bEnabled = 0;
    UINT_PTR m_nTimer = 0;
    UINT_PTR m_nResetTimer = 0;
    UINT m_nInitialDelay = 1000;
    UINT m_nVisibleTime = 3000;
    CRect m_toolRect;
    CString m_text;
    CPoint m_cursorPos;  // screen pixels, where the wait began
    gui::Window* m_pOwner = nullptr;
    std::vector<CString> m_lines;
    int m_nLineWidth = 200;
    BYTE m_bQuick = 0;
    short m_nShowCount = 0;

protected:
    // The pointer in screen pixels, and whether the owner is the window under a screen point
    // (the system's answers; tests stand in for them).
    virtual bool ReadCursorPos(CPoint* point);
    virtual bool IsOwnerAt(CPoint screenPoint);
    // The screen's width in pixels.
    virtual int ScreenWidth();

private:
    void KillRunningTimer();
    void CheckPointer();
    void ShowTip();
};
