// CInstCustom: the base class of every component.
//
// A component owns its input and output connectors (made from the symbol of its type when it
// is constructed, deleted with it), knows its symbol, the module whose schematic holds it, its
// grid position and its caption, and declares the whole table of virtual operations through
// which the schematic window, the engine, the enclosing module and the link protocol reach it.
// The base answers every operation with a neutral default, so a component class overrides only
// what it uses.
//
// Link protocol: R2L_ operations are requests that arrive at an output (i = output index) and
// are answered; L2R_ operations are notifications that arrive at an input (i = input index).
// Every exchange of one evaluation carries one call id (NewCallId); Bus forms carry the name of
// a bus element first. Values handed back as pointers belong to the answering component and
// stay valid until its next answer of that kind or its destruction; the asker never frees them.
//
// Threads: components live on the GUI thread (construction, records, cloning, drawing, edits
// and most messages). MIDI input and the "Trigger Thread" component send messages through
// components from other threads without the engine lock; code-generation requests run on the
// thread that rebuilds code while it holds the engine lock. The base's own state
// (m_lastCallId, the position bytes) is written without a lock.
#pragma once

#include <vector>

#include "platform/Collections.h"
#include "platform/Object.h"
#include "platform/String.h"
#include "platform/Types.h"

// Opaque types of the operation table. Each is defined by the subsystem that makes the value;
// the base only passes pointers to them along.
namespace gdip {
class Bitmap;
class Font;
class Graphics;
class Pen;
class Region;
class StringFormat;
struct RectF;  // an Area: x, y, width, height in grid squares
}  // namespace gdip
class CArchive;
class CCodeUnit;
class CCompileInstList;   // voice-init record passed along R2L_InitData
class CConnIn;
class CConnOut;
class CDatabase;          // the connection a DataBase link carries
class CHeapCellArray;     // PointArray value
class CInstModule;
class CLink;
class CMem;               // Mem, MemMono and MemStereo value
class CMouseMsg;
class CParserRule;        // the rule a Rule link answers
class CPresetWriter;      // target of L2R_SavePresets
class CPropertiesHelper;
class CRecordset;         // the record set a RecordSet link pushes
class CSchematicWndFace;
class CSoundProcess;
class CSymbol;
class CSynth;
class CValueArray;        // Graph value
class CVoiceEvent;
class CVstParamInfo;
class CZVBitmap;

