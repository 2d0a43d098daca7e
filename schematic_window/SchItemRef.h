// CSchItemRef: the handle by which the schematic window, its modifier and the edit actions name
// a component or a module of the shown module tree.
//
// The handle holds the component (not owned) and a highlight byte; it is copied by value and
// two handles name the same item when their pointers are equal. Its operations wrap the
// component protocol with null checks and add what the window needs: zoom-aware geometry
// (body, caption and connector boxes), hit tests, the mouse senders, one index space over a
// component's connectors, navigation in the module tree (parent, linked ancestor, remapping
// between linked copies), and the module, connector-kind and naming operations.
//
// Every operation answers a neutral value (false, 0, -1, an empty rectangle, an empty text,
// the null handle) for the null handle and, for the module operations, for an item that is no
// module; commands then do nothing. The mouse senders and IsResizable included: a pointer
// event that reaches a handle whose item has gone is dropped rather than crash the window.
//
// Connector index space: the inputs first (0 to inputs - 1, in input-array order), then the
// outputs (inputs to inputs + outputs - 1). An index outside both ranges names no connector.
//
// Units: grid squares for positions (unsigned bytes); schematic pixels (grid squares times the
// zoom of the shown module, before scrolling) for every rectangle and point unless said
// otherwise. A point is inside a rectangle when left <= x < left + width and top <= y < top +
// height; connector cells are open on all four sides.
//
// Threads: GUI thread only. The senders run the receivers' code synchronously; receivers may
// take the engine lock themselves.
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/Types.h"
#include "platform/graphics/GdipTypes.h"

namespace gdip {
class Graphics;
}
class CInstCustom;
class CInstModule;
class CLink;
class CSchematicWndFace;

class CSchItemRef {
public:
    // Cursor resource ids of the pointer over a component: the plain arrow and the value drag
    // handle.
    static constexpr int kCursorArrow = 104;
    static constexpr int kCursorDragHandle = 169;

    explicit CSchItemRef(CInstCustom* item = nullptr) : m_pItem(item) {}

    CInstCustom* GetItem() const { return m_pItem; }
    bool IsNull() const { return m_pItem == nullptr; }
    bool operator==(const CSchItemRef& other) const { return m_pItem == other.m_pItem; }
    bool operator!=(const CSchItemRef& other) const { return m_pItem != other.m_pItem; }

    // ----- forms -----

    bool IsModule() const;
    bool IsComponentProxy() const;
    bool IsResizable() const;

    // ----- mouse senders -----
    //
    // Each makes a record of its kind at the pixel point (x, y) taken at the zoom, hands it to
    // the item's OnMouse and answers the record's handled byte (0 for the null handle).
    BYTE SendLButtonDown(int x, int y, float zoom, gdip::Graphics* graphics) const;
    BYTE SendLButtonUp(int x, int y, float zoom, gdip::Graphics* graphics) const;
    BYTE SendCaptureReleased(int x, int y, float zoom, gdip::Graphics* graphics) const;
    BYTE SendMouseMove(int x, int y, float zoom, gdip::Graphics* graphics) const;
    BYTE SendCapturedMove(int x, int y, float zoom, gdip::Graphics* graphics) const;
    BYTE SendRButtonDown(int x, int y, float zoom, gdip::Graphics* graphics) const;
    BYTE SendRButtonUp(int x, int y, float zoom, gdip::Graphics* graphics) const;
    BYTE SendLButtonDblClk(int x, int y, float zoom, gdip::Graphics* graphics) const;
    BYTE SendRButtonDblClk(int x, int y, float zoom, gdip::Graphics* graphics) const;

    // ----- area tests (pixel point, zoom) -----

    // The item's own tests, asked with the point relative to its grid position in grid
    // squares.
    bool HitEditArea(float x, float y, float zoom) const;
    bool HitViewArea(float x, float y, float zoom) const;
    // A resizable item: the grip square (X + W - z, Y + H - z, z + 1, z + 1) of the body.
    bool HitResizeGrip(float x, float y, float zoom) const;
    // A module with a properties panel: the button box (X + W - 3z, Y + H - 2z, 2z, 2z).
    bool HitPropertiesButton(float x, float y, float zoom) const;
    bool HitCaption(CSchematicWndFace* window, float x, float y, float zoom) const;

    // ----- rectangles -----

    // The item's GetRect at zoom 1: grid squares; all 0 for the null handle (and for an item
    // without a symbol).
    void GetGridRect(int& x, int& y, int& width, int& height) const;
    // The body: each value of the grid rectangle times the zoom.
    gdip::RectF GetRect(float zoom) const;
    // Where the item's caption label is drawn (GdipTextLabel at 1.1 zoom pixels), measured in
    // our own text layout. window: the window it is shown in (text measures the same on every
    // surface, so an off-screen one serves).
    gdip::RectF GetCaptionBox(CSchematicWndFace* window, float zoom) const;
    // Left of the other on the grid, or in the same column and above it.
    bool IsBefore(const CSchItemRef& other) const;

