// The panel layout access that the GUI and wireless components give the properties helper.
#include <memory>

#include "model/factory/TypeIds.h"
#include "model/module/InstModule.h"
#include "model/panels/InstGuiObject.h"
#include "model/panels/PropertiesHelper.h"
#include "model/wireless/InstWireless.h"
#include "symbols/ConnType.h"
#include "symbols/SymbolLibrary.h"

namespace {

// A transmitter of the panel's "Properties" View, on its own (no engine, no parent), paired
// with every receiver of the panel it would reach; its destructor unpairs them again.
std::unique_ptr<CInstWirelessOut> PropertiesTransmitter(CInstModule* panel)
{
    // The type and caption are set before the panel is walked, because the pairing happens during
    // that walk. The caller has to keep the returned pointer for as long as it uses the pairing.
    std::unique_ptr<CInstWirelessOut> transmitter(
        new CInstWirelessOut(nullptr, nullptr, GetSymbol(TypeId::WirelessOut), 0, 0));
    transmitter->SetInputType(0, CT_VIEW);
    transmitter->SetCaption("Properties");
    panel->CollectWirelessInputs(transmitter.get());
    return transmitter;
}

class CGuiPanelLayoutAccess : public CPanelLayoutAccess {
public:
    void FindReceivers(CInstModule* panel, CArrayT<CInstCustom*>& receivers) override
    {
        if (!panel)
            return;
        std::unique_ptr<CInstWirelessOut> transmitter = PropertiesTransmitter(panel);
        // Only the receiver pointers are copied out. The receivers belong to the panel, so they
        // stay valid when the transmitter is destroyed on return.
        for (CInstWirelessIn* receiver : transmitter->GetReceivers())
            receivers.Add(receiver);
    }
    void FindGuis(CInstModule* panel, int callId, CArrayT<CInstCustom*>& guis) override
    {
        if (!panel)
            return;
        std::unique_ptr<CInstWirelessOut> transmitter = PropertiesTransmitter(panel);
        CPtrArray found;
        // The request starts at the temporary transmitter and passes through its paired receivers,
        // so the transmitter must live until the call returns.
        transmitter->L2R_GetGuiInsts(callId, &found, 0);
        for (int k = 0; k < found.GetSize(); ++k)
            guis.Add(static_cast<CInstCustom*>(found[k]));
    }
    SPanelGuiLayout GetLayout(CInstCustom* gui) override
    {
        SPanelGuiLayout layout;
        if (CInstGuiObject* g = GuiObjectOf(gui)) {
            layout.x = g->GetPanelX();
            layout.y = g->GetPanelY();
            layout.bodyWidth = g->GetBodyWidthValue();
            layout.bodyHeight = g->GetBodyHeightValue();
            // The view's corner is read only because GetView returns all four values; the layout
            // keeps just the size. A component that is no GUI object yields the default layout,
            // all zeros.
            float x = 0.0f, y = 0.0f;
            g->GetView(x, y, layout.viewWidth, layout.viewHeight);
        }
        return layout;
    }
    void SetLayout(CInstCustom* gui, const SPanelGuiLayout& layout) override
    {
        CInstGuiObject* g = GuiObjectOf(gui);
        if (!g)
            return;
        g->SetPanelPosition(layout.x, layout.y);
        // The body size goes in before the view rectangle, since the recompute below derives the
        // automatic parts from it. In the other order, a view width that follows the body would be
        // worked out from the old body.
        g->SetBodySizeValue(layout.bodyWidth, layout.bodyHeight);
        float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
        g->GetView(x, y, w, h);
        g->SetViewArea(x, y, layout.viewWidth, layout.viewHeight, true);
        if (CInstModule* module = g->GetModule())
            module->Relayout();
    }
    short GetOrder(CInstCustom* receiver) override
    {
        // Null and components other than wireless inputs give -1, and SetOrder ignores the same
        // ones, so list positions still match when orders are written back.
        return receiver && receiver->IsWirelessInput() ? static_cast<CInstWirelessIn*>(receiver)->GetOrder() : -1;
    }
    void SetOrder(CInstCustom* receiver, short order) override
    {
        if (receiver && receiver->IsWirelessInput())
            static_cast<CInstWirelessIn*>(receiver)->SetOrder(order);
    }
};

}  // namespace

CPanelLayoutAccess* GetGuiPanelLayoutAccess()
{
    // Built on the first call and shared by every caller, who must not delete it. It holds no
    // state between calls.
    static CGuiPanelLayoutAccess access;
    return &access;
}
