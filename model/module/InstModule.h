// CInstModule: the "Module" component (type id 1), the node of the design tree. It owns one
// schematic that holds the components and links inside it, and answers GetTopLevel with the
// engine it was made with, so every component below it reaches the same engine.
//
// The boundary. The module input pins (CInstAllIn) and module output pins (CInstAllOut) of its
// schematic are its own input and output connectors: input pin i stands for input connector i
// and output pin i for output connector i (pin index = connector index byte = position in both
// arrays; ArrangeConnectors keeps both arrays without holes, sorted by the pins' positions).
// The module answers nothing itself at its connectors: a request asked of output i is passed to
// output pin i, whose input 0 asks the links inside (the reading rules of several links apply)
// and the answer goes back unchanged; a notification arriving at input i is sent on from input
// pin i's output 0 to every link inside (a trigger through CConnOut::SendTrigger, so the value
// cells running code reads are refreshed too). A negative index, one at or past the pin count,
// or a missing pin or pin connector gives the neutral answer (0, 0.0, false, null, "", -1 for
// the mouse cursor). The pins cross the other way (ModulePins.h).
//
// Generic pins ("Module Input", "Module Output") take the type of what is linked to them on
// either side; the module resolves its boundary types (ResolveInputTypes/ResolveOutputTypes)
// after links change on either side and after loading, so that the outer connector and the
// pin's inner connector always end with the same type.
//
// Layout: positions and sizes in grid squares. The body lies at (x - 1, y) from the module's
// grid position (body offset -1, 0): inputs in the column x - 1 at rows 2k + 2, outputs at
// column width - 1, rows 2k + 2. Width and height are the body's when no panel GUI is shown.
//
// Panels: a Module GUI (front panel) or Module Properties GUI (properties panel) of the inside
// registers with the module; the one the body shows carries the body size while it is shown
// (CModulePanel). A module without a Module GUI of its own may have a GUI auto-link and a
// properties auto-link (CModuleAutoLink), which it owns.
//
// The record (LoadBin/SaveBin, ModuleRecord.cpp), the tree walks, evaluation and cloning
// (ModuleTree.cpp), the wireless walks (model/wireless/ModuleWireless.cpp) and the export
// streams (model/export/ModuleExport.cpp) are in their own sources.
//
// Threads: GUI thread for structure, types and layout (the pin arrays change only there, under
// the engine lock held by the editing and compile paths). Boundary forwarding also runs on the
// MIDI input callback and "Trigger Thread" workers without a lock: it only reads the pin arrays
// and the connectors' link lists. The module takes no lock itself.
#pragma once

#include "model/InstCustom.h"

class CInstAllIn;
class CInstAllInBase;
class CInstAllOut;
class CInstAllOutBase;
class CPresetManagerBase;
class CInstWirelessIn;
class CInstWirelessOut;
class CModuleAutoLink;
class CModulePanel;
class CSchematic;

class CInstModule : public CInstCustom {
public:
    // Module flag bits.
    enum : BYTE {
        kFlagPanelPinned = 1,       // properties panel pinned open
        kFlagExcludeFromExport = 2, // left out of exports
    };
    // Body size without a panel GUI, in grid squares, at construction.
    static constexpr int kDefaultWidth = 6;
    static constexpr int kDefaultHeight = 3;
    // Offset of the body rectangle from the grid position (the column of the inputs).
    static constexpr int kBodyOffsetX = -1;
    static constexpr int kBodyOffsetY = 0;

