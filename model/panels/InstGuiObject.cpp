/*
 * Passes drawing, mouse messages, hit tests and area questions along the links between GUI
 * components. L2R calls go downstream through output 0 and turn coordinates into the object's own
 * by subtracting m_panelX and m_panelY; R2L calls go upstream through input 0 and add them back.
 * Two rectangles must be kept apart: the view area lies in the component's body on the schematic,
 * while the panel position lies in the panel upstream. A walk carries one call id, which
 * TakeCallId uses to let an object answer once. The Module GUI starts such walks with new ids and
 * ties the chain to the module body, its cached bitmap and the window.
 */
#include "model/panels/InstGuiObject.h"

#include <algorithm>
#include <cmath>

#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/links/Conversions.h"
#include "model/module/InstModule.h"
#include "model/wireless/InstWireless.h"
#include "model/links/Link.h"
#include "platform/Archive.h"
#include "platform/graphics/Graphics.h"
#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "gui_base/MouseMsg.h"

namespace {

// Format versions of the GUI record.
const int kBodySizeVersion = 53;
// Older records hold neither the flags nor a view area, so loading one leaves those fields as they
// were.
const int kAutoFlagsVersion = 55;
const int kVisibleVersion = 56;

// Mouse-moves input answers, read with a new call id.
bool ReadBoolean(CInstCustom* gui, int input)
{
    CConnIn* in = gui->GetInput(input);
    return in && in->GetBoolean(gui->NewCallId());
}

// The part of both rectangles: left and top the larger, width and height up to the nearer
// right and bottom edge (may come out empty or negative).
gdip::RectF IntersectViewRects(const gdip::RectF& a, const gdip::RectF& b)
{
    // For example, (0, 0, 10, 10) and (6, 4, 10, 10) give (6, 4, 4, 6). Rectangles that lie apart
    // give a negative size: (0, 0, 4, 4) and (6, 0, 4, 4) give width 4 - 6 = -2, so callers must
    // test the size before using it.
    const float left = std::max(a.X, b.X);
    const float top = std::max(a.Y, b.Y);
    const float right = std::min(a.X + a.Width, b.X + b.Width);
    const float bottom = std::min(a.Y + a.Height, b.Y + b.Height);
    return gdip::RectF(left, top, right - left, bottom - top);
}

// Whether the link is one of the output's.
bool IsLinkOf(CConnOut* out, const CLink* link)
{
    // The link is compared by address and not followed, so the pointer may belong to a link that
    // has since been deleted. A null output has no links and gives false.
    for (int k = 0; out && k < out->GetLinkCount(); ++k) {
        if (out->GetLink(k) == link)
            return true;
    }
    return false;
}

// A stored float that is no finite number keeps the value it replaces.
void ReadFinite(CArchive& ar, float& value)
{
    // The float is taken from the archive even when it is rejected; otherwise the fields after it
    // would be read from the wrong place.
    float stored = 0.0f;
    ar >> stored;
    if (std::isfinite(stored))
        value = stored;
}

// Restores the graphics' clip when it goes out of scope.
class CClipKeeper {
public:
    // The graphics must not be null and must outlive the keeper. Create the keeper before changing
    // the clip, since it restores whatever it finds here.
    explicit CClipKeeper(gdip::Graphics* graphics) : m_graphics(graphics) { m_graphics->GetClip(&m_saved); }
    ~CClipKeeper() { m_graphics->SetClip(&m_saved); }
    CClipKeeper(const CClipKeeper&) = delete;
    CClipKeeper& operator=(const CClipKeeper&) = delete;

private:
    gdip::Graphics* m_graphics;
    gdip::Region m_saved;
};

}  // namespace

// Null gives null, as does a component of another class, so callers can pass on a lookup result
// unchecked.
CInstGuiObject* GuiObjectOf(CInstCustom* component)
{
    return dynamic_cast<CInstGuiObject*>(component);
}

CInstModuleGui* ModuleGuiOf(CInstCustom* component)
{
    return dynamic_cast<CInstModuleGui*>(component);
}

// ===== GUI Object =====

