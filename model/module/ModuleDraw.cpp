// The module's body on its parent's schematic: geometry and hit tests, the drawing of the box
// or panel with its decorations, the inside drawn for the window, the panel forwards and the
// (optionally animated) switch between the front panel, the properties panel and the box.
//
// Threads: GUI thread only; the animation repaints synchronously through the window and takes
// no lock.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <memory>

#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/links/Conversions.h"
#include "model/panels/InstGuiObject.h"
#include "model/module/InstModule.h"
#include "model/wireless/InstWireless.h"
#include "model/module/ModuleAutoLink.h"
#include "model/panels/ModulePanel.h"
#include "model/module/ModulePins.h"
#include "model/resources/ProgramResources.h"
#include "model/faces/RefContext.h"
#include "model/Schematic.h"
#include "platform/Geometry.h"
#include "platform/graphics/Graphics.h"
#include "engine/AppSettings.h"
#include "engine/Synth.h"
#include "gui_base/GdipHelpers.h"
#include "gui_base/MouseMsg.h"
#include "gui_base/SchematicWndFace.h"

namespace {

// Colours (ARGB).
const gdip::ARGB kBodyFill = 0x80808080;       // half-transparent grey box
const gdip::ARGB kCaptionColour = 0x80FFFFFF;
const gdip::ARGB kHighlightColour = 0xFF00FF00;
const gdip::ARGB kLinkSymbolColour = 0x80FFFFFF;
const gdip::ARGB kWirelessLit = 0xFF96FF96;    // the Module Wireless Output has receivers
const gdip::ARGB kWirelessUnlit = 0xFFD2D2D2;
const gdip::ARGB kIconDark = 0xFF404040;
const gdip::ARGB kButtonFill = 0xFF878787;
const gdip::ARGB kButtonOutline = 0xFF606060;
const gdip::ARGB kButtonGlyph = 0xFFE6E6E6;
const gdip::ARGB kButtonPressedFill = 0xFFD2D2D2;
const gdip::ARGB kLabelBox = 0xFFFFFFFF;
const gdip::ARGB kLabelBorder = 0xFF8C8C8C;
const gdip::ARGB kLabelText = 0xFF404040;
const gdip::ARGB kDebugText = 0xFF0000FF;
// The program's bitmap resource of the export-exclusion border ("BITMAP", encoded image).
const int kBorderBitmapId = 132;
// An input label that stands for no label.
const char* const kNoLabel = "<0>";

bool IsDrawZoom(float zoom)
{
    return std::isfinite(zoom) && zoom > 0.0f;
}

bool IsButtonKind(int kind)
{
    return kind == kMouseLeftDown || kind == kMouseRightDown || kind == kMouseLeftDoubleClick ||
           kind == kMouseRightDoubleClick;
}

// One step from value towards target, stopping at the target. step is at least 1, so a walk
// of these steps always ends.
int StepTowards(int value, int target, int step)
{
    const long long gap = (long long)target - value;
    if (gap > step)
        return value + step;
    if (gap < -(long long)step)
        return value - step;
    return target;
}

// Most repaints one phase of the animated panel switch takes. Bodies are a few dozen squares;
// a size read from a damaged record (billions of squares) would otherwise step for hours.
const long long kMaxAnimationSteps = 256;

// The step of one phase: the animation step, or larger when the phase would take more than
// kMaxAnimationSteps of it.
int PhaseStep(int from, int to, int step)
{
    const long long gap = std::llabs((long long)to - from);
    return int(std::max<long long>(step, (gap + kMaxAnimationSteps - 1) / kMaxAnimationSteps));
}

// The view rectangle of the panel when (x, y) lies in it, edges included.
bool InView(CModulePanel* panel, float x, float y, float& vx, float& vy)
{
    float vw = 0.0f, vh = 0.0f;
    panel->GetViewArea(vx, vy, vw, vh);
    return vx <= x && x <= vx + vw && vy <= y && y <= vy + vh;
}

// The texture of the export-exclusion border: the program's bitmap resource; null when it
// is missing or does not decode (the border is then left out).
std::unique_ptr<gdip::Bitmap> BorderTexture()
{
    SProgramResource resource = FindProgramResource("BITMAP", kBorderBitmapId);
    if (!resource.data || resource.size == 0)
        return nullptr;
    std::unique_ptr<gdip::Bitmap> bitmap(new gdip::Bitmap(resource.data, resource.size));
    if (bitmap->GetLastStatus() != gdip::Ok || bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0)
        return nullptr;
    return bitmap;
}

// The text with letters taken from its end and "..." appended until it fits in available
// pixels; the text itself when it fits. Cut between letters (LeftLetters): a kept letter cut
// in part would draw as other letters.
CString ShortenFromEnd(gdip::Graphics* graphics, const CString& text, const gdip::Font& font, float available)
{
    auto width = [&](const CString& s) {
        gdip::RectF bounds;
        graphics->MeasureString(s, s.GetLength(), &font, gdip::PointF(0.0f, 0.0f), &bounds);
        return bounds.Width;
    };
    if (width(text) <= available)
        return text;
    for (int n = LetterCount(text) - 1; n > 0; --n) {
        CString shortened = LeftLetters(text, n) + "...";
        if (width(shortened) <= available)
            return shortened;
    }
    return CString("...");
}

// The radio symbol of a module holding a Module Wireless Output, in a 2 x 2 square box at
// pixel (x, y): a dark disc, two arcs and a dot.
void DrawWirelessIcon(gdip::Graphics* graphics, float x, float y, float zoom, bool lit)
{
    gdip::SolidBrush dark{gdip::Color(kIconDark)};
    graphics->FillEllipse(&dark, x + 0.1f * zoom, y + 0.1f * zoom, 1.8f * zoom, 1.8f * zoom);
    const gdip::Color colour(lit ? kWirelessLit : kWirelessUnlit);
    gdip::Pen pen(colour, 0.2f * zoom);
    gdip::SolidBrush dot(colour);
    // Both arcs and the dot are centred on (x + 0.7 zoom, y + zoom).
    graphics->DrawArc(&pen, x + 0.2f * zoom, y + 0.25f * zoom, zoom, 1.5f * zoom, 280.0f, 160.0f);
    graphics->DrawArc(&pen, x + 0.45f * zoom, y + 0.55f * zoom, 0.5f * zoom, 0.9f * zoom, 275.0f, 170.0f);
    graphics->FillEllipse(&dot, x + 0.55f * zoom, y + 0.85f * zoom, 0.3f * zoom, 0.3f * zoom);
}

// The properties button: a grey disc of diameter 1.4 squares at pixel (x, y) with the pin
// glyph while the properties panel is shown (pressed: it stays open), else the open glyph.
void DrawPropertiesButton(gdip::Graphics* graphics, float x, float y, float zoom, bool shown, bool pressed)
{
    const float d = 1.4f * zoom;
    gdip::SolidBrush fill{gdip::Color(kButtonFill)};
    graphics->FillEllipse(&fill, x, y, d, d);
    if (shown && pressed) {
        gdip::Pen outline(gdip::Color(kButtonOutline), 0.18f * zoom);
        graphics->DrawEllipse(&outline, x, y, d, d);
    }
    const float cx = x + 0.7f * zoom, cy = y + 0.7f * zoom;
    gdip::Pen glyph(gdip::Color(kButtonGlyph), 0.1f * zoom);
    if (shown && pressed) {
        // A pin pushed in: its head seen from above, the needle below it.
        gdip::SolidBrush head{gdip::Color(kButtonPressedFill)};
        graphics->FillRectangle(&head, cx - 0.25f * zoom, cy - 0.45f * zoom, 0.5f * zoom, 0.3f * zoom);
        gdip::Pen needle(gdip::Color(kButtonGlyph), 0.125f * zoom);
        graphics->DrawLine(&needle, cx - 0.35f * zoom, cy - 0.15f * zoom, cx + 0.35f * zoom, cy - 0.15f * zoom);
        graphics->DrawLine(&needle, cx, cy - 0.15f * zoom, cx, cy + 0.45f * zoom);
    } else if (shown) {
        // A pin lying on its side: needle and head.
        graphics->DrawLine(&glyph, cx - 0.4f * zoom, cy, cx + 0.2f * zoom, cy);
        graphics->DrawLine(&glyph, cx + 0.2f * zoom, cy - 0.3f * zoom, cx + 0.2f * zoom, cy + 0.3f * zoom);
    } else {
        graphics->DrawLine(&glyph, cx - 0.35f * zoom, cy - 0.3f * zoom, cx, cy - 0.3f * zoom);
        graphics->DrawLine(&glyph, cx - 0.35f * zoom, cy + 0.3f * zoom, cx, cy + 0.3f * zoom);
        graphics->DrawArc(&glyph, cx - 0.3f * zoom, cy - 0.3f * zoom, 0.6f * zoom, 0.6f * zoom, -90.0f, 180.0f);
    }
}

// The symbol of a link id shared with another module: two arcs chasing each other, each
// ending in an arrow stroke, at the body's top left corner (x, y).
void DrawLinkSymbol(gdip::Graphics* graphics, float x, float y, float zoom)
{
    const gdip::Color colour(kLinkSymbolColour);
    gdip::Pen arcs(colour, 0.18f * zoom);
    const float r = 0.5f * zoom;
    const float cx = x + 0.8f * zoom, cy = y + 0.8f * zoom;
    graphics->DrawArc(&arcs, cx - r, cy - r, 2.0f * r, 2.0f * r, -20.0f, 110.0f);  // ends at the bottom
    graphics->DrawArc(&arcs, cx - r, cy - r, 2.0f * r, 2.0f * r, 160.0f, 110.0f);  // ends at the top
    gdip::Pen arrow(colour, 0.32f * zoom);
    arrow.SetEndCap(gdip::LineCapArrowAnchor);
    graphics->DrawLine(&arrow, cx + 0.1f * zoom, cy + r, cx - 0.05f * zoom, cy + r);
    graphics->DrawLine(&arrow, cx - 0.1f * zoom, cy - r, cx + 0.05f * zoom, cy - r);
}

}  // namespace

