/*
 * Wraps a pointer to one schematic component and answers the schematic window's questions about
 * it: hits, rectangles, connectors, module state, text and edits. Positions are kept in grid
 * squares and multiplied by the zoom to get pixels. Connectors share one index range, inputs first
 * and outputs after them, which the index tests split again before a pin is fetched.
 * Module-specific calls go through Module() and fall back to a neutral answer when it yields null,
 * as queries on an empty reference do. The methods are const because the reference stays the same;
 * the component behind it may well change.
 */
#include "schematic_window/SchItemRef.h"

#include <vector>

#include "gui_base/GdipHelpers.h"
#include "gui_base/MouseMsg.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "model/links/Link.h"
#include "model/module/ModulePins.h"
#include "model/panels/PropertiesHelper.h"
#include "model/Schematic.h"
#include "engine/Synth.h"
#include "model/factory/TypeIds.h"
#include "platform/graphics/Graphics.h"
#include "symbols/Symbol.h"

namespace {

// Separator between a Module Input pin's caption and its label, and the label that stands for
// an empty one.
const char kLabelSeparator[] = "\\n";
const char kEmptyLabel[] = "<0>";

const char kModuleHint[] =
    "Module component - these are built from low-level primitives and other modules. Double-click to go inside";

const gdip::RectF kEmptyRect(0, 0, 0, 0);

// Left and top edges count as inside, right and bottom do not, so rectangles that touch never
// share a point and an empty rectangle holds none.
bool Inside(const gdip::RectF& r, float x, float y)
{
    return r.X <= x && x < r.X + r.Width && r.Y <= y && y < r.Y + r.Height;
}

// The helper of the first property pin among the module's components: the module is a
// properties panel and the helper joins it to the component it edits. Null otherwise.
CPropertiesHelper* PanelHelper(CInstCustom* component)
{
    CInstModule* module = ModuleOf(component);
    if (!module)
        return nullptr;
    CSchematic* schematic = module->GetSchematic();
    for (int k = 0; k < schematic->GetComponentCount(); ++k) {
        CInstCustom* c = schematic->GetComponent(k);
        if (auto* in = dynamic_cast<CInstAllIn*>(c)) {
            // A property pin that has no helper yet does not end the search; a later pin may still
            // supply one.
            if (in->IsPropertyPin() && in->GetPropertiesHelper())
                return in->GetPropertiesHelper();
        } else if (auto* out = dynamic_cast<CInstAllOut*>(c)) {
            if (out->IsPropertyPin() && out->GetPropertiesHelper())
                return out->GetPropertiesHelper();
        }
    }
    return nullptr;
}

// Position of the component in the module's schematic (first match), or -1.
int SlotOf(CInstModule* module, CInstCustom* component)
{
    CSchematic* schematic = module->GetSchematic();
    for (int k = 0; k < schematic->GetComponentCount(); ++k) {
        if (schematic->GetComponent(k) == component)
            return k;
    }
    return -1;
}

// The box is two squares wide and high, centred on the connector's grid point: (10, 4) at zoom 8
// gives left 72, top 24 and 16 x 16 pixels.
gdip::RectF ConnectorBoxAt(int cx, int cy, float zoom)
{
    return gdip::RectF(float(cx) * zoom - zoom, float(cy) * zoom - zoom, 2 * zoom, 2 * zoom);
}

// Caption labels are drawn in "Arial" of 1.1 zoom pixels (GdipTextLabel); measured on a small
// off-screen surface, which measures as the window does.
gdip::RectF MeasureCaption(const CString& text, float zoom)
{
    gdip::Bitmap surface(1, 1);
    gdip::Graphics graphics(&surface);
    return GdipMeasureText(&graphics, text, "Arial", 1.1f * zoom, gdip::FontStyleRegular, 1000);
}

}  // namespace

CInstModule* CSchItemRef::Module() const
{
    // The item may be null here, so ModuleOf has to accept null. Callers test the result instead
    // of testing the item first.
    return ModuleOf(m_pItem);
}

// ----- forms -----

bool CSchItemRef::IsModule() const
{
    return m_pItem && m_pItem->IsModule();
}

bool CSchItemRef::IsComponentProxy() const
{
    return m_pItem && m_pItem->IsComponentProxy();
}

bool CSchItemRef::IsResizable() const
{
    return m_pItem && m_pItem->IsResizable();
}

// ----- mouse senders -----

BYTE CSchItemRef::Send(int kind, int x, int y, float zoom, gdip::Graphics* graphics) const
{
    if (!m_pItem)
        return 0;
    int pixel[2] = {x, y};
    // The message also carries the answer back: the component gets it by address, and m_bHandled
    // is read after the call. An empty reference reports the event as not handled.
    CMouseMsg msg(graphics, pixel, zoom, kind);
    m_pItem->OnMouse(&msg);
    return msg.m_bHandled;
}

BYTE CSchItemRef::SendLButtonDown(int x, int y, float zoom, gdip::Graphics* graphics) const
{
    return Send(kMouseLeftDown, x, y, zoom, graphics);
}

BYTE CSchItemRef::SendLButtonUp(int x, int y, float zoom, gdip::Graphics* graphics) const
{
    return Send(kMouseLeftUp, x, y, zoom, graphics);
}

BYTE CSchItemRef::SendCaptureReleased(int x, int y, float zoom, gdip::Graphics* graphics) const
{
    return Send(kMouseCaptureReleased, x, y, zoom, graphics);
}

BYTE CSchItemRef::SendMouseMove(int x, int y, float zoom, gdip::Graphics* graphics) const
{
    return Send(kMouseMove, x, y, zoom, graphics);
}