CInstGuiObject::CInstGuiObject(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CInstModule* CInstGuiObject::GetModule() const
{
    return ModuleOf(m_pParent);
}

void CInstGuiObject::GetView(float& x, float& y, float& width, float& height) const
{
    x = m_viewX;
    y = m_viewY;
    width = m_viewWidth;
    height = m_viewHeight;
}

// A component can be reached over several links in one walk; the first visit takes the id and
// later ones with the same id are refused. Only the latest id is remembered, so a new walk needs
// an id that differs from it.
bool CInstGuiObject::TakeCallId(int callId)
{
    if (callId == m_guiCallId)
        return false;
    m_guiCallId = callId;
    return true;
}

// ----- record -----

void CInstGuiObject::LoadBinData(CArchive& ar, int version)
{
    // Fields are read in the order SaveBinData writes them, and each later group depends on the
    // version. A record whose version is refused leaves the object unchanged.
    if (!ReadsRecordOfVersion(version))
        return;
    ReadFinite(ar, m_panelX);
    ReadFinite(ar, m_panelY);
    if (version >= kBodySizeVersion) {
        ar >> m_bodyWidth >> m_bodyHeight;
        m_bodyWidth = CInstModule::StoredBodySize(m_bodyWidth);
        m_bodyHeight = CInstModule::StoredBodySize(m_bodyHeight);
    }
    if (version >= kAutoFlagsVersion) {
        ar >> m_autoFlags;
        // Without a border switch the panel always has its border (see BorderSwitchInput).
        if (BorderSwitchInput() < 0)
            m_autoFlags &= BYTE(~kSavedBorderless);
        // The view area is stored only when at least one auto bit is clear. With all of them set
        // it follows from the body size: a body of 20 by 8 gives a view of 16 by 6 with a border,
        // and of 18 by 8 starting at (-1, 0) without one.
        if ((m_autoFlags & kAutoAll) != kAutoAll) {
            ReadFinite(ar, m_viewX);
            ReadFinite(ar, m_viewY);
            ReadFinite(ar, m_viewWidth);
            ReadFinite(ar, m_viewHeight);
        } else if (m_autoFlags & kSavedBorderless) {
            m_viewX = -1.0f;
            m_viewY = 0.0f;
            m_viewWidth = float(m_bodyWidth) - 2.0f;
            m_viewHeight = float(m_bodyHeight);
        } else {
            m_viewWidth = float(m_bodyWidth) - 4.0f;
            m_viewHeight = float(m_bodyHeight) - 2.0f;
        }
    }
    if (version >= kVisibleVersion)
        ar >> m_bVisible;
}

void CInstGuiObject::SaveBinData(CArchive& ar)
{
    ar << m_panelX << m_panelY;
    ar << int(m_bodyWidth) << int(m_bodyHeight);
    // The borderless bit is set whenever the border switch reads true; never cleared here.
    const int borderInput = BorderSwitchInput();
    // The index is checked against the input count because the component may have fewer inputs
    // than the switch's number needs. This must run before the flags are written, or the record
    // would miss the bit.
    if (borderInput >= 0 && borderInput < GetInputCount() && ReadBoolean(this, borderInput))
        m_autoFlags |= kSavedBorderless;
    ar << m_autoFlags;
    // Must stay the same test as in LoadBinData: if the two differ, the reader takes view floats
    // for the visible flag or the other way round.
    if ((m_autoFlags & kAutoAll) != kAutoAll)
        ar << m_viewX << m_viewY << m_viewWidth << m_viewHeight;
    ar << m_bVisible;
}

// ----- the View chain -----

bool CInstGuiObject::HitTestView(float x, float y)
{
    // Works in body coordinates and counts all four edges as inside: a view at 1 with width 16 is
    // hit from x = 1 up to and including x = 17.
    return m_viewX <= x && x <= m_viewX + m_viewWidth && m_viewY <= y && y <= m_viewY + m_viewHeight;
}

void CInstGuiObject::R2L_SetCapture(int callId, CLink* link, short i)
{
    // Each GUI object on the way up notes the link the request came through. Captured mouse
    // messages later come down along these noted links, whatever the pointer is over. The link is
    // not owned.
    m_pCaptureLink = link;
    if (CConnIn* in = GetInput(0))
        in->R2L_SetCapture(callId);
}

void CInstGuiObject::R2L_ReleaseCapture(int callId, short i)
{
    m_pCaptureLink = nullptr;
    if (CConnIn* in = GetInput(0))
        in->R2L_ReleaseCapture(callId);
}

float CInstGuiObject::R2L_GetFloat(int callId, short i)
{
    // Outputs 1 and 2 carry the panel position, x and y; OffsetPanel triggers both after a move.
    if (i == 1)
        return m_panelX;
    if (i == 2)
        return m_panelY;
    return 0.0f;
}

void CInstGuiObject::R2L_Invalidate(int callId, short i)
{
    if (CConnIn* in = GetInput(0))
        in->R2L_Invalidate(callId);
}

void CInstGuiObject::R2L_InvalidateRegion(int callId, gdip::Region* region, short i)
{
    CConnIn* in = GetInput(0);
    if (!region || !in)
        return;
    // The shift is made on a copy, so the caller's region stays as it was. With the panel at (5,
    // 3), a region starting at (0, 0) goes upstream starting at (5, 3).
    gdip::Region moved(*region);
    moved.Translate(m_panelX, m_panelY);
    in->R2L_InvalidateRegion(callId, &moved);
}

void CInstGuiObject::L2R_TriggerId(int callId, short i)
{
    // Only the position is kept from the area on input 1; its size is asked for again in
    // GetPanelRect. Without an area the old position stays.
    if (i != 1)
        return;
    CConnIn* in = GetInput(1);
    if (gdip::RectF* area = in ? in->R2L_GetArea(callId) : nullptr) {
        m_panelX = area->X;
        m_panelY = area->Y;
    }
}

void CInstGuiObject::L2R_GetGuiInsts(int callId, CPtrArray* list, short i)
{
    // The walk stops at this object: it lists itself and does not ask its own output 0, so
    // components inside its panel are not listed.
    if (!TakeCallId(callId) || !m_bVisible || !list)
        return;
    list->Add(this);
}

void CInstGuiObject::L2R_MouseEvent(int callId, CMouseMsg* msg, short i)
{
    // The early returns come before the message is changed, so they have nothing to restore. A
    // hidden object does not use up the call id.
    if (!m_bVisible || !msg || !TakeCallId(callId))
        return;
    if (msg->m_kind == kMouseMove && !MovePasses())
        return;
    const float x = msg->m_x;
    const float y = msg->m_y;
    // The message is rewritten in place for the components downstream and put back at the end,
    // because the sender goes on using the same object. With the panel at x = 5, a message at 12
    // goes down as 7.
    msg->m_x = x - m_panelX;
    msg->m_y = y - m_panelY;
    CConnOut* out = GetOutput(0);
    switch (msg->m_kind) {
    case kMouseCaptureReleased:
    case kMouseCapturedMove:
        // Only along the capture; a capture link that is no longer one of output 0's (deleted
        // or moved since) is forgotten rather than followed.
        if (m_pCaptureLink && IsLinkOf(out, m_pCaptureLink))
            m_pCaptureLink->L2R_MouseEvent(callId, msg);
        else
            m_pCaptureLink = nullptr;
        break;
    // Plain moves go down without a bounds test, so components downstream also get moves that lie
    // outside the view. Other kinds, captured ones aside, must fall within it.
    case kMouseMove:
        if (out)
            out->L2R_MouseEvent(callId, msg);
        break;
    default:
        if (out && 0.0f <= msg->m_x && msg->m_x <= m_viewWidth && 0.0f <= msg->m_y && msg->m_y <= m_viewHeight)
            out->L2R_MouseEvent(callId, msg);
        break;
    }
    msg->m_x = x;
    msg->m_y = y;
}

// The offsets and the clip are in scaled units of the panel upstream; a point is drawn at its
// coordinate minus the offset. Example with scale 2, a panel at (5, 3) of 10 by 4, zero offsets
// and clip (0, 0, 24, 20): the panel becomes (10, 6, 20, 8), the visible part (10, 6, 14, 8), and
// the chain gets clip (0, 0, 14, 8) with offsets (-10, -6).
void CInstGuiObject::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                              short i, CInstCustom* context, gdip::RectF* clip)
{
    if (!m_bVisible || !graphics)
        return;
    if (GetTopLevel()) {
        if (!TakeCallId(callId))
            return;
    } else {
        // Without an engine the id is noted but does not stop a repeated draw.
        m_guiCallId = callId;
    }
    const float panelLeft = scale * m_panelX;
    const float panelTop = scale * m_panelY;
    gdip::RectF panel;
    GetPanelRect(panel);
    panel = gdip::RectF(panel.X * scale, panel.Y * scale, panel.Width * scale, panel.Height * scale);
    gdip::RectF visible = panel;
    if (clip) {
        visible = IntersectViewRects(*clip, panel);
        const float epsilon = 1.1920929e-7f;
        // Written as a negated comparison so that a size that is not a number also ends the
        // drawing here.
        if (!(visible.Width > epsilon) || !(visible.Height > epsilon))
            return;
    }
    // The same visible part, measured from this panel's own corner, as the components downstream
    // expect it.
    gdip::RectF chainClip(visible.X - panelLeft, visible.Y - panelTop, visible.Width, visible.Height);
    CConnOut* out = GetOutput(0);
    if (!out)
        return;
    CClipKeeper keep(graphics);
    // Intersecting keeps the limits set upstream. The extra unit leaves the column and row at the
    // right and bottom edges inside the clip.
    graphics->IntersectClip(
        gdip::RectF(visible.X - offsetX, visible.Y - offsetY, visible.Width + 1.0f, visible.Height + 1.0f));
    out->L2R_Draw(callId, graphics, offsetX - panelLeft, offsetY - panelTop, scale, context, &chainClip);
}