// ----- geometry -----

float CInstModule::ParentZoom() const
{
    const CInstModule* parent = ModuleOf(m_pParent);
    const float zoom = parent ? parent->GetZoom() : m_zoom;
    return IsDrawZoom(zoom) ? zoom : 1.0f;
}

void CInstModule::GetRect(int& x, int& y, int& width, int& height, float zoom)
{
    // In double with saturating truncation: body sizes come from records and must not
    // overflow, and a NaN zoom gives an empty rectangle rather than undefined values.
    const double z = zoom;
    x = TruncateToInt((double(m_x) + kBodyOffsetX - 1.0) * z);
    y = TruncateToInt((double(m_y) + kBodyOffsetY) * z);
    width = TruncateToInt((double(BodyWidth()) + 2.0) * z);
    height = TruncateToInt(double(BodyHeight()) * z);
}

bool CInstModule::HitTest(int px, int py, float zoom)
{
    if (!IsDrawZoom(zoom))
        return false;
    const double z = zoom;
    const int dx = TruncateToInt(double(px) - double(m_x) * z);
    const int dy = TruncateToInt(double(py) - double(m_y) * z);
    return z * (kBodyOffsetX - 1.0) <= dx && dx <= z * (kBodyOffsetX + double(BodyWidth()) + 1.0) &&
           z * kBodyOffsetY <= dy && dy <= z * (kBodyOffsetY + double(BodyHeight()));
}

