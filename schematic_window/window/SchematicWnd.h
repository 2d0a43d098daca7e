// CSchematicWnd: the child window in which the program shows a module. It draws the module
// that its CSchematicModifier shows, turns pointer and key input into CMouseMsg records for
// components or into edits, and applies every edit as an edit action through ApplyAction,
// which records it in the window's history.
//
// The player's view creates it as child id 1 over its whole client area with editing switched
// off (m_bAllowEdit cleared): the window then still routes the mouse to the panel components,
// takes their value changes and hands keys to the engine's PC keyboard.
//
// Painting: two window-sized off-screen images (CSchBackBuffer): the frame buffer holds the
// composed picture of the client area, the background buffer the static picture of the module
// without the live overlays, from which frames are composed while a drag gesture runs. Every
// redraw entry point is synchronous: it renders on the GUI thread and the picture is on the
// screen when it returns. "On the screen" is the window base's own picture of the window:
// ShowOnScreen hands a painter to its paint pass, which stands in for a client-DC graphics.
//
// Focus: the window with the focus is g_activeSchematicWnd and runs the CPU-meter timer (id 5,
// every 100 ms); the first focus from a new source binds the engine to the audio and MIDI
// devices.
//
// Threads: GUI thread only. The destructor and the structural edits take the engine lock;
// redraw requests of other threads reach the window through the engine's post to the GUI
// thread (CSynth::RequestRedraw).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "components/shared/LifeToken.h"
#include "gui_base/SchematicWndFace.h"
#include "platform/graphics/GdipTypes.h"
#include "platform/window/Window.h"
#include "schematic_window/actions/EditAction.h"
#include "schematic_window/actions/SchEditActions.h"
#include "schematic_window/popups/LabelEdit.h"
#include "schematic_window/window/SchWndCommands.h"
#include "schematic_window/window/SchHoverCapture.h"
#include "schematic_window/SchItemRef.h"
#include "schematic_window/SchLinkRef.h"
#include "schematic_window/tracker/SchSelectionTracker.h"
#include "schematic_window/popups/SchWndToolTip.h"
#include "schematic_window/modifier/SchematicModifier.h"

namespace gdip {
class Bitmap;
class CachedBitmap;
class Graphics;
}  // namespace gdip

// One window-sized off-screen image: a 32-bit premultiplied ARGB bitmap, the graphics drawing
// into it and the cached bitmap through which it reaches the screen.
class CSchBackBuffer {
public:
    CSchBackBuffer();
    ~CSchBackBuffer();
    CSchBackBuffer(const CSchBackBuffer&) = delete;
    CSchBackBuffer& operator=(const CSchBackBuffer&) = delete;

    // Stores the size (client pixels); a different size drops the picture.
    void Resize(int cx, int cy);
    void Discard();
    // A bitmap of the stored size and a graphics on it (nothing for a zero size).
    void Create();
    // Creates when both sizes are above 0 and nothing exists.
    void EnsureCreated();
    // Draws the picture at (0, 0). False after creating the bitmap when none existed (the
    // caller must render into it first), and when drawing failed (the picture was made anew).
    bool DrawTo(gdip::Graphics* graphics);
    // Draws the rectangle (client pixels; null: all) of the picture at the same place,
    // creating the bitmap when none exists.
    void BlitRect(gdip::Graphics* graphics, const CRect* rect);
    // The bitmap was drawn into through GetGraphics: the cached copy DrawTo shows is out of
    // date and is made again at the next DrawTo.
    void DropCachedCopy();

    gdip::Bitmap* GetBitmap() const { return m_bitmap.get(); }
    gdip::Graphics* GetGraphics() const { return m_graphics.get(); }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

private:
    std::unique_ptr<gdip::Bitmap> m_bitmap;
    std::unique_ptr<gdip::CachedBitmap> m_cached;
    std::unique_ptr<gdip::Graphics> m_graphics;
    int m_width = 0;
    int m_height = 0;
};

class CSchematicWnd;

// The schematic window that has the focus (null when none has it); cleared by that window's
// destructor. The window that lost the focus at the last focus change of any schematic window.
extern CSchematicWnd* g_activeSchematicWnd;
extern gui::Window* g_lastFocusLoser;