bool CInstGuiObject::L2R_HitTest(int flag, int callId, float x, float y, short i)
{
    if (!m_bVisible || !TakeCallId(callId))
        return false;
    // The object claims no hit for itself: inside the view the answer is that of the components
    // downstream, outside it is false.
    x -= m_panelX;
    y -= m_panelY;
    CConnOut* out = GetOutput(0);
    if (!out || x < 0.0f || x > m_viewWidth || y < 0.0f || y > m_viewHeight)
        return false;
    return out->L2R_HitTest(flag, callId, x, y);
}

bool CInstGuiObject::R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height, short i)
{
    CConnIn* in = GetInput(0);
    if (!in || !x || !y || !width || !height)
        return false;
    // Worked out in local copies, so the caller's four values change only when the chain upstream
    // has answered. Each GUI object adds its panel position until a Module GUI shown on the
    // schematic turns the sum into window coordinates.
    float ax = *x + m_panelX;
    float ay = *y + m_panelY;
    float aw = *width;
    float ah = *height;
    if (!in->R2L_GetWndArea(callId, &ax, &ay, &aw, &ah))
        return false;
    *x = ax;
    *y = ay;
    *width = aw;
    *height = ah;
    return true;
}

void CInstGuiObject::L2R_GetWirelessOuts(int callId, CPtrArray* list, short i)
{
    // Visibility is not tested here, unlike in drawing and mouse handling, so transmitters behind
    // a hidden object are still found.
    if (!TakeCallId(callId))
        return;
    if (CConnOut* out = GetOutput(0))
        out->L2R_GetWirelessOuts(callId, list);
}