void CInstModule::DrawHighlight(gdip::Graphics* graphics, float zoom, int gridX, int gridY)
{
    if (!graphics || !IsDrawZoom(zoom))
        return;
    gdip::Pen pen(gdip::Color(kHighlightColour), 3.0f);
    graphics->DrawRectangle(&pen, float(gridX + kBodyOffsetX) * zoom, float(gridY + kBodyOffsetY) * zoom,
                            float(BodyWidth()) * zoom, float(BodyHeight()) * zoom);
}

// ----- drawing -----

void CInstModule::Draw(gdip::Graphics* graphics, float zoom, CInstCustom* positionSource, gdip::RectF* clip)
{
    if (!graphics || !IsDrawZoom(zoom))
        return;
    if (!positionSource)
        DrawBody(graphics, zoom);
    // While the window draws a preview of a module's inside only the panels are drawn.
    const bool visible = !m_pSynth || !m_pSynth->m_previewDrawing;
    if (CModulePanel* panel = ShownPanel()) {
        const CInstCustom* at = positionSource ? positionSource : this;
        float vx = 0.0f, vy = 0.0f, vw = 0.0f, vh = 0.0f;
        panel->GetViewArea(vx, vy, vw, vh);
        const float x = vx + float(at->GetGridX());
        const float y = vy + float(at->GetGridY());
        // The clip in the panel's own pixels (origin at the view's corner).
        gdip::RectF panelClip;
        if (clip) {
            panelClip = *clip;
            panelClip.X -= x * zoom;
            panelClip.Y -= y * zoom;
        }
        panel->DrawPanel(x, y, graphics, zoom, positionSource, clip ? &panelClip : nullptr,
                         positionSource ? true : visible);
    }
    if (!visible)
        return;
    DrawDecorations(graphics, zoom);
    DrawConnectors(graphics, zoom);
}