class CInstCustom : public CObject {
public:
    // engine: the engine of the tree the component joins (not stored by the base; subclasses
    // may keep it); parent: the module that will hold it, or null; symbol: the symbol of its
    // type, or null; x, y: grid position. With a symbol other than the Module's (type id 1),
    // one connector per symbol pin is made, outputs first, each array numbered 0, 1, 2, ...
    CInstCustom(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Deletes the inputs, then the outputs; deleting a connector deletes its links.
    ~CInstCustom() override;
    CInstCustom(const CInstCustom&) = delete;
    CInstCustom& operator=(const CInstCustom&) = delete;

    // ----- the operation table, in its order -----

    // Drawing and hit testing in the schematic, on the window's graphics in pixels; zoom is
    // pixels per grid square. Nothing is drawn without a symbol.
    //
    // Draw: the shadows (DrawShadow), the symbol at the grid position, every output pin and
    // then every input pin, and the caption label above (drawn also for an empty caption).
    // positionSource and clip are read by the Module only (its panel drawn at another
    // component's position, the part of the window being painted); the base ignores them.
    virtual void Draw(gdip::Graphics* graphics, float zoom, CInstCustom* positionSource, gdip::RectF* clip);
    // The component at pixel (px, py) while it is dragged: the shadow stays at the stored
    // position, the symbol snaps to the whole squares (trunc(px / zoom), trunc(py / zoom)), the
    // pins follow the exact position. Nothing at zoom 0.
    virtual void DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom);
    virtual void DrawBodyAt(float x, float y, gdip::Graphics* graphics, float scale);
    // Every output pin, then every input pin, at the grid position; nothing else.
    virtual void DrawConnectors(gdip::Graphics* graphics, float zoom);
    // Point (pixels) inside GetRect, both edges included; false without a rectangle.
    virtual bool HitTest(int px, int py, float zoom);
    // The selection frame: the symbol's bounds placed at grid (gridX, gridY), outlined with a
    // 3-pixel green pen (CSymbol::DrawBoundsGdi).
    virtual void DrawHighlight(gdip::Graphics* graphics, float zoom, int gridX, int gridY);
    virtual int Reserved1();
    virtual int Reserved2(int value);
    virtual void SetOutIndex(int index);
    virtual void SetInIndex(int index);
    // The symbol's bounds at the grid position, in whole pixels (truncated); without symbol
    // the four outputs are left as they are.
    virtual void GetRect(int& x, int& y, int& width, int& height, float zoom);
    virtual void BeforeChange();
    virtual void AfterChange();
    virtual bool OwnsControl(int controlId);
    virtual void OnControlChanged();
    virtual void OnProcessRemoved(CSoundProcess* process);
    // The common record: LoadBin reads x, y, caption, then LoadBinData (the type id before the
    // record is read by the schematic reader); SaveBin writes the s16 type id (only with a
    // symbol), x, y, caption, then SaveBinData. version is the format version of the stream.
    virtual void LoadBin(CArchive& ar, int version);
    virtual void SaveBin(CArchive& ar);
    virtual void OnMouse(CMouseMsg* msg);
    virtual bool HitEditArea(float x, float y);
    // The subclass's own data, after the common record.
    virtual void LoadBinData(CArchive& ar, int version);
    virtual void SaveBinData(CArchive& ar);
    virtual void OnDataReady();
    // Called on the audio thread once per block with its frame count (per-block pass).
    virtual void ProcessBlock(int frameCount);
    virtual void CreateControls(CSchematicWndFace* window, float zoom, float scrollX, float scrollY);
    // Position changes in grid squares; each byte wraps modulo 256.
    virtual void OffsetPosition(int dx, int dy, float zoom);
    virtual void SetPosition(int x, int y, float zoom);
    virtual void MoveBy(int dx, int dy, float zoom);
    virtual void DestroyControls();
    virtual void Reserved3(int arg1, int arg2, int arg3);
    // Poly sections: compile voice code (pass id, main data block); lay out section cells.
    virtual void vCompile(int passId, BYTE* dataBlock);
    virtual void AllocateSection(int passId, int* cursor);
    virtual void StartLane(int callId, CSoundProcess* process, int lane);
    virtual void InitLane(int callId, CSoundProcess* process, int lane);
    virtual void RunInitCode(int callId, CSoundProcess* process);
    virtual void AddProcess(CSoundProcess* process);
    virtual BYTE GetX();
    virtual BYTE GetY();
    // Width and height in grid squares, while the user resizes a resizable component.
    virtual void SetEditWidth(float width, float height);
    virtual bool IsResizable();
    virtual void EndDrag(int arg1, int arg2, int arg3);
    virtual void DragTo(int arg, int px, int py, gdip::Graphics* graphics);
    virtual void DrawPanel(float offsetX, float offsetY, gdip::Graphics* graphics, float scale);
    virtual bool HitTestView(float x, float y);
    virtual void Evaluate();
    // The symbol carries the tag (exact compare); false without symbol.
    virtual bool HasTag(const char* tag);
    virtual void InputLinksChanged(short i);
    // After the link set of output i changed: a generic Stream output that lost its last link
    // and a different type turns back to Stream, and so do the generic Stream inputs, each
    // asking upstream with a new call id to follow.
    virtual void OutputLinksChanged(short i);

