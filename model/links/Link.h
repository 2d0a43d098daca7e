// CLink: one link from an output connector (its start, on the left) to an input connector
// (its end, on the right) inside one module; CLinkPoints: its bend points.
//
// A link is the only path between two components: requests travel from the end to the start,
// notifications from the start to the end, each relayed unchanged (the connectors add their
// own indices). Value requests and triggers pass a loop guard that counts repeats of one call
// id, separately on each path; the mouse-capture route is kept by a flag.
//
// Ownership: a link stands in its module's schematic list and in the lists of both its
// connectors. Deleting a connector deletes its links, each first taken out of the other
// connector and the schematic (RemoveEverywhere, RemoveAtInput). A link that an edit or a
// disconnected component takes out lives on outside those lists until it is put back or
// deleted; the flags say where it is missing.
//
// Threads: structure (attach, detach, records) on the GUI thread. The relays run on whatever
// thread sends the message (GUI, MIDI input callback, "Trigger Thread"); the guard fields and
// flags are written without a lock.
#pragma once

#include <vector>

#include "model/InstCustom.h"
#include "platform/Object.h"
#include "platform/String.h"
#include "platform/Types.h"

class CSchematic;

// The bend-point count is stored in one byte.
constexpr int kMaxLinkPoints = 255;

// Bend points: (x, y) pairs in grid squares, one byte each.
class CLinkPoints {
public:
    CLinkPoints() = default;

    void Init() { m_bytes.clear(); }
    void Free() { m_bytes.clear(); m_bytes.shrink_to_fit(); }
    int GetCount() const { return int(m_bytes.size() / 2); }
    // 0 when point i does not exist.
    BYTE GetX(int i) const { return Exists(i) ? m_bytes[size_t(2 * i)] : 0; }
    BYTE GetY(int i) const { return Exists(i) ? m_bytes[size_t(2 * i + 1)] : 0; }
    // False (nothing added) when the list already holds kMaxLinkPoints points.
    bool Append(BYTE x, BYTE y);
    // Ignored unless point i exists.
    void SetAt(int i, BYTE x, BYTE y);
    // Puts the new point before point i; false unless point i exists and there is room.
    bool InsertAt(int i, BYTE x, BYTE y);
    // Ignored unless point i exists.
    void RemoveAt(int i);
    void RemoveAll() { Free(); }
    // Adds to every x and y, each wrapping modulo 256.
    void Offset(int dx, int dy);

private:
    bool Exists(int i) const { return i >= 0 && i < GetCount(); }

    std::vector<BYTE> m_bytes;  // x0, y0, x1, y1, ...
};

class CLink : public CObject {
public:
    // Flag bits of GetFlags.
    enum : BYTE {
        kDetachedInput = 1,   // not in the end connector's list
        kDetachedOutput = 2,  // not in the start connector's list
        kFeedback = 4,        // one call id crossed the link 1002 times or more
        kCaptureRoute = 8,    // on the route of a View-chain mouse capture
    };
    // Repeat-count thresholds of the loop guard: from kFeedbackRepeats the link is flagged as
    // feedback; above kStopRepeats it passes the call id no further.
    static constexpr int kFeedbackRepeats = 1000;
    static constexpr int kStopRepeats = 1100;

    // parent: the module whose schematic holds the link. A null parent is reported
    // ("CLink::CLink>pParentInstCustom==NULL") and the link cannot leave a schematic list.
    explicit CLink(CInstCustom* parent);
    // Frees the bend points; the connectors are not touched (callers take the link out first).
    ~CLink() override;
    CLink(const CLink&) = delete;
    CLink& operator=(const CLink&) = delete;