void CInstModule::DrawBody(gdip::Graphics* graphics, float zoom)
{
    DrawConnectorShadows(graphics, zoom);
    const int bodyWidth = BodyWidth();
    const float bx = float(m_x + kBodyOffsetX) * zoom;
    const float by = float(m_y + kBodyOffsetY) * zoom;
    const float bw = float(bodyWidth) * zoom;
    const float bh = float(BodyHeight()) * zoom;
    gdip::SolidBrush fill{gdip::Color(kBodyFill)};
    CModulePanel* panel = ShownPanel();
    if (!panel) {
        GdipRoundRectFill(graphics, &fill, bx, by, bw, bh, zoom);
        DrawInputLabels(graphics, zoom, bx, by, bw);
    } else if (panel->IsPropertiesGui()) {
        GdipRoundRectFill(graphics, &fill, bx, by, bw, bh, zoom);
    } else if (panel->HasBorder()) {
        // The frame around the front panel: the panel's view rectangle stays clear.
        float vx = 0.0f, vy = 0.0f, vw = 0.0f, vh = 0.0f;
        panel->GetViewArea(vx, vy, vw, vh);
        gdip::Region saved;
        graphics->GetClip(&saved);
        graphics->ExcludeClip(gdip::RectF((float(m_x) + vx) * zoom, (float(m_y) + vy) * zoom, vw * zoom, vh * zoom));
        GdipRoundRectFill(graphics, &fill, bx, by, bw, bh, zoom);
        graphics->SetClip(&saved);
    } else if (panel->IsPanelEmpty() && bodyWidth > 2) {
        // A borderless front panel with nothing in it would be invisible.
        gdip::Pen dashed(gdip::Color(kBodyFill), 0.125f * zoom);
        const gdip::REAL pattern[] = {4.0f, 1.0f};
        dashed.SetDashPattern(pattern, 2);
        GdipRoundRectOutline(graphics, &dashed, bx, by, bw, bh, zoom);
    }
    if (IsExcludedFromExport()) {
        if (std::unique_ptr<gdip::Bitmap> texture = BorderTexture()) {
            gdip::TextureBrush brush(texture.get());
            gdip::Pen border(&brush, 0.25f * zoom);
            const float grow = 0.125f * zoom;
            GdipRoundRectOutline(graphics, &border, bx - grow, by - grow, bw + 2.0f * grow, bh + 2.0f * grow, zoom);
        }
    }
    if (m_linkId > 0 && IsLinkIdShared())
        DrawLinkSymbol(graphics, bx, by, zoom);
    const gdip::ARGB colour = kCaptionColour;
    GdipTextLabel(graphics, &colour, m_caption, float(m_x - 1) * zoom, (float(m_y) - 1.5f) * zoom, 1.1f * zoom,
                  TruncateToInt(double(bodyWidth) * zoom));
}