class CSchematicWnd : public gui::Window, public CSchematicWndFace, public CLabelEditOwner {
public:
    // The CPU-meter timer: id and period.
    static constexpr UINT_PTR kCpuTimerId = 5;
    static constexpr UINT kCpuTimerMs = 100;

    CSchematicWnd();
    ~CSchematicWnd() override;

    // ----- what the view and the engine call (GUI thread) -----

    // The modifier hands the current module its window, zoom and scroll origin.
    void UpdateModuleView() override;
    // Discards both images, renders the whole client area and shows it. With the pan cache
    // active only the cache is shown again.
    void RedrawNow() override;
    // When the frame buffer has a size: discards both images and renders a frame off screen.
    void RebuildBackBuffer();
    // Renders a frame into the frame buffer with rect as clip and shows that rectangle;
    // nothing before the frame buffer has a graphics object.
    void RedrawRect(const CRect& rect) override;
    // Paints one item's area (grown for its caption) onto the screen and into the frame
    // buffer (the background is made anew at the next draw pass). Dropped while a busy mode
    // is active.
    void PaintComponent(CInstCustom* component) override;
    void PaintComponent(const CSchItemRef& item);
    // The same clipped to the rectangle (client pixels) widened by zoom / 8 (at least 1). A
    // null component: the rectangle itself is redrawn (RedrawRect).
    void PaintComponentRect(CInstCustom* component, int left, int top, int right, int bottom) override;
    void PaintComponentRect(const CSchItemRef& item, const CRect& rect);
    // Repaints the item's input and output strips; wide extends them to 25 grid squares.
    // The engine's mode is the wide flag (non-zero: wide).
    void RedrawComponent(CInstCustom* component, int mode) override;
    void RedrawComponent(const CSchItemRef& item, bool wide);
    void GetSelectionClientRect(CRect& rect, bool withLinks) override;
    void GetClientRect(CRect& rect) override { rect = gui::Window::GetClientRect(); }
    void RefreshNavigator(bool always) override { m_modifier.RefreshNavigator(!always); }
    void CaptureMouse() override { SetCapture(); }
    gui::Window* GetEditParent() override { return IsWindow() ? this : nullptr; }
    // A component's popup menu: the next command from 64000 on goes to its callback once
    // (OnCommand); a running press or hold ends and the mouse is released.
    void SetPopupMenuOwner(PopupMenuCallback callback, CInstCustom* component) override;
    // Paints the whole client area now, in one pass: what the engine queued for the GUI
    // thread is in that picture too.
    void DrawPendingNow() override { RedrawNow(); }
    bool OnCommand(UINT id) override;
    // The selection with links, redrawn through RedrawRect.
    void RedrawSelection();
    // The caption box of the caption-hover component, widened by one zoom unit, redrawn.
    void RedrawCaptionBox();
    // Flashes the first selected item: highlight on, redraw, 150 ms, highlight off, redraw.
    void BlinkSelection();

    // The pan cache (picture of the whole schematic while panning), made at pan start when
    // the zoom is at most 20 pixels per grid square; EndPanCache deletes it.
    void BeginPanCache();
    void EndPanCache();
    bool IsPanCacheActive() const { return m_bPanCacheActive; }

    // The enter-module command: a module is entered through the engine, a component proxy
    // ("Ref") enters the module it refers to.
    void EnterModuleCommand(const CSchItemRef& item);

    // ----- edits -----

    // Takes ownership of the action (or null), performs it and its copies for the linked
    // modules, records them and has the engine relink, compile and re-evaluate as asked.
    void ApplyAction(CSchEditAction* action);
    // Reverses an applied action (the drop of pending auto-link actions), under the engine
    // lock when it changes the structure.
    void UndoAction(CSchEditAction* action);
    // The connector-type chooser's choice: the connector (component index space) of the item
    // takes the type id, as an edit action (also when it is the present type).
    void OnConnTypeChosen(const CSchItemRef& item, int connector, int type);
    // Asked by the pop-ups that may outlive the window (the connector-type chooser) before
    // they hand it anything.
    const CLifeToken& GetLifeToken() const { return m_life; }

