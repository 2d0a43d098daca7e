// CSchematicModifier: the schematic window's model of what it shows. It knows the engine and,
// through it, the current module (the module whose inside the window shows, read from the
// engine on every use), converts between the coordinate spaces, owns zoom and scroll, keeps the
// selection, the module path and the module shortcut keys, answers the window's hit tests,
// paints the module with its background, grid and selection overlay, and carries out the
// selection and building operations (placing, taking out and putting back, "Make Module")
// that the window's edit actions record.
//
// Coordinate spaces:
// - grid squares: component positions, unsigned bytes; a schematic spans 255 x 255 squares;
// - schematic pixels: grid squares times the current module's zoom (pixels per square, never
//   below 1.0 once set; 0.0 without an engine, the grid then steps by 8);
// - client pixels: schematic pixels less the current module's scroll origin (floats).
// Rounding from float to int adds 0.5 and truncates toward zero.
//
// Renderers take client rectangles, compare with the world (0, 0, 255 z, 255 z) in schematic
// pixels and draw in client pixels (the module's own drawing moves by minus the origin).
//
// The navigator and zoom control are observers that this program never attaches; the calls
// to them are kept so that a front end with them behaves as the rest expects.
//
// Threads: GUI thread only. No lock of its own; the edit actions around these operations take
// the engine lock where they recompile; ReattachItems takes it itself.
#pragma once

#include <map>
#include <vector>

#include "platform/Collections.h"
#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/graphics/GdipTypes.h"
#include "schematic_window/SchItemRef.h"
#include "schematic_window/SchLinkRef.h"

namespace gdip {
class Graphics;
class Pen;
}  // namespace gdip
class CInstCustom;
class CInstModule;
class CSchematicWndFace;
class CSchSelectionTracker;
class CSynth;
class CSchematicModifier;
class CToolboxEntry;

// The module path strip beside the schematic: shows the chain of modules from the root down.
class CSchNavigatorFace {
public:
    virtual ~CSchNavigatorFace() = default;
    virtual void SetModifier(CSchematicModifier* modifier) = 0;
    virtual void SetPath(const std::vector<CInstModule*>& path, int current) = 0;
    // The module entered below the current entry; the navigator's path follows.
    virtual void PushModule(CInstModule* module) = 0;
    virtual const std::vector<CInstModule*>& GetPath() const = 0;
    virtual int GetCurrentIndex() const = 0;
    // Answers whether the current index changed.
    virtual bool SelectIndex(int index, bool animated) = 0;
    virtual bool StepForward() = 0;
    virtual bool IsCurrentVisible() const = 0;
    virtual void Repaint() = 0;
    // For 0 < index < path length: the entries from the index to the end go (a module of the
    // path left the design); current and first visible stay within the path. Other indexes
    // do nothing.
    virtual void CutPath(int index) = 0;
    // The current index one back (not below 0).
    virtual void StepBack(bool /*animated*/) {}
    // Repaints the strip, or only the current cell when it is in sight.
    virtual void Refresh(bool /*onlyCurrent*/) {}

    // Cleared while the window holds the mouse capture for a drag.
    BYTE m_bTracking = 1;
};

// The zoom slider: range and logarithmic scale, value in pixels per grid square.
class CSchZoomControlFace {
public:
    virtual ~CSchZoomControlFace() = default;
    virtual void SetModifier(CSchematicModifier* modifier) = 0;
    // The bounds, the scale (logarithmic when above 0) and the value to show.
    virtual void SetRange(float value, float minimum, float maximum, float scale) = 0;
    virtual void SetValue(float zoom) = 0;
};

// Operation codes offered for a selection (buttons under it).
enum : short {
    kOpDelete = 0,
    kOpSetName = 1,
    kOpMoveIntoModule = 2,
    kOpMakeModule = 3,
    kOpLinkSelected = 4,
    kOpAddToToolbox = 5,
    kOpToggleEditPanel = 6,
    kOpToggleShowInParent = 7,
    kOpProperties = 8,
    kOpCreateVst = 9,
    kOpCreateVstOrVsti = 10,
    kOpToggleAutoSync = 11,
    kOpToggleFrontPanel = 12,
    kOpToggleMinimize = 13,
    kOpCreateStandalone = 14,
};
// The operation's name; empty outside 0 to 14.
CString SchematicOperationName(int code);

// Rectangle helpers of the transforms.
gdip::RectF RectToRectF(const CRect& rect);
gdip::PointF RectCentre(const gdip::RectF& rect);
CPoint PointFToPoint(const gdip::PointF& point);
// Strict overlap (touching edges do not count).
bool RectsOverlap(const gdip::RectF& a, const gdip::RectF& b);

