// CSchematicModifier: engine and current module, zoom and scroll origin, transforms, module
// navigation and shortcuts, the observer calls and the engine forwards, type admission.
#include "schematic_window/modifier/SchematicModifier.h"

#include <algorithm>
#include <cmath>

#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "gui_base/SchematicWndFace.h"
#include "model/Schematic.h"
#include "model/factory/FactoryTable.h"
#include "model/factory/TypeIds.h"
#include "model/links/ConnIn.h"
#include "model/module/InstModule.h"

namespace {

int Round(float value)
{
    // Adding a half and cutting the fraction rounds to the nearest whole number from zero up: 2.4
    // gives 2 and 2.5 gives 3.
    return int(value + 0.5f);
}

}  // namespace

gdip::RectF RectToRectF(const CRect& rect)
{
    return gdip::RectF(float(rect.left), float(rect.top), float(rect.right - rect.left),
                       float(rect.bottom - rect.top));
}

gdip::PointF RectCentre(const gdip::RectF& rect)
{
    return gdip::PointF(rect.X + rect.Width * 0.5f, rect.Y + rect.Height * 0.5f);
}

CPoint PointFToPoint(const gdip::PointF& point)
{
    return CPoint(Round(point.X), Round(point.Y));
}

bool RectsOverlap(const gdip::RectF& a, const gdip::RectF& b)
{
    // All four comparisons are strict, so rectangles that merely share an edge do not overlap.
    return b.X + b.Width > a.X && b.Y + b.Height > a.Y && b.X < a.X + a.Width && b.Y < a.Y + a.Height;
}

// ----- construction and engine -----

CSchematicModifier::CSchematicModifier(CSchematicWndFace* window) : m_pWnd(window) {}

CSchematicModifier::~CSchematicModifier()
{
    // Both observers received this object's address when they were attached. It is taken back here
    // so that they are not left with a pointer to a destroyed modifier.
    if (m_pNavigator)
        m_pNavigator->SetModifier(nullptr);
    if (m_pZoomControl)
        m_pZoomControl->SetModifier(nullptr);
}

void CSchematicModifier::SetEngine(CSynth* engine)
{
    // The engine has to be stored first because RebuildModulePath reads the current module through
    // it. A null engine leaves the path empty.
    m_pEngine = engine;
    RebuildModulePath();
    if (m_pNavigator)
        m_pNavigator->SetPath(m_modulePath, 0);
}

void CSchematicModifier::RebuildModulePath()
{
    m_modulePath.clear();
    if (m_pEngine) {
        // The walk goes from the current module up through its parents, and inserting at the front
        // turns it round: the outermost module comes first and the current one last. Parents that
        // are not modules are left out.
        for (CInstCustom* c = m_pEngine->m_pCurrentModule; c; c = c->GetParent()) {
            if (CInstModule* module = ModuleOf(c))
                m_modulePath.insert(m_modulePath.begin(), module);
        }
    }
    // The current module is the last entry. An empty path passes -1.
    if (m_pNavigator)
        m_pNavigator->SetPath(m_modulePath, int(m_modulePath.size()) - 1);
}

CInstModule* CSchematicModifier::CurrentModule() const
{
    return m_pEngine ? m_pEngine->m_pCurrentModule : nullptr;
}

CSchItemRef CSchematicModifier::GetCurrentModuleRef() const
{
    return CSchItemRef(CurrentModule());
}

// ----- zoom and scroll origin -----

float CSchematicModifier::GetZoom() const
{
    CInstModule* module = CurrentModule();
    // Without a current module the zoom is 0, so code that divides by it has to check first, as
    // GetVisibleGridRect and RecentreZoom do.
    return module ? module->GetZoom() : 0.0f;
}

float CSchematicModifier::GridZoom() const
{
    CInstModule* module = CurrentModule();
    // Unlike GetZoom, this falls back to 8 when there is no current module, so the result is not 0
    // in that case.
    return module ? module->GetZoom() : 8.0f;
}

void CSchematicModifier::SetZoomValue(float zoom)
{
    if (CInstModule* module = CurrentModule())
        module->SetZoom(zoom);
}