    CSchematicModifier& GetModifier() { return m_modifier; }
    CSchActionHistory& GetHistory() { return m_history; }
    CSchBackBuffer& GetFrameBuffer() { return m_frameBuffer; }
    CSchBackBuffer& GetBackgroundBuffer() { return m_backgroundBuffer; }
    UINT_PTR GetCpuTimer() const { return m_nCpuTimer; }

    // ----- panel value edits, commands, menus and status texts (SchWndCommands.cpp) -----

    // One undoable text or value change of a component (a CSchSetTextAction or
    // CSchSetValueAction), then a redraw and a navigator refresh; with editing off too (the
    // player's window records its panel edits, though nothing there undoes them). A text
    // change answers true: the text was given (false only without a component).
    bool ApplyTextChange(CInstCustom* component, const CString& oldText, const CString& newText) override;
    void ApplyValueChange(CInstCustom* component, int oldValue, int newValue) override;
    // A finished value edit (id 100: a data component's box; 101: the text and code editors):
    // a changed text becomes an action; then Tab moves to the next (Shift: previous) tab stop
    // (id 100 only), a closing click is replayed as a press at the pointer, or the window is
    // redrawn.
    void OnEditNotify(UINT_PTR id, CEditNotify* notify) override;
    // The caption editor over the caption of m_captionHover (nothing when it is open already).
    void BeginLabelEdit();
    void OnLabelEditDone(const CString& text, bool tab, bool click) override;
    CLabelEdit& GetLabelEdit() { return m_labelEdit; }
    // Deletes the selection as one action.
    void DeleteSelection();
    // Carries out a selection-operation button's code (0 to 14; others do nothing).
    void PerformOperation(int code);
    // Opens a sub-menu of menu 172 at the client point; answers the chosen command (0: none)
    // after it was carried out.
    UINT TrackContextMenu(UINT menuId, int subMenu, CPoint point);
    // Enables the link sub-menu's point commands by the bend points near the pointer and the
    // order sub-menu's commands by the places the tracker's receiver can move to.
    void EnableContextMenuItems(gui::Menu& popup, int subMenu);
    // The status bar (null: none, as in the player); texts go to its pane 0.
    void AttachStatusBar(CSchStatusBarFace* bar) { m_pStatusBar = bar; }
    CSchStatusBarFace* GetStatusBar() const { return m_pStatusBar; }
    void SetStatusText(const CString& text);
    void ShowCommandHint(UINT id);
    // The status text for the selection and hover state (what OnSetCursor shows).
    void UpdateStatusText();
    // The window's own commands (link and order commands, the item operations of the
    // context menu); false for other ids.
    bool OnWindowCommand(UINT id);
    // The release over a pressed operation button: its operation, then the redraw.
    void PerformOperationButton();
    // A right press with editing on: the context menu for what lies under the point; false
    // when none opened.
    bool OpenContextMenu(UINT flags, CPoint point);
    // Set when the window opened one of its context menus; cleared by the next left press.
    bool m_bPopupShown = false;
    // A hovered operation button was pressed (its release performs it).
    bool m_bOperationPressed = false;
    // The auto-link blink count and timer (Link Selected restarts it).
    static constexpr UINT_PTR kAutoLinkTimerId = 2;
    static constexpr UINT kAutoLinkTimerMs = 50;
    int m_nAutoLinkBlink = 0;
    UINT_PTR m_nAutoLinkTimer = 0;

    // ----- editing gestures (SchWndGestures.cpp) -----

