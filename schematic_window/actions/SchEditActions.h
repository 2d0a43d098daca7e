// The schematic window's edit actions: one class per kind of change. Each captures at
// construction what it needs to perform the change and to reverse it (item handles, connector
// numbers, old and new values, lists of items) and, once performed, holds what the change took
// out of the design (a link, components) and deletes it with itself.
//
// Conventions:
// - Items are named by CSchItemRef handles, never owned while they are in the design.
// - Connector numbers: on a component with n inputs, 0 to n - 1 are its inputs and n + k its
//   output k. Input indices count inputs only.
// - Out-of-range numbers, missing links, empty lists and null handles make Do and Undo do
//   nothing, silently.
// - CloneInto maps every handle from a linked module to its copy; a copy starts not done and
//   holds nothing removed.
//
// Implementations: links in SchActionsLinks.cpp, items in SchActionsItems.cpp, panel objects,
// values, texts and module switches in SchActionsValues.cpp.
//
// Threads: GUI thread only; ApplyAction takes the engine lock for the classes that answer
// ChangesStructure.
#pragma once

#include <vector>

#include "platform/Collections.h"
#include "platform/String.h"
#include "schematic_window/actions/EditAction.h"

class CInstGuiObject;
class CInstWirelessIn;
class CInstWirelessOut;
class CLink;

// The connector types whose change alters the compiled signal path: Poly, Mono, PolyBoolean,
// PolyInt, Mono4, MonoBoolean, MonoInt and Stream.
bool IsSignalPathType(int type);

// One bend point, pixels at the zoom it was taken at.
struct CSchPointF {
    float x;
    float y;
};

// ===== links =====

class CSchDeleteLinkAction : public CSchEditAction {
public:
    CSchDeleteLinkAction(CSchematicModifier* modifier, const CSchItemRef& from, const CSchItemRef& to, int output,
                         int input);
    ~CSchDeleteLinkAction() override;
    void Do() override;
    void Undo() override;
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;
    bool NeedsCompile() override;
    bool NeedsWirelessRelink() override;
    bool ChangesStructure() override { return true; }
    void AfterApply(bool afterDo, bool afterRedo, bool afterUndo) override;

    CSchItemRef m_from;
    CSchItemRef m_to;
    int m_output;
    int m_input;
    CLink* m_pLink = nullptr;  // taken out by Do, owned until Undo puts it back
};

class CSchSetLinkPointsAction : public CSchEditAction {
public:
    CSchSetLinkPointsAction(CSchematicModifier* modifier, CLink* link, const std::vector<CSchPointF>& oldPoints,
                            const std::vector<CSchPointF>& newPoints);
    void Do() override;
    void Undo() override;
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;

    // Empty: the link loses its bend-point object; otherwise each point becomes
    // (x / zoom + 0.5, y / zoom + 0.5) truncated, the zoom stored at construction.
    void Apply(const std::vector<CSchPointF>& points);

    CLink* m_pLink;  // not owned
    std::vector<CSchPointF> m_old;
    std::vector<CSchPointF> m_new;
    float m_zoom;
};

class CSchAddLinkAction : public CSchEditAction {
public:
    CSchAddLinkAction(CSchematicModifier* modifier, const CSchItemRef& from, const CSchItemRef& to, int output,
                      int input, bool joinsPrevious);
    ~CSchAddLinkAction() override;
    void Do() override;
    void Undo() override;
    // The link taken out by Undo goes back instead of a new one.
    void Redo() override;
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;
    bool NeedsCompile() override;
    bool NeedsWirelessRelink() override;
    bool ChangesStructure() override { return true; }
    void AfterApply(bool afterDo, bool afterRedo, bool afterUndo) override;

    CSchItemRef m_from;
    CSchItemRef m_to;
    int m_output;
    int m_input;
    CLink* m_pLink = nullptr;  // taken out by Undo, owned until Redo puts it back
    CLink* m_pMade = nullptr;  // the link Do made (in the design, not owned); null when none
    // The input side's value text before the link came (Float, Int, String, Boolean and Text
    // only): at most one entry.
    CStringArray m_savedData;
};

class CSchMoveLinkEndAction : public CSchEditAction {
public:
    CSchMoveLinkEndAction(CSchematicModifier* modifier, const CSchItemRef& from, const CSchItemRef& to,
                          int fromInput, int toInput);
    void Do() override;
    void Undo() override;
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;
    bool NeedsCompile() override;
    bool NeedsWirelessRelink() override;
    bool ChangesStructure() override { return true; }
    void AfterApply(bool afterDo, bool afterRedo, bool afterUndo) override;

    CSchItemRef m_from;
    CSchItemRef m_to;
    int m_fromInput;
    int m_toInput;
    // The link Do moved and its place in the module's link list before; Undo puts it back there.
    CLink* m_pMoved = nullptr;
    int m_schematicPos = -1;
};

class CSchReorderLinkAction : public CSchEditAction {
public:
    CSchReorderLinkAction(CSchematicModifier* modifier, const CSchItemRef& item, int input, int from, int to);
    void Do() override;
    void Undo() override;
    bool JoinsPrevious() override { return true; }
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;
    bool NeedsCompile() override;
    bool ChangesStructure() override { return true; }