    // The five operations reached through the virtual table.
    virtual bool R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height);
    virtual gdip::RectF* R2L_GetViewArea(int callId);
    virtual void L2R_ViewAreaChanged(int callId);
    virtual std::vector<float>* R2L_BusGetFloatArray(CString name, int callId);
    virtual std::vector<CString>* R2L_BusGetStringArray(CString name, int callId);

    // ----- wiring -----

    CInstCustom* GetParent() const { return m_pParentInstCustom; }
    CConnOut* GetStart() const { return m_pStart; }
    CConnIn* GetEnd() const { return m_pEnd; }
    // Leave the old connector's list, then join the new one's at the end with every position
    // renumbered. Neither joins the schematic nor notifies anybody. False when the new
    // connector's list is full: the link then has no connector at that end.
    bool SetStartConnector(CConnOut* out);
    bool SetEndConnector(CConnIn* in);
    // Deletes the link: used by an input connector's destructor. Leaves the start connector's
    // list unless detached there, and the schematic's list.
    void RemoveEverywhere(int unused);
    // Deletes the link: used by an output connector's destructor. Leaves the end connector's
    // list unless detached there, and the schematic's list.
    void RemoveAtInput(int unused);
    // Leaves both lists and the schematic (flags 1 and 2); with notify tells the start and
    // then the end connector.
    void Detach(bool notify);
    // Back into both lists at the stored positions and into the schematic at the place it left
    // there; all four flags cleared; start then end notified. False (the link stays detached) when a list is full.
    bool Reattach();
    // A component's Disconnect/Reconnect: the links of its inputs detach at their output side,
    // those of its outputs at their input side, so each stays listed at that component only.
    void DetachOutputSide(int unused);
    void DetachInputSide(int unused);
    bool ReattachOutputSide(int unused);
    bool ReattachInputSide(int unused);
    // True when the component at either end is a module left out of exports.
    bool TouchesExcludedModule() const;

    // ----- state -----

    BYTE GetFlags() const { return m_flags; }
    bool IsFeedback() const { return (m_flags & kFeedback) != 0; }
    bool IsCaptureRoute() const { return (m_flags & kCaptureRoute) != 0; }
    void SetFeedback(bool on);
    // The call id of the last trigger that crossed the link; -1 before the first.
    int GetLastTriggerId() const { return m_lastTriggerId; }
    // Positions in the start and end connectors' lists (the connectors renumber them).
    BYTE GetStartPos() const { return m_startPos; }
    BYTE GetEndPos() const { return m_endPos; }
    void SetStartPos(BYTE pos) { m_startPos = pos; }
    void SetEndPos(BYTE pos) { m_endPos = pos; }
    // Bend points; null when the link has none.
    CLinkPoints* GetPoints() const { return m_pPoints; }
    // The bend-point list, made when missing; DeletePoints deletes it (no bend points then).
    CLinkPoints* EnsurePoints();
    void DeletePoints();

    // ----- record -----

    // u8 bend-point count, the (u8 x, u8 y) pairs, s16 start slot, u8 output index, s16 end
    // slot, u8 input index, u8 start position, u8 end position. Throws CArchiveException,
    // before writing a byte, for a link that the record cannot carry (no connector at an end,
    // more bend points or connector links than a byte can count).
    void SaveBin(CArchive& ar);
    // Reads the record (version: that of the enclosing stream) and joins both connectors when
    // both slots and both connector indices resolve; otherwise the link stays without
    // connectors. An empty or out-of-range slot is reported by the system's messages.
    void LoadBin(CArchive& ar, int version);

    // ----- drawing (LinkDraw.cpp) -----

    // The link on the schematic at zoom pixels per grid square, from the output pin's point to
    // the input pin's point, in the output glyph's link colour (0x80000000 without a glyph):
    // the line (a cardinal curve through the bend points, tension "Link Curvature") leaves
    // out 1.2 squares round the output and 2.05 round the input, an arrow sits before the
    // input, and dashes by each end count the links before this one at that connector.
    // Feedback links are dashed 0x60FF4040. With dragging the link is being pulled to the
    // mouse: dashed 0x64000000, ending at pixel (endX, endY) when both are above 0. Nothing
    // without both connectors or when both ends meet. The graphics' clip is left as it was.
    void Draw(gdip::Graphics* graphics, float zoom, bool dragging, int endX, int endY);

    // ----- relays -----

    // Requests to the start connector; neutral answers without one.
    void R2L_AllocateOffsets(int callId, int* cursor);
    int R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos);
    void R2L_InitData(int callId, CCompileInstList* record);
    void R2L_InitLane(int callId, CSoundProcess* process, int lane);
    int R2L_GetOffset();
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
    CInstCustom* R2L_GetInstCustom(int callId);
    void R2L_Invalidate(int callId);
    void R2L_InvalidateRegion(int callId, gdip::Region* region);
    void R2L_GetProcessInsts(int callId, CPtrArray* list);
    void R2L_PresetChange(int callId, CInstCustom* preset);
    void R2L_SetInOutType(int callId, int type);
    int R2L_GetCodeSize(int callId, int stage);
    std::vector<gdip::Bitmap*>* R2L_GetBitmapArray(int callId);
    gdip::Bitmap* R2L_GetBitmap(int callId);
    std::vector<CString>* R2L_GetStringArray(int callId);
    std::vector<int>* R2L_GetIntArray(int callId);
    CMem* R2L_GetMem(int callId);
    std::vector<CMem*>* R2L_GetMemArray(int callId);
    std::vector<float>* R2L_GetFloatArray(int callId);
    CDatabase* R2L_GetDataBase(int callId);
    float* R2L_GetColourMatrix(int callId);
    // The start connector's type id; 0 without one.
    int R2L_GetType();
    // The start connector's value-cell text; empty without one.
    CString DumpSourceTaps();
    void R2L_BusAllocateOffsets(CString name, int callId, int* cursor);
    int R2L_BusCompile(CString name, int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos);
    void R2L_BusInitLane(CString name, int callId, CSoundProcess* process, int lane);
    void R2L_InitSound(CString name, int callId, CCompileInstList* record);
    int R2L_BusGetOffset(CString name);
    float R2L_BusGetFloat(CString name, int callId);
    int R2L_BusGetInt(CString name, int callId);
    CString R2L_BusGetString(CString name, int callId);
    gdip::RectF* R2L_BusGetArea(CString name, int callId);
    DWORD* R2L_BusGetColor(CString name, int callId);
    CValueArray* R2L_BusGetGraph(CString name, int callId);
    gdip::Pen* R2L_BusGetPen(CString name, int callId, float scale);
    float* R2L_BusGetColourMatrix(CString name, int callId);
    bool R2L_GetVstCanDo(int callId, CString text);
    // Through the request guard (shared by the four).
    float R2L_GetFloat(int callId);
    bool R2L_GetBoolean(int callId);
    CString R2L_GetString(int callId);
    // Asked by an input that reads an Int from a source of type Int, so that the integer
    // arrives exactly instead of through a 32-bit float.
    int R2L_GetInt(int callId);
    // Sets the capture-route flag, then asks the start connector with this link as requester.
    void R2L_SetCapture(int callId);
    // Clears the capture-route flag, then asks the start connector.
    void R2L_ReleaseCapture(int callId);

    // Notifications to the end connector.
    void L2R_SetNProgs(int count);
    void L2R_SetCurrentProg(int program);
    void L2R_SavePresets(CPresetWriter* writer);
    void L2R_SaveCurrentProg();
    void L2R_SetLock(int lock);
    void L2R_SetVstParameter(int callId, int index, float value);
    int L2R_GetInputType(int callId);
    bool L2R_HitTest(int flag, int callId, float x, float y);
    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                  CInstCustom* context, gdip::RectF* clip);
    void L2R_GetCompileInsts(int callId, CPtrArray* list);
    void L2R_GetGuiInsts(int callId, CPtrArray* list);
    void L2R_GetPresetInsts(CPtrArray* list);
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2);
    void L2R_MidiAllNotesOff(int callId);
    CParserRule* L2R_GetRule(int callId);
    void L2R_OffsetChange(CInstCustom* changed);
    void L2R_ReLink(int callId);
    void L2R_InOutTypeChanged(int callId);
    void L2R_GetWirelessOuts(int callId, CPtrArray* list);
    int L2R_GetMouseCursor(int callId, float x, float y);
    void L2R_RelinkInLinksChanged(int callId);
    void L2R_RecordSet(int callId, CRecordset* recordSet);
    void L2R_VoiceOn(int callId, CVoiceEvent* voice);
    bool L2R_AmIRunning(int callId);
    void L2R_Reserved1(int callId, int arg);
    void L2R_Reserved2(int arg1, int arg2, int arg3);
    void L2R_BusTriggerId(CString name, int callId);
    void L2R_BusGetCompileInsts(CString name, int callId, CPtrArray* list);
    void L2R_BusReLink(CString name, int callId);
    void L2R_BusOffsetChange(CInstCustom* changed, CString name);
    // Through the trigger guard.
    void L2R_TriggerId(int callId);
    // Capture rule: a capture-released or captured-move message passes only along the capture
    // route; a left-button-down clears the route flag and passes; every other kind passes.
    void L2R_MouseEvent(int callId, CMouseMsg* msg);