void CSchematicModifier::GetScrollOrigin(float& x, float& y) const
{
    // Without a current module x and y are left untouched, which is why callers set them to 0
    // beforehand.
    if (CInstModule* module = CurrentModule())
        module->GetScrollOrigin(x, y);
}

void CSchematicModifier::SetScrollOrigin(float x, float y)
{
    if (CInstModule* module = CurrentModule())
        module->SetScrollOrigin(x, y);
}

void CSchematicModifier::RedrawWindow()
{
    if (m_pWnd)
        m_pWnd->RedrawNow();
}

void CSchematicModifier::SetZoom(float zoom, bool updateControl)
{
    if (!CurrentModule())
        return;
    if (zoom < 1.0f)
        zoom = 1.0f;
    // The old zoom must be read before the new one is stored, since RecentreZoom works with the
    // ratio of the two.
    const float old = GetZoom();
    SetZoomValue(zoom);
    // The zoom is read back so that the recentring and the zoom control use the value the module
    // actually holds.
    const float now = GetZoom();
    // Recentring happens only when the old zoom was at least the default one; a change that starts
    // below it keeps the scroll origin.
    if (old >= GetAppSettings().m_defaultZoom && m_pWnd && old > 0.0f)
        RecentreZoom(old, now);
    RedrawWindow();
    RefreshNavigator(true);
    if (updateControl && m_pZoomControl)
        m_pZoomControl->SetValue(now);
}

void CSchematicModifier::RecentreZoom(float oldZoom, float newZoom)
{
    if (!m_pWnd || oldZoom <= 0.0f)
        return;
    CRect client;
    m_pWnd->GetClientRect(client);
    const float cx = client.Width() * 0.5f, cy = client.Height() * 0.5f;
    float x = 0, y = 0;
    if (!m_selection.empty()) {
        // The selection comes to the middle of the window.
        const gdip::PointF centre = RectCentre(GetSelectionBounds(true));
        // The bounds are already in pixels of the new zoom, because SetZoom stores it before
        // calling here. Half the client size is then taken off to get from the centre to the top
        // left corner.
        x = centre.X - cx;
        y = centre.Y - cy;
    } else {
        // The schematic point under the client centre stays there.
        float ox = 0, oy = 0;
        GetScrollOrigin(ox, oy);
        // The centre point is scaled by the zoom ratio. With origin 100, half width 400 and a zoom
        // from 8 to 16, x becomes 500 * 2 - 400 = 600, and grid position 62.5 is in the middle
        // both before and after.
        x = (ox + cx) * newZoom / oldZoom - cx;
        y = (oy + cy) * newZoom / oldZoom - cy;
    }
    // An axis on which the whole schematic fits starts at 0.
    const int side = int(std::lround(255.0f * newZoom));
    // At zoom 8 the side is 2040 pixels, so a client 2100 pixels wide pins x to 0. A negative
    // origin is raised to 0 as well.
    if (side < client.Width() || x <= 0.0f)
        x = 0.0f;
    if (side < client.Height() || y <= 0.0f)
        y = 0.0f;
    // The origin has to be stored before UpdateModuleView, which reads it back from the module to
    // pass it to the engine.
    SetScrollOrigin(x, y);
    UpdateModuleView(m_pWnd);
}

void CSchematicModifier::ResetZoom()
{
    if (!CurrentModule())
        return;
    // Unlike SetZoom, this goes back to the top left corner instead of recentring, and it does not
    // redraw the window, so the caller has to see to that.
    SetZoomValue(GetAppSettings().m_defaultZoom);
    SetScrollOrigin(0, 0);
    if (m_pZoomControl)
        m_pZoomControl->SetValue(GetZoom());
    RefreshNavigator(true);
}

void CSchematicModifier::ZoomAt(float originX, float originY, float zoom)
{
    if (!CurrentModule())
        return;
    // Zoom and origin are passed on unchanged. The origin is in pixels of the new zoom, so the
    // caller must have worked it out for that zoom.
    SetZoomValue(zoom);
    SetScrollOrigin(originX, originY);
    if (m_pZoomControl)
        m_pZoomControl->SetValue(GetZoom());
    RefreshNavigator(true);
}