    CSchItemRef m_item;
    int m_input;
    int m_fromPos;
    int m_toPos;
};

class CSchRemoveInputLinkAction : public CSchEditAction {
public:
    CSchRemoveInputLinkAction(CSchematicModifier* modifier, const CSchItemRef& item, int input);
    ~CSchRemoveInputLinkAction() override;
    void Do() override;
    void Undo() override;
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;
    bool NeedsCompile() override;
    bool NeedsWirelessRelink() override;
    bool ChangesStructure() override { return true; }
    void AfterApply(bool afterDo, bool afterRedo, bool afterUndo) override;

    CSchItemRef m_item;
    int m_input;
    CLink* m_pLink = nullptr;  // taken out by Do, owned until Undo puts it back
    CLink* m_pRemoved = nullptr;  // the link Do took out, for the refresh; not owned
};

class CSchSetConnTypeAction : public CSchEditAction {
public:
    // The old type is read from the connector now.
    CSchSetConnTypeAction(CSchematicModifier* modifier, const CSchItemRef& item, int connector, int newType);
    void Do() override;
    void Undo() override;
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;
    bool NeedsCompile() override;
    bool NeedsWirelessRelink() override;
    bool ChangesStructure() override { return true; }
    void AfterApply(bool afterDo, bool afterRedo, bool afterUndo) override;

    void Apply(int type);

    CSchItemRef m_item;
    int m_connector;
    int m_oldType;
    int m_newType;
};

// ===== items =====

class CSchInsertItemsAction : public CSchEditAction {
public:
    // items: components already added to the shown module; (x, y) pixels to move them by.
    CSchInsertItemsAction(CSchematicModifier* modifier, int x, int y, const std::vector<CSchItemRef>& items);
    ~CSchInsertItemsAction() override;
    void Do() override;
    void Undo() override;
    void Redo() override;
    // Copies of the components made inside the mapped origin module.
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;
    bool NeedsWirelessRelink() override;
    bool ChangesStructure() override { return true; }
    void AfterApply(bool afterDo, bool afterRedo, bool afterUndo) override;

    int m_x;
    int m_y;
    std::vector<CSchItemRef> m_items;  // owned while undone
    bool m_bRemoved = false;
};

class CSchDeleteItemsAction : public CSchEditAction {
public:
    // The selection now.
    explicit CSchDeleteItemsAction(CSchematicModifier* modifier);
    ~CSchDeleteItemsAction() override;
    void Do() override;
    void Undo() override;
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;
    bool NeedsCompile() override { return true; }
    bool NeedsWirelessRelink() override { return true; }
    bool ChangesStructure() override { return true; }
    void AfterApply(bool afterDo, bool afterRedo, bool afterUndo) override;

    std::vector<CSchItemRef> m_items;  // owned while removed
    bool m_bRemoved = false;
};

class CSchMakeModuleAction : public CSchEditAction {
public:
    // The selection now.
    explicit CSchMakeModuleAction(CSchematicModifier* modifier);
    ~CSchMakeModuleAction() override;
    void Do() override;
    void Undo() override;
    void Redo() override;
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;
    bool NeedsCompile() override { return true; }
    bool NeedsWirelessRelink() override { return true; }
    bool ChangesStructure() override { return true; }
    void AfterApply(bool afterDo, bool afterRedo, bool afterUndo) override;

    std::vector<CSchItemRef> m_listA;  // the selection; owned while out
    std::vector<CSchItemRef> m_listB;  // the module made; owned while out
    bool m_bAOut = false;
    bool m_bBOut = false;
};

class CSchMoveItemsAction : public CSchEditAction {
public:
    // The selection now; dx, dy pixels.
    CSchMoveItemsAction(CSchematicModifier* modifier, float dx, float dy);
    void Do() override;
    void Undo() override;
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;

    float m_dx;
    float m_dy;
    std::vector<CSchItemRef> m_items;
};

class CSchResizeAction : public CSchEditAction {
public:
    // Rectangles in grid squares; the selection now.
    CSchResizeAction(CSchematicModifier* modifier, int oldX, int oldY, int oldWidth, int oldHeight, int newX,
                     int newY, int newWidth, int newHeight);
    void Do() override;
    void Undo() override;
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;

    void Apply(int width, int height);

    int m_old[4];
    int m_new[4];
    std::vector<CSchItemRef> m_items;
};

class CSchRenameAction : public CSchEditAction {
public:
    // The old caption is the item's caption now.
    CSchRenameAction(CSchematicModifier* modifier, const CSchItemRef& item, const CString& caption);
    void Do() override;
    void Undo() override;
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;
    bool NeedsWirelessRelink() override { return m_item.IsWireless(); }
    void AfterApply(bool afterDo, bool afterRedo, bool afterUndo) override;

    CSchItemRef m_item;
    CString m_new;
    CString m_old;
};