BYTE CSchItemRef::SendCapturedMove(int x, int y, float zoom, gdip::Graphics* graphics) const
{
    return Send(kMouseCapturedMove, x, y, zoom, graphics);
}

BYTE CSchItemRef::SendRButtonDown(int x, int y, float zoom, gdip::Graphics* graphics) const
{
    return Send(kMouseRightDown, x, y, zoom, graphics);
}

BYTE CSchItemRef::SendRButtonUp(int x, int y, float zoom, gdip::Graphics* graphics) const
{
    return Send(kMouseRightUp, x, y, zoom, graphics);
}

BYTE CSchItemRef::SendLButtonDblClk(int x, int y, float zoom, gdip::Graphics* graphics) const
{
    return Send(kMouseLeftDoubleClick, x, y, zoom, graphics);
}

BYTE CSchItemRef::SendRButtonDblClk(int x, int y, float zoom, gdip::Graphics* graphics) const
{
    return Send(kMouseRightDoubleClick, x, y, zoom, graphics);
}

// ----- area tests -----

bool CSchItemRef::HitEditArea(float x, float y, float zoom) const
{
    if (!m_pItem)
        return false;
    // Turns window pixels into grid squares measured from the item's top-left corner: x = 100 with
    // the item at column 10 and zoom 8 gives (100 - 80) / 8 = 2.5. The zoom must not be zero.
    return m_pItem->HitEditArea((x - float(m_pItem->GetGridX()) * zoom) / zoom,
                                (y - float(m_pItem->GetGridY()) * zoom) / zoom);
}

bool CSchItemRef::HitViewArea(float x, float y, float zoom) const
{
    if (!m_pItem)
        return false;
    return m_pItem->HitTestView((x - float(m_pItem->GetGridX()) * zoom) / zoom,
                                (y - float(m_pItem->GetGridY()) * zoom) / zoom);
}

bool CSchItemRef::HitResizeGrip(float x, float y, float zoom) const
{
    if (!m_pItem || !m_pItem->IsResizable())
        return false;
    gdip::RectF body = GetRect(zoom);
    // The grip is the last grid square of the body's bottom-right corner plus one pixel each way,
    // so that a point exactly on the excluded right or bottom edge still hits. With the right edge
    // at 200 and zoom 8 it spans 192 up to, but not including, 201.
    return Inside(gdip::RectF(body.X + body.Width - zoom, body.Y + body.Height - zoom, zoom + 1, zoom + 1), x, y);
}

bool CSchItemRef::HitPropertiesButton(float x, float y, float zoom) const
{
    if (!HasPropertiesGui())
        return false;
    // The button is two squares wide and high and ends one square short of the right edge. It
    // therefore stops just where the resize grip's column begins, and the two areas never overlap.
    gdip::RectF body = GetRect(zoom);
    return Inside(gdip::RectF(body.X + body.Width - 3 * zoom, body.Y + body.Height - 2 * zoom, 2 * zoom, 2 * zoom),
                  x, y);
}

bool CSchItemRef::HitCaption(CSchematicWndFace* window, float x, float y, float zoom) const
{
    return m_pItem && Inside(GetCaptionBox(window, zoom), x, y);
}

// ----- rectangles -----

void CSchItemRef::GetGridRect(int& x, int& y, int& width, int& height) const
{
    // Cleared first so that an empty reference yields an empty rectangle. Asking at zoom 1 gives
    // the result in grid squares, which GetRect then scales.
    x = y = width = height = 0;
    if (m_pItem)
        m_pItem->GetRect(x, y, width, height, 1.0f);
}

gdip::RectF CSchItemRef::GetRect(float zoom) const
{
    int x, y, width, height;
    GetGridRect(x, y, width, height);
    return gdip::RectF(float(x) * zoom, float(y) * zoom, float(width) * zoom, float(height) * zoom);
}

gdip::RectF CSchItemRef::GetCaptionBox(CSchematicWndFace*, float zoom) const
{
    if (!m_pItem)
        return kEmptyRect;
    // The line height comes from a fixed word rather than the caption, so the box keeps its height
    // whatever the text is, and an item with an empty caption still has a box that can be hit.
    const float dh = MeasureCaption("Dummy", zoom).Height;
    const gdip::RectF body = GetRect(zoom);
    const float m = IsModule() ? 1.0f : 0.0f;
    // For a module at column 20, row 10 with zoom 10 and a line height of 12, the box starts at x
    // = 190 and y = 85 - 3.6 = 81.4 and is 16.8 high. The one-square shift to the left applies to
    // modules only.
    gdip::RectF box((float(m_pItem->GetGridX()) - m) * zoom, (float(m_pItem->GetGridY()) - 1.5f) * zoom - 0.3f * dh,
                    body.Width - 2 * zoom, 1.4f * dh);
    const CString& caption = m_pItem->GetCaption();
    if (!caption.IsEmpty()) {
        const gdip::RectF text = MeasureCaption(caption, zoom);
        // The limit is the width the text may fill before it has to spread to both sides. It stays
        // 0 for a non-module without a type symbol, where the whole text width counts as excess.
        float limit = 0;
        if (CInstModule* module = Module())
            limit = float(module->GetPanelGuiWidth()) * zoom;
        else if (m_pItem->GetTypeSymbol())
            limit = body.Width;
        // A text 100 wide over a limit of 60 has an excess of 40, so the box moves 20 to the left
        // and the overhang is split between both sides. The added 0.6 of the text height is
        // padding to the right.
        const float excess = text.Width > limit ? text.Width - limit : 0.0f;
        box.X -= excess / 2;
        box.Width = text.Width + 0.6f * text.Height;
    }
    return box;
}