void CSchematicModifier::ScrollBy(float dx, float dy)
{
    if (!CurrentModule())
        return;
    float x = 0, y = 0;
    GetScrollOrigin(x, y);
    // The origin stops at 0 on each axis: from 30, a step of -50 gives 0, not -20.
    SetScrollOrigin(std::max(0.0f, x + dx), std::max(0.0f, y + dy));
}

void CSchematicModifier::UpdateModuleView(CSchematicWndFace* window)
{
    if (!m_pEngine)
        return;
    float x = 0, y = 0;
    GetScrollOrigin(x, y);
    // The origin is kept as floats but handed to the engine in whole pixels.
    m_pEngine->ForwardToCurrentModule(window, GetZoom(), Round(x), Round(y));
}

// ----- transforms -----

gdip::PointF CSchematicModifier::ClientToSchematic(int x, int y) const
{
    return ClientToSchematicF(float(x), float(y));
}

gdip::PointF CSchematicModifier::ClientToSchematicF(float x, float y) const
{
    float ox = 0, oy = 0;
    GetScrollOrigin(ox, oy);
    // Only the scroll origin is added. Schematic pixels already include the zoom, so there is no
    // scaling: client x 10 with origin 100 is schematic x 110.
    return gdip::PointF(x + ox, y + oy);
}

gdip::PointF CSchematicModifier::SchematicToClientF(float x, float y) const
{
    float ox = 0, oy = 0;
    GetScrollOrigin(ox, oy);
    return gdip::PointF(x - ox, y - oy);
}

gdip::RectF CSchematicModifier::SchematicRectToClient(const gdip::RectF& rect) const
{
    const gdip::PointF p = SchematicToClientF(rect.X, rect.Y);
    // The transform is a plain shift, so width and height carry over unchanged.
    return gdip::RectF(p.X, p.Y, rect.Width, rect.Height);
}

gdip::RectF CSchematicModifier::ClientRectToSchematic(const CRect& rect) const
{
    const gdip::PointF p = ClientToSchematic(rect.left, rect.top);
    return gdip::RectF(p.X, p.Y, float(rect.right - rect.left), float(rect.bottom - rect.top));
}

gdip::RectF CSchematicModifier::GetVisibleGridRect() const
{
    const float zoom = GetZoom();
    // Without a window there is no client area, and a zoom of 0 would be a division by zero below.
    if (!m_pWnd || zoom <= 0.0f)
        return gdip::RectF();
    CRect client;
    m_pWnd->GetClientRect(client);
    const gdip::RectF r = ClientRectToSchematic(client);
    // Dividing by the zoom turns pixels into grid units. At zoom 8, an origin of 80 and a client
    // width of 800 give X 10 and Width 100.
    return gdip::RectF(r.X / zoom, r.Y / zoom, r.Width / zoom, r.Height / zoom);
}

// ----- module navigation -----

void CSchematicModifier::EnterEngineModule(CInstModule* module)
{
    float x = 0, y = 0;
    // Zoom and origin are those of the module being left, so they must be read before the engine
    // switches. Callers must make sure that m_pEngine is set, since it is not checked here.
    GetScrollOrigin(x, y);
    m_pEngine->EnterModule(module, m_pWnd, GetZoom(), Round(x), Round(y));
}

void CSchematicModifier::EnterModule(const CSchItemRef& item)
{
    CInstModule* module = ModuleOf(item.GetItem());
    // Entering the module that is already current does nothing, so the selection survives.
    if (!module || !m_pEngine || module == CurrentModule())
        return;
    EnterEngineModule(module);
    if (m_pNavigator) {
        // If the module is on the known path, only the index moves and the deeper levels stay in
        // the path. Otherwise the path is rebuilt from the engine's current module, which is why
        // the engine has to enter it first.
        auto at = std::find(m_modulePath.begin(), m_modulePath.end(), module);
        if (at != m_modulePath.end())
            m_pNavigator->SelectIndex(int(at - m_modulePath.begin()), true);
        else
            RebuildModulePath();
    }
    // The selected items belong to the module just left. They are dropped without closing their
    // properties.
    m_selection.clear();
    RedrawWindow();
}

