// CConnOut: an output connector, the left end of links.
//
// Every output pin of a component is one output connector, made from the component's symbol
// and typed by the symbol pin (or, after a change of type, the output pin prototype) it is
// bound to. It keeps the links that start here in link order, answers the requests that
// arrive through a link by asking its owner's operation with its own output index, and sends
// notifications from its owner to every linked input. Float, Int, Boolean and String requests
// of another value type than the output's are converted (see Conversions.h).
//
// Value tap: a Float, Int or Boolean output that stream code reads answers the code-build
// requests R2L_AllocateOffsets, R2L_InitData, R2L_InitLane and R2L_GetOffset itself: it takes
// one 16-byte cell that the generated code reads, and keeps one lane cell per (sound process,
// lane) into which SendTrigger stores every new value (ValueTap.h). Other outputs pass these
// requests to their owner.
//
// Link order: each link carries its position in this list (CLink::GetStartPos); after every
// renumbering it equals the link's index. It is the order in which senders serve the links and
// what the link record stores, in one byte: a connector holds at most kMaxConnectorLinks links.
//
// Threads: the link list changes on the GUI thread only. Handlers and senders run on the thread
// that asks or sends (GUI, MIDI input callback, worker threads) without the engine lock; the
// code-build requests run with the engine lock held. The tap's cell list has a lock of its own
// (ValueTap.h); the tap itself is made once and published atomically.
#pragma once

#include <atomic>
#include <vector>

#include "model/InstCustom.h"
#include "platform/Collections.h"
#include "platform/Object.h"
#include "platform/String.h"
#include "platform/Types.h"

class CSymbolOutPin;
class CValueTap;
class CValueTapCell;

// Positions in a connector's link list are stored in one byte.
constexpr int kMaxConnectorLinks = 256;

class CConnOut : public CObject {
public:
    // No links, no pin (no type), empty label, index 0; offsets in grid squares from the owner.
    CConnOut(CInstCustom* owner, BYTE offsetX, BYTE offsetY);
    // Every link is taken out of its input connector (unless detached there) and of its
    // schematic, and deleted; then the value tap's cells are deleted, this output leaving the
    // output list of each cell's sound process (under the engine lock).
    ~CConnOut() override;
    CConnOut(const CConnOut&) = delete;
    CConnOut& operator=(const CConnOut&) = delete;