// Orders by column, then by row: (3, 9) comes before (5, 1). Items at the same position are not
// before each other, which keeps this a strict order fit for sorting. The sizes are fetched but
// play no part.
bool CSchItemRef::IsBefore(const CSchItemRef& other) const
{
    int x, y, w, h, ox, oy;
    GetGridRect(x, y, w, h);
    other.GetGridRect(ox, oy, w, h);
    return x < ox || (x == ox && y < oy);
}

// ----- connectors -----

int CSchItemRef::GetInputCount() const
{
    return m_pItem ? m_pItem->GetInputCount() : 0;
}

int CSchItemRef::GetOutputCount() const
{
    return m_pItem ? m_pItem->GetOutputCount() : 0;
}

// With 3 inputs and 2 outputs, indexes 0 to 2 are inputs and 3 to 4 are outputs, index 3 being
// output 0. An empty reference has no valid input index, and the methods below rely on these tests
// before they use the item without a null check of their own.
bool CSchItemRef::IsInputIndex(int index) const
{
    return index >= 0 && index < GetInputCount();
}

bool CSchItemRef::IsOutputIndex(int index) const
{
    return index >= GetInputCount() && index < GetConnectorCount();
}

bool CSchItemRef::IsInputLinked(int index) const
{
    if (!IsInputIndex(index))
        return false;
    CConnIn* in = m_pItem->GetInput(index);
    return in && in->GetLinkCount() > 0;
}

bool CSchItemRef::IsConnectorLinked(int index) const
{
    if (IsInputIndex(index))
        return IsInputLinked(index);
    if (!IsOutputIndex(index))
        return false;
    CConnOut* out = m_pItem->GetOutput(index - GetInputCount());
    return out && out->GetLinkCount() > 0;
}

// The component finds a connector by position and hands back a pointer, which is then searched for
// in its list to get the index. Inputs are tried first, so an input wins where it overlaps an
// output. Outputs are numbered on from the input count.
int CSchItemRef::HitConnector(int x, int y, float zoom) const
{
    if (!m_pItem)
        return -1;
    if (CConnIn* in = m_pItem->FindInputAt(x, y, zoom)) {
        for (int k = 0; k < m_pItem->GetInputCount(); ++k) {
            if (m_pItem->GetInput(k) == in)
                return k;
        }
    }
    if (CConnOut* out = m_pItem->FindOutputAt(x, y, zoom)) {
        for (int k = 0; k < m_pItem->GetOutputCount(); ++k) {
            if (m_pItem->GetOutput(k) == out)
                return GetInputCount() + k;
        }
    }
    return -1;
}

// An index out of range and a pin that is null both give the empty rectangle.
gdip::RectF CSchItemRef::GetConnectorBox(int index, float zoom) const
{
    if (IsInputIndex(index)) {
        if (CConnIn* in = m_pItem->GetInput(index))
            return ConnectorBoxAt(in->GetGridX(), in->GetGridY(), zoom);
    } else if (IsOutputIndex(index)) {
        if (CConnOut* out = m_pItem->GetOutput(index - GetInputCount()))
            return ConnectorBoxAt(out->GetGridX(), out->GetGridY(), zoom);
    }
    return kEmptyRect;
}

// For a connector that does not exist this is (0, 0), which looks the same as a connector at the
// origin; check the index first where that matters.
gdip::PointF CSchItemRef::GetConnectorCentre(int index, float zoom) const
{
    gdip::RectF box = GetConnectorBox(index, zoom);
    return gdip::PointF(box.X + box.Width / 2, box.Y + box.Height / 2);
}

// Follows the input's last link back to the output it starts from. The linked test comes first
// because it guarantees a link count of at least 1, without which the index of the last link would
// be -1.
gdip::RectF CSchItemRef::GetLinkSourceBox(int index, float zoom) const
{
    if (!IsInputLinked(index))
        return kEmptyRect;
    CConnIn* in = m_pItem->GetInput(index);
    CLink* last = in->GetLink(in->GetLinkCount() - 1);
    CConnOut* source = last ? last->GetStart() : nullptr;
    return source ? ConnectorBoxAt(source->GetGridX(), source->GetGridY(), zoom) : kEmptyRect;
}

// 0 stands for no connector, whether the index is out of range or the pin is null.
int CSchItemRef::GetConnectorType(int index) const
{
    if (IsInputIndex(index)) {
        CConnIn* in = m_pItem->GetInput(index);
        return in ? in->GetTypeId() : 0;
    }
    if (IsOutputIndex(index)) {
        CConnOut* out = m_pItem->GetOutput(index - GetInputCount());
        return out ? out->GetTypeId() : 0;
    }
    return 0;
}

// Outputs are renumbered from 0 before the call, and an index that is neither input nor output
// changes nothing.
void CSchItemRef::SetConnectorType(int index, int type) const
{
    if (IsInputIndex(index))
        m_pItem->SetInputType(short(index), type);
    else if (IsOutputIndex(index))
        m_pItem->SetOutputType(short(index - GetInputCount()), type);
}

// ----- position -----

void CSchItemRef::MoveBy(int dx, int dy) const
{
    // Zoom 1 goes with distances given in grid squares, as in GetGridRect.
    if (m_pItem)
        m_pItem->OffsetPosition(dx, dy, 1.0f);
}

// ----- module tree -----

CSchItemRef CSchItemRef::GetParent() const
{
    return CSchItemRef(m_pItem ? m_pItem->GetParent() : nullptr);
}