    CInstModule(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Clears the engine's last-exported module when it is this one, deletes the GUI
    // auto-link and the properties auto-link, then the schematic and with it every component
    // (the pins included) and link inside.
    ~CInstModule() override;

    CSynth* GetTopLevel() override { return m_pSynth; }
    bool IsModule() override { return true; }
    bool IsResizable() override { return true; }
    CString GetName() override;
    CString GetDescription() override;

    CSchematic* GetSchematic() const { return m_pSchematic; }

    // The factory: a new component of the type id at grid (x, y), made with the engine and
    // parent given (callers pass this module and its engine); null for an id that makes no
    // component. The caller adds it to the schematic. For the pin ids the pin is made by
    // AddInputPin / AddOutputPin of this module (whatever parent is passed).
    CInstCustom* CreateInst(CSynth* engine, CInstModule* parent, int typeId, int x, int y);

    // ----- pins (the factory and the pin bases) -----

    // Makes the module input (output) pin with this module's engine, this module as parent, the
    // symbol and position, and the matching outer connector of the connector type: input at
    // (-1, 2n + 2), output at (5, 2n + 2), n the current pin count; the pin learns its index n.
    // A type without a pin prototype gives a pin without connector, in no pin list (index -1).
    // Null only when the allocation fails. The caller adds the pin to the schematic.
    CInstAllIn* AddInputPin(int connType, const CSymbol* symbol, int x, int y);
    CInstAllOut* AddOutputPin(int connType, const CSymbol* symbol, int x, int y);
    int GetInputPinCount() const { return m_inPins.GetSize(); }
    int GetOutputPinCount() const { return m_outPins.GetSize(); }
    // Null for an index outside the list.
    CInstAllIn* GetInputPin(int i) const;
    CInstAllOut* GetOutputPin(int i) const;
    // The outer connector at the pin's position in the pin list; null when the pin is not
    // listed.
    CConnIn* FindInputConnectorOfPin(const CInstAllInBase* pin) const;
    CConnOut* FindOutputConnectorOfPin(const CInstAllOutBase* pin) const;
    // Takes pin i and connector i out of both arrays (nothing is deleted; the caller keeps the
    // connector). False for an index outside the arrays.
    bool RemoveInputPinAt(int i);
    bool RemoveOutputPinAt(int i);
    // Puts a pin and its connector back at i, or at the end when i lies past it.
    void InsertInputPinAt(int i, CInstAllIn* pin, CConnIn* connector);
    void InsertOutputPinAt(int i, CInstAllOut* pin, CConnOut* connector);
    // A pin that is being destroyed while listed: it leaves the list and its outer connector is
    // destroyed (with its outside links); the rest are renumbered in place. Nothing when the
    // pin is not listed.
    void ForgetInputPin(const CInstAllIn* pin);
    void ForgetOutputPin(const CInstAllOut* pin);

    // Pairs whose pin or connector is missing are dropped; then both arrays are sorted by the
    // pins' rectangles at zoom 1.0 (y, then x; equal places keep their order), renumbered
    // and placed, and the height raised to what the connectors need.
    void ArrangeConnectors();
    // Resize (w counts the two connector columns; floats in grid squares): width trunc(w - 2)
    // at least 2, height trunc(h) with a panel GUI, else 3, at least what the connectors need.
    void SetEditWidth(float width, float height) override;

    // ----- boundary types -----

    void ResolveInputTypes();
    void ResolveOutputTypes();
    // The links of outer input (output) i changed.
    void InputLinksChanged(short i) override;
    void OutputLinksChanged(short i) override;
    // Input pin i asked about its output 0; output pin i about its input 0. No pin: false.
    bool IsInputTemplate(short k) override;
    bool IsOutputTemplate(short k) override;
    bool IsInputStream(short k) override;
    bool IsOutputStream(short k) override;
    // At input i: a stream pin turns the wave back upstream once per call id; any other pin
    // sends it on inside.
    void L2R_InOutTypeChanged(int callId, short i) override;
    // At output i: passed to output pin i with the same arguments.
    void R2L_SetInOutType(int callId, int type, short i) override;

    // ----- boundary forwarding: requests at output i -----

    void R2L_AllocateOffsets(int callId, int* cursor, short i) override;
    void R2L_BusAllocateOffsets(CString name, int callId, int* cursor, short i) override;
    int R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short i) override;
    int R2L_BusCompile(CString name, int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos,
                       short i) override;
    void R2L_InitData(int callId, CCompileInstList* record, short i) override;
    void R2L_InitLane(int callId, CSoundProcess* process, int lane, short i) override;
    void R2L_BusInitLane(CString name, int callId, CSoundProcess* process, int lane, short i) override;
    void R2L_InitSound(CString name, int callId, CCompileInstList* record, short i) override;
    int R2L_GetOffset(short i) override;
    int R2L_BusGetOffset(CString name, short i) override;
    void R2L_SetCapture(int callId, CLink* link, short i) override;
    void R2L_ReleaseCapture(int callId, short i) override;
    float R2L_GetFloat(int callId, short i) override;
    int R2L_GetInt(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    gdip::RectF* R2L_GetArea(int callId, short i) override;
    DWORD* R2L_GetColor(int callId, short i) override;
    gdip::Pen* R2L_GetPen(int callId, float scale, short i) override;
    bool R2L_GetBoolean(int callId, short i) override;
    gdip::Font* R2L_GetFont(int callId, float scale, short i) override;
    CZVBitmap* R2L_GetZVBitmap(int callId, short i) override;
    gdip::StringFormat* R2L_GetStringFormat(int callId, short i) override;
    CValueArray* R2L_GetGraph(int callId, short i) override;
    float R2L_BusGetFloat(CString name, int callId, short i) override;
    int R2L_BusGetInt(CString name, int callId, short i) override;
    CString R2L_BusGetString(CString name, int callId, short i) override;
    gdip::RectF* R2L_BusGetArea(CString name, int callId, short i) override;
    DWORD* R2L_BusGetColor(CString name, int callId, short i) override;
    CValueArray* R2L_BusGetGraph(CString name, int callId, short i) override;
    gdip::Pen* R2L_BusGetPen(CString name, int callId, float scale, short i) override;
    bool R2L_GetVstCanDo(int callId, CString text, short i) override;
    CInstCustom* R2L_GetInstCustom(int callId, short i) override;
    void R2L_Invalidate(int callId, short i) override;
    void R2L_InvalidateRegion(int callId, gdip::Region* region, short i) override;
    void R2L_PresetChange(int callId, CInstCustom* preset, short i) override;
    bool R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height, short i) override;
    std::vector<gdip::Bitmap*>* R2L_GetBitmapArray(int callId, short i) override;
    gdip::Bitmap* R2L_GetBitmap(int callId, short i) override;
    std::vector<CString>* R2L_GetStringArray(int callId, short i) override;
    std::vector<int>* R2L_GetIntArray(int callId, short i) override;
    CMem* R2L_GetMem(int callId, short i) override;
    std::vector<CMem*>* R2L_GetMemArray(int callId, short i) override;
    std::vector<float>* R2L_GetFloatArray(int callId, short i) override;
    gdip::RectF* R2L_GetViewArea(int callId, short i) override;
    CDatabase* R2L_GetDataBase(int callId, short i) override;
    std::vector<float>* R2L_BusGetFloatArray(CString name, int callId, short i) override;
    std::vector<CString>* R2L_BusGetStringArray(CString name, int callId, short i) override;
    float* R2L_GetColourMatrix(int callId, short i) override;
    float* R2L_BusGetColourMatrix(CString name, int callId, short i) override;

