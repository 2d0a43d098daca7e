// CConnIn: an input connector, the right end of links.
//
// Every input pin of a component is one input connector, made from the component's symbol and
// typed by the symbol pin (or, after a change of type, the input pin prototype) it is bound to.
// It keeps the links that end here in link order (the order in which an input sums and joins
// what its links answer), delivers the notifications that arrive through a link to its owner's
// operation with its own input index, sends its owner's requests up its links, and tells its
// owner, in a fixed order of messages, when its links change.
//
// Reading rules with several links: Float is the sum in link order in single precision (0.0
// without links); Int is the sum truncated toward zero, formed in double precision with Int
// sources taken exactly; Boolean is the OR, asking no further link after the first true;
// String is the concatenation in link order; FloatArray is the element-wise sum, the shorter
// arrays padded with zeros; every other value comes from the first link only.
//
// Mix cells: an input of a stream type (none, Poly, Mono, Template, PolyBoolean, PolyInt,
// Mono4, Stream) with two or more links owns one 16-byte mix cell and emits the stage-1 code
// that adds its sources' cells into it (MixRecord.h); with one link every code-build request
// goes to that link unchanged. The bus forms do the same per bus element, whatever the type.
//
// Link order: each link carries its position in this list (CLink::GetEndPos); after every
// renumbering it equals the link's index. The link record stores it in one byte: a connector
// holds at most kMaxConnectorLinks links.
//
// Threads: the link list changes on the GUI thread only. Handlers and senders run on the thread
// that asks or sends (GUI, MIDI input callback, worker threads) without the engine lock.
#pragma once

#include <vector>

#include "model/InstCustom.h"
#include "model/links/ConnOut.h"
#include "platform/Collections.h"
#include "platform/Object.h"
#include "platform/String.h"
#include "platform/Types.h"

class CBusMixRecord;
class CStreamMixRecord;
class CSymbolInPin;

class CConnIn : public CObject {
public:
    // No links, no pin (no type), empty label, index 0; offsets in grid squares from the owner.
    CConnIn(CInstCustom* owner, short offsetX, short offsetY);
    // Every link is taken out of its output connector (unless detached there) and of its
    // schematic, and deleted; then the mix records are freed.
    ~CConnIn() override;
    CConnIn(const CConnIn&) = delete;
    CConnIn& operator=(const CConnIn&) = delete;