void CInstModule::DrawInputLabels(gdip::Graphics* graphics, float zoom, float x, float y, float width)
{
    if (!(2.0f * zoom < width))
        return;
    gdip::Font font("Arial", zoom, gdip::FontStyleRegular, gdip::UnitPixel);
    gdip::StringFormat format;
    format.SetAlignment(gdip::StringAlignmentNear);
    format.SetLineAlignment(gdip::StringAlignmentCenter);
    gdip::SolidBrush box{gdip::Color(kLabelBox)};
    gdip::Pen border(gdip::Color(kLabelBorder), 1.0f);
    gdip::SolidBrush ink{gdip::Color(kLabelText)};
    for (int i = 0; i < m_inputs.GetSize(); ++i) {
        const CInstAllIn* pin = GetInputPin(i);
        if (!pin)
            continue;
        CString text = pin->GetLabel();
        if (text.IsEmpty() || text == kNoLabel)
            text = pin->GetCaption();
        if (text.IsEmpty() || text == kNoLabel)
            continue;
        const gdip::RectF r(x + 0.7f * zoom, y + zoom * (2.0f * float(i) + 1.2f), width - 1.7f * zoom, 1.6f * zoom);
        graphics->FillRectangle(&box, r);
        graphics->DrawRectangle(&border, r);
        const float inset = 0.2f * zoom;
        const gdip::RectF inner(r.X + inset, r.Y, r.Width - 2.0f * inset, r.Height);
        const CString shown = ShortenFromEnd(graphics, text, font, inner.Width);
        graphics->DrawString(shown, shown.GetLength(), &font, inner, &format, &ink);
    }
}

void CInstModule::DrawDecorations(gdip::Graphics* graphics, float zoom)
{
    int x = 0, y = 0, w = 0, h = 0;
    GetRect(x, y, w, h, zoom);
    const float right = float(x) + float(w);
    const float bottom = float(y) + float(h);
    const bool hasProperties = HasPropertiesGui();
    CModulePanel* panel = ShownPanel();
    if (!panel || !panel->IsPropertiesGui()) {
        if (CInstWirelessOut* transmitter = FindModuleTransmitter()) {
            const float d = hasProperties ? 0.0f : float(h) - 2.0f * zoom;
            DrawWirelessIcon(graphics, right - 3.0f * zoom, float(y) + d, zoom, transmitter->GetReceiverCount() > 0);
        }
    }
    if (hasProperties) {
        const bool pressed = (m_moduleFlags & kFlagPanelPinned) != 0 || !GetAppSettings().m_autoCloseProperties;
        DrawPropertiesButton(graphics, right - 2.7f * zoom, bottom - 1.7f * zoom, zoom, IsPropertiesShown(), pressed);
    }
}