class CSchSetLinkIdAction : public CSchEditAction {
public:
    // The old ids are read now: a module's id when positive, else 0.
    CSchSetLinkIdAction(CSchematicModifier* modifier, const std::vector<CSchItemRef>& items, short linkId,
                        bool keepPendingEdit);
    void Do() override;
    void Undo() override;
    bool KeepsPendingEdit() override { return m_bKeepPendingEdit != 0; }
    // The link id belongs to the module edited, never to its copies.
    bool SpreadsToCopies() override { return false; }

    std::vector<CSchItemRef> m_items;
    std::vector<short> m_oldIds;
    short m_newId;
    BYTE m_bKeepPendingEdit;
};

// ===== panel objects and module switches =====

class CSchOffsetGuiObjectsAction : public CSchEditAction {
public:
    CSchOffsetGuiObjectsAction(CSchematicModifier* modifier, float dx, float dy,
                               const std::vector<CInstGuiObject*>& objects);
    void Do() override;
    void Undo() override;
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;

    void Apply(float sign);

    float m_dx;
    float m_dy;
    std::vector<CInstGuiObject*> m_objects;  // not owned
};

class CSchMoveGuiObjectAction : public CSchEditAction {
public:
    // The old position is the object's panel position now (0, 0 without an object).
    CSchMoveGuiObjectAction(CSchematicModifier* modifier, float x, float y, CInstGuiObject* object);
    void Do() override;
    void Undo() override;
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;

    // To (x, y) when both are at least 1.0.
    void MoveTo(float x, float y);

    float m_newX;
    float m_newY;
    float m_oldX = 0;
    float m_oldY = 0;
    CInstGuiObject* m_pObject;  // not owned
};

class CSchSetViewAreaAction : public CSchEditAction {
public:
    // Rectangles in pixels of the zoom at Do and Undo time.
    CSchSetViewAreaAction(CSchematicModifier* modifier, const CSchItemRef& module, const float oldRect[4],
                          const float newRect[4]);
    void Do() override;
    void Undo() override;
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;

    void Apply(const float rect[4]);

    CSchItemRef m_module;
    float m_old[4];
    float m_new[4];
};

class CSchToggleGuiAutoLinkAction : public CSchEditAction {
public:
    CSchToggleGuiAutoLinkAction(CSchematicModifier* modifier, const CSchItemRef& module);
    // Toggles when every component of the module agrees and the toggle is wanted; Undo the same.
    void Do() override;
    void Undo() override { Do(); }
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;
    bool TargetsSelection() override { return true; }
    bool NeedsWirelessRelink() override { return true; }

    CSchItemRef m_module;
};

class CSchTogglePropsAutoLinkAction : public CSchEditAction {
public:
    CSchTogglePropsAutoLinkAction(CSchematicModifier* modifier, const CSchItemRef& module);
    void Do() override;
    void Undo() override { Do(); }
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;
    bool TargetsSelection() override { return true; }
    bool NeedsWirelessRelink() override { return true; }

    CSchItemRef m_module;
};

class CSchSetReceiverOrderAction : public CSchEditAction {
public:
    // The old order is the receiver's order now, -1 when the pair is incomplete.
    CSchSetReceiverOrderAction(CSchematicModifier* modifier, short order, CInstWirelessIn* receiver,
                               CInstWirelessOut* transmitter);
    void Do() override;
    void Undo() override;
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;

    void Apply(short order);

    short m_newOrder;
    short m_oldOrder;
    CInstWirelessIn* m_pReceiver;       // not owned
    CInstWirelessOut* m_pTransmitter;   // not owned
};

// ===== values and texts (raised by the panel's value edits) =====

// Base of the text-setting actions: the component takes the text as the one entry of a text
// array (CInstCustom::SetTextFromArray).
class CSchTextActionBase : public CSchEditAction {
public:
    CSchTextActionBase(CSchematicModifier* modifier, const CSchItemRef& item, const CString& oldText,
                       const CString& newText);
    void Do() override { Apply(m_new); }
    void Undo() override { Apply(m_old); }

    void Apply(const CString& text);

    CSchItemRef m_item;
    CString m_old;
    CString m_new;
};

class CSchSetTextAction : public CSchTextActionBase {
public:
    using CSchTextActionBase::CSchTextActionBase;
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;
};

// The value travels as its decimal text (CSchematicWndFace::ValueText), which the receiving
// components read back exactly.
class CSchSetValueAction : public CSchEditAction {
public:
    CSchSetValueAction(CSchematicModifier* modifier, const CSchItemRef& item, int oldValue, int newValue);
    void Do() override { Apply(m_new); }
    void Undo() override { Apply(m_old); }
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;

    void Apply(int value);

    CSchItemRef m_item;
    int m_old;
    int m_new;
};

class CSchSetCodeTextAction : public CSchTextActionBase {
public:
    using CSchTextActionBase::CSchTextActionBase;
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;
    bool NeedsCompile() override { return true; }
};

class CSchSetEditTextAction : public CSchTextActionBase {
public:
    using CSchTextActionBase::CSchTextActionBase;
    CSchEditAction* CloneInto(const CSchItemRef& source, const CSchItemRef& target) override;
};