    // ----- connectors (connector index space) -----

    int GetInputCount() const;
    int GetOutputCount() const;
    int GetConnectorCount() const { return GetInputCount() + GetOutputCount(); }
    bool IsInputIndex(int index) const;
    bool IsOutputIndex(int index) const;
    bool IsInputLinked(int index) const;
    bool IsConnectorLinked(int index) const;
    // The connector whose cell holds the pixel point (inputs searched first), or -1.
    int HitConnector(int x, int y, float zoom) const;
    // (cx z - z, cy z - z, 2z, 2z) about the connector's grid point; empty for a bad index.
    gdip::RectF GetConnectorBox(int index, float zoom) const;
    gdip::PointF GetConnectorCentre(int index, float zoom) const;
    // The box of the output at the start of the input's last link (the one added last);
    // empty for an unlinked input or a bad index.
    gdip::RectF GetLinkSourceBox(int index, float zoom) const;
    // The connector type id of the connector's pin, 0 for a bad index.
    int GetConnectorType(int index) const;
    void SetConnectorType(int index, int type) const;

    // ----- position -----

    // Grid x and y change by dx and dy, each wrapping as a byte.
    void MoveBy(int dx, int dy) const;

    // ----- module tree -----

    CSchItemRef GetParent() const;
    // The item when it is a module whose link id another module of the tree shares, else the
    // nearest such ancestor; the null handle when there is none.
    CSchItemRef FindLinkedAncestor() const;
    // The counterpart of this item in target, a copy of the source tree: the item at the same
    // schematic positions (and hidden auto-link GUIs, and properties panels) below target as
    // this item lies below source. Source itself gives target; an item outside source gives
    // the null handle. Panels it passes through get their helper's use flag set, and a panel
    // missing on the target side is made.
    CSchItemRef Remap(const CSchItemRef& source, const CSchItemRef& target) const;

    // ----- module panel and properties -----

    bool IsModulePanelVisible() const;
    // The shown panel's view rectangle times the zoom; SetPanelViewRect divides by it.
    gdip::RectF GetPanelViewRect(float zoom) const;
    void SetPanelViewRect(float x, float y, float width, float height, float zoom) const;
    // i: 0 x, 1 y, 2 width, 3 height.
    bool IsViewAuto(int i) const;
    // Where a module's panel starts relative to its rectangle: (2 zoom, 0); (0, 0) otherwise.
    gdip::PointF GetPanelOffset(float zoom) const;
    bool HasPropertiesGui() const;
    bool HasPanelGui() const;
    // True unless the item is a module whose shown panel is in edit mode.
    bool IsPanelEditOff() const;
    void TogglePanelEdit() const;
    bool IsModuleGuiVisible() const;
    void ToggleModuleGuiVisible() const;
    bool HasModuleGuis() const;
    bool IsPropertiesShown() const;
    // Only for a module with a properties panel.
    void ToggleProperties() const;
    void ToggleFrontPanel() const;
    void SetKeepPropertiesOpen(bool keep) const;
    bool IsKeepPropertiesOpen() const;
    // The module shows nothing of the kind it is set to: neither a front panel nor, while its
    // properties are shown, a properties panel.
    bool LacksShownPanel() const;

    // ----- auto-links -----

    bool AllComponentsAgree() const;
    bool CanToggleGuiAutoLink() const;
    void ToggleGuiAutoLink() const;
    bool CanTogglePropertiesAutoLink() const;
    void TogglePropertiesAutoLink() const;
    // The hidden GUI of an auto-link that is on; the null handle otherwise.
    CSchItemRef GetGuiAutoLinkGui() const;
    CSchItemRef GetPropertiesAutoLinkGui() const;

    // ----- link ids (linked copies of a module share one above 0) -----

    bool HasLinkId() const;
    int GetLinkId() const;
    void SetLinkId(short id) const;
    bool SameLinkId(const CSchItemRef& other) const;
    // A module without a link id (0 or less) gets a new one from its engine.
    void EnsureLinkId() const;
    int CountLinkIdUses() const;

    // ----- view state kept by a module -----

    float GetZoom() const;
    void SetZoom(float zoom) const;
    // Schematic pixels; (0, 0) for a handle that is no module.
    void GetScrollOrigin(float& x, float& y) const;
    void SetScrollOrigin(float x, float y) const;

    // ----- engine, export, wireless and statistics -----

    // The window shows the item's inside: a module becomes the engine's current module, a
    // component proxy makes the module it stands for current; the view (zoom, scroll origin
    // in pixels) goes to the components entered. True when the engine was asked.
    bool EnterInEngine(CSchematicWndFace* window, float zoom, int scrollX, int scrollY) const;