class CSchematicModifier : public CObject {
public:
    explicit CSchematicModifier(CSchematicWndFace* window);
    ~CSchematicModifier() override;
    CSchematicModifier(const CSchematicModifier&) = delete;
    CSchematicModifier& operator=(const CSchematicModifier&) = delete;

    // ===== engine, zoom, scroll, transforms, navigation (SchematicModifier.cpp) =====

    void SetEngine(CSynth* engine);
    CSynth* GetEngine() const { return m_pEngine; }
    void RebuildModulePath();
    CSchItemRef GetCurrentModuleRef() const;
    const std::vector<CInstModule*>& GetModulePath() const { return m_modulePath; }

    float GetZoom() const;
    void SetZoomValue(float zoom);
    void GetScrollOrigin(float& x, float& y) const;
    void SetScrollOrigin(float x, float y);
    // Below 1.0 taken as 1.0; re-centres when the old zoom was at least "Default Zoom", else
    // redraws.
    void SetZoom(float zoom, bool updateControl);
    void ResetZoom();
    // After a zoom change from oldZoom: the origin centres the selection (with links) or keeps
    // the point under the client centre; an axis on which the schematic fits starts at 0.
    void RecentreZoom(float oldZoom, float newZoom);
    void ZoomAt(float originX, float originY, float zoom);
    // Neither origin coordinate goes below 0.
    void ScrollBy(float dx, float dy);
    void UpdateModuleView(CSchematicWndFace* window);

    gdip::PointF ClientToSchematic(int x, int y) const;
    gdip::PointF ClientToSchematicF(float x, float y) const;
    gdip::PointF SchematicToClientF(float x, float y) const;
    gdip::RectF SchematicRectToClient(const gdip::RectF& rect) const;
    gdip::RectF ClientRectToSchematic(const CRect& rect) const;
    // The client rectangle in grid squares; empty without a window.
    gdip::RectF GetVisibleGridRect() const;

    void EnterModule(const CSchItemRef& module);
    bool GoToParentModule();
    bool EnterItem(const CSchItemRef& item);
    bool NavigateToPathIndex(int index);
    void GoToPathLevel(int level);
    void SetModuleShortcut(int key);
    void JumpToModuleShortcut(int key);
    void RemoveModuleShortcut(const CSchItemRef& module);
    // Read access for the navigator and the tests.
    const std::map<int, CSchItemRef>& GetShortcuts() const { return m_shortcuts; }

    void AttachNavigator(CSchNavigatorFace* navigator);
    void AttachZoomControl(CSchZoomControlFace* control);
    CSchNavigatorFace* GetNavigator() const { return m_pNavigator; }
    CSchZoomControlFace* GetZoomControl() const { return m_pZoomControl; }
    // The window's panel selection tracker: the selection overlay re-attaches it to its
    // module and draws its editing feedback while that module is selected with its panel in
    // edit mode. Not owned; null draws no window tracker.
    void SetPanelTracker(CSchSelectionTracker* tracker) { m_pPanelTracker = tracker; }
    void RefreshNavigator(bool onlyWhenVisible);
    void ClearNavigatorFlag();
    void SetNavigatorFlag();
    bool StepNavigatorForward();
    void RedrawViewsExcept(void* view);
    void SetModified(bool modified);
    void OnKeyDown(int key, int repeat, int flags);
    void OnKeyUp(int key, int repeat, int flags);
    bool HasPcKeyboardInput() const;
    void TogglePcKeyboard();
    void ReleaseMouseCapture();
    bool IsPluginMode() const;
    CSchItemRef NextComponent(const CSchItemRef& item) const;
    CSchItemRef PreviousComponent(const CSchItemRef& item) const;
    // 0 not allowed, 1 allowed, -1 no restriction (0 without an engine).
    int CanAddComponentType(short typeId) const;
    bool IsComponentTypeAllowed(short typeId) const;

    // ===== hit testing and selection (SchModifierSelection.cpp); schematic pixels =====