void CInstModule::DrawInside(gdip::Graphics* graphics, float zoom, float originX, float originY,
                             const CArrayT<CInstCustom*>& only, const CArrayT<CInstCustom*>& except, bool filterLinks,
                             CInstCustom* positionSource, gdip::RectF* clip, bool panelsAsConnectors,
                             bool componentsFirst, bool noLinks)
{
    if (!graphics)
        return;
    if (m_pSynth && m_pSynth->m_pEnteredRef && m_pSynth->m_pCurrentModule == this) {
        const CRefContext* ref = CRefContext::Of(m_pSynth->m_pEnteredRef);
        const CString line =
            FormatString("base=%d nVars=%d", m_pSynth->m_refBaseIndex, ref ? ref->GetItemCount() : 0);
        gdip::Font font("Arial Black", 14.0f, gdip::FontStyleRegular, gdip::UnitPoint);
        gdip::StringFormat format;
        format.SetAlignment(gdip::StringAlignmentNear);
        format.SetLineAlignment(gdip::StringAlignmentCenter);
        gdip::SolidBrush blue{gdip::Color(kDebugText)};
        graphics->DrawString(line, line.GetLength(), &font, gdip::RectF(0.0f, 0.0f, 300.0f, 20.0f), &format, &blue);
    }
    gdip::Matrix saved;
    graphics->GetTransform(&saved);
    graphics->TranslateTransform(-originX, -originY);
    m_pSchematic->Draw(graphics, zoom, only, except, filterLinks, positionSource, clip, panelsAsConnectors,
                       componentsFirst, noLinks);
    graphics->SetTransform(&saved);
}

void CInstModule::DrawInsideAt(gdip::Graphics* graphics, const CArrayT<CInstCustom*>& only,
                               const CArrayT<CInstCustom*>& except, bool filterLinks, CInstCustom* positionSource,
                               gdip::RectF* clip, bool panelsAsConnectors, bool componentsFirst, bool noLinks)
{
    // The scroll origin is in pixels of the inside view.
    DrawInside(graphics, IsDrawZoom(m_zoom) ? m_zoom : 1.0f, m_scrollX, m_scrollY, only, except, filterLinks,
               positionSource, clip, panelsAsConnectors, componentsFirst, noLinks);
}

void CInstModule::DrawInsideFull(gdip::Graphics* graphics)
{
    const CArrayT<CInstCustom*> none;
    DrawInsideAt(graphics, none, none, false, nullptr, nullptr, false, GetAppSettings().m_linksOnTop, false);
}

// ----- panel forwards -----

void CInstModule::OnMouse(CMouseMsg* msg)
{
    CModulePanel* panel = ShownPanel();
    if (!panel || !msg)
        return;
    if (m_pSynth && IsButtonKind(msg->m_kind))
        m_pSynth->m_pModuleUnderMouse = this;
    panel->OnPanelMouse(msg);
    if (m_pSynth)
        m_pSynth->m_pModuleUnderMouse = nullptr;
}

bool CInstModule::HitTestView(float x, float y)
{
    return m_pShownGui && m_pShownGui->HitTestView(x, y);
}

bool CInstModule::PanelContains(CInstCustom* item)
{
    CModulePanel* panel = ShownPanel();
    if (!panel || !item)
        return false;
    CPtrArray components;
    if (!panel->HasGuiComponents(components))
        return false;
    for (int k = 0; k < components.GetSize(); ++k) {
        if (components[k] == item)
            return true;
    }
    return false;
}

bool CInstModule::HitEditArea(float x, float y)
{
    CModulePanel* panel = ShownPanel();
    float vx = 0.0f, vy = 0.0f;
    if (!panel || !InView(panel, x, y, vx, vy))
        return false;
    return panel->HitTestPanel(x - vx, y - vy);
}

int CInstModule::HitDragHandle(int px, int py)
{
    CModulePanel* panel = ShownPanel();
    if (!panel)
        return 0;
    const float zoom = ParentZoom();
    const float x = (float(px) - float(m_x) * zoom) / zoom;
    const float y = (float(py) - float(m_y) * zoom) / zoom;
    float vx = 0.0f, vy = 0.0f;
    if (!InView(panel, x, y, vx, vy))
        return 0;
    const int cursor = panel->GetPanelCursor(x - vx, y - vy);
    return cursor == -1 ? 0 : cursor;
}

void CInstModule::SetViewArea(float x, float y, float width, float height)
{
    if (CModulePanel* panel = ShownPanel())
        panel->SetViewArea(x, y, width, height, true);
}