int CInstGuiObject::L2R_GetMouseCursor(int callId, short i, float x, float y)
{
    // The result -1 stands for no cursor from this branch: hidden, already visited, no output, or
    // outside the view.
    if (!m_bVisible || !TakeCallId(callId))
        return -1;
    x -= m_panelX;
    y -= m_panelY;
    CConnOut* out = GetOutput(0);
    if (!out || x < 0.0f || x > m_viewWidth || y < 0.0f || y > m_viewHeight)
        return -1;
    return out->L2R_GetMouseCursor(callId, x, y);
}

gdip::RectF* CInstGuiObject::R2L_GetViewArea(int callId, short i)
{
    // Starts at zero because components downstream work relative to this panel. The pointer
    // returned leads to a member, so it lives as long as the object and the next call overwrites
    // what it points to.
    m_viewArea = gdip::RectF(0.0f, 0.0f, m_viewWidth, m_viewHeight);
    return &m_viewArea;
}

void CInstGuiObject::GetPanelRect(gdip::RectF& rect)
{
    // Position and size have different sources: the position is the stored one, the size comes
    // from the area on input 1. The rectangle is cleared first, so it stays all zeros when there
    // is no area.
    rect = gdip::RectF();
    CConnIn* in = GetInput(1);
    if (gdip::RectF* area = in ? in->R2L_GetArea(NewCallId()) : nullptr)
        rect = gdip::RectF(m_panelX, m_panelY, area->Width, area->Height);
}

void CInstGuiObject::OffsetPanel(float dx, float dy)
{
    m_panelX += dx;
    m_panelY += dy;
    // The components downstream hear of the move first; then outputs 1 and 2 announce the new x
    // and y.
    if (CConnOut* out = GetOutput(0))
        out->L2R_ViewAreaChanged(NewCallId());
    for (int k = 1; k <= 2; ++k) {
        if (CConnOut* out = GetOutput(k))
            out->SendTrigger(NewCallId());
    }
}

// ----- view area upkeep -----

bool CInstGuiObject::HasBorder()
{
    const int input = BorderSwitchInput();
    // An object without the switch has a border; a switch that reads true takes it away.
    if (input < 0 || GetInputCount() <= input)
        return true;
    return !ReadBoolean(this, input);
}

