// CInstEditBase: the editable data components ("Float", "Int", "String", "Boolean" and the
// Var forms "StringVar", "FloatVar", "IntVar"). Each holds one value, shows it as text in an
// edit field drawn in its body on the schematic, lets the user replace it by typing into an
// in-place edit box (CZVEdit) opened over the field, and announces every change as a trigger
// on its single output. A trigger on its single input replaces the value and is passed on with
// the caller's call id. The value can be mirrored on a prefab Properties panel.
//
// Connectors: input 0 and output 0 of the value's type (Float, Int, String or Boolean).
// Geometry (grid squares, relative to the component's position): the symbol's "editArea"
// (x 1, y 0, height 2) with its width replaced by the edit width (default 10, "Boolean" 6,
// never below 1); the output sits at x = trunc(edit width + 2).
//
// Protocol shared by every derived class (each supplies its value type through the hooks):
//   trigger in     the value is read from input 0 with the caller's id, re-formatted, sent on
//                  with that same id (repeats included: only the links break loops), mirrored
//                  on the panel with it, and the component redrawn when its module is shown;
//   value request  answered from the stored value; input 0 is pulled again (once per id) only
//                  while a trigger fans out, for an id that is not the last trigger's;
//   panel change   ignored for the last trigger's id, else taken, sent and redrawn;
//   edit           converted, mirrored on the panel with a new id, then sent with another new
//                  id (unless the suppress flag is set: filling the box and notifying the
//                  window do not send).
//
// Var forms: while the window shows a module entered through a "Ref" (the engine's current
// Ref), the field shows and the box edits the Ref's item at the engine's base index plus the
// component's list index instead of the value ("NULL" on a grey field when the Ref has no
// such item). Every Var form contributes an item holding a copy of its value text, so each
// owns the item at its own index.
//
// Record (after the component header): float edit width (version > 3), byte Properties flag
// (version > 52), byte has-Properties and, when 1, the helper's layout record (version > 53);
// then the derived class's value.
//
// Threads: editing, mouse, drawing and the panel on the GUI thread. Triggers and value
// requests run on whatever thread delivers them (MIDI input, "Trigger Thread" workers too),
// without a lock: the value and its text are plain fields.
#pragma once

#include "components/shared/InPlaceEdit.h"
#include "model/InstCustom.h"
#include "platform/Geometry.h"
#include "platform/graphics/GdipTypes.h"

class CNamedString;
struct CSymbolArea;