    // The four operations a link reaches through the virtual table.
    virtual bool R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height);
    virtual int L2R_GetMouseCursor(int callId, float x, float y);
    virtual gdip::RectF* R2L_GetViewArea(int callId);
    virtual void L2R_ViewAreaChanged(int callId);

    // ----- construction and type -----

    // The input pin prototype of the type: 0 clears the pin (no type); an id without a
    // prototype (a damaged record) is refused and the pin kept. Answers whether it was taken.
    bool SetType(int type);
    void SetPin(const CSymbolInPin* pin) { m_pPin = pin; }
    const CSymbolInPin* GetPin() const { return m_pPin; }
    // The pin's connector type, 0 without a pin.
    int GetTypeId() const;
    // The type of the output at the left end of the first link; 0 without links.
    int GetSourceType() const;
    CString GetLabel() const;
    void SetLabel(const CString& label) { m_label = label; }
    // Grid position: owner position + offset (the offset may be negative).
    int GetX() const;
    int GetY() const;
    int GetGridX() const { return GetX(); }
    int GetGridY() const { return GetY(); }
    short GetOffsetX() const { return m_offsetX; }
    short GetOffsetY() const { return m_offsetY; }
    void SetOffset(short x, short y) { m_offsetX = x; m_offsetY = y; }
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

    // ----- link list (as on the output connector) -----

    int GetLinkCount() const { return m_links.GetSize(); }
    CLink* GetLink(int k) const { return k >= 0 && k < m_links.GetSize() ? m_links[k] : nullptr; }
    bool IsFull() const { return m_links.GetSize() >= kMaxConnectorLinks; }
    bool AddLink(CLink* link, bool renumber, bool sort);
    void SortLinks();
    void RemoveLink(CLink* link);
    bool InsertLink(CLink* link);
    // Changes the order of the links (and so of summing and joining): from -1 is the last
    // link, to -1 (or past the end after removal) appends. False for a position outside the
    // list; true when to equals from (nothing changes). The editor notifies on true.
    bool MoveLink(int from, int to);
    // Every link detaches, or re-attaches (last first), its output end; the links stay in this
    // list.
    void DisconnectLinks();
    void ReconnectLinks();
    // Only when the owner has an engine: the owner's L2R_TriggerId (new id) when it triggers
    // on links and a link remains, then InputLinksChanged, then L2R_InOutTypeChanged and
    // L2R_RelinkInLinksChanged, each with a new id of its own.
    void NotifyLinksChanged();

    // ----- protocol handlers: the owner's operation with this input's index -----

    void L2R_TriggerId(int callId);
    void L2R_BusTriggerId(CString name, int callId);
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2);
    void L2R_MidiAllNotesOff(int callId);
    void L2R_Reserved1(int callId, int arg);
    void L2R_Reserved2(int arg1, int arg2, int arg3);
    void L2R_GetCompileInsts(int callId, CPtrArray* list);
    void L2R_BusGetCompileInsts(CString name, int callId, CPtrArray* list);
    void L2R_GetGuiInsts(int callId, CPtrArray* list);
    void L2R_GetPresetInsts(CPtrArray* list);
    void L2R_MouseEvent(int callId, CMouseMsg* msg);
    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                  CInstCustom* context, gdip::RectF* clip);
    bool L2R_HitTest(int flag, int callId, float x, float y);
    // Answered by the connector itself unless its type is none (0) or Template (20).
    int L2R_GetInputType(int callId);
    void L2R_SetVstParameter(int callId, int index, float value);
    void L2R_SetNProgs(int count);
    void L2R_SetCurrentProg(int program);
    void L2R_SavePresets(CPresetWriter* writer);
    void L2R_SaveCurrentProg();
    void L2R_SetLock(int lock);
    CParserRule* L2R_GetRule(int callId);
    void L2R_ReLink(int callId);
    void L2R_BusReLink(CString name, int callId);
    void L2R_OffsetChange(CInstCustom* changed);
    void L2R_BusOffsetChange(CInstCustom* changed, CString name);
    void L2R_InOutTypeChanged(int callId);
    void L2R_RelinkInLinksChanged(int callId);
    void L2R_GetWirelessOuts(int callId, CPtrArray* list);
    void L2R_RecordSet(int callId, CRecordset* recordSet);
    void L2R_VoiceOn(int callId, CVoiceEvent* voice);
    bool L2R_AmIRunning(int callId);

    // ----- reading: the owner's requests, sent up the links -----

    float GetFloat(int callId);
    int GetInt(int callId);
    bool GetBoolean(int callId);
    // Each link is asked with a null context; the caller's context is not passed on.
    CString GetString(int callId, CInstCustom* context = nullptr);
    // One link: its answer. More: the element-wise sum, recomputed on every request and owned
    // by the input (valid until its next read).
    std::vector<float>* R2L_GetFloatArray(int callId);

    // The first link only; neutral answers without links.
    gdip::RectF* R2L_GetArea(int callId);
    DWORD* R2L_GetColor(int callId);
    gdip::Pen* R2L_GetPen(int callId, float scale);
    CHeapCellArray* R2L_GetPointArray(int callId);
    gdip::Font* R2L_GetFont(int callId, float scale);
    CZVBitmap* R2L_GetZVBitmap(int callId);
    gdip::StringFormat* R2L_GetStringFormat(int callId);
    CValueArray* R2L_GetGraph(int callId);
    CCodeUnit* R2L_GetCode(int callId);
    bool R2L_GetVstCanDo(int callId, CString text);
    CVstParamInfo* R2L_GetParamInfo(int callId, int paramIndex);
    CInstCustom* R2L_GetInstCustom(int callId);
    std::vector<gdip::Bitmap*>* R2L_GetBitmapArray(int callId);
    gdip::Bitmap* R2L_GetBitmap(int callId);
    std::vector<CString>* R2L_GetStringArray(int callId);
    std::vector<int>* R2L_GetIntArray(int callId);
    CMem* R2L_GetMem(int callId);
    std::vector<CMem*>* R2L_GetMemArray(int callId);
    CDatabase* R2L_GetDataBase(int callId);
    float* R2L_GetColourMatrix(int callId);

    // Bus readers: Float sums, Int sums exactly and truncates, String joins in link order;
    // the others come from the first link.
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

    // The value-tap text of the output at the left end of the first link; "" without links.
    CString DumpSourceTaps();

    // ----- senders -----

    // Every link in link order.
    void R2L_Invalidate(int callId);
    void R2L_InvalidateRegion(int callId, gdip::Region* region);
    void R2L_PresetChange(int callId, CInstCustom* preset);
    void R2L_GetProcessInsts(int callId, CPtrArray* list);
    // Each link flags itself as the capture route, or clears the flag.
    void R2L_SetCapture(int callId);
    void R2L_ReleaseCapture(int callId);
    void R2L_SetInOutType(int callId, int type);

    // ----- code build (engine lock held) -----

    // Stream inputs only (other types do nothing and answer offset 0). No link: nothing; one
    // link: the request goes to it unchanged; more: the mix cell, once per call id (per call
    // id and lane for R2L_InitLane, which shares its call id with R2L_InitData).
    // R2L_AllocateOffsets takes the mix cell at the cursor before asking the sources.
    void R2L_AllocateOffsets(int callId, int* cursor);
    void R2L_InitData(int callId, CCompileInstList* record);
    void R2L_InitLane(int callId, CSoundProcess* process, int lane);
    // The cell that code reading this input reads: the source's, or the mix cell. Only a read
    // of the last layout (as R2L_BusGetOffset): the thread that builds may ask it without
    // the lock, to look at the layout.
    int R2L_GetOffset();
    // The first link is asked in every case; with more links, once per call id and stage
    // (0 to 3) every link is asked in order, then in stage 1 the mix code is appended at
    // buffer + *pos. Without a mix cell allocated nothing is appended and the fault reported.
    // Answers the first link's answer.
    int R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos);
    // The sum of the links' answers, plus the bytes of the stage-1 mix code (counted once per
    // call id) for a stream input with several links.
    int R2L_GetCodeSize(int callId, int stage);

    // Bus forms, for one element, whatever the input's type: no link nothing, one link
    // unchanged, more: one mix cell per element name, the mix code in every stage.
    void R2L_BusAllocateOffsets(CString name, int callId, int* cursor);
    int R2L_BusGetOffset(CString name);
    int R2L_BusCompile(CString name, int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos);
    // Once per call id, element and lane (R2L_InitSound shares the guard, without a lane).
    void R2L_BusInitLane(CString name, int callId, CSoundProcess* process, int lane);
    void R2L_InitSound(CString name, int callId, CCompileInstList* record);

    // Whether the input's type takes part in the stream mix: none (0), Poly, Mono, Template,
    // PolyBoolean, PolyInt, Mono4 or Stream.
    bool IsStreamInput() const;
    // A Frame input passes allocation, compile, size, data and lane requests to every link's
    // source like a stream input but never makes a mix cell; its offset is the frame cell of
    // its first link (0 without links).
    bool IsFrameInput() const;
    // The mix records, null until first needed (for tests and debugging views).
    const CStreamMixRecord* GetStreamMixRecord() const { return m_pStreamMix; }
    const CBusMixRecord* GetBusMixRecord() const { return m_pBusMix; }

private:
    void Renumber();
    std::vector<CLink*> LinksSnapshot() const { return m_links.Vector(); }

    CStreamMixRecord* StreamMix();
    CBusMixRecord* BusMix();
    // The records as the shared mix requests take them (MixRecord.h): made when first asked.
    auto StreamMixGetter()
    {
        return [this]() -> CStreamMixRecord& { return *StreamMix(); };
    }
    auto BusMixGetter()
    {
        return [this]() -> CBusMixRecord& { return *BusMix(); };
    }

    CArrayT<CLink*> m_links;           // not owned: links belong to the schematic
    CInstCustom* m_pOwner;             // never changes
    CBusMixRecord* m_pBusMix = nullptr;        // owned; made on the first bus mix
    CStreamMixRecord* m_pStreamMix = nullptr;  // owned; made on the first stream mix
    CString m_label;
    const CSymbolInPin* m_pPin;        // shared, not owned; null = no type
    short m_offsetX;                   // grid squares from the owner
    short m_offsetY;
    BYTE m_index;                      // position in the owner's input array
};