    // The left press's editing steps for the point: link drags from connectors, selecting by
    // click, drag and drop of the selection, the rubber band on empty space. True when a
    // gesture started (the press then goes to no component).
    bool BeginEditGesture(UINT flags, CPoint point);
    // One pointer move of a running gesture; false when none runs.
    bool ContinueEditGesture(UINT flags, CPoint point);
    // The left release of a running gesture; false when none ran.
    bool EndEditGesture(UINT flags, CPoint point);
    // The point moved so that the selection placed at point minus the drag hot spot stays
    // within the schematic's 0 to 255 squares, rounded to whole pixels.
    CPoint ClampDragPoint(CPoint point) const;
    // The point on the nearest grid corner, kept inside the client area and the schematic.
    CPoint SnapToGrid(CPoint point) const;
    // A press on a link: Ctrl deletes it, Shift straightens it, otherwise a bend starts. False
    // when no link lies under the point.
    bool PressOnLink(UINT flags, CPoint point);
    void BeginRubberBand();
    // The rubber band spanning the press and point: the selection as it was at the band's
    // start, with what the band encloses or touches ("Drag Select Enclose") added or toggled
    // by Shift.
    void SelectInRubberBand(UINT flags, CPoint point);
    // The modifier keys of a mouse message, or held now.
    static bool ShiftHeld(UINT flags);
    static bool CtrlHeld(UINT flags);
    // The rectangle with corners a and b, whichever way they lie.
    static CRect SpannedRect(CPoint a, CPoint b);
    // A double click's editing meaning: enter a selected module (Ctrl: its properties), go to
    // the parent from empty space; right: to the parent, with Shift, Ctrl and Alt also the
    // plain view toggled. True when it took the click.
    bool EditDoubleClick(bool right, UINT flags, CPoint point);
    void BeginDragDrop(CPoint point);
    void BeginLinkDrag(CPoint start, CPoint point);
    // A press on a module's properties button (the item is selected): without Ctrl the
    // selected modules' properties are toggled, with Ctrl they are pinned or unpinned, or
    // opened pinned when they were not shown.
    void PressOnPropertiesButton(UINT flags, const CSchItemRef& item);
    // The right press's editing meaning: the drag's candidates made at once, a pan while the
    // left button is down, the connector-type chooser on a retypable pin, a context menu (an
    // item outside its edit area and caption is selected first), the link menu over a hovered
    // link, or the parent module. False when it left the press to the components.
    bool EditRightPress(UINT flags, CPoint point);
    // A left press on a properties button opened the properties: the next left double click
    // pins them. Cleared by every left press.
    bool m_bPropertiesClick = false;
    // Completes a link drag between two schematic points (see the release).
    void CompleteLink(const gdip::PointF& start, const gdip::PointF& end);

    // ----- the tracker's gestures on a panel shown for editing (SchWndTrackerGestures.cpp) -----

    // A module whose panel the tracker edits in place: a module showing its panel in the
    // schematic, in edit mode, and selected.
    bool IsPanelShownForEdit(const CSchItemRef& item) const;
    // The press's tracker step on the item under the pointer: the tracker takes the item when
    // its panel is shown for editing and, when the point lies on its frame (the view area or
    // the position caption), starts an edge drag, an object move, an
    // offset of the selected objects or a tracker rubber band, or toggles the measurement
    // unit on the caption. True when the press was taken.
    bool BeginTrackerGesture(UINT flags, CPoint point, const CSchItemRef& item);
    bool ContinueTrackerGesture(UINT flags, CPoint point);
    // The left release: the gesture's change applied as one edit action; every tracker flag
    // cleared.
    bool EndTrackerGesture(UINT flags, CPoint point);
    // A left double click on a panel object of a panel edited in place: the view goes into the
    // module that holds the object, which is selected there. False when no object lies under
    // the point (or Ctrl is held): the double click then means what it means on the module.
    bool TrackerDoubleClick(UINT flags, CPoint point, const CSchItemRef& item);
    // The tracker takes the item: its own module keeps the panel selection.
    void FollowTrackerModule(const CSchItemRef& item);
    // The tracker's rubber band spanning the press and point, as the schematic's.
    void SelectInTrackerBand(UINT flags, CPoint point);
    // The tracker's point (pixels of the schematic at the zoom) of a client point.
    CPoint TrackerPoint(CPoint point) const;
    // The tracker's overlay rectangle for a drag, in client pixels.
    CRect TrackerDirtyRect() const;
    // Edge drag: the edge (0 left, 1 top, 2 right, 3 bottom; -1 none) and the view rectangle
    // (pixels) at the press. Object moves: the one object moved on its own (null: the
    // selection is offset), the tracker point of the press and the offset (pixels) the
    // objects stand at now.
    int m_nTrackerEdge = -1;
    gdip::RectF m_trackerEdgeStart;
    bool m_bTrackerObjectsMoved = false;
    CInstGuiObject* m_pTrackerMoveObject = nullptr;
    CPoint m_trackerPress;
    gdip::PointF m_trackerOffset;
    // The tracker's selection when its rubber band started.
    std::vector<CInstGuiObject*> m_trackerSnapshot;