bool CInstModule::IsViewAuto(int k) const
{
    CModulePanel* panel = ShownPanel();
    return panel && k >= 0 && k <= 3 && (panel->GetAutoFlags() >> k) & 1;
}

bool CInstModule::CollectPanelReceivers(CPtrArray& receivers, CInstWirelessOut*& transmitter)
{
    transmitter = nullptr;
    CModulePanel* panel = ShownPanel();
    return panel && panel->CollectPanelReceivers(receivers, transmitter);
}

bool CInstModule::CollectPanelObjects(CPtrArray& objects)
{
    CInstCustom* gui = GetShownGui();
    CConnOut* out = gui ? gui->GetOutput(0) : nullptr;
    if (!out)
        return false;
    out->L2R_GetGuiInsts(NewCallId(), &objects);
    return true;
}

// ----- the panel switch -----

void CInstModule::ToggleProperties()
{
    m_moduleFlags &= BYTE(~kFlagPanelPinned);
    const bool closing = IsPropertiesShown();
    CInstCustom* target = closing ? m_pKeptModuleGui : FindPropertiesGui();
    if (IsModulePropertiesGui(target)) {
        CreatePropertiesPanels();
        if (m_pSynth)
            m_pSynth->RelinkWireless();
        WritePropertiesPanels();
    }
    if (closing) {
        if (m_pSynth)
            m_pSynth->UnlinkWireless();
        DeletePropertiesPanels();
        if (m_pSynth)
            m_pSynth->RelinkWireless();
    }
    SwitchPanel(target, true);
}

void CInstModule::ToggleFrontPanel()
{
    const bool propertiesShown = IsPropertiesShown();
    CInstCustom* target = nullptr;
    if (propertiesShown || !m_pShownGui)
        target = FindModuleGui();
    m_pKeptModuleGui = target;
    if (propertiesShown) {
        // Closing the properties panel unpins it, whichever way it closes.
        m_moduleFlags &= BYTE(~kFlagPanelPinned);
        DeletePropertiesPanels();
        if (m_pSynth)
            m_pSynth->RelinkWireless();
    }
    SwitchPanel(target, false);
}

void CInstModule::SwitchPanel(CInstCustom* target, bool moveModule)
{
    const CAppSettings& settings = GetAppSettings();
    CSchematicWndFace* window = m_pSynth ? m_pSynth->m_pSchematicWnd : nullptr;
    // The animation steps through the window; without one the switch is immediate.
    if (!window || !settings.m_animateModules) {
        m_pShownGui = target;
        Relayout();
        return;
    }

    const float parentZoom = ParentZoom();
    const int margin = TruncateToInt(double(parentZoom) * 0.5);  // pixels
    CModulePanel* targetPanel = PanelOf(target);
    float vx = 0.0f, vy = 0.0f, vw = 0.0f, vh = 0.0f;
    if (targetPanel)
        targetPanel->GetViewArea(vx, vy, vw, vh);
    const int w0 = BodyWidth();
    const int h0 = BodyHeight();
    CRect old;
    window->GetSelectionClientRect(old, true);
    m_pShownGui = target;
    const int w1 = BodyWidth();
    const int h1 = BodyHeight();
    // Grid squares per step. A speed of 0 or below would never move the body and the loops
    // below would not end: it counts as 1.
    const long long speed = std::max(settings.m_moduleAnimationSpeed, 1);
    const long long area = std::max((long long)w0 * h0, (long long)w1 * h1);
    const long long base = std::max<long long>(TruncateToInt(double(area) * 0.0025), 1);
    const int step = int(std::min<long long>(base * speed, INT_MAX));
    const bool opening = IsModulePropertiesGui(target);
    CRect client;
    window->GetClientRect(client);

    auto setSize = [&](int w, int h) {
        SetBodySize(w, h);
        if (targetPanel)
            targetPanel->SetViewArea(vx, vy, vw, vh, false);
    };
    // An opening properties panel that reaches past the window's right (bottom) edge pushes
    // the module left (up), remembered in the panel state byte; a closing one gives it back.
    // Bounded so that the byte grid position never wraps and the state byte never passes 255:
    // the module moves only as far as both allow, and closing gives back what was taken.
    auto pushOrGiveBack = [&](bool horizontal) {
        if (!moveModule)
            return;
        BYTE& moved = m_panelState[horizontal ? 0 : 1];
        const int position = horizontal ? m_x : m_y;
        int k = 0;
        if (opening) {
            CRect selection;
            window->GetSelectionClientRect(selection, false);
            const int past = horizontal ? selection.right - client.right : selection.bottom - client.bottom;
            if (past <= 0)
                return;
            k = std::min({TruncateToInt(double(float(past) / parentZoom + 1.0f)), position, 255 - int(moved)});
            if (k <= 0)
                return;
            moved = BYTE(moved + k);
            k = -k;
        } else {
            k = std::min({step, int(moved), 255 - position});
            if (k <= 0)
                return;
            moved = BYTE(moved - k);
        }
        OffsetPosition(horizontal ? k : 0, horizontal ? 0 : k, parentZoom);
    };
    auto repaint = [&] {
        Relayout();
        CRect now;
        window->GetSelectionClientRect(now, true);
        CRect dirty;
        dirty.UnionRect(old, now);
        dirty.InflateRect(margin, margin);
        window->RedrawRect(dirty);
        old = now;
    };

    const int widthStep = PhaseStep(w0, w1, step);
    for (int w = w0; w != w1;) {
        w = StepTowards(w, w1, widthStep);
        setSize(w, h0);
        pushOrGiveBack(true);
        repaint();
    }
    const int heightStep = PhaseStep(h0, h1, step);
    for (int h = h0; h != h1;) {
        h = StepTowards(h, h1, heightStep);
        setSize(w1, h);
        pushOrGiveBack(false);
        repaint();
    }
    Relayout();
}