    void ExportPlugin() const;
    void ExportExe() const;
    bool HasModuleTransmitter() const;
    // Wireless Output (401), Wireless Input (402) or Module Wireless Output (419).
    bool IsWireless() const;
    // A Wireless Input with links on its first output sends a trigger from it; a Wireless
    // Output with links on its first input is triggered there. Each with a new call id.
    void RefreshWirelessInput() const;
    void RefreshWirelessOutput() const;
    // For a module: the components (sub-modules included) and links of its tree, properties
    // panels left out; both 0 otherwise.
    void CountContents(int& items, int& links) const;

    // ----- connector kinds (connector index space) -----

    bool IsTemplateConnector(int index) const;
    bool IsStreamConnector(int index) const;
    bool HasSeveralTemplateConnectors() const;
    // Exactly one connector is a module boundary pin's retypable connector: the test for
    // offering the connector-type chooser.
    bool HasSingleRetypablePin() const;
    bool AreAllPinsMidiOrMono() const;
    // -1 for the null handle and an item without a symbol, 1 for a module, else the symbol's
    // type id.
    int GetTypeId() const;
    // The link colour of the output's pin glyph as ARGB; 0x80000000 without a glyph or for
    // an index that names no output.
    DWORD GetOutputGlyphColour(int index) const;

    // ----- component behaviour -----

    bool IsTabStop() const;
    void BeginEdit() const;
    bool SelectsOnPress() const;
    void Reevaluate() const;
    // kCursorDragHandle over the item's value drag handle (pixels), else kCursorArrow.
    int GetDragHandleCursor(int x, int y) const;
    // The item drawn with its top-left at (x, y) pixels under high drawing quality.
    void DrawAt(gdip::Graphics* graphics, float zoom, float x, float y) const;
    // Grid squares; the body never gets smaller than 2 x 2.
    void ResizeBy(float dx, float dy) const;
    void SetSize(float width, float height) const;
    // The parent module orders its connectors again (the item must lie in a module).
    void ArrangeParentConnectors() const;

    // ----- module tree -----

    // The item lies in a properties panel: at the top of its parents is a module that holds a
    // property pin; that pin's helper gets its use flag set.
    bool IsInsidePropertiesPanel() const;
    // Both are modules with the same inside, position by position: component counts, link
    // counts, type ids, connector counts and links per connector, sub-modules compared the
    // same way.
    bool IsSameStructure(const CSchItemRef& other) const;

    // ----- links (SchLinkRef.cpp; connector index space unless said) -----

    // A new link from the output to input `input` of the other component, in this item's
    // parent module's schematic; null when either end names no connector. A start or end
    // position of 0 or more joins the connector the component offers for new links at that
    // list position instead of appending. With notify both ends hear that their links changed.
    CLink* CreateLink(int output, const CSchItemRef& target, int input, bool notify, int startPos = -1,
                      int endPos = -1) const;
    // Moves the last link of input `from` (input index) to input `to` of target; false when
    // nothing was done (same input, or an input that does not exist).
    bool MoveLastInputLink(int from, const CSchItemRef& target, int to) const;
    // The input's list reordered (to -1: last); true when it moved.
    bool ReorderInputLink(int input, int from, int to) const;
    // The input's last link, detached and kept alive; null for an input without links.
    CLink* DetachLastInputLink(int input) const;
    CLink* GetLastInputLink(int input) const;
    // Position in the input's list of the first link from that connector of the component;
    // -1 when none.
    int FindInputLinkFrom(int input, const CSchItemRef& source, int connector) const;
    CLink* GetInputLinkFrom(int input, const CSchItemRef& source, int connector) const;
    CLink* DetachInputLinkFrom(int input, const CSchItemRef& source, int connector) const;
    // Out of the parent's schematic, links kept; the module's pins and body follow.
    void RemoveFromModule() const;
    void ReinsertIntoModule() const;
    void Delete() const;
    // A copy inside the target module; null when the target is no module or the copy fails.
    CSchItemRef CloneInto(const CSchItemRef& module) const;
    CSchItemRef CloneIntoParent() const;
    // The links at the inputs (in order, each list in order), then at the outputs.
    std::vector<CLink*> CollectLinks(bool inputs, bool outputs) const;

    // ----- naming -----

    CString GetCaption() const;
    CString GetDescription() const;
    // A Module Input pin: caption, then the two characters backslash and n and its label ("<0>"
    // for an empty label); any other item: its caption.
    CString GetLabelText() const;
    void SetLabelText(const CString& text) const;
    // A module: the caption of the boundary pin standing for the connector; another item:
    // the connector's label; empty for a bad index.
    CString GetConnectorLabel(int index) const;
    // The tooltip text: name, then a line feed and the description when there is one.
    CString GetHintText() const;

private:
    CInstModule* Module() const;
    BYTE Send(int kind, int x, int y, float zoom, gdip::Graphics* graphics) const;

    CInstCustom* m_pItem;  // not owned

public:
    // Set and cleared by the modifier's blink, read by the renderer; copied with the handle.
    BYTE m_bHighlight = 0;
};
