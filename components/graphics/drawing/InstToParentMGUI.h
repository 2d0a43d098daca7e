// CInstToParentMGUI: the "To Parent MGUI" component (type 188). Its View output feeds the
// View input of a Module GUI; the "To Child MGUIs" component of an enclosing module sends the
// enclosing panel's View chain straight out of that output, so the sub-module's front panel is
// drawn inside the enclosing one. Requests coming back up the chain (redraw, capture, window
// and view area) go on from the input of the "To Child MGUIs" that serves it
// (CInstModule::FindGuiSource).
//
// Threads: GUI thread only.
#pragma once

#include "model/InstCustom.h"

class CInstToParentMGUI : public CInstCustom {
public:
    CInstToParentMGUI(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // The collections of the "To Child MGUIs" above forget it.
    ~CInstToParentMGUI() override;

    bool IsToParentMgui() override { return true; }
    // The base's; the collections above forget it (they collect again on their next use).
    void Disconnect() override;
    void Reconnect() override;

    // Requests at output 0, passed on from the serving "To Child MGUIs" component's input 0;
    // neutral answers without one.
    void R2L_Invalidate(int callId, short i) override;
    void R2L_InvalidateRegion(int callId, gdip::Region* region, short i) override;
    void R2L_SetCapture(int callId, CLink* link, short i) override;
    void R2L_ReleaseCapture(int callId, short i) override;
    bool R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height, short i) override;
    gdip::RectF* R2L_GetViewArea(int callId, short i) override;

private:
    // Input 0 of the "To Child MGUIs" serving this component; null when none does.
    CConnIn* SourceInput();
};