    // ----- auto link while one item is dragged (SchWndAutoLink.cpp) -----

    // Timer ids: the pointer rested ("Complete Delay"), one blink tick, the creation.
    static constexpr UINT_PTR kRestTimerId = 1;
    static constexpr UINT_PTR kCreateTimerId = 3;
    void UpdateAutoLink();
    void OnAutoLinkTick(UINT_PTR id);
    void CreateAcceptedLinks();
    // Every shown candidate not yet accepted is accepted.
    void AcceptAllCandidates();
    void DropAutoLinkState();
    void RedrawAutoLinkLines();
    // The link being dragged and the auto-link candidate lines, drawn last over a frame.
    void DrawGestureLines(gdip::Graphics* graphics);
    // Timer 5: the engine's CPU load to the status bar, then the timer again.
    void OnCpuTimer();
    // "CPU = x.x%" (limited to 100; a negative load: empty) to pane 3 of the status bar;
    // nothing without one.
    void UpdateCpuMeter(float load);
    const std::vector<CSchLinkCandidate>& GetAutoLinkCandidates() const { return m_autoLinkCandidates; }
    // Set at construction and after each creation pass: links are made directly during a
    // drag and recorded at the drop; cleared, they go through the history at once.
    bool m_bApplyAtOnce = true;
    std::vector<CSchLinkCandidate> m_autoLinkCandidates;
    std::vector<CSchLinkCandidate> m_autoLinkAccepted;
    std::vector<std::unique_ptr<CSchEditAction>> m_pendingAutoLinks;
    // Drag and drop: the dragged items, the pointer's offset from the selection's top-left,
    // grid snapping of that offset, and the last clamped point.
    std::vector<CSchItemRef> m_draggedItems;
    CPoint m_dragHotSpot;
    CPoint m_lastDragPoint;
    bool m_bSnapToGrid = true;
    // Link drag: the start point and whether the pointer is over a valid target.
    CPoint m_linkStart;
    bool m_bLinkTargetValid = false;
    // The item and input of a link picked up at an input (-1: the drag began at an output).
    CSchItemRef m_pickedItem;
    int m_pickedInput = -1;
    // Link bend: the link, the moved bend point and the points before the bend.
    // Resize by the grip: the item's rectangle at the press (schematic pixels) and the last
    // grid-snapped pointer.
    gdip::RectF m_resizeStart;
    CPoint m_lastResizePoint;
    CSchLinkRef m_bentLink;
    int m_bendIndex = -1;
    std::vector<CSchPointF> m_bendBefore;

    // ----- keys, zoom and panning (SchWndKeys.cpp) -----

    bool OnMouseWheel(UINT flags, SHORT delta, CPoint screenPoint) override;
    void OnMButtonDown(UINT flags, CPoint point) override;
    // Right button down or Space held, with editing allowed.
    bool IsPanGesture(UINT flags) const;
    void BeginPan(bool capture);
    void EndPan();
    // One pointer move of a running pan: the view follows the pointer from the press point.
    void PanTo(CPoint point);
    void ResetView();
    // Re-centres after a zoom change: on the selection, or about the client centre.
    void ZoomAboutCentre(float oldZoom, float newZoom);
    void GoToParentModule();
    void EnterSelectedModule();
    // Places a component of the type below the single selected item (toRight: right of it) or
    // at the pointer, as an insert action.
    void CreateComponentByKey(short typeId, bool toRight);
    // The wheel's zoom scale: position 0 to 200 of a zoom, and back.
    static double ZoomToWheelPosition(double zoom);
    static double WheelPositionToZoom(double position);

    // ----- window handlers -----

