// The engine's top-level services to the window and the components: redraw requests, mouse
// capture, entering modules, module ids, the modified notice, wireless relinking and the
// sample-rate notices. (The delivery of MIDI input and the PC keyboard are the MIDI devices',
// runtime/SynthMidi.cpp.)
#include <algorithm>
#include <bitset>
#include <cmath>

#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "model/wireless/InstWireless.h"
#include "model/Schematic.h"
#include "gui_base/SchematicWndFace.h"
#include "platform/Document.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "platform/graphics/Region.h"
#include "platform/window/Window.h"
#include "engine/Synth.h"
#include "engine/AppSettings.h"
#include "engine/EngineLock.h"

namespace {

// The "Navigator Updates" step of a redraw: 0 always refreshes, 1 refreshes when the
// navigator's entry is in view, 2 and more never.
void RefreshNavigatorPerSetting(CSchematicWndFace* window)
{
    const int updates = GetAppSettings().m_navigatorUpdates;
    if (updates < 2)
        window->RefreshNavigator(updates == 0);
}

CInstModule* AsModule(CInstCustom* component)
{
    return component && component->IsModule() ? static_cast<CInstModule*>(component) : nullptr;
}

}  // namespace

// ----- redraws -----

void CSynth::RequestRedraw(CInstCustom* component, bool withRect, int left, int top, int right, int bottom,
                           bool navigator)
{
    if (!IsGuiThread()) {
        if (m_closing)
            return;
        if (IsRealtimeAudioThread()) {
            if (navigator)
                m_audioRedrawNavigator.store(true, std::memory_order_relaxed);
            m_audioRedraw.store(true, std::memory_order_release);
            return;
        }
        m_redrawPost.Push({component, withRect, left, top, right, bottom, navigator});
        return;
    }
    if (m_pDialogWindow)
        m_pDialogWindow->Invalidate();
    if (m_redrawFreeze != 0)
        return;
    ++m_redrawCount;
    if (!m_pSchematicWnd)
        return;
    if (component) {
        if (withRect)
            m_pSchematicWnd->PaintComponentRect(component, left, top, right, bottom);
        else
            m_pSchematicWnd->PaintComponent(component);
    } else if (withRect) {
        m_pSchematicWnd->PaintComponentRect(nullptr, left, top, right, bottom);
    } else {
        m_pSchematicWnd->RedrawNow();
    }
    if (navigator)
        RefreshNavigatorPerSetting(m_pSchematicWnd);
}

void CSynth::RedrawComponent(CInstCustom* component, gdip::Region* region)
{
    if (!m_pSchematicWnd || !component || !region)
        return;
    gdip::RectF bounds;
    region->GetBounds(&bounds);
    CInstModule* parent = AsModule(component->GetParent());
    const double scale = parent ? parent->GetZoom() : 1.0;
    float scrollX = 0.0f, scrollY = 0.0f;
    if (parent)
        parent->GetScrollOrigin(scrollX, scrollY);
    // Each term truncated to pixels as it is computed; held inside the int range, since an
    // infinite region has bounds of millions of squares.
    auto pixel = [](double value) { return int(std::max(-1.0e9, std::min(1.0e9, std::trunc(value)))); };
    const int left = pixel((component->GetX() + double(bounds.X)) * scale) - pixel(scrollX);
    const int top = pixel((component->GetY() + double(bounds.Y)) * scale) - pixel(scrollY);
    const int right = left + pixel(double(bounds.Width) * scale + 2.0);
    const int bottom = top + pixel(double(bounds.Height) * scale + 2.0);
    RequestRedraw(component, true, left, top, right, bottom, true);
}

void CSynth::RefreshComponent(CInstCustom* component, int mode, bool navigator)
{
    if (!m_pSchematicWnd)
        return;
    if (component)
        m_pSchematicWnd->RedrawComponent(component, mode);
    if (navigator)
        RefreshNavigatorPerSetting(m_pSchematicWnd);
}

void CSynth::CaptureMouse()
{
    if (m_pSchematicWnd)
        m_pSchematicWnd->CaptureMouse();
}

// ----- modules -----

void CSynth::ForwardToCurrentModule(CSchematicWndFace* window, float zoom, int scrollX, int scrollY)
{
    if (m_pCurrentModule)
        m_pCurrentModule->GetSchematic()->AttachToView(window, zoom, float(scrollX), float(scrollY));
}

void CSynth::LeaveCurrentModule()
{
    if (!m_pCurrentModule)
        return;
    m_pCurrentModule->ArrangeConnectors();
    m_pCurrentModule->GetSchematic()->CallBeforeLeave();
    m_pCurrentModule->GetSchematic()->CallAfterLeave();
}

void CSynth::ShowModule(CInstModule* module, CSchematicWndFace* window, float zoom, int scrollX, int scrollY)
{
    m_pCurrentModule = module;
    module->GetSchematic()->AttachToView(window, zoom, float(scrollX), float(scrollY));
    module->GetSchematic()->CallAfterEnter();
}