bool CSchematicModifier::GoToParentModule()
{
    // The current module is kept in a local because CurrentModule() answers with the parent after
    // the switch, and the module just left is to be selected there.
    CInstModule* current = CurrentModule();
    CInstModule* parent = current ? ModuleOf(current->GetParent()) : nullptr;
    if (!parent)
        return false;
    EnterEngineModule(parent);
    ClearSelection(false);
    SetSelected(CSchItemRef(current), true);
    // The parent is one step back in the path; max keeps the index from going below 0.
    if (m_pNavigator)
        m_pNavigator->SelectIndex(std::max(0, m_pNavigator->GetCurrentIndex() - 1), true);
    return true;
}

bool CSchematicModifier::EnterItem(const CSchItemRef& item)
{
    if (!m_pEngine || item.IsNull())
        return false;
    float x = 0, y = 0;
    GetScrollOrigin(x, y);
    if (!item.IsModule() && !item.IsComponentProxy())
        return false;
    // If the engine does not enter the item, the method ends here with selection and path
    // untouched.
    if (!item.EnterInEngine(m_pWnd, GetZoom(), Round(x), Round(y)))
        return false;
    ClearSelection(false);
    // The entered module shows at its own scroll origin.
    CInstModule* entered = CurrentModule();
    if (entered) {
        float ex = 0, ey = 0;
        entered->GetScrollOrigin(ex, ey);
        entered->SetScrollOrigin(ex, ey);
    }
    if (m_pNavigator) {
        m_pNavigator->PushModule(entered);
        // The navigator updates the path when a module is pushed, and the modifier copies the
        // result so that both hold the same list.
        m_modulePath = m_pNavigator->GetPath();
        // If the path goes on below the navigator's current index, the next module on it is
        // selected, which marks the way further down.
        const int next = m_pNavigator->GetCurrentIndex() + 1;
        if (next >= 1 && next < int(m_modulePath.size()))
            SetSelected(CSchItemRef(m_modulePath[size_t(next)]), true);
    }
    return true;
}

bool CSchematicModifier::NavigateToPathIndex(int index)
{
    if (!m_pNavigator || index < 0 || index >= int(m_modulePath.size()))
        return false;
    EnterModule(CSchItemRef(m_modulePath[size_t(index)]));
    // EnterModule returns early when the index is already the current module, so the selection has
    // to be cleared here too.
    ClearSelection(true);
    // The next module down the path gets selected: with a path A, B, C, index 1 enters B and
    // selects C.
    if (index + 1 < int(m_modulePath.size()))
        SetSelected(CSchItemRef(m_modulePath[size_t(index + 1)]), true);
    RedrawWindow();
    if (m_pZoomControl)
        m_pZoomControl->SetValue(GetZoom());
    return true;
}

void CSchematicModifier::GoToPathLevel(int level)
{
    // A level beyond the path goes to its last entry: with 3 modules, level 9 becomes index 2. An
    // empty path gives -1, and nothing happens.
    const int index = std::min(level, int(m_modulePath.size()) - 1);
    if (index >= 0 && m_pNavigator) {
        NavigateToPathIndex(index);
        m_pNavigator->SelectIndex(index, true);
    }
}

void CSchematicModifier::SetModuleShortcut(int key)
{
    const CSchItemRef current = GetCurrentModuleRef();
    auto at = m_shortcuts.find(key);
    // Setting a key that already stands for the current module removes the shortcut.
    if (at != m_shortcuts.end() && at->second == current) {
        m_shortcuts.erase(at);
    } else {
        // The key's old entry must go first, because emplace does not replace an existing one.
        if (at != m_shortcuts.end())
            m_shortcuts.erase(at);
        // A module keeps at most one key. With 1 for A and 2 for B, setting key 1 while in B
        // removes both entries and leaves 1 for B.
        for (auto it = m_shortcuts.begin(); it != m_shortcuts.end(); ++it) {
            if (it->second == current) {
                m_shortcuts.erase(it);
                // The erased iterator can't be advanced, and there is no second entry to look for.
                break;
            }
        }
        m_shortcuts.emplace(key, current);
    }
    RefreshNavigator(false);
}