    int OnCreate() override;
    void OnDestroy() override;
    void OnPaint(gdip::Graphics& g, const CRect& update) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(gui::Window* oldFocus) override;
    void OnKillFocus(gui::Window* newFocus) override;
    void OnTimer(UINT_PTR id) override;
    void OnKeyDown(UINT vk, UINT repeatCount, UINT flags) override;
    void OnKeyUp(UINT vk, UINT repeatCount, UINT flags) override;

    // ----- mouse routing and hover feedback (SchWndMouse.cpp) -----
    //
    // A press inside a component's edit area makes it the holder until the release: every
    // move goes to it as kind 4, the release sends kind 2 then kind 1 and lets the engine's
    // capture component go. Moves reach the hovered component as kind 3. All of it runs
    // whether editing is allowed or not.
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnRButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonDblClk(UINT flags, CPoint point) override;
    // The capture went elsewhere: a running hold ends as a captured release (kind 2).
    void OnCaptureChanged(gui::Window* newOwner) override;
    bool OnSetCursor(UINT hitTest, UINT mouseMessage) override;
    // Chooses, shows and remembers (m_nCursorId) the cursor for the client point: one of the
    // program's cursor ids, or 0 for a system cursor. Answers the id.
    int UpdateCursor(UINT flags, CPoint point);
    // The system shape that stands for one of the program's cursor ids.
    static int CursorShape(int id);

    // Editing gestures allowed; the player's view clears it.
    bool m_bAllowEdit = true;
    // The next paint ignores the busy modes (set on focus loss and when a click brings the
    // focus).
    bool m_bRepaintAll = false;

    // ----- gesture and hover state read by the painting (set by the mouse and gesture
    // handlers) -----
    bool m_bDragDrop = false;
    bool m_bResizing = false;
    bool m_bLinkDrag = false;
    bool m_bRubberBand = false;
    bool m_bPanning = false;
    bool m_bLinkBend = false;
    bool m_bTrackerGesture = false;
    bool m_bTrackerRubberBand = false;
    bool m_bTrackerNudge = false;
    // In-place editing of the front panel of a module shown in the schematic; while a tracker
    // gesture or nudge runs its module is the place of every edit.
    CSchSelectionTracker m_tracker;
    // Set while the window redraws after a keyboard move or an operation-button change.
    bool m_bSuppressComponentPaint = false;
    // The component that holds the mouse between a press in its edit area and the release.
    CSchItemRef m_holder;
    // The component whose caption box is hovered.
    CSchItemRef m_captionHover;
    // Rubber band (client pixels), and the hovered selection-operation button: its rectangle
    // (client pixels) and index (-1: none).
    CRect m_rubberBand;
    gdip::RectF m_operationHighlight;
    int m_operationButton = -1;
    // The connector rings (client pixels): the hovered connector and the target connector of a
    // link drag.
    CSchHoverCapture m_connectorRing{this};
    CSchHoverCapture m_targetRing{this};
    // Left button down, the points of the last press and of the last two pointer events
    // (client pixels).
    bool m_bLButtonDown = false;
    // The owner of the next popup-menu command (SetPopupMenuOwner); both null when none.
    PopupMenuCallback m_popupMenuCallback = nullptr;
    CInstCustom* m_pPopupMenuOwner = nullptr;
    CPoint m_pressPoint;
    CPoint m_currentPoint;
    CPoint m_previousPoint;
    // The component that received the last move, and the link under the pointer.
    CSchItemRef m_hovered;
    CSchLinkRef m_linkHover;
    // The next left double click is swallowed (its release performed an operation button).
    bool m_bSwallowDblClk = false;
    // The hover tooltip (item hints, the module-properties button texts, frozen links) and
    // whether it shows for the pointer now.
    CSchWndToolTip m_toolTip{this};
    bool m_bToolTipShown = false;
    // Items drawn as they were before a rubber band started.
    std::vector<CSchItemRef> m_selectionSnapshot;
    // The pending edit item: cleared by ApplyAction unless the action keeps it.
    BYTE m_bPendingEdit = 0;
    CSchItemRef m_pendingEditItem;
    // The cursor chosen by the last cursor decision (0: the system's).
    int m_nCursorId = 0;

protected:
    // Tracks one of the window's context menus at a screen point; answers the chosen command.
    virtual UINT TrackMenu(gui::Menu& menu, CPoint screenPoint) { return TrackPopupMenu(menu, screenPoint); }
    // Opens the connector-type chooser for the item's connector at a screen point; false when
    // none could be shown.
    virtual bool OpenConnTypeChooser(const CSchItemRef& item, int connector, CPoint screenPoint);
    // Binds the modifier's engine to the devices: DirectSound, ASIO and the MIDI devices.
    virtual void BindDevices();

