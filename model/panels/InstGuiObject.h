// The GUI components that own View chains: "GUI Object" (type 146, CInstGuiObject), a movable,
// clipped sub-panel inside a View chain; "Module GUI" (type 16, CInstModuleGui), a module's
// front panel; "Module Properties GUI" (type 400, CInstModulePropertiesGui), a module's
// properties panel.
//
// A GUI component draws, takes mouse messages and answers hit tests for the View chain at its
// output 0, inside the view rectangle of its panel. Its panel stands at (m_panelX, m_panelY)
// in the View it is drawn into (the chain reaching its input 0); everything that passes down
// the chain is made relative to that position, and redraw, capture and window-area requests
// coming back up are made absolute again. The Module GUI and the properties GUI register with
// the module that holds them (CInstModule::AddGui / RemoveGui); the module's body shows one of
// them (CModulePanel), inside the view rectangle (m_viewX, m_viewY, m_viewWidth, m_viewHeight)
// of a body of m_bodyWidth by m_bodyHeight squares.
//
// Units: grid squares unless said otherwise; pixels where a scale (pixels per grid square)
// is involved.
//
// Once per call id: one field (m_guiCallId) serves drawing, mouse, hit test, cursor, GUI
// collection and wireless collection, so each pass reaches a GUI at most once whatever the
// number of paths to it.
//
// A hidden GUI (m_bVisible 0) takes no chain message: it draws nothing into the View that
// feeds it, takes no mouse, answers -1 to cursor queries and false to hit tests and is not
// collected.
//
// Threads: GUI thread only (painting, mouse, the schematic window's commands).
#pragma once

#include "model/InstCustom.h"
#include "model/factory/TypeIds.h"
#include "model/panels/GuiPanelRect.h"
#include "model/panels/ModulePanel.h"
#include "platform/graphics/GdipTypes.h"

class CInstGuiObject : public CInstCustom, public CGuiPanelRect {
public:
    // Automatic parts of the view rectangle (m_autoFlags).
    enum : BYTE {
        kAutoLeft = 0x01,       // left edge at the margin
        kAutoTop = 0x02,        // top edge at the margin
        kAutoWidth = 0x04,      // width follows the body
        kAutoHeight = 0x08,     // height follows the body
        kAutoAll = 0x0F,
        kSavedBorderless = 0x10,  // the panel was saved without a border
    };

    CInstGuiObject(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    // ----- the GUI record -----

    // f32 panel x, f32 panel y; from version 53 s32 body width and height; from version 55 u8
    // automatic flags and, unless the four edge flags are all set, f32 view x, y, width,
    // height; from version 56 u8 visible. A stored number that is not finite keeps the
    // default (it would make the view and the panel bitmap meaningless).
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    // ----- the View chain -----

    // Inside the view rectangle, edges included.
    bool HitTestView(float x, float y) override;
    // The capture remembers the link it came through (output 0's link), then goes up.
    void R2L_SetCapture(int callId, CLink* link, short i) override;
    void R2L_ReleaseCapture(int callId, short i) override;
    // Output 1: panel x, output 2: panel y (the Module GUI: view width and height).
    float R2L_GetFloat(int callId, short i) override;
    void R2L_Invalidate(int callId, short i) override;
    // A copy of the region moved by the panel position goes up through input 0.
    void R2L_InvalidateRegion(int callId, gdip::Region* region, short i) override;
    // Input 1: the Area's x and y become the panel position.
    void L2R_TriggerId(int callId, short i) override;
    // Once per call id: appends itself when visible; not passed on.
    void L2R_GetGuiInsts(int callId, CPtrArray* list, short i) override;
    void L2R_MouseEvent(int callId, CMouseMsg* msg, short i) override;
    // offsetX, offsetY in pixels; clip in the caller's pixels (null: none).
    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                  CInstCustom* context, gdip::RectF* clip) override;
    bool L2R_HitTest(int flag, int callId, float x, float y, short i) override;
    // In: an area in the panel's squares; out: in window pixels. The panel position is added
    // and the request goes up; the answer's x and y are taken only when it is true.
    bool R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height, short i) override;
    void L2R_GetWirelessOuts(int callId, CPtrArray* list, short i) override;
    int L2R_GetMouseCursor(int callId, short i, float x, float y) override;
    // (0, 0, view width, view height), owned by the GUI.
    gdip::RectF* R2L_GetViewArea(int callId, short i) override;

    // ----- the two operations the GUI Object adds -----

    // GUI Object: position and the size of the Area at input 1 (zeros without one); Module
    // GUI: position and view size, zeros outside a module.
    void GetPanelRect(gdip::RectF& rect) override;
    // Moves the panel; the GUI Object then tells its chain and its position outputs.
    virtual void OffsetPanel(float dx, float dy);

    // ----- view area upkeep (the module and the schematic window) -----

    // Whether the body frames the panel: true without a border switch input, else the
    // negation of that input (new call id).
    bool HasBorder();
    // Keeps the view inside the body's margins (3 and 1 with a border, 1 and 0 without): the
    // left and top edges are moved in (the right and bottom edges stay), then the view is moved
    // left and up into the body, and it ends at least 1 by 1.
    void ClampViewArea(bool border);
    // The automatic width and height follow the body, the view is clamped and, once the
    // engine has loaded, the chain and the size outputs are told.
    void UpdateAutoViewArea();
    // Every value rounded to whole squares (halves away from zero), clamped; with
    // recomputeFlags the four edge flags are worked out again from where the view ended.
    void SetViewArea(float x, float y, float width, float height, bool recomputeFlags);
    // A new view size; the body grows or shrinks by as much.
    void ResizeView(float width, float height);
    void ToggleVisible() { m_bVisible = m_bVisible ? 0 : 1; }

    // ----- state -----

    float GetPanelX() const { return m_panelX; }
    float GetPanelY() const { return m_panelY; }
    void SetPanelPosition(float x, float y) { m_panelX = x; m_panelY = y; }
    int GetBodyWidthValue() const { return m_bodyWidth; }
    int GetBodyHeightValue() const { return m_bodyHeight; }
    void SetBodySizeValue(int width, int height) { m_bodyWidth = width; m_bodyHeight = height; }
    void GetView(float& x, float& y, float& width, float& height) const;
    // The view rectangle as given, nothing clamped or recomputed (layouts restored as stored).
    void SetView(float x, float y, float width, float height)
    {
        m_viewX = x;
        m_viewY = y;
        m_viewWidth = width;
        m_viewHeight = height;
    }
    BYTE GetAutoFlagsValue() const { return m_autoFlags; }
    void SetAutoFlags(BYTE flags) { m_autoFlags = flags; }
    bool IsShown() const { return m_bVisible != 0; }
    CLink* GetCaptureLink() const { return m_pCaptureLink; }
    // The module whose schematic holds the GUI; null outside a module.
    CInstModule* GetModule() const;

