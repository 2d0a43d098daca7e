#include "model/panels/InstToChildMguis.h"

#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "model/panels/PropertiesHelper.h"
#include "gui_base/MouseMsg.h"

CInstToChildMguis::CInstToChildMguis(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
    if (CInstModule* module = Module())
        module->SetToChildMguis(this);
}

CInstToChildMguis::~CInstToChildMguis()
{
    if (CInstModule* module = Module())
        module->ClearToChildMguis(this);
}

CInstModule* CInstToChildMguis::Module() const
{
    return ModuleOf(m_pParent);
}

const CArrayT<CInstCustom*>& CInstToChildMguis::GetToParentMguis()
{
    if (m_toParentMguis.GetSize() == 0) {
        if (CInstModule* module = Module())
            module->CollectToParentMguis(m_toParentMguis);
    }
    return m_toParentMguis;
}

std::vector<CConnOut*> CInstToChildMguis::Outputs()
{
    // A copy: a receiver may change the collection (a panel switch, a relink) meanwhile.
    const CArrayT<CInstCustom*>& collected = GetToParentMguis();
    std::vector<CConnOut*> outputs;
    for (int k = 0; k < collected.GetSize(); ++k) {
        if (CConnOut* out = collected[k] ? collected[k]->GetOutput(0) : nullptr)
            outputs.push_back(out);
    }
    return outputs;
}

void CInstToChildMguis::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                                 short i, CInstCustom* context, gdip::RectF* clip)
{
    for (CConnOut* out : Outputs())
        out->L2R_Draw(callId, graphics, offsetX, offsetY, scale, context, clip);
}

void CInstToChildMguis::L2R_GetGuiInsts(int callId, CPtrArray* list, short i)
{
    for (CConnOut* out : Outputs())
        out->L2R_GetGuiInsts(callId, list);
}

bool CInstToChildMguis::L2R_HitTest(int flag, int callId, float x, float y, short i)
{
    for (CConnOut* out : Outputs()) {
        if (out->L2R_HitTest(flag, callId, x, y))
            return true;
    }
    return false;
}

void CInstToChildMguis::L2R_MouseEvent(int callId, CMouseMsg* msg, short i)
{
    if (!msg)
        return;
    const std::vector<CConnOut*> outputs = Outputs();
    for (auto it = outputs.rbegin(); it != outputs.rend() && !msg->m_bHandled; ++it)
        (*it)->L2R_MouseEvent(callId, msg);
}

void CInstToChildMguis::Disconnect()
{
    CInstCustom::Disconnect();
    if (CInstModule* module = Module())
        module->ClearToChildMguis(this);
    ClearCollection();
}

void CInstToChildMguis::Reconnect()
{
    CInstCustom::Reconnect();
    if (CInstModule* module = Module())
        module->SetToChildMguis(this);
}

void ForgetToParentMgui(CInstCustom* component)
{
    // Up the parents: every module that holds the component at any depth may have collected
    // it. The parents outlive their inside, even while they are being destroyed themselves. A
    // properties panel module has no parent: the walk goes on at the module of the component
    // that owns the panel while the panel's first pin still knows it. The step limit ends a
    // damaged chain.
    const int kMaxSteps = 4096;
    CInstCustom* c = component ? component->GetParent() : nullptr;
    for (int step = 0; c && step < kMaxSteps; ++step) {
        CInstModule* module = ModuleOf(c);
        if (!module) {
            c = c->GetParent();
            continue;
        }
        if (CInstCustom* toChild = module->GetToChildMguis())
            toChild->AfterCompile();
        c = module->GetParent();
        if (!c)
            c = GetPropertiesPanelOwner(module);
    }
}