    bool HitTest(int x, int y, CSchItemRef& item) const;
    bool CanCompleteLink(const gdip::PointF& start, const gdip::PointF& end) const;
    std::vector<CSchItemRef> ItemsInRect(const gdip::RectF& rect, bool enclose) const;
    void SelectInRectEnclosed(const CRect& rect, bool toggle);
    void SelectInRectTouched(const CRect& rect, bool toggle);
    void SelectItems(const std::vector<CSchItemRef>& items, bool toggle);
    bool SelectAt(int x, int y, bool toggle);
    void SetSelected(const CSchItemRef& item, bool selected);
    void ToggleSelected(const CSchItemRef& item);
    void ClearSelection(bool closeProperties);
    bool HasSelection() const { return !m_selection.empty(); }
    bool IsSelected(const CSchItemRef& item) const;
    bool AnySelectedIsModule() const;
    bool AllSelectedAreModules() const;
    void GetSelectedItems(CArrayT<CInstCustom*>& items) const;
    const std::vector<CSchItemRef>& GetSelection() const { return m_selection; }
    std::vector<CSchItemRef>& GetSelection() { return m_selection; }

    gdip::RectF GetItemsBounds(const std::vector<CSchItemRef>& items, bool withLinks, bool withCaptions) const;
    gdip::RectF GetSelectionBounds(bool withLinks) const;
    gdip::RectF GetSelectionOutline(bool withLinks) const;
    gdip::RectF GetConnectorLabelBox(const CSchItemRef& item, int index) const;
    gdip::RectF GetInputLabelsBounds(const CSchItemRef& item) const;
    gdip::RectF GetOutputLabelsBounds(const CSchItemRef& item) const;

    // ===== operations offered and their buttons (SchModifierSelection.cpp) =====

    std::vector<short> GetOperations() const;
    int GetOperationCount() const;
    short GetOperationAt(short index) const;
    gdip::RectF GetOperationButtonRect(const gdip::RectF& bounds, int index) const;
    gdip::RectF GetSelectionButtonRect(int index) const;
    int HitOperationButton(int x, int y) const;

    // ===== selection operations and link candidates (SelectionOps.cpp) =====

    void MoveItems(const std::vector<CSchItemRef>& items, float dx, float dy);
    void MoveSelectionBy(float dx, float dy, bool refreshNavigator);
    void DuplicateSelection(float dx, float dy);
    void ResizeSelectionBy(float dx, float dy);
    void ToggleEditPanels();
    void ToggleShowInParent();
    void ToggleSelectedProperties();
    void SetKeepPropertiesOpen(bool keep);
    bool IsSingleModuleShowingProperties() const;
    void ExportSelectedModule();
    void SelectNextTabStop(const CSchItemRef& editing);
    void SelectPreviousTabStop(const CSchItemRef& editing);
    void OnChangeEdit(int controlId);

    std::vector<CSchLinkRef> GetLinksOfItems(const std::vector<CSchItemRef>& items) const;
    std::vector<CSchLinkRef> GetSelectionLinks() const { return GetLinksOfItems(m_selection); }
    std::vector<CInstCustom*> GetAllComponents() const;
    bool FindLinkBetween(const CSchItemRef& start, const CSchItemRef& end, CSchLinkCandidate& found,
                         const std::vector<CSchLinkCandidate>& sofar) const;
    std::vector<CSchLinkCandidate> GetLinkSelectedCandidates() const;
    std::vector<CSchLinkCandidate> FindLinkCandidatesToRight(const CSchItemRef& item) const;
    std::vector<CSchLinkCandidate> FindLinkCandidatesFromLeft(const CSchItemRef& item) const;
    std::vector<CSchLinkCandidate> CollectLinkCandidatesToRight(const std::vector<CSchItemRef>& items) const;
    std::vector<CSchLinkCandidate> CollectLinkCandidatesFromLeft(const std::vector<CSchItemRef>& items) const;
    std::vector<CSchLinkCandidate> FindLinkCandidates(const std::vector<CSchItemRef>& items) const;

    // ===== building modules (SchModifierBuild.cpp); schematic pixels of the module =====

    // A component of the type at (x / z, y / z) rounded, z the module's zoom; the module
    // arranges its connectors. Null for a null module or when nothing was made (a type
    // without a symbol, a full schematic).
    CSchItemRef AddComponentAt(const CSchItemRef& module, int x, int y, int typeId);
    // From a toolbox entry: with a template holder, a clone of its template at (x / z + 0.5,
    // y / z + 0.5) truncated, with the wireless links relinked and the clone re-evaluated;
    // otherwise the entry's type as AddComponentAt makes it. Null when nothing was made.
    CSchItemRef PlaceComponent(const CSchItemRef& module, int x, int y, const CToolboxEntry& entry);
    // Takes the items out of their modules (disconnected, kept by the caller; nothing is
    // destroyed): a module among them leaves the module path, its shortcut key and the memory
    // of the previous module; each module arranges its connectors and is resized. Then the
    // selection is cleared. Nothing for an empty vector.
    void DetachItems(const std::vector<CSchItemRef>& items);
    // Puts detached items back, from the last to the first, each at its stored schematic index
    // (links reconnected), under the engine lock. Nothing for an empty vector.
    void ReattachItems(const std::vector<CSchItemRef>& items);
    // "Make Module": a new module in the items' module holding copies of them with their inner
    // links, a Module Input or Module Output pin for each link that crosses the group's edge,
    // linked inside and outside; the items themselves stay (the edit action takes them out).
    // Null for an empty vector, items of different modules, or a module that cannot be placed
    // (then nothing changed).
    CSchItemRef MakeModule(const std::vector<CSchItemRef>& items);

