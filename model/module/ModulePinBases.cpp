#include "model/module/ModulePinBases.h"

#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "model/module/ModulePins.h"

// ----- module input pins -----

CInstAllInBase::CInstAllInBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CInstAllInBase::~CInstAllInBase()
{
    // A kept connector belongs to nobody else: the module no longer lists it.
    delete m_pSavedConn;
    m_pSavedConn = nullptr;
}

CInstModule* CInstAllInBase::ParentModule() const
{
    return ModuleOf(m_pParent);
}

void CInstAllInBase::Disconnect()
{
    CInstCustom::Disconnect();
    CInstModule* module = ParentModule();
    // Already out (a second detach without a restore), never numbered, or no longer matching
    // the module's list: the module is left as it is rather than lose another pin's connector.
    if (!module || m_pSavedConn || m_inIndex < 0 || m_inIndex >= module->GetInputCount() ||
        static_cast<CInstAllInBase*>(module->GetInputPin(m_inIndex)) != this)
        return;
    CConnIn* connector = module->GetInput(m_inIndex);
    m_pSavedConn = connector;
    connector->DisconnectLinks();
    module->RemoveInputPinAt(m_inIndex);
    module->ArrangeConnectors();
}

void CInstAllInBase::Reconnect()
{
    CInstModule* module = ParentModule();
    auto* self = dynamic_cast<CInstAllIn*>(this);
    if (module && self && m_inIndex != -1 && m_pSavedConn) {
        CConnIn* connector = m_pSavedConn;
        m_pSavedConn = nullptr;  // the module owns it again
        module->InsertInputPinAt(m_inIndex, self, connector);
        module->ArrangeConnectors();
        connector->ReconnectLinks();
    }
    // Own links last and in reverse, as CInstCustom::Reconnect undoes Disconnect.
    for (int k = m_outputs.GetSize() - 1; k >= 0; --k)
        m_outputs[k]->ReconnectLinks();
}

// ----- module output pins -----

CInstAllOutBase::CInstAllOutBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CInstAllOutBase::~CInstAllOutBase()
{
    delete m_pSavedConn;
    m_pSavedConn = nullptr;
}

CInstModule* CInstAllOutBase::ParentModule() const
{
    return ModuleOf(m_pParent);
}

void CInstAllOutBase::Disconnect()
{
    CInstCustom::Disconnect();
    CInstModule* module = ParentModule();
    if (!module || m_pSavedConn || m_outIndex < 0 || m_outIndex >= module->GetOutputCount() ||
        static_cast<CInstAllOutBase*>(module->GetOutputPin(m_outIndex)) != this)
        return;
    CConnOut* connector = module->GetOutput(m_outIndex);
    m_pSavedConn = connector;
    connector->DisconnectLinks();
    module->RemoveOutputPinAt(m_outIndex);
    module->ArrangeConnectors();
}

void CInstAllOutBase::Reconnect()
{
    CInstModule* module = ParentModule();
    auto* self = dynamic_cast<CInstAllOut*>(this);
    if (module && self && m_outIndex != -1 && m_pSavedConn) {
        CConnOut* connector = m_pSavedConn;
        m_pSavedConn = nullptr;
        module->InsertOutputPinAt(m_outIndex, self, connector);
        module->ArrangeConnectors();
        connector->ReconnectLinks();
    }
    for (int k = m_inputs.GetSize() - 1; k >= 0; --k)
        m_inputs[k]->ReconnectLinks();
}