    // ----- boundary forwarding: notifications at input i -----

    void L2R_TriggerId(int callId, short i) override;
    void L2R_BusTriggerId(CString name, int callId, short i) override;
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i) override;
    void L2R_MidiAllNotesOff(int callId, short i) override;
    void L2R_GetCompileInsts(int callId, CPtrArray* list, short i) override;
    void L2R_BusGetCompileInsts(CString name, int callId, CPtrArray* list, short i) override;
    void L2R_GetGuiInsts(int callId, CPtrArray* list, short i) override;
    void L2R_GetPresetInsts(CPtrArray* list, short i) override;
    void L2R_MouseEvent(int callId, CMouseMsg* msg, short i) override;
    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                  CInstCustom* context, gdip::RectF* clip) override;
    bool L2R_HitTest(int flag, int callId, float x, float y, short i) override;
    void L2R_SetVstParameter(int callId, int index, float value, short i) override;
    void L2R_SetNProgs(int count, short i) override;
    void L2R_SetCurrentProg(int program, short i) override;
    void L2R_SavePresets(CPresetWriter* writer, short i) override;
    void L2R_SaveCurrentProg(short i) override;
    void L2R_SetLock(int lock, short i) override;
    CParserRule* L2R_GetRule(int callId, short i) override;
    void L2R_ReLink(int callId, short i) override;
    void L2R_OffsetChange(CInstCustom* changed, short i) override;
    // Accepted at the inputs; nothing is passed inside.
    void L2R_DataChange(int arg, short i) override;
    void L2R_BusReLink(CString name, int callId, short i) override;
    void L2R_BusOffsetChange(CInstCustom* changed, CString name, short i) override;
    void L2R_GetWirelessOuts(int callId, CPtrArray* list, short i) override;
    int L2R_GetMouseCursor(int callId, short i, float x, float y) override;
    void L2R_ViewAreaChanged(int callId, short i) override;
    void L2R_RelinkInLinksChanged(int callId, short i) override;
    bool L2R_AmIRunning(int callId, short i) override;

    // ----- building inside -----

    // A component of the type made by the factory at grid (pixel / zoom, rounded to nearest)
    // and appended to the schematic; null for a negative pixel position, a zoom that is not a
    // positive number, a type the factory refuses or a full schematic.
    CInstCustom* AddComponentAt(int typeId, int px, int py, float zoom);
    // AddComponentAt with the symbol's type id; then the engine recompiles, relinks and
    // re-evaluates (CSynth::Recompile with three true flags) and the new component creates
    // its controls in the engine's window with the zoom and the two values (the window's
    // scroll origin). Null (nothing made) as for AddComponentAt and for a null symbol.
    CInstCustom* DropComponent(int px, int py, const CSymbol* symbol, float zoom, float scrollX, float scrollY);
    // A link owned by this module from output outIndex of source to input inIndex of target,
    // appended to the schematic; nothing (null) when an index lies outside the connectors or
    // a connector cannot take another link. No link-change notification is sent.
    CLink* AddLink(CInstCustom* source, CInstCustom* target, int outIndex, int inIndex);

    // ----- lookups over the inside, schematic order, first match -----

    CInstCustom* FindComponentByType(int typeId) const;
    // The "Tooltip Help" component (type 170).
    CInstCustom* FindTooltipHelp() const;
    // The GUI list: the Module GUI and Module Properties GUI components of the inside in the
    // order they registered (not owned). The registration itself (AddGui/RemoveGui, with the
    // auto-link switching) belongs to the GUI components; these are the list's primitives.
    int GetGuiCount() const { return m_guis.GetSize(); }
    CInstCustom* GetGui(int k) const { return k >= 0 && k < m_guis.GetSize() ? m_guis[k] : nullptr; }
    void AppendGui(CInstCustom* gui);
    void RemoveGuiEntry(CInstCustom* gui);
    // Registration of a Module GUI or Module Properties GUI made (or put back) inside. A
    // Module GUI switches a GUI auto-link that is on off (suspended), a properties GUI the
    // properties auto-link; the GUI joins the list (once) and becomes the shown GUI (a Module
    // GUI also the kept one), unless it is a properties GUI and something is shown already;
    // the shown GUI recomputes its view area and the connectors are arranged. Null: nothing
    // shown, nothing kept, connectors arranged.
    void AddGui(CInstCustom* gui);
    // A GUI leaving (taken out or destroyed): a suspended auto-link of its kind is switched on
    // again when no other GUI of that kind is left (not for the auto-link's own hidden GUI);
    // the GUI leaves the list; when it was the
    // kept Module GUI nothing is kept any more, and when it was shown the kept Module GUI (or
    // nothing) is shown.
    void RemoveGui(CInstCustom* gui);
    // First GUI of the list that is (is not) a Module Properties GUI (type 400).
    CInstCustom* FindPropertiesGui() const;
    CInstCustom* FindModuleGui() const;
    int CountModuleGuis() const;
    bool HasPropertiesGui() const { return FindPropertiesGui() != nullptr; }
    // The panel GUI the body shows (Module GUI or Module Properties GUI), and the Module GUI in
    // use as front panel (shown, or remembered while the properties panel is shown).
    CInstCustom* GetShownGui() const { return m_pShownGui; }
    void SetShownGui(CInstCustom* gui) { m_pShownGui = gui; }
    CInstCustom* GetKeptModuleGui() const { return m_pKeptModuleGui; }
    void SetKeptModuleGui(CInstCustom* gui) { m_pKeptModuleGui = gui; }
    // The shown GUI is a Module Properties GUI.
    bool IsPropertiesShown() const;
    // The shown GUI's view rectangle in grid squares; 0.0 without a shown panel.
    float GetViewLeft() const;
    float GetViewTop() const;
    float GetViewWidth() const;
    float GetViewHeight() const;
    // The shown panel recomputes its automatic view area, then the connectors are arranged.
    void Relayout();

    // ----- auto-links -----

    // The auto-link objects (owned; null until first made).
    CModuleAutoLink* GetGuiAutoLink() const { return m_pGuiAutoLink; }
    CModuleAutoLink* GetPropertiesAutoLink() const { return m_pPropertiesAutoLink; }
    // Only when the module has no Module GUI (Module Properties GUI): the existing auto-link
    // is switched on, or one is made switched on.
    void EnableGuiAutoLink();
    void EnablePropertiesAutoLink();
    // The auto-link exists and is on.
    bool IsGuiAutoLinkOn() const;
    bool IsPropertiesAutoLinkOn() const;
    // The hidden GUI of each auto-link (null without one), and whether c is it.
    CInstCustom* GetGuiAutoLinkGui() const;
    CInstCustom* GetPropertiesAutoLinkGui() const;
    bool IsGuiAutoLinkGui(const CInstCustom* c) const { return c && c == GetGuiAutoLinkGui(); }
    bool IsPropertiesAutoLinkGui(const CInstCustom* c) const { return c && c == GetPropertiesAutoLinkGui(); }
    // The hidden wireless components of the auto-links while each is on; null otherwise
    // (model/wireless/ModuleWireless.cpp).
    CInstWirelessIn* GetGuiAutoLinkReceiver() const;
    CInstWirelessOut* GetGuiAutoLinkTransmitter() const;
    CInstWirelessOut* GetPropertiesAutoLinkTransmitter() const;

    // ----- special components of the inside (set and cleared by those components) -----

    // The "To Child MGUIs" component. The module calls its AfterCompile after every compile,
    // which empties the component's collection of child panels.
    CInstCustom* GetToChildMguis() const { return m_pToChildMguis; }
    void SetToChildMguis(CInstCustom* component) { m_pToChildMguis = component; }
    // Clears the pointer when it names the component.
    void ClearToChildMguis(CInstCustom* component);
    // The "To Child Presets" component.
    CInstCustom* GetChildPresets() const { return m_pToChildPresets; }
    void SetChildPresets(CInstCustom* component) { m_pToChildPresets = component; }
    void ClearChildPresets(CInstCustom* component);

    // ----- tests of the whole module -----

    // At least one input and one output, and every connector Mono or Midi.
    bool AreAllPinsMidiOrMono() const;
    // index is a name-table index (above 5: type id + 1): any input of that type, or any
    // output of it (outputs are compared with Mono where the index names Poly).
    bool HasConnectorType(int index) override;
    // False when the inside holds a "Developer" component, else the base's test.
    bool IsInCategory() override;
    // Whether the body shows its panel framed (the schematic then draws a module listed as
    // panel-only as its connectors): the shown panel GUI's border flag, true without a shown
    // GUI.
    bool IsPanelVisible() const;

    // ----- Var items of a Ref -----

    // Numbers the inside's Var items: each inside component gets the running count as its
    // list index, and adds its own count; the total is stored as list count and answered.
    int IsFlagged() override;
    void SetListIndex(int index) override { m_listBase = index; }
    void CollectItems(CPtrArray* items) override;
    int GetListBase() const { return m_listBase; }
    int GetListCount() const { return m_listCount; }

    // ----- evaluation, structure and copies (ModuleTree.cpp) -----

    // Every inside component's Evaluate in schematic order; then, with an engine, a type wave
    // (new call id) into every input whose pin is a stream pin; then, while the properties
    // panel is shown, every properties panel of the inside is written.
    void Evaluate() override;
    // Inside one raised redraw freeze of the engine: every inside component's Reevaluate, then
    // the type waves of the stream-pin inputs.
    void Reevaluate() override;
    // The "To Child MGUIs" component's AfterCompile (it empties its collection), then every
    // sub-module's AfterCompile.
    void AfterCompile() override;
    // Every inside component's FreeSharedData.
    void FreeSharedData() override;
    // Taking the module out of its schematic (undoable): the timers of the tree disconnect,
    // every engine-tracked component inside (any depth) is unregistered and remembered, then
    // the base Disconnect. Reconnect: the base, the timers reconnect, the remembered
    // components register again.
    void Disconnect() override;
    void Reconnect() override;
    // A copy through the record (current version) in the next slot of the target's schematic,
    // with the same symbol, grid position and caption, evaluated, showing the same kind of
    // panel; inside one raised redraw freeze of the target's engine. Without a target: a
    // module without engine, parent or symbol, in no schematic. Null when the target's
    // schematic is full.
    CInstCustom* Clone(CInstModule* target) override;

    // ----- tree walks, in schematic slot order, depth first -----

    // Every inside component that has a properties panel (GetFlag) creates, writes or deletes
    // it; sub-modules are descended into.
    void CreatePropertiesPanels();
    void WritePropertiesPanels();
    void DeletePropertiesPanels();
    // Appends every inside component whose IsTimer is true, descending into every sub-module;
    // answers whether the array is not empty.
    bool CollectTimers(CArrayT<CInstCustom*>& timers);
    // Appends every inside "To Parent Manager", descending into sub-modules without a Preset
    // Manager of their own.
    void CollectToParentManagers(CArrayT<CInstCustom*>& list);
    // The module's own Preset Manager, else the first found depth-first in its sub-modules.
    CPresetManagerBase* GetPresetManager() const;
    // Stores GetPresetManager as the module's own when it has none, then the manager builds
    // its parameter table. The document load calls it once after loading.
    void BuildPresetList();
    // For a "To Parent Manager": from this module upwards, the "To Child Presets" component of
    // the first module whose own Preset Manager reaches it through output-0 links; null when
    // no module qualifies.
    CInstCustom* FindPresetManager();
    // Link id. With an engine and a link id of 1 or more: another module of the engine's tree
    // (its root included, this module's subtree skipped) has the same id.
    bool IsLinkIdShared();
    // 0 for a link id below 1; else 1 plus, with an engine, every other module of the tree
    // (this module's subtree skipped) with the same id.
    int CountLinkIdUses();
    // The "To Parent MGUI" components that feed the Module GUIs of the sub-modules (and of
    // the properties panels of inside components), for "To Child MGUIs": each sub-module M
    // whose Module GUI's input 0 is fed by one gives it; the walk goes on into M unless M's
    // own "To Child MGUIs" is reached from its Module GUI.
    void CollectToParentMguis(CArrayT<CInstCustom*>& list);
    // For a "To Parent MGUI": from this module upwards, the "To Child MGUIs" component of the
    // first module whose Module GUI reaches it; a properties panel module continues at the
    // module of the component that owns the panel; null at the engine's root (or without one).
    // aboveThis starts the walk at the module above this one: what a "To Parent MGUI" inside
    // this module asks, because this module's own "To Child MGUIs" is fed by the very panel
    // the "To Parent MGUI" feeds (requests sent there would come straight back).
    CInstCustom* FindGuiSource(bool aboveThis = false);

    // ----- wireless links (model/wireless/ModuleWireless.cpp) -----

    // The scope walk of a transmitter's relink, run on its scope module (the transmitter's
    // module; for a Module Wireless Output its module's parent, whose walk never enters the
    // transmitter's own module). Receivers directly inside the scope module are never
    // offered; every other module reached offers its own receivers to the transmitter
    // (AddReceiver) and is descended into, modules and properties panels alike, unless it
    // holds a transmitter matching this one, or its GUI auto-link receiver was taken (then it
    // is not descended into), or one of its sub-modules holds a matching Module Wireless
    // Output (then only such sub-modules are descended into).
    void CollectWirelessInputs(CInstWirelessOut* transmitter);
    // An inside transmitter, or the hidden transmitter of an auto-link that is on, has the
    // transmitter's input type and caption.
    bool HasMatchingTransmitter(CInstWirelessOut* transmitter);
    // An inside Module Wireless Output has the transmitter's input type and caption.
    bool HasMatchingModuleTransmitter(CInstWirelessOut* transmitter);
    // A direct sub-module HasMatchingModuleTransmitter.
    bool SubModuleHasModuleTransmitter(CInstWirelessOut* transmitter);
    // An inside component is a Module Wireless Output; the first such, or null.
    bool HasModuleTransmitter() { return FindModuleTransmitter() != nullptr; }
    CInstWirelessOut* FindModuleTransmitter() const;
    // After a paste: every transmitter of the tree relinks (sub-modules depth first), then
    // the hidden transmitters of the auto-links that are on; nothing is cleared first.
    void RelinkWireless();

    // ----- the record (ModuleRecord.cpp) -----

    // The Module record: s16 type id 1, zoom, scroll origin, caption, x, y, the schematic
    // record, width, height, link id, panel mode, the two auto-links, module flags and, while
    // the properties panel is shown, the two panel state bytes. Always the newest layout.
    void SaveBin(CArchive& ar) override;
    // Reads the record after its type id with the gates of the format version; afterwards
    // the connectors are arranged, the generic pins typed and the size brought to what the
    // connectors need. Damaged data raises CArchiveException (as the schematic does).
    void LoadBin(CArchive& ar, int version) override;

    // ----- export streams (model/export/ModuleExport.cpp) -----

    // Exactly one input, of type Midi, and exactly two outputs, both Mono.
    bool HasInstrumentPins() const;
    // Run the export dialog with the module's proposals; unless it is cancelled, write the
    // plug-in stream (application stream) into the archive and set name to the name chosen.
    // Cancelled, or no dialog: name is empty and nothing is written.
    void WritePluginStream(CString& name, CArchive& ar);
    void WriteExeStream(CString& name, CArchive& ar);
    // Write the stream into memory (zipped and scrambled with "File Compression" on), then,
    // unless cancelled, append it as "mod.vst" ("mod.zve") to a copy of the install folder's
    // "vst.dll" ("exe.dll") named after the chosen name in "Plugins Folder" ("Exe Folder").
    // Failures are reported by message boxes.
    void ExportPlugin();
    void ExportExe();

    // ----- state kept for the record, the panel and the window -----

    // Body size in grid squares (without a shown panel GUI).
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    void SetSize(int width, int height) { m_width = width; m_height = height; }
    // The zooms a view may use, pixels per grid square. At kMaxZoom one grid square is as tall
    // as a screen, so no window shows more; it bounds what records and settings may set, so
    // that every position scaled by a zoom (bodies of up to 65536 squares, kMaxStoredBodySize)
    // stays far inside the int range of the pixel conversions. A document's own zoom may lie
    // below 1.0 (the Zoom menu's quarter); it is held above kMinStoredZoom, where pixels
    // divided by the zoom stay as far inside.
    static constexpr float kMaxZoom = 1024.0f;
    // The largest body a record may give a module or a panel, grid squares a side.
    static constexpr int kMaxStoredBodySize = 1 << 16;
    // A body size (grid squares) as a record may give it: a damaged record's size must not
    // overflow the layout's sums (the connectors are placed right of the body), so it is held
    // from 0 to kMaxStoredBodySize.
    static constexpr int StoredBodySize(int size)
    {
        return size < 0 ? 0 : size > kMaxStoredBodySize ? kMaxStoredBodySize : size;
    }
    static constexpr float kMinStoredZoom = 1.0f / 1024.0f;
    // A stored scroll origin (pixels) lies beyond any place a schematic reaches at kMaxZoom
    // past this bound: a damaged record's origin is held within it.
    static constexpr float kMaxScrollOrigin = 1.0e8f;
    // The zoom a view takes for a wanted one: finite values from 1.0 to kMaxZoom as they are,
    // larger finite ones kMaxZoom, anything else (NaN and infinity too) 1.0.
    static float ViewZoom(float zoom);
    float GetZoom() const { return m_zoom; }
    // Stores ViewZoom(zoom).
    void SetZoom(float zoom);
    // The zoom as a document stores it, without SetZoom's lower limit: held within
    // kMinStoredZoom to kMaxZoom; a value that is not a positive finite number (a damaged
    // file) keeps the current zoom.
    void SetStoredZoom(float zoom);
    void GetScrollOrigin(float& x, float& y) const { x = m_scrollX; y = m_scrollY; }
    void SetScrollOrigin(float x, float y) { m_scrollX = x; m_scrollY = y; }
    short GetLinkId() const { return m_linkId; }
    void SetLinkId(short id) { m_linkId = id; }
    BYTE GetPanelState(int k) const { return k == 0 || k == 1 ? m_panelState[k] : 0; }
    void SetPanelState(BYTE left, BYTE up) { m_panelState[0] = left; m_panelState[1] = up; }

    // Format version the links inside were stored with: the current version at construction,
    // the stored value for records of version 1.
    short GetRecordVersion() const { return m_recordVersion; }
    void SetRecordVersion(short version) { m_recordVersion = version; }
    // 1 while the front panel is in edit mode (its controls ignore the mouse); not stored.
    BYTE GetPanelEdit() const { return m_panelEdit; }
    void SetPanelEdit(BYTE edit) { m_panelEdit = edit; }
    BYTE GetModuleFlags() const { return m_moduleFlags; }
    void SetModuleFlags(BYTE flags) { m_moduleFlags = flags; }
    bool IsExcludedFromExport() const { return (m_moduleFlags & kFlagExcludeFromExport) != 0; }

    // The Preset Manager field: the manager serving this module, set by a Preset Manager made
    // inside it (or stored by the preset-list build); null when the module keeps none. The
    // schematic's preset walks descend only into sub-modules that keep none.
    CPresetManagerBase* GetOwnPresetManager() const { return m_pPresetManager; }
    void SetPresetManager(CPresetManagerBase* manager) { m_pPresetManager = manager; }

    // ===== the body on the parent's schematic: geometry, drawing, hit tests, panel forwards
    // and the switch between panels (ModuleDraw.cpp) =====
    //
    // The body is the module's box, or the panel of its shown GUI, W x H grid squares (the
    // shown GUI's body size, else the module's own), drawn at grid (x - 1, y). Pixels are grid
    // squares times the zoom of the view the module is drawn in (its parent's); a zoom that is
    // not a positive number draws nothing and hits nothing. GUI thread only.

    // (trunc((x - 2) z), trunc(y z), trunc((W + 2) z), trunc(H z)): the connector columns
    // included.
    void GetRect(int& x, int& y, int& width, int& height, float zoom) override;
    // With dx, dy the pixel relative to the grid position (truncated): -2z <= dx <= W z and
    // 0 <= dy <= H z, both edges included.
    bool HitTest(int px, int py, float zoom) override;
    // The body rectangle placed at grid (gridX, gridY), outlined with a 3-pixel green pen.
    void DrawHighlight(gdip::Graphics* graphics, float zoom, int gridX, int gridY) override;
    // Without positionSource the body (box, labels, panel frame, export-exclusion border,
    // shared-link-id symbol, caption); then the shown panel (at positionSource's grid
    // position when one is given; clip in the graphics' pixels); unless the engine draws a
    // preview: the wireless icon, the properties button and the connectors.
    void Draw(gdip::Graphics* graphics, float zoom, CInstCustom* positionSource, gdip::RectF* clip) override;
    // The inside for the window: the debug line of a module entered through a Ref, then the
    // schematic's components and links (CSchematic::Draw with these arguments) with the
    // graphics moved by minus the origin (pixels) for the time of the drawing.
    void DrawInside(gdip::Graphics* graphics, float zoom, float originX, float originY,
                    const CArrayT<CInstCustom*>& only, const CArrayT<CInstCustom*>& except, bool filterLinks,
                    CInstCustom* positionSource, gdip::RectF* clip, bool panelsAsConnectors, bool componentsFirst,
                    bool noLinks);
    // DrawInside at the module's own zoom and scroll origin; the Full form with nothing
    // selected or left out, links over the components as "Links on top" says.
    void DrawInsideAt(gdip::Graphics* graphics, const CArrayT<CInstCustom*>& only,
                      const CArrayT<CInstCustom*>& except, bool filterLinks, CInstCustom* positionSource,
                      gdip::RectF* clip, bool panelsAsConnectors, bool componentsFirst, bool noLinks);
    void DrawInsideFull(gdip::Graphics* graphics);

    // Panel forwards; each gives the neutral answer without a shown GUI. x, y in grid squares
    // relative to the module's grid position.
    // A click on the body: the shown panel takes it, its coordinates in the squares of the
    // view the module is drawn in (the panel makes them relative); for a button-down or
    // double-click the engine's module under the mouse is this module meanwhile.
    void OnMouse(CMouseMsg* msg) override;
    bool HitTestView(float x, float y) override;
    // The item is one of the GUI components the shown panel's chain reaches.
    bool PanelContains(CInstCustom* item);
    // Inside the shown panel's view rectangle, the panel's hit test (HitEditArea) and mouse
    // cursor (HitDragHandle: 0 where the panel asks for none) at the point relative to the
    // view's corner; HitDragHandle takes pixels of the parent's view.
    bool HitEditArea(float x, float y) override;
    int HitDragHandle(int px, int py) override;
    // The shown panel's view rectangle, its automatic parts recomputed.
    void SetViewArea(float x, float y, float width, float height);
    // Bit k (0 left, 1 top, 2 width, 3 height) of the shown panel's automatic view parts.
    bool IsViewAuto(int k) const;
    // The body size: the shown GUI's, else the module's own.
    int GetPanelGuiWidth() const { return BodyWidth(); }
    int GetPanelGuiHeight() const { return BodyHeight(); }
    // The receivers of the one transmitter the shown panel's output feeds.
    bool CollectPanelReceivers(CPtrArray& receivers, CInstWirelessOut*& transmitter);
    // The GUI components the shown panel's first output reaches (new call id), in the order
    // they report themselves; false without a shown panel or output.
    bool CollectPanelObjects(CPtrArray& objects);

    // The panel switch. ToggleProperties opens the properties panel (its components' panels
    // made, wireless relinked, values written) or closes it back to the kept front panel (or
    // none); ToggleFrontPanel shows or hides the front panel (closing an open properties
    // panel). With "Animate modules" on, an engine and a window, the body grows or shrinks in
    // steps, width first, each step repainted at once; an opening properties panel pushes
    // the module left and up to stay in the window (the panel state bytes), a closing one
    // gives that back.
    void ToggleProperties();
    void ToggleFrontPanel();
    // The Module GUI's visibility flag (false without one), and flipping it.
    bool IsModuleGuiVisible() const;
    void ToggleModuleGuiVisible();
    // Whether the auto-link option is offered: (on, or the module has no GUI of that kind)
    // and ("Advanced Mode", or every inside component is in the category). Toggle: enables
    // a missing or off auto-link, else switches it off and lays the body out again.
    bool NeedsGuiAutoLink() const;
    bool NeedsPropertiesAutoLink() const;
    // The second half of both: "Advanced Mode", or every inside component in the category.
    bool AllComponentsAgree() const;
    void ToggleGuiAutoLink();
    void TogglePropertiesAutoLink();
    // The inside "Tooltip Help" text with every backslash-n pair turned into a line feed;
    // empty without one.
    CString GetTooltipText();

