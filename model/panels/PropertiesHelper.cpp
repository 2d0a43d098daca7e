#include "model/panels/PropertiesHelper.h"

#include <algorithm>

#include "model/Schematic.h"
#include "model/factory/TypeIds.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/links/Link.h"
#include "model/module/InstModule.h"
#include "model/panels/PropertyPins.h"
#include "platform/Archive.h"

namespace {

CPanelLayoutAccess* g_pLayoutAccess = nullptr;

// Format versions of the helper record.
const int kFirstLayoutVersion = 54;   // layout entries stored
const int kViewSizeVersion = 55;      // entries with the view size (six values)
const int kOrdersVersion = 58;        // receiver orders stored
const int kCountedVersion = 61;       // both counts stored as int32

// Bytes of one stored entry with and without the view size, and of one order.
const int kEntryBytes = 24;
const int kShortEntryBytes = 16;
const int kOrderBytes = 2;

}  // namespace

void SetPanelLayoutAccess(CPanelLayoutAccess* access)
{
    g_pLayoutAccess = access;
}

CPanelLayoutAccess* GetPanelLayoutAccess()
{
    return g_pLayoutAccess;
}

// ----- lifecycle -----

CPropertiesHelper::CPropertiesHelper(CInstCustom* owner, CInstModule* panel, short notifyValue)
    : m_pOwner(owner), m_notifyValue(notifyValue)
{
    if (panel)
        AttachPanel(panel);
}

CPropertiesHelper::~CPropertiesHelper()
{
    delete m_pPanel;
}

void CPropertiesHelper::AttachPanel(CInstModule* panel)
{
    if (!panel) {
        if (m_pPanel) {
            CaptureLayout();
            m_pPanel = nullptr;
        }
        return;
    }
    if (panel == m_pPanel)
        return;
    // A second panel replaces the first, which the helper owns: its layout is kept and the
    // module deleted rather than lost.
    if (m_pPanel) {
        CaptureLayout();
        delete m_pPanel;
    }
    m_pPanel = panel;
    ReplacePanelPins();
    if (!m_layout.empty() || !m_orders.empty())
        RestoreLayout();
    else
        CaptureLayout();
}

// ----- property pins -----

void CPropertiesHelper::ReplacePanelPins()
{
    // The lists are copied first: each replacement changes them.
    std::vector<CInstAllIn*> inputs;
    std::vector<CInstAllOut*> outputs;
    for (int k = 0; k < m_pPanel->GetInputPinCount(); ++k)
        inputs.push_back(m_pPanel->GetInputPin(k));
    for (int k = 0; k < m_pPanel->GetOutputPinCount(); ++k)
        outputs.push_back(m_pPanel->GetOutputPin(k));
    for (size_t k = 0; k < inputs.size(); ++k)
        MakePropertyIn(int(k), inputs[k]);
    for (size_t k = 0; k < outputs.size(); ++k)
        MakePropertyOut(int(k), outputs[k]);
    m_pPanel->ArrangeConnectors();
}

// The new pin takes the old one's place in the module's pin list (paired with the same outer
// connector), its index, type and every link of its output, in link order. The old pin is
// listed nowhere afterwards, so deleting it leaves the module's connectors alone. A listed pin
// keeps no outer connector of its own, so there is none to hand over.
void CPropertiesHelper::MakePropertyIn(int slot, CInstAllIn* old)
{
    if (!old)
        return;
    auto* pin = new CInstPropertyIn(m_pPanel->GetTopLevel(), m_pPanel, old->GetTypeSymbol(), old->GetGridX(),
                                    old->GetGridY(), this);
    pin->SetCaption(old->GetCaption());
    pin->SetLabel(old->GetLabel());
    pin->SetTypeFlags(old->GetTypeFlags());
    CConnOut* from = old->GetOutput(0);
    CConnOut* to = pin->GetOutput(0);
    if (from && to) {
        to->SetType(from->GetTypeId());
        while (from->GetLinkCount() > 0 && to->GetLinkCount() < kMaxConnectorLinks)
            from->GetLink(0)->SetStartConnector(to);
    }
    CConnIn* connector = m_pPanel->GetInput(slot);
    m_pPanel->RemoveInputPinAt(slot);
    m_pPanel->InsertInputPinAt(slot, pin, connector);
    pin->SetInIndex(old->GetInIndex());
    CSchematic* schematic = m_pPanel->GetSchematic();
    schematic->RemoveComponent(old);
    schematic->AddComponent(pin);
    delete old;
}