// The search begins with the item itself, so a module that shares its link id is its own answer.
// Otherwise the nearest enclosing one is returned, or an empty reference when there is none.
CSchItemRef CSchItemRef::FindLinkedAncestor() const
{
    for (CInstCustom* c = m_pItem; c; c = c->GetParent()) {
        CInstModule* module = ModuleOf(c);
        if (module && module->IsLinkIdShared())
            return CSchItemRef(module);
    }
    return CSchItemRef();
}

// Finds the item that has the same place below the target as this one has below the source. An
// item in slot 1 of the module in slot 3 of the source records the path 1, 3; read backwards it
// leads to component 3 of the target and then to component 1 inside that. Any step that cannot be
// followed gives an empty reference.
CSchItemRef CSchItemRef::Remap(const CSchItemRef& source, const CSchItemRef& target) const
{
    if (!m_pItem)
        return CSchItemRef();
    if (m_pItem == source.m_pItem)
        return target;
    if (!m_pItem->GetParent())
        return CSchItemRef();

    // Up from the item to the source, one entry per level: the position in the parent's
    // schematic, or the parent's component count for its GUI auto-link's hidden GUI and one more
    // for its properties auto-link's. A panel without parent continues at the component whose
    // properties it shows, which then stands in the path for the panel (the item itself has a
    // parent: a panel is no item below the source).
    std::vector<int> path;
    CInstCustom* c = m_pItem;
    for (;;) {
        CInstCustom* parent = c->GetParent();
        // Reaching a top without having met the source means either that a properties panel was
        // left or that the item does not lie below the source. Only a panel with a helper and an
        // owner lets the walk go on.
        if (!parent) {
            CPropertiesHelper* helper = PanelHelper(c);
            if (!helper || !helper->GetOwner())
                return CSchItemRef();
            helper->SetKeep(1);
            // No path entry is written for this jump. The next round records the owner's own slot,
            // and the way down has to make the matching jump without being told.
            c = helper->GetOwner();
            continue;
        }
        CInstModule* module = ModuleOf(parent);
        if (!module)
            return CSchItemRef();
        const int slot = SlotOf(module, c);
        if (slot >= 0)
            path.push_back(slot);
        // The hidden GUIs stand in no schematic: they are told apart before the walk may stop,
        // so that one right below the source keeps its entry.
        else if (module->IsGuiAutoLinkGui(c))
            path.push_back(module->GetSchematic()->GetComponentCount());
        else if (module->IsPropertiesAutoLinkGui(c))
            path.push_back(module->GetSchematic()->GetComponentCount() + 1);
        // Checked after the entry is written, so the path includes the slot directly below the
        // source but not the source's own slot.
        if (parent == source.m_pItem)
            break;
        c = parent;
    }

    // Down from the target along the same positions, last entry first.
    CInstCustom* d = target.m_pItem;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if (!d)
            return CSchItemRef();
        // Mirrors the jump from panel to owner on the way up. When a further position has to be
        // looked up but the component reached is no module, that position belongs to its
        // properties panel, so the walk enters the panel and has it created first if there is
        // none. Remapping can therefore change the target.
        if (!d->IsModule() && d->GetFlag()) {
            if (CPropertiesHelper* helper = d->GetProperties()) {
                if (!helper->GetPanel()) {
                    d->CreatePropertiesPanel();
                    helper->SetKeep(1);
                }
                d = helper->GetPanel();
            }
        }
        CInstModule* module = ModuleOf(d);
        if (!module)
            return CSchItemRef();
        // The count is taken from the target's own module, so the entries for hidden GUIs only
        // match when both modules have equally many components. With 4 on both sides, entry 4 is
        // the GUI auto-link's GUI and 5 the properties auto-link's; with 5 in the target, entry 4
        // would be an ordinary component.
        const int n = module->GetSchematic()->GetComponentCount();
        const int i = *it;
        // An auto-link that is switched off in the target gives null here, which ends in an empty
        // reference instead of a GUI that is not in use.
        if (i < n)
            d = module->GetSchematic()->GetComponent(i);
        else if (i == n)
            d = module->IsGuiAutoLinkOn() ? module->GetGuiAutoLinkGui() : nullptr;
        else if (i == n + 1)
            d = module->IsPropertiesAutoLinkOn() ? module->GetPropertiesAutoLinkGui() : nullptr;
        else
            d = nullptr;
    }
    return CSchItemRef(d);
}

// ----- module panel and properties -----

bool CSchItemRef::IsModulePanelVisible() const
{
    CInstModule* module = Module();
    return module && module->IsPanelVisible();
}

gdip::RectF CSchItemRef::GetPanelViewRect(float zoom) const
{
    CInstModule* module = Module();
    if (!module)
        return kEmptyRect;
    // The module keeps its view area in grid squares; this scales it to pixels and
    // SetPanelViewRect divides it back. A left edge of 15 squares at zoom 8 is 120 pixels.
    return gdip::RectF(module->GetViewLeft() * zoom, module->GetViewTop() * zoom, module->GetViewWidth() * zoom,
                       module->GetViewHeight() * zoom);
}

void CSchItemRef::SetPanelViewRect(float x, float y, float width, float height, float zoom) const
{
    // The zoom must not be zero, since all four values are divided by it.
    if (CInstModule* module = Module())
        module->SetViewArea(x / zoom, y / zoom, width / zoom, height / zoom);
}

bool CSchItemRef::IsViewAuto(int i) const
{
    CInstModule* module = Module();
    return module && module->IsViewAuto(i);
}

gdip::PointF CSchItemRef::GetPanelOffset(float zoom) const
{
    return IsModule() ? gdip::PointF(2 * zoom, 0) : gdip::PointF(0, 0);
}