    // ===== renderers (SchModifierDraw.cpp); client rectangles =====

    void DrawBackgroundAndModule(gdip::Graphics* graphics, const gdip::RectF& rect, bool full);
    // The whole world at origin (0, 0), as for an image of the schematic.
    void DrawWholeSchematic(gdip::Graphics* graphics, bool withSelection);
    void DrawGrid(gdip::Graphics* graphics, const gdip::RectF& rect, float originX, float originY);
    void PaintComponentArea(gdip::Graphics* graphics, const gdip::RectF& rect, const CSchItemRef& item);
    void RedrawArea(gdip::Graphics* graphics, const gdip::RectF& rect, bool showLabels);
    void DrawItemsPreview(gdip::Graphics* graphics, const std::vector<CSchItemRef>& items);
    void DrawSelectionOverlay(gdip::Graphics* graphics, const gdip::RectF& rect, bool withLinks, bool modulesOnly,
                              bool showLabels);
    // bounds: the selection rectangle in client pixels.
    void DrawOperationButtons(gdip::Graphics* graphics, const gdip::RectF& bounds);
    void DrawOperationIcon(gdip::Graphics* graphics, int code, const gdip::RectF& button, const gdip::Pen* pen);
    void DrawConnectorLabels(gdip::Graphics* graphics);

    // The window's plain-view flag (white background, no grid); the window keeps it here so
    // that the renderers read the one copy.
    BYTE m_plainView = 0;

private:
    CInstModule* CurrentModule() const;
    // The current module's zoom, or 8 (the grid step) without one.
    float GridZoom() const;
    void RedrawWindow();
    void EnterEngineModule(CInstModule* module);

    // Renderer helpers (SchModifierDraw.cpp).
    void FillWorld(gdip::Graphics* graphics, const gdip::RectF& rect, float originX, float originY);
    void DrawWorldBorder(gdip::Graphics* graphics, float originX, float originY);
    void DrawModule(gdip::Graphics* graphics, const std::vector<CSchItemRef>& only,
                    const std::vector<CSchItemRef>& except, bool filterLinks, gdip::RectF* clip,
                    bool panelsAsConnectors, bool componentsFirst, bool noLinks);
    void DrawItemFill(gdip::Graphics* graphics, const CSchItemRef& item, const gdip::RectF& r, gdip::ARGB fill,
                      bool squareFoot);
    void DrawItemText(gdip::Graphics* graphics, const CSchItemRef& item, const gdip::RectF& r);
    // A selected module with its panel in edit mode: a passing tracker's feedback (unless the
    // window's tracker is on it); then the window's tracker, re-attached, over the overlay.
    void DrawPanelEditFeedback(gdip::Graphics* graphics, const CSchItemRef& item);
    void DrawWindowTrackerFeedback(gdip::Graphics* graphics);
    bool AnyLinkJoinsSelection() const;

    // Selection operations (SelectionOps.cpp).
    void SelectTabStop(const CSchItemRef& editing, bool forward);
    std::vector<CSchLinkCandidate> FindNeighbourCandidates(const CSchItemRef& item, bool toRight) const;
    std::vector<CSchLinkCandidate> CollectNeighbourCandidates(const std::vector<CSchItemRef>& items,
                                                              bool toRight) const;

    CSchematicWndFace* m_pWnd;                // the owning window; not owned
    CSchNavigatorFace* m_pNavigator = nullptr;  // not owned; never attached in this program
    CSchZoomControlFace* m_pZoomControl = nullptr;
    CSchSelectionTracker* m_pPanelTracker = nullptr;  // the window's; not owned
    std::vector<CInstModule*> m_modulePath;   // root first, down to the current module
    std::vector<CSchItemRef> m_selection;     // in the order selected, no duplicates
    CSynth* m_pEngine = nullptr;
    BYTE m_bClearing = 0;                     // while ClearSelection runs
    std::map<int, CSchItemRef> m_shortcuts;   // key -> module, one key per module
    CSchItemRef m_prevModule;                 // current before the last shortcut jump
};
