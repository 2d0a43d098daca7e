// CSchematicWnd: auto link. While one item is dragged the modifier finds the links that would
// join its connectors to those held opposite; once the pointer has rested for "Complete Delay"
// the candidates blink five times (timer 1 starts timer 2, whose ticks lead to timer 3) and
// are made. Links made during a drag join the graph at once and the history at the drop.
// GUI thread only.
#include <algorithm>
#include <cmath>

#include "engine/AppSettings.h"
#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "gui_base/GdipHelpers.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Pen.h"
#include "schematic_window/actions/SchEditActions.h"
#include "schematic_window/window/SchematicWnd.h"

namespace {

const UINT kFirstBlinkMs = 100;
const UINT kBlinkMs = 50;
const UINT kCreateMs = 50;
const int kBlinkTicks = 5;

}  // namespace

void CSchematicWnd::UpdateAutoLink()
{
    const CAppSettings& settings = GetAppSettings();
    if (!settings.m_enableAutoLink)
        return;
    if (m_nAutoLinkTimer) {
        KillTimer(m_nAutoLinkTimer);
        m_nAutoLinkTimer = 0;
    }
    m_nAutoLinkBlink = 0;
    if (settings.m_autoComplete)
        m_nAutoLinkTimer = SetTimer(kRestTimerId, UINT(std::max(1, settings.m_completeDelay)));
    const std::vector<CSchLinkCandidate> found = m_modifier.FindLinkCandidates(m_draggedItems);
    if (found != m_autoLinkCandidates)
        m_autoLinkCandidates = found;
}

void CSchematicWnd::OnAutoLinkTick(UINT_PTR id)
{
    if (m_nAutoLinkTimer) {
        KillTimer(m_nAutoLinkTimer);
        m_nAutoLinkTimer = 0;
    }
    switch (id) {
    case kRestTimerId: m_nAutoLinkTimer = SetTimer(kAutoLinkTimerId, kFirstBlinkMs); break;
    case kAutoLinkTimerId:
        ++m_nAutoLinkBlink;
        if (!m_autoLinkCandidates.empty())
            RedrawAutoLinkLines();
        m_nAutoLinkTimer = m_nAutoLinkBlink >= kBlinkTicks ? SetTimer(kCreateTimerId, kCreateMs)
                                                            : SetTimer(kAutoLinkTimerId, kBlinkMs);
        break;
    case kCreateTimerId:
        AcceptAllCandidates();
        CreateAcceptedLinks();
        break;
    default: break;
    }
}

void CSchematicWnd::AcceptAllCandidates()
{
    for (const CSchLinkCandidate& c : m_autoLinkCandidates) {
        if (std::find(m_autoLinkAccepted.begin(), m_autoLinkAccepted.end(), c) == m_autoLinkAccepted.end())
            m_autoLinkAccepted.push_back(c);
    }
}

void CSchematicWnd::CreateAcceptedLinks()
{
    bool made = false;
    for (const CSchLinkCandidate& c : m_autoLinkAccepted) {
        auto* action = new CSchAddLinkAction(&m_modifier, c.m_from, c.m_to, c.m_fromIndex, c.m_toIndex, made);
        if (m_bApplyAtOnce) {
            // Done now, recorded at the drop. The link joins the graph the audio and MIDI paths
            // walk: the engine lock is held as ApplyAction holds it.
            EngineLock();
            action->Do();
            EngineUnlock();
            m_pendingAutoLinks.emplace_back(action);
        } else {
            ApplyAction(action);
        }
        made = true;
    }
    const std::vector<CSchLinkCandidate> shown = m_autoLinkCandidates;
    m_autoLinkAccepted.clear();
    m_autoLinkCandidates.clear();
    m_nAutoLinkBlink = 0;
    if (made) {
        m_bApplyAtOnce = true;
        RedrawSelection();
        m_autoLinkCandidates = shown;
        RedrawAutoLinkLines();
        m_autoLinkCandidates.clear();
    }
}