bool CSchItemRef::HasPropertiesGui() const
{
    CInstModule* module = Module();
    return module && module->HasPropertiesGui();
}

bool CSchItemRef::HasPanelGui() const
{
    CInstModule* module = Module();
    return module && module->GetShownGui();
}

// Also true for an item that is no module and for a module with no GUI to show, so a yes does not
// mean that editing could be switched on.
bool CSchItemRef::IsPanelEditOff() const
{
    CInstModule* module = Module();
    return !module || !module->GetShownGui() || module->GetPanelEdit() == 0;
}

// Any non-zero state counts as on and is turned to 0. Whether there is a GUI to edit is not asked
// here.
void CSchItemRef::TogglePanelEdit() const
{
    if (CInstModule* module = Module())
        module->SetPanelEdit(module->GetPanelEdit() ? 0 : 1);
}

bool CSchItemRef::IsModuleGuiVisible() const
{
    CInstModule* module = Module();
    return module && module->IsModuleGuiVisible();
}

void CSchItemRef::ToggleModuleGuiVisible() const
{
    if (CInstModule* module = Module())
        module->ToggleModuleGuiVisible();
}

bool CSchItemRef::HasModuleGuis() const
{
    CInstModule* module = Module();
    return module && module->CountModuleGuis() > 0;
}

bool CSchItemRef::IsPropertiesShown() const
{
    CInstModule* module = Module();
    return module && module->IsPropertiesShown();
}

// A module without a properties GUI is left alone, so it cannot be switched to a side that has
// nothing to show.
void CSchItemRef::ToggleProperties() const
{
    CInstModule* module = Module();
    if (module && module->HasPropertiesGui())
        module->ToggleProperties();
}

void CSchItemRef::ToggleFrontPanel() const
{
    if (CInstModule* module = Module())
        module->ToggleFrontPanel();
}

void CSchItemRef::SetKeepPropertiesOpen(bool keep) const
{
    CInstModule* module = Module();
    if (!module)
        return;
    // The flags are read first and written back whole, so that the module's other flag bits
    // survive the change of this one.
    BYTE flags = module->GetModuleFlags();
    module->SetModuleFlags(keep ? BYTE(flags | CInstModule::kFlagPanelPinned)
                                : BYTE(flags & ~CInstModule::kFlagPanelPinned));
}

bool CSchItemRef::IsKeepPropertiesOpen() const
{
    CInstModule* module = Module();
    return module && (module->GetModuleFlags() & CInstModule::kFlagPanelPinned) != 0;
}

// Looks only at the side that is showing: the properties GUI while properties are shown, otherwise
// the front GUI. A plain component answers false, the same as a module that has its panel.
bool CSchItemRef::LacksShownPanel() const
{
    CInstModule* module = Module();
    if (!module)
        return false;
    if (module->IsPropertiesShown())
        return !module->HasPropertiesGui();
    return !module->GetShownGui();
}

// ----- auto-links -----

bool CSchItemRef::AllComponentsAgree() const
{
    CInstModule* module = Module();
    return module && module->AllComponentsAgree();
}

bool CSchItemRef::CanToggleGuiAutoLink() const
{
    CInstModule* module = Module();
    return module && module->AllComponentsAgree() && module->NeedsGuiAutoLink();
}

// The test also guarantees that there is a module, which is why its pointer can be used here
// without a further check.
void CSchItemRef::ToggleGuiAutoLink() const
{
    if (CanToggleGuiAutoLink())
        Module()->ToggleGuiAutoLink();
}

bool CSchItemRef::CanTogglePropertiesAutoLink() const
{
    CInstModule* module = Module();
    return module && module->AllComponentsAgree() && module->NeedsPropertiesAutoLink();
}

// Relies on its own Can test in the same way as ToggleGuiAutoLink.
void CSchItemRef::TogglePropertiesAutoLink() const
{
    if (CanTogglePropertiesAutoLink())
        Module()->TogglePropertiesAutoLink();
}

// Gives an empty reference while the auto-link is off, even if the module still holds a GUI for
// it; Remap follows the same rule.
CSchItemRef CSchItemRef::GetGuiAutoLinkGui() const
{
    CInstModule* module = Module();
    return CSchItemRef(module && module->IsGuiAutoLinkOn() ? module->GetGuiAutoLinkGui() : nullptr);
}

CSchItemRef CSchItemRef::GetPropertiesAutoLinkGui() const
{
    CInstModule* module = Module();
    return CSchItemRef(module && module->IsPropertiesAutoLinkOn() ? module->GetPropertiesAutoLinkGui() : nullptr);
}

// ----- link ids -----

bool CSchItemRef::HasLinkId() const
{
    // Only positive ids count; zero and negative values both mean that the module has none.
    CInstModule* module = Module();
    return module && module->GetLinkId() > 0;
}

// A stored negative id is reported as 0, so callers have a single value to test for no id.
int CSchItemRef::GetLinkId() const
{
    return HasLinkId() ? Module()->GetLinkId() : 0;
}

void CSchItemRef::SetLinkId(short id) const
{
    if (CInstModule* module = Module())
        module->SetLinkId(id);
}

// Both sides must have an id before the values are compared; otherwise two modules without one
// would both report 0 and pass as linked.
bool CSchItemRef::SameLinkId(const CSchItemRef& other) const
{
    return HasLinkId() && other.HasLinkId() && GetLinkId() == other.GetLinkId();
}