protected:
    // Whether a mouse move (kind 3) passes; the GUI Object lets every move through.
    virtual bool MovePasses() { return true; }
    // The input that switches the border off (the Module GUI's "Hide border (opt)"), -1 for
    // none. The record's borderless bit follows the same input.
    virtual int BorderSwitchInput() const { return 3; }
    // The Module GUI reads nothing of a record below version 10.
    virtual bool ReadsRecordOfVersion(int version) const { return true; }
    // After the view changed: the chain (L2R_ViewAreaChanged) and outputs 1 and 2 are told,
    // each with a new call id, when the engine has loaded and the outputs exist.
    void NotifyViewChanged();
    // The margins right of and below the view: 3 and 1 with a border, 1 and 0 without.
    static float RightMargin(bool border) { return border ? 3.0f : 1.0f; }
    static float BottomMargin(bool border) { return border ? 1.0f : 0.0f; }

    // Through this link the current capture arrived; null when none. Only used while the link
    // is still one of output 0's (a link deleted meanwhile is never followed).
    CLink* m_pCaptureLink = nullptr;
    int m_guiCallId = -1;
    float m_panelX = 0.0f;
    float m_panelY = 0.0f;
    int m_bodyWidth = 6;
    int m_bodyHeight = 3;
    float m_viewX = 1.0f;
    float m_viewY = 1.0f;
    float m_viewWidth = 2.0f;
    float m_viewHeight = 1.0f;
    BYTE m_autoFlags = kAutoAll;
    BYTE m_bVisible = 1;
    gdip::RectF m_viewArea;

private:
    // Whether the call id is new (and remembers it).
    bool TakeCallId(int callId);
};

class CInstModuleGui : public CInstGuiObject, public CModulePanel {
public:
    // addToModule: join the parent module's GUI list at once (CInstModule::AddGui).
    CInstModuleGui(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                   bool addToModule);
    // Leaves the module's GUI list; the cached panel bitmap goes.
    ~CInstModuleGui() override;

    // ----- overrides of the GUI Object -----