// Pulling in the left or top edge shortens the view, so the opposite edge stays put: with a
// border, x = -3 and width 10 become x = 1 and width 6, still ending at 7. A view that passes the
// right or bottom limit is then shifted back, and last its size is cut to what fits, but not below
// 1.
void CInstGuiObject::ClampViewArea(bool border)
{
    const float m = RightMargin(border);
    const float n = BottomMargin(border);
    const float body = float(m_bodyWidth);
    const float bodyHeight = float(m_bodyHeight);
    const float left = std::max(m_viewX, border ? 1.0f : -1.0f);
    const float top = std::max(m_viewY, border ? 1.0f : 0.0f);
    m_viewWidth -= left - m_viewX;
    m_viewHeight -= top - m_viewY;
    m_viewX = left;
    m_viewY = top;
    m_viewX = std::min(m_viewX, body - m_viewWidth - m);
    m_viewY = std::min(m_viewY, bodyHeight - m_viewHeight - n);
    m_viewWidth = std::max(std::min(m_viewWidth, body - m_viewX - m), 1.0f);
    m_viewHeight = std::max(std::min(m_viewHeight, bodyHeight - m_viewY - n), 1.0f);
}

void CInstGuiObject::NotifyViewChanged()
{
    CSynth* engine = GetTopLevel();
    // Nothing is sent while the engine is still loading. The count test also covers the three
    // outputs used below without a null check.
    if (!engine || !engine->m_loaded || GetOutputCount() < 3)
        return;
    GetOutput(0)->L2R_ViewAreaChanged(NewCallId());
    GetOutput(1)->SendTrigger(NewCallId());
    GetOutput(2)->SendTrigger(NewCallId());
}

void CInstGuiObject::UpdateAutoViewArea()
{
    const bool border = HasBorder();
    // With an auto bit set, the right or bottom edge follows the body while the left or top edge
    // stays where it is. The clamp comes afterwards because a small body can make the computed
    // size zero or negative.
    if (m_autoFlags & kAutoWidth)
        m_viewWidth = float(m_bodyWidth) - m_viewX - RightMargin(border);
    if (m_autoFlags & kAutoHeight)
        m_viewHeight = float(m_bodyHeight) - m_viewY - BottomMargin(border);
    ClampViewArea(border);
    NotifyViewChanged();
}

void CInstGuiObject::SetViewArea(float x, float y, float width, float height, bool recomputeFlags)
{
    // std::round rounds halves away from zero.
    m_viewX = std::round(x);
    m_viewY = std::round(y);
    m_viewWidth = std::round(width);
    m_viewHeight = std::round(height);
    const bool border = HasBorder();
    ClampViewArea(border);
    // The second pass is needed for a view larger than the body. Take a body of 20, a right margin
    // of 3 and a bordered view at 1 with width 30: the first pass shifts x to -13 and leaves the
    // width at 30; the second brings x back to 1 and cuts the width to 16.
    ClampViewArea(border);
    if (recomputeFlags) {
        const float m = RightMargin(border);
        const float n = BottomMargin(border);
        // Only the four auto bits are worked out again; the others, such as the saved borderless
        // bit, are kept. An edge that touches its limit gets its bit, so a view dragged to the
        // body's right edge follows that edge in later calls of UpdateAutoViewArea.
        BYTE flags = BYTE(m_autoFlags & ~kAutoAll);
        if (m_viewX == (border ? 1.0f : -1.0f))
            flags |= kAutoLeft;
        if (m_viewY == (border ? 1.0f : 0.0f))
            flags |= kAutoTop;
        if (m_viewX + m_viewWidth == float(m_bodyWidth) - m)
            flags |= kAutoWidth;
        if (m_viewY + m_viewHeight == float(m_bodyHeight) - n)
            flags |= kAutoHeight;
        m_autoFlags = flags;
    }
    NotifyViewChanged();
}

void CInstGuiObject::ResizeView(float width, float height)
{
    // Saturating: the sizes come from mouse arithmetic.
    m_bodyWidth = TruncateToInt(double(m_bodyWidth) + double(width) - double(m_viewWidth));
    // Must follow the body width, which is computed from the old view width. The body grows by as
    // much as the view: body 20 and view 16 resized to 26 give body 30.
    m_viewWidth = width;
    m_bodyHeight = TruncateToInt(double(m_bodyHeight) + double(height) - double(m_viewHeight));
    m_viewHeight = height;
    CInstModule* module = GetModule();
    // When this object is the GUI its module shows, the module lays itself out again instead of
    // only this view being adjusted.
    if (module && module->GetShownGui() == this)
        module->Relayout();
    else
        UpdateAutoViewArea();
}