// An id already present is kept, so calling this again changes nothing. New ids come from the
// top-level engine; a module that has no engine stays without an id.
void CSchItemRef::EnsureLinkId() const
{
    CInstModule* module = Module();
    CSynth* engine = module ? module->GetTopLevel() : nullptr;
    if (engine && module->GetLinkId() <= 0)
        module->SetLinkId(engine->NewModuleId());
}

int CSchItemRef::CountLinkIdUses() const
{
    return HasLinkId() ? Module()->CountLinkIdUses() : 0;
}

// ----- view state -----

float CSchItemRef::GetZoom() const
{
    CInstModule* module = Module();
    // The 0 for an item that is no module must not be passed on to the methods that divide by the
    // zoom.
    return module ? module->GetZoom() : 0.0f;
}

void CSchItemRef::SetZoom(float zoom) const
{
    if (CInstModule* module = Module())
        module->SetZoom(zoom);
}

void CSchItemRef::GetScrollOrigin(float& x, float& y) const
{
    // Cleared first, so the caller's variables are set even when there is no module to ask.
    x = y = 0.0f;
    if (CInstModule* module = Module())
        module->GetScrollOrigin(x, y);
}

void CSchItemRef::SetScrollOrigin(float x, float y) const
{
    if (CInstModule* module = Module())
        module->SetScrollOrigin(x, y);
}

// ----- engine, export, wireless and statistics -----

bool CSchItemRef::EnterInEngine(CSchematicWndFace* window, float zoom, int scrollX, int scrollY) const
{
    CSynth* engine = m_pItem ? m_pItem->GetTopLevel() : nullptr;
    if (!engine)
        return false;
    // A module is entered directly, while a component proxy is handed to the engine, which enters
    // the module that belongs to it. Other components, and items without an engine, give false and
    // nothing is entered.
    if (CInstModule* module = Module()) {
        engine->EnterModule(module, window, zoom, scrollX, scrollY);
        return true;
    }
    if (m_pItem->IsComponentProxy()) {
        engine->EnterModuleOf(m_pItem, window, zoom, scrollX, scrollY);
        return true;
    }
    return false;
}

// The module's export makes the target folder (with every missing level) itself.
void CSchItemRef::ExportPlugin() const
{
    if (CInstModule* module = Module())
        module->ExportPlugin();
}

void CSchItemRef::ExportExe() const
{
    if (CInstModule* module = Module())
        module->ExportExe();
}

bool CSchItemRef::HasModuleTransmitter() const
{
    CInstModule* module = Module();
    return module && module->HasModuleTransmitter();
}

// Modules are ruled out before the type is read; the comparison is meant for primitive components.
bool CSchItemRef::IsWireless() const
{
    if (!m_pItem || m_pItem->IsModule())
        return false;
    const int type = m_pItem->GetTypeId();
    return type == TypeId::WirelessOut || type == TypeId::WirelessIn || type == TypeId::ModuleWirelessOut;
}

void CSchItemRef::RefreshWirelessInput() const
{
    if (!m_pItem || m_pItem->IsModule() || m_pItem->GetTypeId() != TypeId::WirelessIn)
        return;
    // The trigger leaves through output 0 under a new call id, and only if something is linked
    // there to receive it.
    CConnOut* out = m_pItem->GetOutput(0);
    if (out && out->GetLinkCount() > 0)
        out->SendTrigger(m_pItem->NewCallId());
}

void CSchItemRef::RefreshWirelessOutput() const
{
    if (!m_pItem || m_pItem->IsModule() || m_pItem->GetTypeId() != TypeId::WirelessOut)
        return;
    // The counterpart of RefreshWirelessInput: here the component itself is triggered instead of
    // its output, and the link that matters is the one arriving at input 0.
    CConnIn* in = m_pItem->GetInput(0);
    if (in && in->GetLinkCount() > 0)
        m_pItem->L2R_TriggerId(m_pItem->NewCallId(), 0);
}

void CSchItemRef::CountContents(int& items, int& links) const
{
    // Both counts are set to 0 before the module test, so a plain component reports no contents.
    items = links = 0;
    if (CInstModule* module = Module())
        module->GetSchematic()->CountStatistics(items, links);
}

// ----- connector kinds -----

bool CSchItemRef::IsTemplateConnector(int index) const
{
    if (IsInputIndex(index))
        return m_pItem->IsInputTemplate(short(index));
    if (IsOutputIndex(index))
        return m_pItem->IsOutputTemplate(short(index - GetInputCount()));
    return false;
}

bool CSchItemRef::IsStreamConnector(int index) const
{
    if (IsInputIndex(index))
        return m_pItem->IsInputStream(short(index));
    if (IsOutputIndex(index))
        return m_pItem->IsOutputStream(short(index - GetInputCount()));
    return false;
}

bool CSchItemRef::HasSeveralTemplateConnectors() const
{
    int count = 0;
    // Stops at the second template connector, since more than one is all that is asked.
    for (int k = 0; k < GetConnectorCount() && count <= 1; ++k)
        count += IsTemplateConnector(k) ? 1 : 0;
    return count > 1;
}

bool CSchItemRef::HasSingleRetypablePin() const
{
    if (!m_pItem)
        return false;
    // The tests are crossed on purpose: a pin that carries a signal out of a module receives it
    // through an input connector, and one that brings a signal in passes it on through an output.
    // Exactly one such connector must be found; none or two give false.
    int count = 0;
    for (int k = 0; k < GetInputCount(); ++k)
        count += m_pItem->IsModuleOutput(k) ? 1 : 0;
    for (int k = 0; k < GetOutputCount(); ++k)
        count += m_pItem->IsModuleInput(k) ? 1 : 0;
    return count == 1;
}