void CSchematicWnd::DropAutoLinkState()
{
    m_autoLinkCandidates.clear();
    m_autoLinkAccepted.clear();
    if (m_nAutoLinkTimer) {
        KillTimer(m_nAutoLinkTimer);
        m_nAutoLinkTimer = 0;
    }
    m_nAutoLinkBlink = 0;
}

void CSchematicWnd::RedrawAutoLinkLines()
{
    const float zoom = m_modifier.GetZoom();
    for (const CSchLinkCandidate& c : m_autoLinkCandidates) {
        const gdip::PointF a = m_modifier.SchematicToClientF(c.GetFromPoint(zoom).X, c.GetFromPoint(zoom).Y);
        const gdip::PointF b = m_modifier.SchematicToClientF(c.GetToPoint(zoom).X, c.GetToPoint(zoom).Y);
        const float grow = zoom / 2.0f;
        const CRect area(int(std::floor(std::min(a.X, b.X) - grow)), int(std::floor(std::min(a.Y, b.Y) - grow)),
                         int(std::ceil(std::max(a.X, b.X) + grow)), int(std::ceil(std::max(a.Y, b.Y) + grow)));
        RedrawRect(area);
    }
}

// ----- the CPU meter -----

void CSchematicWnd::UpdateCpuMeter(float load)
{
    if (!m_pStatusBar)
        return;
    CString text;
    if (load >= 0.0f)
        text.Format("CPU = %.1f%%", double(std::min(load, 100.0f)));
    m_pStatusBar->SetPaneText(3, text);
}

void CSchematicWnd::OnCpuTimer()
{
    if (m_nCpuTimer) {
        KillTimer(m_nCpuTimer);
        m_nCpuTimer = 0;
    }
    if (CSynth* engine = m_modifier.GetEngine())
        UpdateCpuMeter(engine->m_cpuLoad.load());
    m_nCpuTimer = SetTimer(kCpuTimerId, kCpuTimerMs);
}

// ----- the lines drawn over the schematic during a link drag and an auto-link search -----

void CSchematicWnd::DrawGestureLines(gdip::Graphics* graphics)
{
    const float zoom = m_modifier.GetZoom();
    const float width = zoom / 4.0f;
    const float dashes[2] = {2.0f, 2.0f};
    if (m_bLinkDrag) {
        // The link being dragged: from its start to the pointer, dark dashes under a light line.
        CGdipQualityGuard quality(graphics);
        gdip::Pen dashed(gdip::Color(0x64000000), width);
        dashed.SetDashPattern(dashes, 2);
        gdip::Pen solid(gdip::Color(0x64FFFFFF), width);
        const gdip::PointF a(float(m_linkStart.x), float(m_linkStart.y));
        const gdip::PointF b(float(m_currentPoint.x), float(m_currentPoint.y));
        graphics->DrawLine(&dashed, a, b);
        graphics->DrawLine(&solid, a, b);
    }
    if (m_autoLinkCandidates.empty())
        return;
    CGdipQualityGuard quality(graphics);
    for (const CSchLinkCandidate& c : m_autoLinkCandidates) {
        const gdip::PointF from = c.GetFromPoint(zoom), to = c.GetToPoint(zoom);
        const gdip::PointF a = m_modifier.SchematicToClientF(from.X, from.Y);
        const gdip::PointF b = m_modifier.SchematicToClientF(to.X, to.Y);
        // Dashed while the blink count is even, in the output's colour while it is odd.
        if (m_nAutoLinkBlink % 2 == 0) {
            gdip::Pen pen(gdip::Color(0x64000000), width);
            pen.SetDashPattern(dashes, 2);
            graphics->DrawLine(&pen, a, b);
        } else {
            gdip::Pen pen(gdip::Color(c.m_from.GetOutputGlyphColour(c.m_fromIndex)), width);
            graphics->DrawLine(&pen, a, b);
        }
    }
}