// ===== Module GUI =====

CInstModuleGui::CInstModuleGui(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                               bool addToModule)
    : CInstGuiObject(engine, parent, symbol, x, y)
{
    // The properties GUI passes false and registers itself in its own constructor.
    if (addToModule) {
        if (CInstModule* module = GetModule())
            module->AddGui(this);
    }
}

CInstModuleGui::~CInstModuleGui()
{
    // An object destroyed after Disconnect calls RemoveGui a second time, so the module has to
    // accept a GUI it no longer lists.
    if (CInstModule* module = GetModule())
        module->RemoveGui(this);
    delete m_pPanelBitmap;
    m_pPanelBitmap = nullptr;
}

float CInstModuleGui::R2L_GetFloat(int callId, short i)
{
    // Here outputs 1 and 2 carry the view's width and height, not the panel position as in the
    // base class.
    if (i == 1)
        return m_viewWidth;
    if (i == 2)
        return m_viewHeight;
    return 0.0f;
}

void CInstModuleGui::R2L_Invalidate(int callId, short i)
{
    gdip::Region region(gdip::RectF(0.0f, 0.0f, m_viewWidth, m_viewHeight));
    R2L_InvalidateRegion(callId, &region, i);
}

void CInstModuleGui::R2L_InvalidateRegion(int callId, gdip::Region* region, short i)
{
    CSynth* engine = GetTopLevel();
    if (!region || !engine)
        return;
    // The panel can show in two places, and each gets its own shifted copy: the panel upstream,
    // moved by the panel position, and the module body in the schematic window, moved by the view
    // position. The body is redrawn only while the module lies directly in the module on display
    // and no redraw freeze is held.
    if (CConnIn* in = GetInput(0)) {
        gdip::Region moved(*region);
        moved.Translate(m_panelX, m_panelY);
        in->R2L_InvalidateRegion(callId, &moved);
    }
    CInstModule* module = GetModule();
    if (engine->m_pSchematicWnd && module && module->GetParent() &&
        module->GetParent() == engine->m_pCurrentModule && engine->m_redrawFreeze < 1) {
        gdip::Region body(*region);
        body.Translate(m_viewX, m_viewY);
        engine->RedrawComponent(module, &body);
    }
}

void CInstModuleGui::L2R_TriggerId(int callId, short i)
{
    // The position comes as two plain floats, x on input 1 and y on input 2, instead of as one
    // area.
    if (i != 1 && i != 2)
        return;
    CConnIn* in = GetInput(i);
    if (!in)
        return;
    if (i == 1)
        m_panelX = in->GetFloat(callId);
    else
        m_panelY = in->GetFloat(callId);
}

bool CInstModuleGui::R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height, short i)
{
    CSynth* engine = GetTopLevel();
    CInstModule* module = GetModule();
    if (engine && module && x && y && width && height) {
        CInstCustom* parent = module->GetParent();
        // The body counts as on view when its module is under the mouse or lies directly in the
        // current module. Otherwise the question goes on up the chain, as for any GUI object.
        const bool shownHere = engine->m_pModuleUnderMouse == module ||
                               (parent && parent == engine->m_pCurrentModule);
        if (shownHere) {
            // The zoom and scroll origin of the view the module's body is drawn in.
            CInstModule* view = ModuleOf(parent);
            if (!view)
                view = module;
            // Grid squares are multiplied by the zoom, and the scroll origin, already in zoomed
            // units, is then taken off. With zoom 2, module at 10, view at 1, scroll 4 and x = 3,
            // the result is 2 * 11 - 4 + 2 * 3 = 24; a width of 5 becomes 10.
            const float z = view->GetZoom();
            float sx = 0.0f, sy = 0.0f;
            view->GetScrollOrigin(sx, sy);
            *x = z * (float(module->GetGridX()) + m_viewX) - sx + z * *x;
            *y = z * (float(module->GetGridY()) + m_viewY) - sy + z * *y;
            *width = z * *width;
            *height = z * *height;
            return true;
        }
    }
    return CInstGuiObject::R2L_GetWndArea(callId, x, y, width, height, i);
}

void CInstModuleGui::GetPanelRect(gdip::RectF& rect)
{
    rect = GetModule() ? gdip::RectF(m_panelX, m_panelY, m_viewWidth, m_viewHeight) : gdip::RectF();
}

void CInstModuleGui::OffsetPanel(float dx, float dy)
{
    // No output is triggered: outputs 1 and 2 carry the size, which a move leaves alone.
    m_panelX += dx;
    m_panelY += dy;
}