void CSynth::EnterModule(CInstModule* module, CSchematicWndFace* window, float zoom, int scrollX, int scrollY)
{
    if (!module)
        return;
    LeaveCurrentModule();
    // The base index numbers the Var items of the entered-through Ref's module tree: each
    // module down adds its own list base, each module up takes the one it leaves off again
    // (so that Var components address the same items whichever way the window came); back
    // at the Ref's own module it starts again.
    if (m_pCurrentModule && module->GetParent() == m_pCurrentModule)
        m_refBaseIndex += module->GetListBase();
    else if (m_pCurrentModule && m_pCurrentModule->GetParent() == module)
        m_refBaseIndex -= m_pCurrentModule->GetListBase();
    if (module == m_pRootModule) {
        m_pEnteredRef = nullptr;
        m_refBaseIndex = -1;
    }
    if (m_pEnteredRef && module == m_pEnteredRef->GetParent())
        m_refBaseIndex = 0;
    ShowModule(module, window, zoom, scrollX, scrollY);
}

void CSynth::EnterModuleOf(CInstCustom* ref, CSchematicWndFace* window, float zoom, int scrollX, int scrollY)
{
    // A Ref's input 0 carries the component it refers to.
    CConnIn* reference = ref ? ref->GetInput(0) : nullptr;
    CInstModule* module = reference ? AsModule(reference->R2L_GetInstCustom(NewCallId())) : nullptr;
    if (!module)
        return;
    LeaveCurrentModule();
    m_pEnteredRef = ref;
    m_refBaseIndex = 0;
    ShowModule(module, window, zoom, scrollX, scrollY);
}

namespace {

// Marks the link id of every module of the tree (root included), as unsigned 16-bit values.
void MarkModuleIds(CInstModule* module, std::bitset<65536>& used)
{
    used.set(size_t(uint16_t(module->GetLinkId())));
    CSchematic* schematic = module->GetSchematic();
    for (int k = 0; k < schematic->GetComponentCount(); ++k) {
        if (CInstModule* inner = AsModule(schematic->GetComponent(k)))
            MarkModuleIds(inner, used);
    }
}

}  // namespace

short CSynth::NewModuleId()
{
    if (!m_moduleIdWrapped) {
        const short id = m_nextModuleId;
        m_nextModuleId = short(uint16_t(id) + 1);
        if (m_nextModuleId == -1)
            m_moduleIdWrapped = 1;
        return id;
    }
    // Every id has been handed out once: the first that no module of the design holds now,
    // in the order of the first round. One walk marks them all.
    std::bitset<65536> used;
    if (m_pRootModule)
        MarkModuleIds(m_pRootModule, used);
    for (int id = 1; id <= 32767; ++id) {
        if (!used.test(size_t(id)))
            return short(id);
    }
    for (int id = -32768; id <= -2; ++id) {
        if (!used.test(size_t(uint16_t(id))))
            return short(id);
    }
    return 0;
}

void CSynth::NotifyModified(bool modified)
{
    if (m_pModifiedDocument)
        m_pModifiedDocument->SetModifiedFlag(modified);
}

// ----- sample-rate notices -----

void CSynth::NotifySampleRate()
{
    // A listener may leave the list while it recomputes: the walk runs over a copy.
    const std::vector<CInstCustom*> listeners = m_sampleRateListeners.Vector();
    for (CInstCustom* listener : listeners)
        listener->SampleRateChanged();
}

void CSynth::AllSampleRateChanged(double sampleRate)
{
    // The driver calls on its own thread, which must never wait for a window: listeners and
    // the box are the GUI thread's. Engines closed meanwhile are no longer listed.
    PostToGui([sampleRate] {
        const std::vector<CSynth*> engines = g_engines.Vector();
        for (CSynth* engine : engines) {
            if (g_engines.Find(engine) >= 0)
                engine->NotifySampleRate();
        }
        ShowMessageBox(FormatString("CSynth::AllSampleRateChanged> sampleRate=%f", sampleRate));
    });
}

// ----- wireless links -----

void CSynth::RelinkWireless()
{
    CEngineLockGuard lock;
    // Relinking changes no list, but a copy keeps the walk safe whatever a relink does.
    const std::vector<CInstWirelessOut*> transmitters = m_wirelessOuts.Vector();
    for (CInstWirelessOut* transmitter : transmitters)
        transmitter->ClearReceivers();
    for (CInstWirelessOut* transmitter : transmitters)
        transmitter->Relink();
}

void CSynth::UnlinkWireless()
{
    const std::vector<CInstWirelessOut*> transmitters = m_wirelessOuts.Vector();
    for (CInstWirelessOut* transmitter : transmitters)
        transmitter->ClearReceivers();
}