void CSchematicModifier::JumpToModuleShortcut(int key)
{
    auto at = m_shortcuts.find(key);
    if (at == m_shortcuts.end())
        return;
    CSchItemRef target = at->second;
    const CSchItemRef current = GetCurrentModuleRef();
    // Using the key of the module you are already in goes back to where the last jump started.
    // From A, the key for B enters B; the same key again returns to A, and a third time enters B.
    if (target == current && !m_prevModule.IsNull())
        target = m_prevModule;
    // target is a copy, so overwriting m_prevModule does not change where the jump goes.
    m_prevModule = current;
    EnterModule(target);
}

void CSchematicModifier::RemoveModuleShortcut(const CSchItemRef& module)
{
    for (auto it = m_shortcuts.begin(); it != m_shortcuts.end(); ++it) {
        if (it->second == module) {
            m_shortcuts.erase(it);
            break;
        }
    }
    RefreshNavigator(false);
}

// ----- observers and forwards -----

void CSchematicModifier::AttachNavigator(CSchNavigatorFace* navigator)
{
    if (navigator == m_pNavigator)
        return;
    m_pNavigator = navigator;
    if (!navigator)
        return;
    navigator->SetModifier(this);
    auto at = std::find(m_modulePath.begin(), m_modulePath.end(), CurrentModule());
    // A current module that is not on the path falls back to index 0.
    navigator->SetPath(m_modulePath, at == m_modulePath.end() ? 0 : int(at - m_modulePath.begin()));
}

void CSchematicModifier::AttachZoomControl(CSchZoomControlFace* control)
{
    if (control == m_pZoomControl)
        return;
    m_pZoomControl = control;
    if (!control)
        return;
    control->SetModifier(this);
    // A positive scale value gives the control its logarithmic scale.
    control->SetRange(GetZoom(), 1.0f, 200.0f, 0.01f);
}

void CSchematicModifier::RefreshNavigator(bool onlyWhenVisible)
{
    // Zoom changes pass true and repaint only if the current entry is in view; shortcut changes
    // pass false and repaint regardless.
    if (m_pNavigator && (!onlyWhenVisible || m_pNavigator->IsCurrentVisible()))
        m_pNavigator->Repaint();
}

void CSchematicModifier::ClearNavigatorFlag()
{
    if (m_pNavigator)
        m_pNavigator->m_bTracking = 0;
}

void CSchematicModifier::SetNavigatorFlag()
{
    if (m_pNavigator)
        m_pNavigator->m_bTracking = 1;
}

bool CSchematicModifier::StepNavigatorForward()
{
    return m_pNavigator && m_pNavigator->StepForward();
}

void CSchematicModifier::RedrawViewsExcept(void* view)
{
    // The view is recognised by address alone, so callers must convert it from the same face type
    // that is stored here. A null view redraws both.
    if (m_pWnd && view != static_cast<void*>(m_pWnd))
        m_pWnd->RedrawNow();
    if (m_pNavigator && view != static_cast<void*>(m_pNavigator))
        m_pNavigator->Repaint();
}

void CSchematicModifier::SetModified(bool modified)
{
    if (m_pEngine)
        m_pEngine->NotifyModified(modified);
}

void CSchematicModifier::OnKeyDown(int key, int repeat, int flags)
{
    if (m_pEngine)
        m_pEngine->OnKeyDown(key, repeat, flags);
}

void CSchematicModifier::OnKeyUp(int key, int repeat, int flags)
{
    if (m_pEngine)
        m_pEngine->OnKeyUp(key, repeat, flags);
}

bool CSchematicModifier::HasPcKeyboardInput() const
{
    return m_pEngine && m_pEngine->HasPcKeyboardInput();
}

void CSchematicModifier::TogglePcKeyboard()
{
    if (m_pEngine)
        m_pEngine->TogglePcKeyboard();
}

void CSchematicModifier::ReleaseMouseCapture()
{
    CInstCustom* capture = m_pEngine ? m_pEngine->m_pMouseCapture : nullptr;
    if (!capture || capture->GetInputCount() < 1)
        return;
    // Input 0 gets the release call while the engine still records the capture; the record is
    // cleared afterwards.
    if (CConnIn* in = capture->GetInput(0))
        in->R2L_ReleaseCapture(capture->NewCallId());
    m_pEngine->m_pMouseCapture = nullptr;
}