private:
    // The guards: true when the message may pass (see kFeedbackRepeats, kStopRepeats). Each
    // path keeps its own last id and repeat count; both share the feedback flag.
    bool PassGuard(int callId, int& lastId, short& repeats);
    bool PassTrigger(int callId);
    bool PassRequest(int callId);
    CSchematic* ParentSchematic() const;
    // Format version the links inside the parent module were stored with (80 without parent).
    int ParentRecordVersion() const;
    // The component in the parent's schematic slot; null for an empty or nonexistent slot.
    CInstCustom* SlotComponent(int slot) const;
    void LeaveSchematic();
    void EnterSchematic();
    void NotifyEnds();

    CInstCustom* m_pParentInstCustom;  // the module holding the link
    CConnIn* m_pEnd;                   // right end; null until attached
    CConnOut* m_pStart;                // left end; null until attached
    CLinkPoints* m_pPoints;            // owned; null without bend points
    short m_triggerRepeats;            // crossings of the current trigger id after the first
    short m_requestRepeats;            // crossings of the current request id after the first
    int m_lastTriggerId;               // -1 at construction
    int m_lastRequestId;
    BYTE m_startPos;                   // position in the start connector's list
    BYTE m_endPos;                     // position in the end connector's list
    BYTE m_flags;
    // Position in the parent schematic's link list when the link last left it: a link that
    // comes back goes back there, so taking components out and putting them back in the
    // reverse order restores the list (and the saved record) as it was. -1: never left.
    int m_schematicPos = -1;
};