bool CSchItemRef::AreAllPinsMidiOrMono() const
{
    CInstModule* module = Module();
    return module && module->AreAllPinsMidiOrMono();
}

// Every module reports 1, whatever it contains. Other components report the id of their type
// symbol, and -1 means an empty reference or a component without a symbol.
int CSchItemRef::GetTypeId() const
{
    if (!m_pItem)
        return -1;
    if (m_pItem->IsModule())
        return 1;
    const CSymbol* symbol = m_pItem->GetTypeSymbol();
    return symbol ? symbol->GetId() : -1;
}

DWORD CSchItemRef::GetOutputGlyphColour(int index) const
{
    // Returned for inputs, for a missing output and for an output without a glyph. As a colour it
    // is half-transparent black, so a glyph of exactly that colour could not be told from none.
    const DWORD none = 0x80000000u;
    if (!IsOutputIndex(index))
        return none;
    CConnOut* out = m_pItem->GetOutput(index - GetInputCount());
    int a, r, g, b;
    if (!out || !out->GetPinGlyph(a, r, g, b))
        return none;
    // Packs alpha, red, green and blue from the high byte down, each cut to 8 bits: 255, 16, 32,
    // 48 becomes 0xFF102030.
    return (DWORD(a & 0xFF) << 24) | (DWORD(r & 0xFF) << 16) | (DWORD(g & 0xFF) << 8) | DWORD(b & 0xFF);
}

// ----- component behaviour -----

bool CSchItemRef::IsTabStop() const
{
    return m_pItem && m_pItem->IsTabStop();
}

void CSchItemRef::BeginEdit() const
{
    if (m_pItem)
        m_pItem->BeginEdit();
}

// The component table's query for a component that takes the selection on a button press;
// every component class answers no.
bool CSchItemRef::SelectsOnPress() const
{
    return m_pItem && m_pItem->Reserved8();
}

void CSchItemRef::Reevaluate() const
{
    if (m_pItem)
        m_pItem->Reevaluate();
}

int CSchItemRef::GetDragHandleCursor(int x, int y) const
{
    // Only the answer 1 selects the handle cursor; any other result, or an empty reference, keeps
    // the arrow.
    return m_pItem && m_pItem->HitDragHandle(x, y) == 1 ? kCursorDragHandle : kCursorArrow;
}

void CSchItemRef::DrawAt(gdip::Graphics* graphics, float zoom, float x, float y) const
{
    if (!m_pItem)
        return;
    CGdipQualityGuard quality(graphics);
    // Shifts the drawing so that the point (x, y) of the schematic lands on the surface's origin.
    // The shift is undone by its opposite rather than by a reset, so a transform the caller had
    // set stays in force.
    graphics->TranslateTransform(-x, -y);
    m_pItem->Draw(graphics, zoom, nullptr, nullptr);
    graphics->TranslateTransform(x, y);
}

void CSchItemRef::ResizeBy(float dx, float dy) const
{
    if (!m_pItem)
        return;
    int x, y, width, height;
    GetGridRect(x, y, width, height);
    // Adding a half and cutting off the fraction rounds to whole grid squares: width 10 with dx
    // 0.6 gives 11.1 and so 11, while dx 0.4 gives 10.9 and stays at 10.
    float w = float(width) + dx + 0.5f;
    float h = float(height) + dy + 0.5f;
    // Neither side may shrink below 2 squares: width 10 with dx -9.4 gives 1.1 and is raised to 2.
    m_pItem->SetEditWidth(float(int(w < 2 ? 2 : w)), float(int(h < 2 ? 2 : h)));
}

void CSchItemRef::SetSize(float width, float height) const
{
    // Keeps the same minimum of 2 as ResizeBy but does not round, so fractional sizes reach the
    // component.
    if (m_pItem)
        m_pItem->SetEditWidth(width < 2 ? 2 : width, height < 2 ? 2 : height);
}

void CSchItemRef::ArrangeParentConnectors() const
{
    // An item at the top has no parent and nothing is arranged; ModuleOf is then given null.
    if (CInstModule* parent = ModuleOf(m_pItem ? m_pItem->GetParent() : nullptr))
        parent->ArrangeConnectors();
}

// ----- module tree -----

bool CSchItemRef::IsInsidePropertiesPanel() const
{
    if (!m_pItem || !m_pItem->GetParent())
        return false;
    // Climbs to the outermost component, because the property pin that marks a properties panel
    // lies directly in that one's schematic. An item without a parent is not inside anything and
    // has already been answered.
    CInstCustom* top = m_pItem->GetParent();
    while (top->GetParent())
        top = top->GetParent();
    CPropertiesHelper* helper = PanelHelper(top);
    if (!helper)
        return false;
    // A positive answer also changes the helper's keep state, so this is not a pure query.
    helper->SetKeep(1);
    return true;
}