bool CInstModuleGui::MovePasses()
{
    const int input = MouseMovesInput();
    CConnIn* in = GetInput(input);
    // An input without links falls back to the stored default; a linked one decides by its value.
    if (!in || in->GetLinkCount() == 0)
        return m_bMouseMovesDefault != 0;
    return in->GetBoolean(NewCallId());
}

void CInstModuleGui::OnMouse(CMouseMsg* msg)
{
    if (!msg)
        return;
    if (msg->m_kind == kMouseMove && !MovePasses())
        return;
    CInstModule* module = GetModule();
    // Turns schematic grid coordinates into view coordinates: with the module at 10 and the view
    // at 1, a pointer at 15 goes down as 4. Both coordinate pairs are shifted and later restored,
    // while m_pRoot stays set for the sender.
    const float dx = (module ? float(module->GetGridX()) : 0.0f) + m_viewX;
    const float dy = (module ? float(module->GetGridY()) : 0.0f) + m_viewY;
    const float x = msg->m_x, y = msg->m_y, px = msg->m_panelX, py = msg->m_panelY;
    msg->m_x = x - dx;
    msg->m_y = y - dy;
    msg->m_panelX = px - dx;
    msg->m_panelY = py - dy;
    msg->m_pRoot = this;
    if (CConnOut* out = GetOutput(0))
        out->L2R_MouseEvent(NewCallId(), msg);
    msg->m_x = x;
    msg->m_y = y;
    msg->m_panelX = px;
    msg->m_panelY = py;
}

void CInstModuleGui::Disconnect()
{
    CInstCustom::Disconnect();
    // The module is looked up after the base call, so the parent pointer has to survive
    // CInstCustom::Disconnect; otherwise the module would go on listing this GUI.
    if (CInstModule* module = GetModule())
        module->RemoveGui(this);
}

void CInstModuleGui::Reconnect()
{
    CInstCustom::Reconnect();
    if (CInstModule* module = GetModule())
        module->AddGui(this);
}

// ----- the panel in the module body -----

void CInstModuleGui::DrawPanel(float x, float y, gdip::Graphics* graphics, float scale, CInstCustom* p,
                               gdip::RectF* clip, bool cached)
{
    if (!graphics)
        return;
    CConnOut* out = GetOutput(0);
    CSynth* engine = GetTopLevel();
    if (cached) {
        // The bitmap is rendered anew at each cached draw, except during a panel hold, when the
        // existing one is drawn again.
        RenderPanelBitmap(scale, p, clip);
        if (m_pPanelBitmap)
            graphics->DrawImage(m_pPanelBitmap, x * scale, y * scale);
        graphics->SetSmoothingMode(gdip::SmoothingModeHighQuality);
        CInstModule* module = GetModule();
        CInstCustom* parent = module ? module->GetParent() : nullptr;
        const bool hold = engine && engine->m_panelHold;
        const bool shown = engine && parent && parent == engine->m_pCurrentModule;
        // A hold must keep the bitmap, because RenderPanelBitmap makes no new one until the hold
        // ends. A module lying in the current module keeps its bitmap too.
        if (GetAppSettings().m_memoryOverSpeed && !hold && !shown) {
            delete m_pPanelBitmap;
            m_pPanelBitmap = nullptr;
        }
        return;
    }
    if (!out)
        return;
    CClipKeeper keep(graphics);
    // This replaces the clip instead of narrowing it; the keeper puts the caller's back. The
    // negative offsets below place the panel's corner: x = 11 at scale 2 gives offset -22, so
    // drawing starts at 22.
    graphics->SetClip(gdip::RectF(x * scale, y * scale, m_viewWidth * scale, m_viewHeight * scale));
    out->L2R_Draw(NewCallId(), graphics, -(x * scale), -(y * scale), scale, p, clip);
}