bool CInstModule::IsModuleGuiVisible() const
{
    CModulePanel* panel = PanelOf(FindModuleGui());
    return panel && panel->IsVisible();
}

void CInstModule::ToggleModuleGuiVisible()
{
    if (CModulePanel* panel = PanelOf(FindModuleGui()))
        panel->ToggleVisible();
}

// ----- auto-link switches -----

// "Advanced Mode" offers the auto-links on every module; otherwise only when every inside
// component is in the category.
bool CInstModule::AllComponentsAgree() const
{
    if (GetAppSettings().m_advancedMode)
        return true;
    for (int k = 0; k < m_pSchematic->GetComponentCount(); ++k) {
        CInstCustom* c = m_pSchematic->GetComponent(k);
        if (c && !c->IsInCategory())
            return false;
    }
    return true;
}

bool CInstModule::NeedsGuiAutoLink() const
{
    return (IsGuiAutoLinkOn() || !FindModuleGui()) && AllComponentsAgree();
}

bool CInstModule::NeedsPropertiesAutoLink() const
{
    return (IsPropertiesAutoLinkOn() || !FindPropertiesGui()) && AllComponentsAgree();
}

void CInstModule::ToggleGuiAutoLink()
{
    if (!IsGuiAutoLinkOn()) {
        EnableGuiAutoLink();
        return;
    }
    m_pGuiAutoLink->Enable(false);
    Relayout();
}

void CInstModule::TogglePropertiesAutoLink()
{
    if (!IsPropertiesAutoLinkOn()) {
        EnablePropertiesAutoLink();
        return;
    }
    m_pPropertiesAutoLink->Enable(false);
    Relayout();
}

// ----- tooltip -----

CString CInstModule::GetTooltipText()
{
    CInstCustom* help = FindTooltipHelp();
    if (!help)
        return CString();
    // The "Tooltip Help" component's text is what its input 0 reads, with a fresh call id.
    CConnIn* in = help->GetInput(0);
    CString text = in ? in->GetString(help->NewCallId()) : CString();
    text.Replace("\\n", "\n");
    return text;
}