    // Code-generation requests (engine lock held).
    virtual void R2L_AllocateOffsets(int callId, int* cursor, short i);
    virtual void R2L_BusAllocateOffsets(CString name, int callId, int* cursor, short i);
    virtual int R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short i);
    virtual int R2L_BusCompile(CString name, int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos,
                               short i);
    virtual void R2L_InitData(int callId, CCompileInstList* record, short i);
    virtual void R2L_InitLane(int callId, CSoundProcess* process, int lane, short i);
    virtual void R2L_BusInitLane(CString name, int callId, CSoundProcess* process, int lane, short i);
    virtual void R2L_InitSound(CString name, int callId, CCompileInstList* record, short i);
    // Byte offset of the output's 16-byte cell in the data block. The two offset requests
    // only read the last layout: the thread that builds may ask them without the lock.
    virtual int R2L_GetOffset(short i);
    virtual int R2L_BusGetOffset(CString name, short i);
    // View-chain capture: link is the link through which the request arrived.
    virtual void R2L_SetCapture(int callId, CLink* link, short i);
    virtual void R2L_ReleaseCapture(int callId, short i);

    // Value requests.
    virtual float R2L_GetFloat(int callId, short i);
    virtual int R2L_GetInt(int callId, short i);
    // context: the Ref component through which the value is used, or null (always null when
    // the request travels through an input connector).
    virtual CString R2L_GetString(int callId, short i, CInstCustom* context);
    virtual gdip::RectF* R2L_GetArea(int callId, short i);
    // Pointer to an ARGB word (alpha in the top byte).
    virtual DWORD* R2L_GetColor(int callId, short i);
    // scale: pixels per grid square.
    virtual gdip::Pen* R2L_GetPen(int callId, float scale, short i);
    virtual CHeapCellArray* R2L_GetPointArray(int callId, short i);
    virtual bool R2L_GetBoolean(int callId, short i);
    virtual gdip::Font* R2L_GetFont(int callId, float scale, short i);
    virtual CZVBitmap* R2L_GetZVBitmap(int callId, short i);
    virtual gdip::StringFormat* R2L_GetStringFormat(int callId, short i);
    virtual CValueArray* R2L_GetGraph(int callId, short i);
    virtual CCodeUnit* R2L_GetCode(int callId, short i);
    virtual float R2L_BusGetFloat(CString name, int callId, short i);
    virtual int R2L_BusGetInt(CString name, int callId, short i);
    virtual CString R2L_BusGetString(CString name, int callId, short i);
    virtual gdip::RectF* R2L_BusGetArea(CString name, int callId, short i);
    virtual DWORD* R2L_BusGetColor(CString name, int callId, short i);
    virtual CValueArray* R2L_BusGetGraph(CString name, int callId, short i);
    virtual gdip::Pen* R2L_BusGetPen(CString name, int callId, float scale, short i);
    virtual bool R2L_GetVstCanDo(int callId, CString text, short i);
    virtual CVstParamInfo* R2L_GetParamInfo(int callId, int paramIndex, short i);
    virtual CInstCustom* R2L_GetInstCustom(int callId, short i);
    virtual void R2L_Invalidate(int callId, short i);
    virtual void R2L_InvalidateRegion(int callId, gdip::Region* region, short i);
    virtual void* Reserved4(int arg1, int arg2);
    virtual void R2L_GetProcessInsts(int callId, CPtrArray* list, short i);
    // preset: the component whose parameter changed.
    virtual void R2L_PresetChange(int callId, CInstCustom* preset, short i);

    // Notifications.
    virtual void L2R_TriggerId(int callId, short i);
    virtual void L2R_BusTriggerId(CString name, int callId, short i);
    // status 0x80..0xE0, channel 1 to 16, data bytes 0 to 127.
    virtual void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i);
    virtual void L2R_MidiAllNotesOff(int callId, short i);
    virtual void L2R_Reserved1(int callId, int arg, short i);
    virtual void L2R_Reserved2(int arg1, int arg2, int arg3, short i);
    virtual void L2R_GetCompileInsts(int callId, CPtrArray* list, short i);
    virtual void L2R_BusGetCompileInsts(CString name, int callId, CPtrArray* list, short i);
    virtual void L2R_GetGuiInsts(int callId, CPtrArray* list, short i);
    virtual void L2R_GetPresetInsts(CPtrArray* list, short i);
    virtual void L2R_MouseEvent(int callId, CMouseMsg* msg, short i);
    // Offsets in pixels, scale in pixels per grid square; context: the Ref component whose item
    // base Var components use while the draw passes (null when a chain starts); clip or null.
    virtual void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                          short i, CInstCustom* context, gdip::RectF* clip);
    // flag is passed along unchanged; x, y in grid squares.
    virtual bool L2R_HitTest(int flag, int callId, float x, float y, short i);
    virtual int L2R_GetInputType(int callId, short i);
    virtual void L2R_Reserved3(int callId, int arg, int typeId, short i);
    virtual void L2R_SetVstParameter(int callId, int index, float value, short i);
    virtual void L2R_SetNProgs(int count, short i);
    virtual void L2R_SetCurrentProg(int program, short i);
    virtual void L2R_SavePresets(CPresetWriter* writer, short i);
    virtual void L2R_SaveCurrentProg(short i);
    virtual void L2R_SetLock(int lock, short i);
    virtual CParserRule* L2R_GetRule(int callId, short i);

    // Takes the component's links out of the other components and the schematic, keeping them
    // in its own connectors (for an undoable removal); Reconnect puts them back in the reverse
    // order, so that every list comes back as it was.
    virtual void Disconnect();
    virtual void Reconnect();
    virtual void SetTextFromArray(const CStringArray* texts);
    // Shows "Error: GetData" and answers a new empty array that the caller owns.
    virtual CPtrArray* GetData();
    virtual void CopyValueFrom(CInstCustom* other);
    virtual int HitDragHandle(int px, int py);
    // Takes a name-table index, not a type id (see symbols/ConnType.h).
    virtual bool HasConnectorType(int index);
    virtual bool IsTabStop();
    virtual void BeginEdit();
    // The name and description of the component's type, as its family's makers row gives them
    // (GetFactoryName and GetFactoryDescription of its symbol's id); empty without a symbol.
    // A class overrides them only where they depend on its state.
    virtual CString GetName();
    virtual CString GetDescription();
    virtual bool IsModule();
    virtual void AfterCompile();
    virtual bool IsComponentProxy();
    virtual int IsFlagged();
    virtual void CollectItems(CPtrArray* items);
    virtual void SetListIndex(int index);
    virtual bool RedrawAllOnEdit();
    // A copy through the common record at the end of the target's schematic, without links;
    // null for a null target, a component without symbol or a type the factory does not make.
    virtual CInstCustom* Clone(CInstModule* target);
    // Type tests and changes; an index outside the array answers false or does nothing.
    virtual bool IsInputTemplate(short k);
    virtual bool IsOutputTemplate(short k);
    virtual void SetInputType(short k, int type);
    virtual void SetOutputType(short k, int type);
    virtual bool IsModuleOutput(int arg);
    virtual bool IsModuleInput(int arg);
    // Whether a new or removed link on input i sends the component a trigger.
    virtual bool TriggerOnLink(short i);
    virtual void FreeProcesses();
    // x, y, width, height are in-out: an area in grid squares answered in window pixels.
    virtual bool R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height, short i);
    virtual bool IsToParentMgui();
    virtual bool IsToParentManager();
    virtual CConnIn* GetInputAt(int k);
    virtual void Reserved5(CPtrArray* list);
    virtual void OnLaneStart(int callId, CSoundProcess* process, int lane);
    virtual void AfterLaneStart(int callId, CSoundProcess* process, int lane);
    virtual bool IsTimer();
    virtual int GetDataSize(int callId);
    virtual void FreeSharedData();
    virtual void L2R_ReLink(int callId, short i);
    // changed: the component whose data offsets changed.
    virtual void L2R_OffsetChange(CInstCustom* changed, short i);
    virtual void L2R_DataChange(int arg, short i);
    virtual std::vector<gdip::Bitmap*>* R2L_GetBitmapArray(int callId, short i);
    virtual gdip::Bitmap* R2L_GetBitmap(int callId, short i);
    virtual std::vector<CString>* R2L_GetStringArray(int callId, short i);
    virtual std::vector<int>* R2L_GetIntArray(int callId, short i);
    virtual CMem* R2L_GetMem(int callId, short i);
    virtual std::vector<CMem*>* R2L_GetMemArray(int callId, short i);
    virtual std::vector<float>* R2L_GetFloatArray(int callId, short i);
    virtual void Unregister();
    virtual void Register();
    // The type wave: passed on once per call id from every output.
    virtual void L2R_InOutTypeChanged(int callId, short i);
    virtual int R2L_GetCodeSize(int callId, int stage, short i);
    virtual void L2R_BusReLink(CString name, int callId, short i);
    virtual void L2R_BusOffsetChange(CInstCustom* changed, CString name, short i);
    // Once per call id: every generic Stream pin of the symbol takes the type, and the inputs
    // pass the request upstream.
    virtual void R2L_SetInOutType(int callId, int type, short i);
    virtual bool IsEditableData();
    virtual void OnPropertiesChanged(int callId, int value);
    virtual bool GetFlag();
    virtual CPropertiesHelper* GetProperties();
    virtual void ToggleFlag();
    virtual bool IsWirelessInput();
    virtual bool IsWirelessOutput();
    // The simple-mode test: whether the component belongs to the plain set.
    virtual bool IsInCategory();
    virtual void L2R_GetWirelessOuts(int callId, CPtrArray* list, short i);
    virtual bool IsInputStream(short k);
    virtual bool IsOutputStream(short k);
    // Cursor id, -1 for none; x, y in grid squares.
    virtual int L2R_GetMouseCursor(int callId, short i, float x, float y);
    virtual gdip::RectF* R2L_GetViewArea(int callId, short i);
    virtual void L2R_ViewAreaChanged(int callId, short i);
    // The relink wave: passed on once per call id from every output.
    virtual void L2R_RelinkInLinksChanged(int callId, short i);
    // Evaluate inside a redraw freeze of the engine.
    virtual void Reevaluate();
    virtual CDatabase* R2L_GetDataBase(int callId, short i);
    virtual void L2R_RecordSet(int callId, CRecordset* recordSet, short i);
    virtual std::vector<float>* R2L_BusGetFloatArray(CString name, int callId, short i);
    virtual std::vector<CString>* R2L_BusGetStringArray(CString name, int callId, short i);
    virtual CConnIn* GetInputForNewLink(int k);
    virtual CConnOut* GetOutputForNewLink(int k);
    virtual void Reserved6(int arg1, int arg2);
    virtual void UpdateLaneFrequency(int callId, CSoundProcess* process, int lane);
    virtual void L2R_VoiceOn(int callId, CVoiceEvent* voice, short i);
    virtual void EditIdle();
    virtual void Reserved7(CString name, int arg1, int arg2, int arg3);
    virtual void CreatePropertiesPanel();
    virtual void WriteProperties();
    virtual void DeletePropertiesPanel();
    // The engine: asks the parent (a Module answers its own); null outside any module.
    virtual CSynth* GetTopLevel();
    virtual void BindProcessData();
    virtual bool Reserved8();
    // Pointer to 25 floats, row-major 5 x 5.
    virtual float* R2L_GetColourMatrix(int callId, short i);
    virtual float* R2L_BusGetColourMatrix(CString name, int callId, short i);
    virtual void SampleRateChanged();
    virtual bool L2R_AmIRunning(int callId, short i);

    // ----- non-virtual -----

    // A fresh call id from the engine's counter, or from one process-wide counter for a
    // component without engine. Any thread; each id is handed out once.
    int NewCallId();
    // The symbol's shadow at the grid position (when there is a symbol), then the shadow of
    // every output pin and every input pin.
    void DrawShadow(gdip::Graphics* graphics, float zoom);
    // The shadows of every output, then every input connector, at the grid position.
    void DrawConnectorShadows(gdip::Graphics* graphics, float zoom);
    // The first connector in array order whose grid point (gx, gy) has the pixel strictly
    // inside the square (gx - 1) x zoom < px < (gx + 1) x zoom, the same for y: two squares
    // wide, centred on the pin, edges excluded. Null when none matches.
    CConnOut* FindOutputAt(int px, int py, float zoom) const;
    CConnIn* FindInputAt(int px, int py, float zoom) const;

    // A text the user gave the component outside the schematic (a path picked in a chooser):
    // one undoable edit of the engine's schematic window, which hands newText to
    // SetTextFromArray (and its undo oldText); where no window records it (none yet while the
    // player loads its module and its After Load components run, none left once it closed,
    // a window face that keeps no history) newText goes straight to SetTextFromArray, as the
    // edit would give it. GUI thread only.
    void ApplyTextEdit(const CString& oldText, const CString& newText);

    // True when the given component is an ancestor of this one (the component itself is not).
    bool IsInside(const CInstCustom* component) const;
    // True without engine, otherwise while the engine fans a trigger out to several links.
    bool IsRunning();

    // The component's type id: its symbol's id, 0 without symbol.
    int GetTypeId() const;
    // The symbol of the component's type (named so as not to hide the library's GetSymbol(id)).
    const CSymbol* GetTypeSymbol() const { return m_pSymbol; }
    CInstCustom* GetParent() const { return m_pParent; }
    const CString& GetCaption() const { return m_caption; }
    void SetCaption(const CString& caption) { m_caption = caption; }
    BYTE GetGridX() const { return m_x; }
    BYTE GetGridY() const { return m_y; }
    // Slot in the module's schematic; -1 until the schematic places the component.
    short GetSchematicIndex() const { return m_schematicIndex; }
    void SetSchematicIndex(short index) { m_schematicIndex = index; }
    // Whether the parent module's schematic holds this component at its own slot (a placed
    // component, not one being built or taken out).
    bool StandsAtOwnIndex() const;

    int GetInputCount() const { return m_inputs.GetSize(); }
    int GetOutputCount() const { return m_outputs.GetSize(); }
    // Null for an index outside the array.
    CConnIn* GetInput(int k) const;
    CConnOut* GetOutput(int k) const;

protected:
    // Every output pin, then every input pin, at grid (x, y).
    void DrawPins(gdip::Graphics* graphics, float zoom, float x, float y) const;
    // The caption label whose left edge is at pixel px, 1.5 squares above pixel py, as wide as
    // the symbol. Needs a symbol.
    void DrawCaptionLabel(gdip::Graphics* graphics, float px, float py, float zoom) const;

    CArrayT<CConnIn*> m_inputs;    // owned; position = input index
    CArrayT<CConnOut*> m_outputs;  // owned; position = output index
    CInstCustom* m_pParent;        // the module holding the component; not owned
    const CSymbol* m_pSymbol;      // not owned (the library outlives every component)
    CString m_caption;
    // Call id last seen by the retyping and relink waves (L2R_InOutTypeChanged,
    // L2R_RelinkInLinksChanged and R2L_SetInOutType share it); -1 after construction.
    int m_lastCallId;
    short m_schematicIndex;
    BYTE m_x;  // grid squares
    BYTE m_y;
};