namespace {

// Both components must have the same number of inputs and outputs, because the first one's counts
// are used to index the second.
bool SameLinkCounts(CInstCustom* a, CInstCustom* b)
{
    for (int k = 0; k < a->GetInputCount(); ++k) {
        if (a->GetInput(k)->GetLinkCount() != b->GetInput(k)->GetLinkCount())
            return false;
    }
    for (int k = 0; k < a->GetOutputCount(); ++k) {
        if (a->GetOutput(k)->GetLinkCount() != b->GetOutput(k)->GetLinkCount())
            return false;
    }
    return true;
}

// Compares by position, so the same components in another order count as different. Link totals
// are compared, and for primitives also the links on each connector, but not where a link leads;
// captions and values are ignored as well.
bool SameStructure(CInstModule* a, CInstModule* b)
{
    CSchematic* sa = a->GetSchematic();
    CSchematic* sb = b->GetSchematic();
    if (sa->GetLinkCount() != sb->GetLinkCount() || sa->GetComponentCount() != sb->GetComponentCount())
        return false;
    for (int k = 0; k < sa->GetComponentCount(); ++k) {
        CInstCustom* ca = sa->GetComponent(k);
        CInstCustom* cb = sb->GetComponent(k);
        if (!ca || !cb)
            return false;
        // Modules are judged by their contents alone, through recursion. The first side must be a
        // module too, and the cast on the second is covered by the test just made.
        if (cb->IsModule()) {
            CInstModule* ma = ModuleOf(ca);
            if (!ma || !SameStructure(ma, static_cast<CInstModule*>(cb)))
                return false;
            continue;
        }
        const CSymbol* ya = ca->GetTypeSymbol();
        const CSymbol* yb = cb->GetTypeSymbol();
        // The connector counts stand before SameLinkCounts in this chain because that function
        // depends on them being equal.
        if (!ya || !yb || ya->GetId() != yb->GetId() || ca->GetInputCount() != cb->GetInputCount() ||
            ca->GetOutputCount() != cb->GetOutputCount() || !SameLinkCounts(ca, cb))
            return false;
    }
    return true;
}

}  // namespace

bool CSchItemRef::IsSameStructure(const CSchItemRef& other) const
{
    CInstModule* a = Module();
    CInstModule* b = other.Module();
    // Two plain components give false even when they are of the same type, since only modules have
    // a structure to compare.
    return a && b && SameStructure(a, b);
}

// ----- naming -----

CString CSchItemRef::GetCaption() const
{
    return m_pItem ? m_pItem->GetCaption() : CString();
}

CString CSchItemRef::GetDescription() const
{
    return m_pItem ? m_pItem->GetDescription() : CString();
}

// Gives the text to edit, in the form that SetLabelText takes apart again. A Module Input pin with
// caption Gain and label dB gives Gain\ndB, where the separator is a written backslash and the
// letter n, not a line break. Without a label only the caption is returned.
CString CSchItemRef::GetLabelText() const
{
    if (!m_pItem)
        return CString();
    CString caption = m_pItem->GetCaption();
    auto* pin = dynamic_cast<CInstAllIn*>(m_pItem);
    if (!pin || m_pItem->GetTypeId() != TypeId::ModuleInPin)
        return caption;
    const CString& label = pin->GetLabel();
    if (label.IsEmpty())
        return caption;
    // The placeholder is shown as nothing after the separator, which keeps a label left empty
    // distinct from no label at all.
    if (label == CString(kEmptyLabel))
        return caption + kLabelSeparator;
    return caption + kLabelSeparator + label;
}

void CSchItemRef::SetLabelText(const CString& text) const
{
    if (!m_pItem)
        return;
    auto* pin = dynamic_cast<CInstAllIn*>(m_pItem);
    if (!pin || m_pItem->GetTypeId() != TypeId::ModuleInPin) {
        m_pItem->SetCaption(text);
        return;
    }
    const int p = text.Find(kLabelSeparator);
    // Only the first separator splits the text; later ones stay in the label. Text without one
    // removes a label the pin had before.
    if (p < 0) {
        pin->SetCaption(text);
        pin->SetLabel(CString());
        return;
    }
    pin->SetCaption(text.Left(p));
    // Skips the two characters of the separator. Entering Gain\n leaves an empty remainder, which
    // is stored as the placeholder so that GetLabelText can give the same text back.
    CString label = text.Mid(p + 2);
    pin->SetLabel(label.IsEmpty() ? CString(kEmptyLabel) : label);
}

CString CSchItemRef::GetConnectorLabel(int index) const
{
    // A module's connectors are named by the captions of the pins inside it, so renaming such a
    // pin renames the connector. A plain component's connectors carry their own labels.
    if (CInstModule* module = Module()) {
        if (IsInputIndex(index)) {
            CInstAllIn* pin = module->GetInputPin(index);
            return pin ? pin->GetCaption() : CString();
        }
        if (IsOutputIndex(index)) {
            CInstAllOut* pin = module->GetOutputPin(index - GetInputCount());
            return pin ? pin->GetCaption() : CString();
        }
        return CString();
    }
    if (IsInputIndex(index)) {
        CConnIn* in = m_pItem->GetInput(index);
        return in ? in->GetLabel() : CString();
    }
    if (IsOutputIndex(index)) {
        CConnOut* out = m_pItem->GetOutput(index - GetInputCount());
        return out ? out->GetLabel() : CString();
    }
    return CString();
}

CString CSchItemRef::GetHintText() const
{
    if (!m_pItem)
        return CString();
    CString name = m_pItem->GetName();
    CString description = GetDescription();
    if (CInstModule* module = Module()) {
        // A tooltip text found in the module replaces both name and description, so the
        // description is emptied to keep it from being added below.
        if (module->FindTooltipHelp()) {
            name = module->GetTooltipText();
            description.Empty();
        } else {
            if (!module->GetCaption().IsEmpty())
                name = module->GetCaption();
            // A module with contents shows the general hint in place of its own description; an
            // empty module keeps its own.
            if (module->GetSchematic()->GetComponentCount() > 0)
                description = kModuleHint;
        }
    } else if (m_pItem->GetTypeSymbol() && m_pItem->GetTypeSymbol()->HasTag("beta")) {
        name += " (R&D)";
    }
    // Without a description the name stands alone, so the hint does not end in an empty second
    // line.
    if (description.IsEmpty())
        return name;
    return name + "\n" + description;
}