    float R2L_GetFloat(int callId, short i) override;
    // The whole view goes through R2L_InvalidateRegion.
    void R2L_Invalidate(int callId, short i) override;
    // Up through input 0 moved by the panel position; and, when the module's parent is the
    // module the window shows and redraws are not frozen, the module body redraws that part
    // at once (moved by the view corner).
    void R2L_InvalidateRegion(int callId, gdip::Region* region, short i) override;
    // Input 1 sets the panel x, input 2 the panel y.
    void L2R_TriggerId(int callId, short i) override;
    // While its module is the one under the mouse or lies in the module the window shows, the
    // area is turned into window pixels here; otherwise as the GUI Object does.
    bool R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height, short i) override;
    void GetPanelRect(gdip::RectF& rect) override;
    void OffsetPanel(float dx, float dy) override;
    // A click on the module body (grid squares of the view the module is drawn in): both
    // coordinate pairs are made relative to the module's grid position and the view's corner
    // for the chain, and given back afterwards.
    void OnMouse(CMouseMsg* msg) override;
    // The base's, then the module's GUI list.
    void Disconnect() override;
    void Reconnect() override;

    // ----- the panel for the module body -----

    // (x, y) the panel's origin in squares. Cached: drawn through the panel bitmap.
    void DrawPanel(float x, float y, gdip::Graphics* graphics, float scale, CInstCustom* p, gdip::RectF* clip,
                   bool cached) override;
    // The component's own panel drawing keeps its name beside the module panel's.
    using CInstGuiObject::DrawPanel;
    // Renders the chain into the panel bitmap (kept while the engine holds panels).
    void RenderPanelBitmap(float scale, CInstCustom* p, gdip::RectF* clip);
    gdip::Bitmap* GetPanelBitmap() const { return m_pPanelBitmap; }
    bool HitTestPanel(float x, float y) override;
    int GetPanelCursor(float x, float y) override;
    bool HasGuiComponents(CPtrArray& components) override;
    bool CollectPanelReceivers(CPtrArray& receivers, CInstWirelessOut*& transmitter) override;
    void OnPanelMouse(CMouseMsg* msg) override { OnMouse(msg); }

    // ----- CModulePanel -----

    int GetBodyWidth() const override { return m_bodyWidth; }
    int GetBodyHeight() const override { return m_bodyHeight; }
    void SetBodySize(int width, int height) override { SetBodySizeValue(width, height); }
    void GetViewArea(float& x, float& y, float& width, float& height) const override { GetView(x, y, width, height); }
    void SetViewArea(float x, float y, float width, float height, bool recompute) override
    {
        CInstGuiObject::SetViewArea(x, y, width, height, recompute);
    }
    void RecomputeViewArea() override { UpdateAutoViewArea(); }
    bool IsPropertiesGui() const override { return false; }
    bool HasBorder() override { return CInstGuiObject::HasBorder(); }
    bool IsPanelEmpty() const override;
    BYTE GetAutoFlags() const override { return m_autoFlags; }
    bool IsVisible() const override { return m_bVisible != 0; }
    void ToggleVisible() override { CInstGuiObject::ToggleVisible(); }

    // ----- front-panel wiring -----

    // The first component that starts a link into input 0 and is a "To Parent MGUI".
    CInstCustom* GetToParentMgui();
    // The module's "To Child MGUIs" when output 0's links lead to it; else null.
    CInstCustom* FindToChildMguis();
    BYTE GetMouseMovesDefault() const { return m_bMouseMovesDefault; }
    void SetMouseMovesDefault(BYTE on) { m_bMouseMovesDefault = on; }

protected:
    // A move passes when the mouse-moves input reads true, or, unlinked, by the default.
    bool MovePasses() override;
    bool ReadsRecordOfVersion(int version) const override { return version >= 10; }
    // "Enable mouse moves (opt)": input 4 (input 3 of the properties GUI).
    virtual int MouseMovesInput() const { return 4; }

private:
    gdip::Bitmap* m_pPanelBitmap = nullptr;  // owned; null when none
    BYTE m_bMouseMovesDefault = 0;
};

class CInstModulePropertiesGui : public CInstModuleGui {
public:
    // A body of 20 by 8; with addToModule (the factory's form) it joins the module's GUI list
    // already as a properties GUI.
    CInstModulePropertiesGui(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                             bool addToModule = true);

    bool IsPropertiesGui() const override { return true; }

protected:
    // The properties panel has no border switch: its input 3 is "Enable mouse moves (opt)",
    // which must neither hide the border nor mark the record borderless.
    int BorderSwitchInput() const override { return -1; }
    int MouseMovesInput() const override { return 3; }
};

// The GUI component's face of the GUI Object (null for any other component).
CInstGuiObject* GuiObjectOf(CInstCustom* component);
CInstModuleGui* ModuleGuiOf(CInstCustom* component);
// The component is a "Module Properties GUI" (by type id, so for any class made for it);
// false for null.
inline bool IsModulePropertiesGui(const CInstCustom* component)
{
    return component && component->GetTypeId() == TypeId::ModulePropertiesGui;
}

class CPanelLayoutAccess;
// The panel layout access of the GUI and wireless components (PropertiesHelper.h): the
// "Properties" receivers of a panel are those a temporary View transmitter labelled
// "Properties" would take there, its GUIs those that those receivers feed, and the layout of
// a GUI its position, body size and view size. The program's start-up installs it
// (SetPanelLayoutAccess); it keeps no state.
CPanelLayoutAccess* GetGuiPanelLayoutAccess();