void CPropertiesHelper::MakePropertyOut(int slot, CInstAllOut* old)
{
    if (!old)
        return;
    auto* pin = new CInstPropertyOut(m_pPanel->GetTopLevel(), m_pPanel, old->GetTypeSymbol(), old->GetGridX(),
                                     old->GetGridY(), this);
    pin->SetCaption(old->GetCaption());
    pin->SetTypeFlags(old->GetTypeFlags());
    CConnIn* from = old->GetInput(0);
    CConnIn* to = pin->GetInput(0);
    if (from && to) {
        to->SetType(from->GetTypeId());
        while (from->GetLinkCount() > 0 && to->GetLinkCount() < kMaxConnectorLinks)
            from->GetLink(0)->SetEndConnector(to);
    }
    CConnOut* connector = m_pPanel->GetOutput(slot);
    m_pPanel->RemoveOutputPinAt(slot);
    m_pPanel->InsertOutputPinAt(slot, pin, connector);
    pin->SetOutIndex(old->GetOutIndex());
    CSchematic* schematic = m_pPanel->GetSchematic();
    schematic->RemoveComponent(old);
    schematic->AddComponent(pin);
    delete old;
}

// ----- the panel's answer -----

float CPropertiesHelper::GetFloat(int callId)
{
    return m_pPanel ? m_pPanel->R2L_GetFloat(callId, 0) : 0.0f;
}

int CPropertiesHelper::GetInt(int callId)
{
    return m_pPanel ? m_pPanel->R2L_GetInt(callId, 0) : 0;
}

bool CPropertiesHelper::GetBoolean(int callId)
{
    return m_pPanel && m_pPanel->R2L_GetBoolean(callId, 0);
}

DWORD* CPropertiesHelper::GetColor(int callId)
{
    return m_pPanel ? m_pPanel->R2L_GetColor(callId, 0) : nullptr;
}

CString CPropertiesHelper::GetString(int callId)
{
    return m_pPanel ? m_pPanel->R2L_GetString(callId, 0, nullptr) : CString();
}

void CPropertiesHelper::SendTrigger(int callId, short input)
{
    if (m_pPanel)
        m_pPanel->L2R_TriggerId(callId, input);
}

// ----- the owner's answer -----

CConnOut* CPropertiesHelper::OwnerOutput() const
{
    return m_pOwner ? m_pOwner->GetOutput(m_ownerOutput) : nullptr;
}

float CPropertiesHelper::GetOwnerFloat(int callId, short)
{
    CConnOut* out = OwnerOutput();
    return out ? out->R2L_GetFloat(callId) : 0.0f;
}

int CPropertiesHelper::GetOwnerInt(int callId, short)
{
    CConnOut* out = OwnerOutput();
    return out ? out->R2L_GetInt(callId) : 0;
}

bool CPropertiesHelper::GetOwnerBoolean(int callId, short)
{
    CConnOut* out = OwnerOutput();
    return out && out->R2L_GetBoolean(callId);
}

DWORD* CPropertiesHelper::GetOwnerColor(int callId, short)
{
    CConnOut* out = OwnerOutput();
    return out ? out->R2L_GetColor(callId) : nullptr;
}

CString CPropertiesHelper::GetOwnerString(int callId, short index)
{
    if (index != 0)
        return m_pOwner ? m_pOwner->R2L_GetString(callId, index, nullptr) : CString();
    CConnOut* out = OwnerOutput();
    return out ? out->R2L_GetString(callId, nullptr) : CString();
}

CString CPropertiesHelper::GetOwnerLabel() const
{
    return m_pOwner ? m_pOwner->GetCaption() : CString();
}

void CPropertiesHelper::OwnerChanged(int callId)
{
    if (m_pOwner)
        m_pOwner->OnPropertiesChanged(callId, m_notifyValue);
}

// ----- layout -----

void CPropertiesHelper::FindPanelGuis(CArrayT<CInstCustom*>& guis)
{
    if (!m_pPanel || !g_pLayoutAccess)
        return;
    const int callId = m_pOwner ? m_pOwner->NewCallId() : m_pPanel->NewCallId();
    g_pLayoutAccess->FindGuis(m_pPanel, callId, guis);
}

void CPropertiesHelper::FindPanelReceivers(CArrayT<CInstCustom*>& receivers)
{
    if (m_pPanel && g_pLayoutAccess)
        g_pLayoutAccess->FindReceivers(m_pPanel, receivers);
}