    // The four operations a link reaches through the virtual table.
    virtual bool R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height);
    virtual int L2R_GetMouseCursor(int callId, float x, float y);
    virtual gdip::RectF* R2L_GetViewArea(int callId);
    virtual void L2R_ViewAreaChanged(int callId);

    // ----- construction and type -----

    // The output pin prototype of the type: 0 clears the pin (no type); an id without a
    // prototype (a damaged record) is refused and the pin kept. Answers whether it was taken.
    bool SetType(int type);
    // Binds a symbol pin or prototype directly.
    void SetPin(const CSymbolOutPin* pin) { m_pPin = pin; }
    const CSymbolOutPin* GetPin() const { return m_pPin; }
    // The pin's connector type, 0 without a pin.
    int GetTypeId() const;
    // The connector's own label, else the pin's label.
    CString GetLabel() const;
    void SetLabel(const CString& label) { m_label = label; }
    // Grid position: owner position + offset, summed as integers.
    int GetX() const;
    int GetY() const;
    int GetGridX() const { return GetX(); }
    int GetGridY() const { return GetY(); }
    BYTE GetOffsetX() const { return m_offsetX; }
    BYTE GetOffsetY() const { return m_offsetY; }
    void SetOffset(BYTE x, BYTE y) { m_offsetX = x; m_offsetY = y; }
    // The link colour of the pin's glyph; false without a glyph.
    bool GetPinGlyph(int& alpha, int& red, int& green, int& blue) const;
    // The pin's glyph at (x + offset, y + offset) in grid squares, zoom in pixels per grid
    // square; x, y are the owner's position as the component's drawing passes it (fractional
    // while a component is dragged). Nothing without a pin.
    void Draw(gdip::Graphics* graphics, float zoom, float x, float y) const;
    // The glyph's shadow at the whole square (offset + trunc(x + 0.5), offset + trunc(y + 0.5)).
    void DrawShadow(gdip::Graphics* graphics, float zoom, float x, float y) const;
    CInstCustom* GetOwner() const { return m_pOwner; }
    BYTE GetIndex() const { return m_index; }
    void SetIndex(BYTE index) { m_index = index; }

    // ----- link list -----

    int GetLinkCount() const { return m_links.GetSize(); }
    CLink* GetLink(int k) const { return k >= 0 && k < m_links.GetSize() ? m_links[k] : nullptr; }
    bool IsFull() const { return m_links.GetSize() >= kMaxConnectorLinks; }
    // Appends; then with renumber every link's position becomes its index, else with sort
    // SortLinks, else only the new link's position becomes its index. False (nothing done)
    // when the list is full.
    bool AddLink(CLink* link, bool renumber, bool sort);
    // Fewer than two: nothing; two: the first goes behind the second when the second's
    // position is smaller; more: stable sort by ascending position.
    void SortLinks();
    // Removes the first occurrence, then renumbers.
    void RemoveLink(CLink* link);
    // Puts the link back at its stored position (appended when that is past the end), moving
    // it there if it is already listed, then renumbers. False when the list is full.
    bool InsertLink(CLink* link);
    // Every link detaches, or re-attaches (last first), its input end; the links stay in this
    // list.
    void DisconnectLinks();
    void ReconnectLinks();
    // Tells the owner (OutputLinksChanged) that the links of this output changed.
    void NotifyLinksChanged();

    // ----- protocol handlers: the owner's operation with this output's index -----

    // Code-build requests (engine lock held). Float, Int and Boolean outputs answer the first
    // four from their value tap: R2L_AllocateOffsets takes one 16-byte cell at the cursor
    // once per call id; R2L_InitData enters the output in the record's m_taps once per call
    // id; R2L_InitLane once per call id and lane registers the output with the process, adds
    // the lane cell (data block + offset + 4 x lane) and stores the current value there;
    // R2L_GetOffset answers the cell's offset (0 before any allocation). The offsets are only
    // reads of the last layout: the thread that builds may ask them without the lock.
    void R2L_AllocateOffsets(int callId, int* cursor);
    int R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos);
    void R2L_InitData(int callId, CCompileInstList* record);
    void R2L_InitLane(int callId, CSoundProcess* process, int lane);
    int R2L_GetOffset();
    void R2L_BusAllocateOffsets(CString name, int callId, int* cursor);
    int R2L_BusCompile(CString name, int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos);
    void R2L_BusInitLane(CString name, int callId, CSoundProcess* process, int lane);
    void R2L_InitSound(CString name, int callId, CCompileInstList* record);
    int R2L_BusGetOffset(CString name);

    // Value requests, converted by the output's type:
    // to Float: String by Atof, Int as float, Boolean 1.0/0.0, Trigger 0.0;
    // to Int: String by Atoi, Float by FloatToInt, Boolean 1/0, Trigger 0;
    // to Boolean: Int and Float when not 0 (a NaN is true), String by StringToBoolean,
    //   Trigger false;
    // to String: Boolean "True"/"False", Int "%d", Float "%g", Code the unit's dump,
    //   FloatArray one "%f\r\n" line per element, Trigger "".
    // The conversions ask the owner with a null context; only the owner's own String answer
    // gets the caller's context.
    float R2L_GetFloat(int callId);
    int R2L_GetInt(int callId);
    bool R2L_GetBoolean(int callId);
    CString R2L_GetString(int callId, CInstCustom* context);
    gdip::RectF* R2L_GetArea(int callId);
    DWORD* R2L_GetColor(int callId);
    gdip::Pen* R2L_GetPen(int callId, float scale);
    gdip::Font* R2L_GetFont(int callId, float scale);
    CHeapCellArray* R2L_GetPointArray(int callId);
    CZVBitmap* R2L_GetZVBitmap(int callId);
    gdip::StringFormat* R2L_GetStringFormat(int callId);
    CValueArray* R2L_GetGraph(int callId);
    CCodeUnit* R2L_GetCode(int callId);
    CVstParamInfo* R2L_GetParamInfo(int callId, int paramIndex);
    bool R2L_GetVstCanDo(int callId, CString text);
    CInstCustom* R2L_GetInstCustom(int callId);
    std::vector<gdip::Bitmap*>* R2L_GetBitmapArray(int callId);
    gdip::Bitmap* R2L_GetBitmap(int callId);
    std::vector<CString>* R2L_GetStringArray(int callId);
    std::vector<int>* R2L_GetIntArray(int callId);
    CMem* R2L_GetMem(int callId);
    std::vector<CMem*>* R2L_GetMemArray(int callId);
    std::vector<float>* R2L_GetFloatArray(int callId);
    CDatabase* R2L_GetDataBase(int callId);
    float* R2L_GetColourMatrix(int callId);
    int R2L_GetCodeSize(int callId, int stage);

    float R2L_BusGetFloat(CString name, int callId);
    int R2L_BusGetInt(CString name, int callId);
    CString R2L_BusGetString(CString name, int callId);
    gdip::RectF* R2L_BusGetArea(CString name, int callId);
    DWORD* R2L_BusGetColor(CString name, int callId);
    CValueArray* R2L_BusGetGraph(CString name, int callId);
    gdip::Pen* R2L_BusGetPen(CString name, int callId, float scale);
    std::vector<float>* R2L_BusGetFloatArray(CString name, int callId);
    std::vector<CString>* R2L_BusGetStringArray(CString name, int callId);
    float* R2L_BusGetColourMatrix(CString name, int callId);

    void R2L_Invalidate(int callId);
    void R2L_InvalidateRegion(int callId, gdip::Region* region);
    void R2L_GetProcessInsts(int callId, CPtrArray* list);
    void R2L_PresetChange(int callId, CInstCustom* preset);
    // Reaches the owner only while this output has at least one link.
    void R2L_SetInOutType(int callId, int type);
    void R2L_SetCapture(int callId, CLink* link);
    void R2L_ReleaseCapture(int callId);
    // Answered by the connector itself: its type id.
    int R2L_GetType() const { return GetTypeId(); }
    // Text of the output's value cells for the "Debug String" component: "" without a tap,
    // else "**** Output ****\r\nn=<cells>\r\n" and "*(<address>)=<value>\r\n" per cell.
    CString DumpValueTaps() const;
    // ----- value tap -----

    // Makes the tap when it is missing (no cells, both pass guards -1, offset 0).
    CValueTap* CreateValueTap();
    // The tap, or null (read by any thread).
    CValueTap* GetValueTap() const { return m_pValueTap.load(std::memory_order_acquire); }
    // The byte offset of the tap's cell in a data block; 0 without a tap. A poly section
    // builds the lane cell of a new voice from it.
    int GetValueTapCell() const;
    // Appends a lane cell (the tap, made when missing, owns it). A cell at an address of the
    // same process that is listed already is deleted instead and false answered.
    bool AddValueTapCell(CValueTapCell* cell);
    // Removes and deletes every cell of the process (engine lock taken when the owner has an
    // engine); the others keep their order. The process calls it when it is deleted or reset.
    void RemoveValueTaps(CSoundProcess* process);

    // ----- senders -----

    // The push of a new value or event: L2R_TriggerId to every link in link order (the count
    // read again before each step). While a trigger fans out to more than one link the
    // engine's fan-out depth is one higher (lowered exactly when this call raised it). Then a
    // Float, Int or Boolean output with tap cells reads its value once (R2L_GetFloat) and
    // stores it into every cell, unless the engine is closing or silenced.
    void SendTrigger(int callId);
    // Every link in link order.
    void L2R_BusTriggerId(CString name, int callId);
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2);
    void L2R_MidiAllNotesOff(int callId);
    void L2R_VoiceOn(int callId, CVoiceEvent* voice);
    void L2R_GetCompileInsts(int callId, CPtrArray* list);
    void L2R_BusGetCompileInsts(CString name, int callId, CPtrArray* list);
    void L2R_GetGuiInsts(int callId, CPtrArray* list);
    void L2R_GetPresetInsts(CPtrArray* list);
    void L2R_GetWirelessOuts(int callId, CPtrArray* list);
    void L2R_SetNProgs(int count);
    void L2R_SetCurrentProg(int program);
    void L2R_SavePresets(CPresetWriter* writer);
    void L2R_SaveCurrentProg();
    void L2R_SetLock(int lock);
    void L2R_SetVstParameter(int callId, int index, float value);
    void L2R_ReLink(int callId);
    void L2R_BusReLink(CString name, int callId);
    void L2R_OffsetChange(CInstCustom* changed);
    void L2R_BusOffsetChange(CInstCustom* changed, CString name);
    void L2R_RecordSet(int callId, CRecordset* recordSet);
    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                  CInstCustom* context, gdip::RectF* clip);
    void L2R_InOutTypeChanged(int callId);
    // Only from outputs of type Poly, Mono, Mono4 or Stream; others drop it.
    void L2R_RelinkInLinksChanged(int callId);
    // From the last link to the first; stops as soon as the message is handled.
    void L2R_MouseEvent(int callId, CMouseMsg* msg);
    // Each link in order until one answers true.
    bool L2R_HitTest(int flag, int callId, float x, float y);
    // Each link in order until one answers a type other than 0 and Template (20); else 0.
    int L2R_GetInputType(int callId);
    // The first link only; null without links.
    CParserRule* L2R_GetRule(int callId);
    // Every link is asked; true when any answered true.
    bool L2R_AmIRunning(int callId);

private:
    void Renumber();
    std::vector<CLink*> LinksSnapshot() const { return m_links.Vector(); }
    // Whether the output's type keeps a value tap: Float, Int or Boolean.
    bool IsTapType() const;

    CArrayT<CLink*> m_links;           // not owned: links belong to the schematic
    CInstCustom* m_pOwner;             // never changes
    // Owned; made on the first code-build request of a Float, Int or Boolean output and kept
    // until the connector goes. Read by triggering threads, so published atomically.
    std::atomic<CValueTap*> m_pValueTap{nullptr};
    CString m_label;
    const CSymbolOutPin* m_pPin;       // shared, not owned; null = no type
    BYTE m_offsetX;                    // grid squares right of the owner
    BYTE m_offsetY;                    // grid squares below the owner
    BYTE m_index;                      // position in the owner's output array
};