private:
    // Pixels per grid square of the view the module is drawn in: the parent module's zoom (the
    // module's own without a parent); 1.0 for a zoom that is not a positive number, so that
    // the pixel forms never divide by zero.
    float ParentZoom() const;
    void DrawBody(gdip::Graphics* graphics, float zoom);
    void DrawInputLabels(gdip::Graphics* graphics, float zoom, float x, float y, float width);
    void DrawDecorations(gdip::Graphics* graphics, float zoom);
    // Makes the target (a GUI of the list, or null for the plain box) the shown GUI, in width
    // then height steps repainted through the window when animating; moveModule for the
    // properties panel switch. Then the body is laid out again.
    void SwitchPanel(CInstCustom* target, bool moveModule);
    // ===== end of the body block =====

    // Output pin i's input 0 and input pin i's output 0; null for a bad index or missing pin.
    CConnIn* PinInput(short i) const;
    CConnOut* PinOutput(short i) const;
    // The panel face of the shown GUI; null without one.
    CModulePanel* ShownPanel() const;
    // The type wave into every input whose pin is a stream pin, each with a new call id.
    void SendStreamPinWaves();
    // Reads an auto-link's record for the record's "on" byte: the auto-link is switched on
    // (made when missing) unless the module has a GUI of its own, in which case one is made
    // switched off so that its record is still consumed.
    void LoadGuiAutoLink(CArchive& ar, int version);
    void LoadPropertiesAutoLink(CArchive& ar, int version);
    // Writes the export stream of the kind into the archive; the chosen name, or empty.
    void WriteExportStream(bool plugin, CString& name, CArchive& ar);
    void Export(bool plugin);
    // The zoom the export streams record: the parent's (the view the module is placed in).
    float ExportZoom() const;
    // Renumbers and places the connectors of both arrays as they stand.
    void PlaceConnectors();
    // What the connectors need: 2 x max(inputs, outputs) + 2 grid squares.
    int NeededHeight() const;
    // The body size the connectors are placed against: the shown panel GUI's when one is shown
    // (the panel components provide it), else the module's.
    int BodyWidth() const;
    int BodyHeight() const;
    void SetBodySize(int width, int height);
    // SetEditWidth after the truncation: width at least 2, height at least what the
    // connectors need, then the connectors are arranged.
    void ResizeBody(int width, int height);

    CArrayT<CInstCustom*> m_guis;     // not owned
    int m_width = kDefaultWidth;      // grid squares
    int m_height = kDefaultHeight;
    CModuleAutoLink* m_pGuiAutoLink = nullptr;         // owned
    CModuleAutoLink* m_pPropertiesAutoLink = nullptr;  // owned
    CSynth* m_pSynth;                 // the engine of the tree; not owned
    int m_lastTypeChangeId = -1;      // call id of the last type wave turned back upstream
    CArrayT<CInstAllOut*> m_outPins;  // entry i stands for output connector i; not owned
    CArrayT<CInstAllIn*> m_inPins;    // entry i stands for input connector i; not owned
    // Engine-tracked components of the inside unregistered by Disconnect; not owned.
    CArrayT<CInstCustom*> m_detached;
    float m_scrollX = 0.0f;           // origin of the inside view, grid squares
    float m_scrollY = 0.0f;
    CInstCustom* m_pToChildMguis = nullptr;    // not owned
    CInstCustom* m_pToChildPresets = nullptr;  // not owned
    CPresetManagerBase* m_pPresetManager = nullptr;  // not owned (the schematic owns it)
    CInstCustom* m_pShownGui = nullptr;              // not owned
    CInstCustom* m_pKeptModuleGui = nullptr;         // not owned
    CSchematic* m_pSchematic;         // owned; made by the constructor
    float m_zoom;                     // pixels per grid square of the inside view
    int m_listBase = -1;
    int m_listCount = 0;
    short m_recordVersion;
    BYTE m_panelState[2] = {0, 0};    // grid squares moved left and up for the properties panel
    BYTE m_moduleFlags = 0;
    BYTE m_panelEdit = 0;
    short m_linkId = 0;               // 0 = none
};