class CInstEditBase : public CInstCustom, public CZVEditOwner {
public:
    // editWidth: the default width of the edit field in grid squares; text: the value text of
    // a fresh component; panelResource: the "MODULE" resource of its Properties panel.
    CInstEditBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, float editWidth,
                  const char* text, int panelResource);
    // Closes an open box first (it must not report to a component that is going), then deletes
    // the Properties helper with its panel.
    ~CInstEditBase() override;

    // The factory's Var forms (type ids 117 to 119).
    void SetVarFlag(bool on) { m_varFlag = on ? 1 : 0; }

    // ----- record -----
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    // ----- editing -----

    // The edit width becomes width - 4 (at least 1.0; height is not used) and the outputs move
    // to x = trunc(edit width + 2).
    void SetEditWidth(float width, float height) override;
    bool IsResizable() override { return true; }
    // The first text becomes the value text and is taken as an edit; an empty list does
    // nothing (the window's undo and redo come here).
    void SetTextFromArray(const CStringArray* texts) override;
    // One entry: the address of the value text; the caller owns the array.
    CPtrArray* GetData() override;
    // The value text of another editable data component, taken as an edit.
    void CopyValueFrom(CInstCustom* other) override;
    // 1: the window shows its text cursor over the whole field.
    int HitDragHandle(int px, int py) override { return 1; }
    bool IsTabStop() override { return true; }
    void BeginEdit() override { OpenEditWindow(); }
    bool IsEditableData() override { return true; }
    int IsFlagged() override { return m_varFlag; }
    void SetListIndex(int index) override { m_listIndex = index; }
    // A Var form adds a new item holding a copy of its value text.
    void CollectItems(CPtrArray* items) override;

    // ----- link protocol (shared rules; the value type comes from the hooks) -----

    void L2R_TriggerId(int callId, short i) override;
    void OnPropertiesChanged(int callId, int value) override;

    // ----- Properties panel -----

    bool GetFlag() override { return m_propertiesFlag != 0; }
    CPropertiesHelper* GetProperties() override { return m_pProperties; }
    // Off to on: helper and panel made when missing, the value written with a new id. On to
    // off: only the flag; helper and panel stay.
    void ToggleFlag() override;
    // A panel from the prefab resource, attached when the helper has none.
    void CreatePropertiesPanel() override;
    void WriteProperties() override;
    // The panel detached and deleted, unless the helper's keep byte holds it.
    void DeletePropertiesPanel() override;

    // ----- added operations -----

    // The value text changed by editing: the derived value is converted from it; unless
    // suppressed it is mirrored on the panel with a new call id, then sent with another.
    virtual void OnValueEdited();
    // A helper for this component (no panel, pin 0), when there is none.
    virtual void CreateProperties();

    // Opens the box over the edit field (nothing without an "editArea", a window or while one
    // is open): filled without sending, focused, its text selected.
    void OpenEditWindow();

    // ----- the box's owner (CZVEditOwner) -----

    // Every change of the box's text: taken (into the value text, or the Ref's item), sent and
    // the navigator refreshed.
    void OnEditCommit() override;
    // Once when editing ends: CEditNotify with control id 100 to the window, synchronously.
    void NotifyTextChange(const CString& oldText, const CString& newText, bool tab, bool click) override;
    void ClearEditBox() override { m_pEditBox = nullptr; }

    // ----- drawing and geometry -----

    // The body through DrawSnapped one square above the position, then the caption label.
    void Draw(gdip::Graphics* graphics, float scale, CInstCustom* context, gdip::RectF* clip) override;
    // (px, py): the pixel point one square above the grid position the component is drawn at.
    void DrawSnapped(gdip::Graphics* graphics, int px, int py, float scale) override;
    // Symbol bounds at the position, (edit width + 4) squares wide, in whole pixels.
    void GetRect(int& left, int& top, int& width, int& height, float scale) override;
    // Left button down opens the edit box; other kinds are ignored.
    void OnMouse(CMouseMsg* msg) override;
    // x, y in grid squares relative to the component: inside the edit field.
    bool HitEditArea(float x, float y) override;

    // ----- for the window and tests -----

    const CString& GetValueText() const { return m_text; }
    float GetEditWidth() const { return m_editWidth; }
    int GetListIndex() const { return m_listIndex; }
    int GetLastTriggerId() const { return m_lastTriggerId; }
    CZVEdit* GetEditBox() const { return m_pEditBox; }
    // The text the field shows now: the value text, or the current Ref's item for a Var form
    // ("NULL" when it has none).
    CString GetShownText();

protected:
    // ----- hooks of the value type -----

    // Reads input 0 with the id through its reader and stores the value.
    virtual void ReadInput(int callId) = 0;
    // Takes the value from the Properties panel with the id.
    virtual void ReadPanel(int callId) = 0;
    // The value text from the value.
    virtual void FormatText() = 0;
    // The value from the value text (the text is left as typed).
    virtual void ParseText() = 0;

    // Rule of the value requests: once per id, pulls input 0 again (and re-formats) during a
    // fan-out for an id other than the last trigger's, when input 0 is linked.
    void PullOnRequest(int callId);
    // The new value leaves: sent on output 0 with the id, which becomes the last trigger id.
    void SendValue(int callId);
    // The value to the panel with the id, when the Properties flag is set and a helper exists.
    void MirrorToPanel(int callId);
    // A redraw of the component when its module is the one the window shows.
    void RedrawIfShown();
    // The window's navigator refreshed, when there is a window.
    void RefreshNavigator();
    // The symbol's "editArea", or null.
    const CSymbolArea* EditArea() const;
    // The current Ref's item for a Var form: underRef tells whether a Var form is shown under a
    // Ref at all; the item is null when the Ref has none at the index.
    CNamedString* CurrentRefItem(bool* underRef);

    // Properties flag: the value is mirrored on the panel; saved.
    BYTE m_propertiesFlag = 0;
    CPropertiesHelper* m_pProperties = nullptr;  // owned; null until first needed
    CString m_text;                              // what the edit field shows
    BYTE m_varFlag = 0;                          // Var forms; set by the factory, not saved
    int m_listIndex = 0;                         // number among the module tree's Var forms
    // While 1, an edit does not send (the box being filled, the window being notified).
    BYTE m_suppress = 0;
    int m_lastTriggerId = -1;  // last trigger through the component, in or out
    int m_lastRequestId = -1;  // last value request answered
    CZVEdit* m_pEditBox = nullptr;  // the open box (it deletes itself), or null
    float m_editWidth;              // grid squares, at least 1
    int m_panelResource;            // "MODULE" resource of the Properties panel
};