void CPropertiesHelper::CaptureLayout()
{
    // Without the layout access nothing can be read back, and a stored layout (from a record)
    // must not be lost by a save or a detach: it is kept as it is.
    if (!g_pLayoutAccess)
        return;
    m_layout.clear();
    m_orders.clear();
    CArrayT<CInstCustom*> guis;
    FindPanelGuis(guis);
    for (int k = 0; k < guis.GetSize(); ++k)
        m_layout.push_back(g_pLayoutAccess->GetLayout(guis[k]));
    CArrayT<CInstCustom*> receivers;
    FindPanelReceivers(receivers);
    for (int k = 0; k < receivers.GetSize(); ++k)
        m_orders.push_back(g_pLayoutAccess->GetOrder(receivers[k]));
}

void CPropertiesHelper::RestoreLayout()
{
    if (!m_pPanel || !g_pLayoutAccess)
        return;
    CArrayT<CInstCustom*> guis;
    FindPanelGuis(guis);
    const int entries = std::min(int(m_layout.size()), guis.GetSize());
    for (int k = 0; k < entries; ++k) {
        SPanelGuiLayout layout = m_layout[size_t(k)];
        if (!layout.hasViewSize) {
            const SPanelGuiLayout current = g_pLayoutAccess->GetLayout(guis[k]);
            layout.viewWidth = current.viewWidth;
            layout.viewHeight = current.viewHeight;
        }
        g_pLayoutAccess->SetLayout(guis[k], layout);
    }
    CArrayT<CInstCustom*> receivers;
    FindPanelReceivers(receivers);
    const int orders = std::min(int(m_orders.size()), receivers.GetSize());
    for (int k = 0; k < orders; ++k)
        g_pLayoutAccess->SetOrder(receivers[k], m_orders[size_t(k)]);
}

// ----- record -----

void CPropertiesHelper::SaveBin(CArchive& ar)
{
    if (m_pPanel)
        CaptureLayout();
    ar << int(m_layout.size());
    for (const SPanelGuiLayout& e : m_layout)
        ar << e.x << e.y << e.bodyWidth << e.bodyHeight << e.viewWidth << e.viewHeight;
    ar << int(m_orders.size());
    for (short order : m_orders)
        ar << order;
}

void CPropertiesHelper::LoadBin(CArchive& ar, int version)
{
    m_layout.clear();
    m_orders.clear();
    if (version < kFirstLayoutVersion)
        return;
    // Older records imply one layout entry and one order for a Trigger Button, two for any
    // other owner.
    const int implied = m_pOwner && m_pOwner->GetTypeId() == TypeId::TriggerButton ? 1 : 2;
    const bool withViewSize = version >= kViewSizeVersion;
    // Read into locals, so that a damaged record leaves no half-read layout behind.
    std::vector<SPanelGuiLayout> layout;
    std::vector<short> orders;
    int count = implied;
    if (version >= kCountedVersion) {
        ar >> count;
        // Checked against the bytes left: a damaged count must not allocate gigabytes.
        ar.CheckCount(count, withViewSize ? kEntryBytes : kShortEntryBytes);
    }
    layout.resize(size_t(count));
    for (SPanelGuiLayout& e : layout) {
        ar >> e.x >> e.y >> e.bodyWidth >> e.bodyHeight;
        if (withViewSize) {
            ar >> e.viewWidth >> e.viewHeight;
        } else {
            // Not stored: restoring keeps the GUI's view size; a save writes the body size.
            e.viewWidth = float(e.bodyWidth);
            e.viewHeight = float(e.bodyHeight);
            e.hasViewSize = false;
        }
    }
    if (version >= kOrdersVersion) {
        count = implied;
        if (version >= kCountedVersion) {
            ar >> count;
            ar.CheckCount(count, kOrderBytes);
        }
        orders.resize(size_t(count));
        for (short& order : orders)
            ar >> order;
    }
    m_layout.swap(layout);
    m_orders.swap(orders);
    if (m_pPanel)
        RestoreLayout();
}

CInstModule* GetPropertiesPanel(CInstCustom* component)
{
    if (!component || !component->GetFlag())
        return nullptr;
    CPropertiesHelper* helper = component->GetProperties();
    return helper ? helper->GetPanel() : nullptr;
}

CInstCustom* GetPropertiesPanelOwner(CInstModule* panel)
{
    CInstAllIn* pin = panel ? panel->GetInputPin(0) : nullptr;
    CPropertiesHelper* helper = pin ? pin->GetPropertiesHelper() : nullptr;
    return helper ? helper->GetOwner() : nullptr;
}
