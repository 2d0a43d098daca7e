/*
 * Links a sub-module's front panel to the panel enclosing it by relaying requests from the View
 * output to another component's input. Each request looks up the serving component afresh through
 * SourceInput, so no pointer to it is held here. In the other direction, components above may
 * remember this one, which is why destruction and link changes make them forget it.
 */
#include "components/graphics/drawing/InstToParentMGUI.h"

#include "model/links/ConnIn.h"
#include "model/module/InstModule.h"
#include "model/panels/InstToChildMguis.h"

CInstToParentMGUI::CInstToParentMGUI(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CInstToParentMGUI::~CInstToParentMGUI()
{
    // Keeps the collections above from holding a pointer to a destroyed component.
    ForgetToParentMgui(this);
}

void CInstToParentMGUI::Disconnect()
{
    CInstCustom::Disconnect();
    ForgetToParentMgui(this);
}

void CInstToParentMGUI::Reconnect()
{
    CInstCustom::Reconnect();
    ForgetToParentMgui(this);
}

CConnIn* CInstToParentMGUI::SourceInput()
{
    // Null when the parent belongs to no module; the requests then have nowhere to go.
    CInstModule* module = ModuleOf(GetParent());
    if (!module)
        return nullptr;
    // The serving "To Child MGUIs" lies above this module: the module's own one is fed by the
    // panel this component feeds.
    CInstCustom* source = module->FindGuiSource(true);
    return source ? source->GetInput(0) : nullptr;
}

void CInstToParentMGUI::R2L_Invalidate(int callId, short i)
{
    if (CConnIn* in = SourceInput())
        in->R2L_Invalidate(callId);
}

void CInstToParentMGUI::R2L_InvalidateRegion(int callId, gdip::Region* region, short i)
{
    if (CConnIn* in = SourceInput())
        in->R2L_InvalidateRegion(callId, region);
}

void CInstToParentMGUI::R2L_SetCapture(int callId, CLink* link, short i)
{
    // The link argument is not forwarded; the call continues from the source's own input.
    if (CConnIn* in = SourceInput())
        in->R2L_SetCapture(callId);
}

void CInstToParentMGUI::R2L_ReleaseCapture(int callId, short i)
{
    if (CConnIn* in = SourceInput())
        in->R2L_ReleaseCapture(callId);
}

bool CInstToParentMGUI::R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height, short i)
{
    CConnIn* in = SourceInput();
    // Without a source the result is false and the four output values are not written.
    return in && in->R2L_GetWndArea(callId, x, y, width, height);
}

gdip::RectF* CInstToParentMGUI::R2L_GetViewArea(int callId, short i)
{
    CConnIn* in = SourceInput();
    return in ? in->R2L_GetViewArea(callId) : nullptr;
}