// The player is never a plug-in.
bool CSchematicModifier::IsPluginMode() const
{
    return false;
}

CSchItemRef CSchematicModifier::NextComponent(const CSchItemRef& item) const
{
    CInstModule* module = CurrentModule();
    if (!module || item.IsNull())
        return CSchItemRef();
    CInstCustom* next = module->GetSchematic()->NextComponent(item.GetItem(), false);
    // Getting the same component back means there is no other one to go to, which callers see as a
    // null reference.
    return next == item.GetItem() ? CSchItemRef() : CSchItemRef(next);
}

CSchItemRef CSchematicModifier::PreviousComponent(const CSchItemRef& item) const
{
    CInstModule* module = CurrentModule();
    if (!module || item.IsNull())
        return CSchItemRef();
    CInstCustom* previous = module->GetSchematic()->PreviousComponent(item.GetItem(), false);
    return previous == item.GetItem() ? CSchItemRef() : CSchItemRef(previous);
}

// ----- type admission -----

namespace {

// Whether the engine holds a device of the kind already (kAdmitOnePerEngine): its slot.
bool EngineHoldsDevice(const CSynth& engine, int typeId)
{
    switch (typeId) {
    // The PC keyboard input takes up the same place as an XMidiIn, so either one counts as held.
    case TypeId::XMidiIn: return engine.m_pXMidiIn || engine.m_pPcKeyboardMidiIn;
    case TypeId::LeftOut: return engine.m_pXLeftOut;
    case TypeId::RightOut: return engine.m_pXRightOut;
    case TypeId::ASIOSoundIn: return engine.m_pAsioIn;
    case TypeId::ASIOSoundOut: return engine.m_pAsioOut;
    case TypeId::DirectSoundOut: return engine.m_pDirectSoundOut;
    default: return false;
    }
}

// Whether the module holds a service of the kind already (kAdmitOnePerSubModule): the
// services it keeps a pointer to, or one in its schematic.
bool ModuleHoldsService(const CInstModule& module, int typeId)
{
    switch (typeId) {
    // A GUI counts as held only while its auto link is off; with auto link on, another may still
    // be added. The properties GUI follows the same rule.
    case TypeId::ModuleGui: return module.FindModuleGui() && !module.IsGuiAutoLinkOn();
    case TypeId::ModulePropertiesGui: return module.HasPropertiesGui() && !module.IsPropertiesAutoLinkOn();
    case TypeId::ToChildMguis: return module.GetToChildMguis();
    case TypeId::PresetManager: return module.GetOwnPresetManager();
    case TypeId::ToChildPresets: return module.GetChildPresets();
    default: return module.FindComponentByType(typeId);
    }
}

}  // namespace

int CSchematicModifier::CanAddComponentType(short typeId) const
{
    // The answer is 0 for refused, 1 for a one-of-a-kind type whose place is still free, and -1
    // for a type admitted without such a limit. Without an engine everything is refused.
    if (!m_pEngine)
        return 0;
    CInstModule* current = CurrentModule();
    // The root module does not count as a submodule, and neither does a missing current module.
    const bool inSub = current && current != m_pEngine->m_pRootModule;
    const SFactoryRow* row = GetFactoryRow(typeId);
    // A type without a row in the factory table is treated as kAdmitAny.
    switch (row ? row->admission : kAdmitAny) {
    case kAdmitInSubModule:
        return inSub ? -1 : 0;
    case kAdmitOnePerEngine:
        return EngineHoldsDevice(*m_pEngine, typeId) ? 0 : 1;
    case kAdmitOnePerSubModule:
        // inSub is tested first, and it is true only with a current module, so the dereference
        // never meets a null pointer.
        return inSub && !ModuleHoldsService(*current, typeId) ? 1 : 0;
    case kAdmitAny:
        break;
    }
    return -1;
}

bool CSchematicModifier::IsComponentTypeAllowed(short typeId) const
{
    const int answer = CanAddComponentType(typeId);
    // Both -1 and 1 mean yes, so a test for a positive answer alone would turn away the types
    // without a limit.
    return answer == -1 || answer > 0;
}