    // Composes one frame into graphics; clip: client rectangle or null.
    void DrawPass(gdip::Graphics* graphics, const CRect* clip);
    // Renders one area (client pixels) of the schematic into a bitmap of its own through
    // render (graphics translated to the area, the area as rectangle) and puts it on the
    // screen and into the frame buffer; the background buffer is dropped (outside a drag
    // gesture), since it holds the area's old picture.
    virtual void PaintArea(const CRect& area,
                           const std::function<void(gdip::Graphics*, const gdip::RectF&)>& render);

private:
    // Mouse helpers (SchWndMouse.cpp): the schematic point (pixels) of a client point, the item
    // under it, whether it lies in that item's edit area, and one message of a kind to an item.
    gdip::PointF ToSchematic(CPoint point) const;
    CSchItemRef ItemAt(CPoint point) const;
    bool InEditArea(const CSchItemRef& item, CPoint point) const;
    BYTE Send(const CSchItemRef& item, int kind, CPoint point);
    // Ends the hold: the holder hears kind 2 and the engine's capture component goes.
    void EndHoldAsReleased(CPoint point);
    void ReleaseOwnCapture();
    void UpdateOperationHover(CPoint point);
    void UpdateConnectorRing(CPoint point);
    void UpdateEditAreaHover(UINT flags, CPoint point);
    void UpdateLinkHover(UINT flags, CPoint point);
    void UpdateCaptionHover(CPoint point);
    void RedrawLinkArea(const CSchLinkRef& link);
    // The tip for the item under the pointer (after each move that did not go to a holder).
    void UpdateToolTip(CPoint point);
    bool AnyGesture() const;

    bool IsBusy() const;
    bool IsDragGesture() const;
    // Puts what painter draws onto the window's picture of the screen inside rect (client
    // pixels); false when nothing could be painted (no window, empty client area).
    bool ShowOnScreen(const CRect& rect, const std::function<void(gdip::Graphics&)>& painter);
    // The item's rectangle in client pixels, grown for its connectors and caption.
    CRect ItemClientRect(const CSchItemRef& item, bool grown) const;
    void DrawOverlays(gdip::Graphics* graphics);
    // The hovered link drawn again with its marks: bend points, or with Shift its straightened
    // line, or with Ctrl the delete sign at the pointer.
    void DrawLinkHover(gdip::Graphics* graphics);
    CRect ClientRect() const { return gui::Window::GetClientRect(); }
    CRect RoundRect(const gdip::RectF& r) const;

    CSchematicModifier m_modifier;
    CSchActionHistory m_history;
    CSchBackBuffer m_frameBuffer;
    CSchBackBuffer m_backgroundBuffer;
    std::unique_ptr<gdip::Bitmap> m_pPanCache;
    bool m_bPanCacheActive = false;
    float m_panOriginX = 0.0f;
    float m_panOriginY = 0.0f;
    UINT_PTR m_nCpuTimer = 0;
    // Set while the window lets its own capture go, so that the change is no lost capture.
    bool m_bReleasingCapture = false;
    // The painter of the paint pass that ShowOnScreen runs; null otherwise.
    const std::function<void(gdip::Graphics&)>* m_pScreenPainter = nullptr;
    CRect m_screenRect;
    CLabelEdit m_labelEdit{this};
    // The item whose caption the caption editor edits.
    CSchItemRef m_labelEditItem;
    CSchStatusBarFace* m_pStatusBar = nullptr;
    // The keys (SchWndKeys.cpp): the editing key table and its nudges.
    void HandleEditKey(UINT vk, UINT flags);
    void NudgeSelection(int dx, int dy);
    void NudgeTracker(int dx, int dy);
    void HoverRefresh();

    CLifeToken m_life;
};
