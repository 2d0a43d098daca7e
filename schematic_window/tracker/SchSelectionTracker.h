// CSchSelectionTracker: in-place editing of the front panel a module shows inside its body in
// the schematic. It knows which module's panel is edited, the panel's objects (later ones lie
// on top), the selected ones in the order of selection and the wireless receivers the panel
// feeds; it converts between window client pixels and panel pixels, hit-tests the objects,
// the view-area edges, the resize grip and the position caption, snaps drag offsets to the
// grid and builds the position text.
//
// Units: pixels at the zoom z (pixels per grid square) each call names. R is the module body
// (its grid rectangle times z), B the panel inset (2z, 0) of a module, V the shown panel's view
// rectangle times z. A point lies in a rectangle when left <= x < right and top <= y < bottom.
//
// The tracker owns nothing: its pointers are into the design and go stale when the design
// changes, until the next Attach. Without a module every query answers false, -1, a null
// handle, an empty rectangle or an empty text.
//
// Threads: GUI thread only.
#pragma once

#include <utility>
#include <vector>

#include "platform/String.h"
#include "platform/Types.h"
#include "platform/graphics/GdipTypes.h"
#include "schematic_window/SchItemRef.h"

namespace gdip {
class Graphics;
}
class CInstGuiObject;
class CInstWirelessIn;
class CInstWirelessOut;

class CSchSelectionTracker {
public:
    using ReceiverPair = std::pair<CInstWirelessIn*, CInstWirelessOut*>;

    // Forgets everything (origin, module, objects, selection, receivers, hover), then Attach.
    void Reset(const CSchItemRef& module);
    // Nothing for a handle that is no module; else the objects and receivers are gathered
    // anew, and the selection keeps (in order) the objects still there when the module is the
    // one already held, else it is emptied.
    void Attach(const CSchItemRef& module);

    const CSchItemRef& GetModule() const { return m_module; }
    const std::vector<CInstGuiObject*>& GetObjects() const { return m_objects; }
    const std::vector<CInstGuiObject*>& GetSelection() const { return m_panelSelection; }
    const std::vector<ReceiverPair>& GetReceivers() const { return m_receivers; }
    const ReceiverPair& GetHoverPair() const { return m_hoverPair; }
    gdip::PointF GetDragOrigin() const { return m_dragOrigin; }
    void SetDragOrigin(float x, float y) { m_dragOrigin = gdip::PointF(x, y); }

    // ----- coordinates -----

    void ClientToPanel(int& x, int& y, float zoom) const;
    void PanelToClient(int& x, int& y, float zoom) const;
    void ClientToPanelF(gdip::PointF& point, float zoom) const;
    gdip::RectF GetViewRect(float zoom) const;

    // ----- selection geometry -----

    gdip::RectF GetSelectionBounds(float zoom) const;
    void CaptureOrigin(float zoom);
    // 0 left, 1 top, 2 right, 3 bottom edge of the view, -1 none (within 3 pixels).
    int HitEdge(int x, int y, float zoom) const;
    bool HitViewArea(int x, int y, float zoom) const;
    // Snaps the offset so that the moved drag origin lies on the grid, and keeps it at or
    // right of and below the panel's origin when clamping.
    void SnapOffset(float& dx, float& dy, float zoom, bool snap, bool clamp) const;
    int GetSelectedCount() const { return int(m_panelSelection.size()); }
    // Topmost object under the panel point; with a start object the search begins just below
    // it and wraps round, so that repeated calls cycle through stacked objects.
    CInstGuiObject* HitObject(int x, int y, float zoom, CInstGuiObject* start = nullptr) const;
    bool HitAnyObject(int x, int y, float zoom) const;
    void OffsetSelection(float dx, float dy, float zoom);
    void MoveSingleSelected(float x, float y, float zoom);
    CSchItemRef GetSingleSelected() const;
    gdip::Point GetSelectionClientOrigin(float zoom, float dx, float dy) const;
    gdip::RectF GetCaptionRect(float zoom) const;
    gdip::RectF GetGripRect(float zoom) const;
    bool HitGrip(int x, int y, float zoom) const;
    // The caption box with the width the position text measures on the graphics.
    bool HitCaption(int x, int y, float zoom, gdip::Graphics* graphics) const;
    CString GetPositionText(float zoom) const;
    // The client rectangle the overlay of a drag by (dx, dy) pixels needs repainted: the
    // selection bounds, the caption box and the areas of receivers with several areas fed by a
    // selected object, stretched to reach the view's inner part (the view shrunk by z) when
    // they lie off it, moved back by (dx, dy), in client pixels, with a margin for the pens.
    // Empty without a module or a selection.
    gdip::Rect GetDirtyRect(float zoom, float dx, float dy) const;

    // ----- selection -----

    void ToggleSelected(CInstGuiObject* object);
    void SelectList(const std::vector<CInstGuiObject*>& objects, bool additive);
    std::vector<CInstGuiObject*> GetObjectsInRect(const gdip::RectF& rect, float zoom, bool enclose) const;
    void SelectEnclosed(int left, int top, int right, int bottom, float zoom, bool additive);
    void SelectTouching(int left, int top, int right, int bottom, float zoom, bool additive);
    // Click selection: Shift (MK_SHIFT in flags) toggles; Alt cycles through stacked objects.
    // Answers whether an object was hit. The first form reads Alt from the key state.
    bool ClickSelect(UINT flags, int x, int y, float zoom);
    bool ClickSelect(UINT flags, int x, int y, float zoom, bool altDown);
    bool SelectAt(int x, int y, float zoom);

    // ----- wireless receivers -----

    const ReceiverPair* FindReceiverAt(int x, int y, float zoom) const;
    bool HoverReceivers(int x, int y, float zoom);
    bool CanMoveReceiverUp() const;
    bool CanMoveReceiverDown() const;

    // ----- drawing -----

    // The editing overlay on the window's graphics: the objects' outlines (selected ones
    // solid, the only selected one with a grip hook), the areas of receivers with several
    // transmitter areas, the selection bounds, the position text, the view frame (a heavier
    // line on each side that is not automatic), the signs of objects outside the view and the
    // grip ridges. offset: the client point of the panel's origin is converted from it.
    void DrawFeedback(gdip::Graphics* graphics, float zoom, const gdip::PointF& offset) const;

private:
    bool IsSelected(const CInstGuiObject* object) const;
    gdip::RectF ObjectRect(CInstGuiObject* object, float zoom) const;
    gdip::PointF Inset() const;

    gdip::PointF m_dragOrigin{0.0f, 0.0f};
    CSchItemRef m_module;
    std::vector<CInstGuiObject*> m_objects;
    std::vector<CInstGuiObject*> m_panelSelection;
    std::vector<ReceiverPair> m_receivers;
    ReceiverPair m_hoverPair{nullptr, nullptr};
};