void CInstModuleGui::RenderPanelBitmap(float scale, CInstCustom* p, gdip::RectF* clip)
{
    CSynth* engine = GetTopLevel();
    if (engine && engine->m_panelHold)
        return;
    // Cleared before the checks below, so that a failed render leaves null and not a pointer to a
    // deleted bitmap.
    delete m_pPanelBitmap;
    m_pPanelBitmap = nullptr;
    // Saturating sizes: a damaged view must not overflow; the drawing model refuses a bitmap
    // too large to allocate, and then there is simply no cached panel.
    const int width = TruncateToInt(double(scale) * double(m_viewWidth)) + 1;
    // Truncating and adding one leaves room for a partial last pixel: 1.5 * 15 = 22.5 gives 23,
    // while a whole 20 gives 21.
    const int height = TruncateToInt(double(scale) * double(m_viewHeight)) + 1;
    if (width <= 0 || height <= 0)
        return;
    auto* bitmap = new gdip::Bitmap(width, height, gdip::PixelFormat32bppPARGB);
    if (bitmap->GetLastStatus() != gdip::Ok || bitmap->GetWidth() == 0) {
        delete bitmap;
        return;
    }
    // Stored before the output is looked up, so a GUI without output 0 keeps a blank bitmap. This
    // object owns the bitmap and deletes it.
    m_pPanelBitmap = bitmap;
    CConnOut* out = GetOutput(0);
    if (!out)
        return;
    gdip::Graphics graphics(bitmap);
    graphics.SetSmoothingMode(gdip::SmoothingModeHighQuality);
    graphics.SetTextRenderingHint(gdip::TextRenderingHintAntiAlias);
    // Every render takes a fresh call id, with or without an engine: components of the chain
    // draw once per call id, so a fixed id would leave every later render empty.
    out->L2R_Draw(NewCallId(), &graphics, 0.0f, 0.0f, scale, p, clip);
}

bool CInstModuleGui::HitTestPanel(float x, float y)
{
    // Coordinates are already relative to the panel. Asking output 0 directly passes by this
    // object's own L2R_HitTest, so neither the panel position nor the view limits apply.
    // GetPanelCursor works the same way.
    CConnOut* out = GetOutput(0);
    return out && out->L2R_HitTest(0, NewCallId(), x, y);
}

int CInstModuleGui::GetPanelCursor(float x, float y)
{
    CConnOut* out = GetOutput(0);
    return out ? out->L2R_GetMouseCursor(NewCallId(), x, y) : -1;
}

bool CInstModuleGui::HasGuiComponents(CPtrArray& components)
{
    CConnOut* out = GetOutput(0);
    if (!GetTopLevel() || !out)
        return false;
    // The list is added to and not cleared, so pass an empty one: entries already in it would make
    // the answer true.
    out->L2R_GetGuiInsts(NewCallId(), &components);
    return components.GetSize() > 0;
}

bool CInstModuleGui::CollectPanelReceivers(CPtrArray& receivers, CInstWirelessOut*& transmitter)
{
    transmitter = nullptr;
    CConnOut* out = GetOutput(0);
    if (!out)
        return false;
    CPtrArray transmitters;
    out->L2R_GetWirelessOuts(NewCallId(), &transmitters);
    // Only a panel that feeds exactly one transmitter has "the" receivers.
    if (transmitters.GetSize() != 1)
        return false;
    // The cast is unchecked, so L2R_GetWirelessOuts must put nothing but CInstWirelessOut pointers
    // in the list. Receivers are appended to what the caller's list holds.
    transmitter = static_cast<CInstWirelessOut*>(transmitters[0]);
    for (CInstWirelessIn* receiver : transmitter->GetReceivers())
        receivers.Add(receiver);
    return true;
}

bool CInstModuleGui::IsPanelEmpty() const
{
    CConnOut* out = GetOutput(0);
    // A GUI without output 0 does not count as empty; only an output with no links does.
    return out && out->GetLinkCount() == 0;
}

// ----- front-panel wiring -----

CInstCustom* CInstModuleGui::GetToParentMgui()
{
    return FindFeedingToParentMgui(this);
}

CInstCustom* CInstModuleGui::FindToChildMguis()
{
    CInstModule* module = GetModule();
    CInstCustom* toChild = module ? module->GetToChildMguis() : nullptr;
    // The search starts at this GUI, so the module's component is returned only if the links of
    // this very panel lead to it.
    return toChild && IsReachedFromOutput0(this, toChild) ? toChild : nullptr;
}

// ===== Module Properties GUI =====

CInstModulePropertiesGui::CInstModulePropertiesGui(CSynth* engine, CInstCustom* parent, const CSymbol* symbol,
                                                   BYTE x, BYTE y, bool addToModule)
    : CInstModuleGui(engine, parent, symbol, x, y, false)
{
    // These replace the body size set by the base classes, and come before AddGui so that the
    // module finds the final size.
    m_bodyWidth = 20;
    m_bodyHeight = 8;
    // Registered here, not by the Module GUI's constructor, so that the module already sees
    // a properties GUI.
    if (addToModule) {
        if (CInstModule* module = GetModule())
            module->AddGui(this);
    }
}