// The component as a module: itself when it is one; null for null and for any other component.
inline CInstModule* ModuleOf(CInstCustom* component)
{
    return component && component->IsModule() ? static_cast<CInstModule*>(component) : nullptr;
}

// A prefab panel module from the program's "MODULE" resource of that id
// (model/resources/ProgramResources.h): a module without parent with the engine, the Module symbol
// and grid position (0, 0), read from the resource's record with the version its header gives, link
// id 0, evaluated. The caller owns it. Null when the program has no such resource or its header
// does not fit it; a record that does not read raises CArchiveException (nothing is left behind).
CInstModule* CreateModuleFromResource(int resourceId, CSynth* engine);

// The first component that starts a link into the GUI's input 0 and is a "To Parent MGUI";
// null for none (and for a null GUI).
CInstCustom* FindFeedingToParentMgui(CInstCustom* gui);
// Whether target is reached from the component by following the links of output 0 downstream
// (and from each component reached, its output 0 again). Each component is visited once, so a
// chain that loops back ends.
bool IsReachedFromOutput0(CInstCustom* from, const CInstCustom* target);

// Whether a module of the tree below root (root included, skip and its subtree left out) has
// the link id; ids below 1 never match.
bool FindModuleWithLinkId(short linkId, CInstModule* root, const CInstModule* skip);

// The messages of an export's archive writer result: 1003 the target is in use, 1004 nothing
// to do, 1005 the target could not be written (named); nothing for the others. name is the
// name chosen in the dialog, target the path of the exported file.
void ReportExportResult(int result, bool plugin, const CString& name, const CString& target);
