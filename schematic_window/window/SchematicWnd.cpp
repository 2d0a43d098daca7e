// CSchematicWnd: construction, focus, timers and destruction. (Painting and the redraw entry
// points: SchWndPaint.cpp; edit actions: SchWndEdit.cpp; keys: SchWndKeys.cpp.)
#include "schematic_window/window/SchematicWnd.h"

#include "engine/AsioHost.h"
#include "engine/DirectSoundStream.h"
#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "model/module/InstModule.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "runtime/MidiDevices.h"

CSchematicWnd* g_activeSchematicWnd = nullptr;
gui::Window* g_lastFocusLoser = nullptr;

CSchematicWnd::CSchematicWnd() : m_modifier(this)
{
    m_toolTip.m_nSecondDelay = 10000;
    m_modifier.SetPanelTracker(&m_tracker);
}

CSchematicWnd::~CSchematicWnd()
{
    CSynth* engine = m_modifier.GetEngine();
    {
        CEngineLockGuard lock;
        if (engine)
            CDXLMain::ReleaseEngine(engine);
        m_history.Clear();
    }
    if (g_activeSchematicWnd == this)
        g_activeSchematicWnd = nullptr;
    if (g_lastFocusLoser == this)
        g_lastFocusLoser = nullptr;
    // The engine must not paint through a window that has gone.
    if (engine && engine->m_pSchematicWnd == this)
        engine->m_pSchematicWnd = nullptr;
    DestroyWindow();
}

int CSchematicWnd::OnCreate()
{
    if (!m_nCpuTimer)
        m_nCpuTimer = SetTimer(kCpuTimerId, kCpuTimerMs);
    return 0;
}

void CSchematicWnd::OnDestroy()
{
    m_toolTip.DestroyTip();
    if (m_nCpuTimer) {
        KillTimer(m_nCpuTimer);
        m_nCpuTimer = 0;
    }
}

void CSchematicWnd::OnSize(UINT, int cx, int cy)
{
    m_frameBuffer.Resize(cx, cy);
    m_backgroundBuffer.Resize(cx, cy);
    m_modifier.RefreshNavigator(false);
}

void CSchematicWnd::UpdateModuleView()
{
    m_modifier.UpdateModuleView(this);
}

void CSchematicWnd::OnSetFocus(gui::Window* oldFocus)
{
    if (g_activeSchematicWnd && g_activeSchematicWnd != this) {
        CSchematicWnd* previous = g_activeSchematicWnd;
        if (previous->m_nCpuTimer) {
            previous->KillTimer(previous->m_nCpuTimer);
            previous->m_nCpuTimer = 0;
        }
    }
    if (!m_nCpuTimer)
        m_nCpuTimer = SetTimer(kCpuTimerId, kCpuTimerMs);
    g_activeSchematicWnd = this;

    // Focus coming back from the same window (a dialog, a popup) keeps the devices as they
    // are: rebinding would restart the audio stream.
    if (oldFocus == g_lastFocusLoser)
        return;
    g_lastFocusLoser = oldFocus;
    BindDevices();
}

void CSchematicWnd::BindDevices()
{
    CSynth* engine = m_modifier.GetEngine();
    if (!engine)
        return;
    CDXLMain::SetEngine(engine);
    AsioSelectEngine(engine);
    ReopenMidiDevices(engine);
}

void CSchematicWnd::OnKillFocus(gui::Window* newFocus)
{
    (void)newFocus;
    // A component that holds the mouse hears that the capture went, and the hold ends.
    if (!m_holder.IsNull())
        EndHoldAsReleased(m_currentPoint);
    m_linkHover = CSchLinkRef();
    m_bLButtonDown = false;
    EndPan();
    m_bDragDrop = false;
    if (m_frameBuffer.GetWidth() > 0 && m_frameBuffer.GetHeight() > 0)
        RebuildBackBuffer();
    m_bRepaintAll = true;
}

void CSchematicWnd::OnTimer(UINT_PTR id)
{
    if (id == kRestTimerId || id == kAutoLinkTimerId || id == kCreateTimerId) {
        OnAutoLinkTick(id);
        return;
    }
    if (id == kCpuTimerId)
        OnCpuTimer();
}

void CSchematicWnd::EnterModuleCommand(const CSchItemRef& item)
{
    if (item.IsModule() || item.IsComponentProxy())
        m_modifier.EnterItem(item);
}
