// Wireless links: transmitters (CInstWirelessOut, "Wireless Output" 401 and "Module Wireless
// Output" 419) and receivers (CInstWirelessIn, "Wireless Input" 402) that pair by label and
// connector type across the module tree, without a drawn link.
//
// Pairing. A transmitter T and a receiver R are paired when R's output type equals T's input
// type, R's caption equals T's caption byte for byte (two empty captions match) and R lies in
// T's scope: below T's module, in any sub-module at any depth but not beside T in its own
// module. A 419 in module P acts as a 401 placed in P's parent, without P's inside. A module on
// the way down that holds its own matching transmitter (or whose GUI auto-link receiver T took)
// still gives T its own receivers but is not descended into: the inner transmitter serves the
// deeper modules (CInstModule::CollectWirelessInputs walks the scope). The engine keeps every
// registered transmitter in its wireless list; CSynth::RelinkWireless rebuilds every pairing
// from scratch (all transmitters forget their receivers, then each relinks, in list order).
//
// A pairing is one link from whatever feeds T's input to whatever R's output feeds:
// notifications entering T leave through the output of each of its receivers; requests
// reaching R's output are asked of T's input, Float, Int and String summed or joined over all
// of R's transmitters, everything else from the first. A stream receiver with several
// transmitters keeps its own mix cell and emits the code that sums them (WirelessMix.cpp).
//
// Pairings are symmetric at every moment: R stands in T's receiver list exactly when T stands
// in R's transmitter list. Every operation that pairs or unpairs changes both lists, and each
// side unpairs itself from the other in its destructor, so neither side ever keeps a pointer
// to a destroyed component.
//
// Connector types: a wireless component starts untyped (Template, flags 0) and takes the type
// of what is linked to it, or the type the user chooses (flags 1; Stream: flags 3). m_typeFlags
// as for the module pins: bit value 1 a type was chosen, bit value 2 the connector follows the
// stream type of its links.
//
// Threads: pairings change on the GUI thread under the engine lock (relinking, Disconnect,
// Reconnect, destruction). Messages cross pairings on whatever thread sends them (GUI thread,
// MIDI input callback, "Trigger Thread" workers) without the engine lock: each pairing list has
// a small lock of its own, held only to change the list or to copy it, and every crossing walks
// a copy, so a relink on the GUI thread never moves a list under a reader. Code-generation
// requests run on the thread that builds code, engine lock held.
#pragma once

#include <mutex>
#include <vector>

#include "model/InstCustom.h"
#include "model/links/MixRecord.h"
#include "platform/graphics/GdipTypes.h"

class CInstWirelessIn;
class CInstWirelessOut;

// One side's list of the other side: insertion-ordered, each component at most once, guarded
// by its own lock (see Threads above). Holds no lock while calling out.
template <class T>
class CWirelessPairList {
public:
    std::vector<T*> Snapshot() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_items;
    }
    int Count() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return int(m_items.size());
    }
    // Null for a position outside the list.
    T* At(int k) const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return k >= 0 && k < int(m_items.size()) ? m_items[size_t(k)] : nullptr;
    }
    int Find(const T* item) const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (size_t k = 0; k < m_items.size(); ++k) {
            if (m_items[k] == item)
                return int(k);
        }
        return -1;
    }
    // Appends unless present; answers whether it was appended.
    bool Append(T* item)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (T* present : m_items) {
            if (present == item)
                return false;
        }
        m_items.push_back(item);
        return true;
    }
    // Puts the item at the position (taken out of its old place first): a negative position
    // counts as 0, one at or past the end appends.
    void InsertAt(T* item, int position)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        EraseNoLock(item);
        if (position < 0)
            position = 0;
        if (position >= int(m_items.size()))
            m_items.push_back(item);
        else
            m_items.insert(m_items.begin() + position, item);
    }
    // Answers whether it was listed.
    bool Remove(const T* item)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return EraseNoLock(item);
    }
    // Empties the list and answers what it held.
    std::vector<T*> TakeAll()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::vector<T*> items;
        items.swap(m_items);
        return items;
    }
    // Runs fn on the list with the lock held; fn must not call out of the pairing code.
    template <class Fn>
    void Modify(Fn fn)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        fn(m_items);
    }

private:
    bool EraseNoLock(const T* item)
    {
        bool found = false;
        for (size_t k = 0; k < m_items.size();) {
            if (m_items[k] == item) {
                m_items.erase(m_items.begin() + long(k));
                found = true;
            } else {
                ++k;
            }
        }
        return found;
    }

    mutable std::mutex m_mutex;
    std::vector<T*> m_items;
};

// m_typeFlags bits of both wireless classes.
enum : BYTE {
    kWirelessTypeChosen = 1,    // a connector type was chosen (the connector is not Template)
    kWirelessFollowsStream = 2, // the connector follows the stream type of its links
};

class CInstWirelessOut : public CInstCustom {
public:
    // With an engine the transmitter joins the engine's wireless list and tracked list.
    CInstWirelessOut(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Leaves both engine lists and unpairs itself from every receiver.
    ~CInstWirelessOut() override;

    // In module mode (type 419) the scope is the parent's parent, without the parent's inside.
    virtual bool IsModuleMode();

    // ----- pairing -----

    // Finds and pairs this transmitter's receivers: the scope module's walk offers every
    // receiver it reaches (AddReceiver), then every receiver takes this transmitter. A View
    // transmitter then sorts its receivers by their order (ascending, a new receiver's -1
    // first, equal orders keep walk order) and renumbers them 0, 1, 2, ... Without a scope
    // module nothing happens. Pairings already made are kept (no duplicates arise).
    void Relink();
    // Every receiver forgets this transmitter (only this one), then the list is emptied.
    void ClearReceivers();
    // When the receiver matches (same type, same caption) it is paired, appended at the end
    // (a receiver paired already keeps its place); false when it does not match.
    bool AddReceiver(CInstWirelessIn* receiver);
    // When the receiver matches it is paired and put at the position (taken from its old place
    // first; a negative position counts as 0, one at or past the end appends).
    bool InsertReceiverAt(CInstWirelessIn* receiver, int position);
    // Unpairs the receiver (nothing when it is not paired).
    void RemoveReceiver(CInstWirelessIn* receiver);
    // With at least two receivers, the receiver among them, and the position in 0 to count - 1
    // and different from the receiver's order: the receiver moves there and every receiver's
    // order becomes its index. Anything else changes nothing.
    void MoveReceiver(CInstWirelessIn* receiver, int position);
    // With receivers: the receiver's order is the last position; without: its order is -1.
    bool IsLastReceiver(CInstWirelessIn* receiver);
    bool IsOrderZero(CInstWirelessIn* receiver);
    // Every receiver's order becomes its index in the list.
    void RenumberReceivers();
    int GetReceiverCount() const { return m_receivers.Count(); }
    CInstWirelessIn* GetReceiver(int k) const { return m_receivers.At(k); }
    std::vector<CInstWirelessIn*> GetReceivers() const { return m_receivers.Snapshot(); }
    // The engine is going: it no longer lists this transmitter (called by its destructor
    // for transmitters outside its design).
    void ForgetEngine();
    // Whether another transmitter has this one's input type and caption.
    bool MatchesTransmitter(CInstWirelessOut* other);
    // The input's type (0 without input).
    int GetInputType() const;

    // ----- types -----

    BYTE GetTypeFlags() const { return m_typeFlags; }
    // Flag bit 2 set; otherwise, when untyped, the input is Poly, Mono, Mono4 or Stream.
    bool IsStreamType() const;
    // Typed, not IsStreamType, and the input is Poly, Mono or Mono4.
    bool HasFixedStreamType() const;
    // The user's choice (flags 0 for Template, 3 for Stream, else 1); Stream tells the
    // receivers' downstream, a fixed stream type asks the input's sources to take it.
    void SetInputType(short k, int type) override;
    bool IsInputTemplate(short k) override;
    bool IsInputStream(short k) override;
    // A Template input takes the type of its source; an untyped input without links turns
    // back to Template; an unlabelled transmitter fed by a "Module Properties GUI" takes the
    // label "Properties".
    void InputLinksChanged(short i) override;
    // A fixed stream type answers once per call id by asking the input's sources to take it;
    // otherwise the wave goes on from every receiver's output (also once per call id).
    void L2R_InOutTypeChanged(int callId, short i) override;
    // When the input is Stream, or follows streams and is Poly, Mono or Mono4: it takes the
    // type and asks its sources to do the same. Once per call id.
    void R2L_SetInOutType(int callId, int type, short i) override;
    // With an engine and a fixed stream type: a type wave into its own input.
    void Evaluate() override;
    // Inside a raised redraw freeze: a trigger with one new call id from every receiver.
    void Reevaluate() override;

    // ----- notifications arriving at the input, sent on from every receiver's output -----

    void L2R_TriggerId(int callId, short i) override;
    void L2R_BusTriggerId(CString name, int callId, short i) override;
    void L2R_MidiEvent(int callId, int status, int channel, int data1, int data2, short i) override;
    void L2R_MidiAllNotesOff(int callId, short i) override;
    void L2R_GetCompileInsts(int callId, CPtrArray* list, short i) override;
    void L2R_BusGetCompileInsts(CString name, int callId, CPtrArray* list, short i) override;
    void L2R_GetGuiInsts(int callId, CPtrArray* list, short i) override;
    void L2R_GetPresetInsts(CPtrArray* list, short i) override;
    // Last receiver first; each output stops among its own links once the message is handled.
    void L2R_MouseEvent(int callId, CMouseMsg* msg, short i) override;
    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                  CInstCustom* context, gdip::RectF* clip) override;
    // Receivers in order; true at the first true answer.
    bool L2R_HitTest(int flag, int callId, float x, float y, short i) override;
    void L2R_SetVstParameter(int callId, int index, float value, short i) override;
    void L2R_SetNProgs(int count, short i) override;
    void L2R_SetCurrentProg(int program, short i) override;
    void L2R_SavePresets(CPresetWriter* writer, short i) override;
    void L2R_SaveCurrentProg(short i) override;
    void L2R_SetLock(int lock, short i) override;
    // The first receiver only; null without receivers.
    CParserRule* L2R_GetRule(int callId, short i) override;
    void L2R_ReLink(int callId, short i) override;
    void L2R_OffsetChange(CInstCustom* changed, short i) override;
    void L2R_ViewAreaChanged(int callId, short i) override;
    // Once per call id (the relink wave), from every receiver's output.
    void L2R_RelinkInLinksChanged(int callId, short i) override;
    // Every receiver is asked; true when any answered true.
    bool L2R_AmIRunning(int callId, short i) override;
    // Receivers last first; the first answer other than -1.
    int L2R_GetMouseCursor(int callId, short i, float x, float y) override;
    // Not passed on: the transmitter appends itself to the list, once per call id.
    void L2R_GetWirelessOuts(int callId, CPtrArray* list, short i) override;
    // L2R_DataChange and L2R_Reserved3 reach the receivers' outputs, which pass neither on;
    // L2R_GetInputType, L2R_BusReLink, L2R_BusOffsetChange, L2R_RecordSet and L2R_VoiceOn are
    // answered as the base does: the transmitter keeps the defaults for all of them.

    // ----- structure -----

    // With a top level: joins the engine's wireless and tracked lists (unless listed).
    void Register() override;
    // Leaves both lists (every occurrence) and clears the receivers.
    void Unregister() override;
    // The base's, then Unregister; Reconnect: the base's, then Register.
    void Disconnect() override;
    void Reconnect() override;
    bool IsModuleOutput(int arg) override { return true; }
    bool IsWirelessOutput() override { return true; }
    // The base's drawing, then the glyph at the component's pixel origin.
    void Draw(gdip::Graphics* graphics, float zoom, CInstCustom* positionSource, gdip::RectF* clip) override;
    void DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom) override;

    // Own data: s32 input type, u8 flags (below version 60 any non-zero flags read as 1).
    // A stored type outside 0 to 43 leaves the input free (Template, flags 0).
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
    // The base's copy, retyped to Template when this one is untyped, to Stream when it
    // follows streams.
    CInstCustom* Clone(CInstModule* target) override;

private:
    friend class CInstWirelessIn;

    // The receivers' output connectors in receiver order (a copy: see Threads).
    std::vector<CConnOut*> ReceiverOutputs() const;
    // Joins or leaves the engine's lists.
    void JoinEngine(CSynth* engine);
    void LeaveEngine(CSynth* engine);

    CWirelessPairList<CInstWirelessIn> m_receivers;  // not owned
    // Last call id of L2R_GetWirelessOuts and of the answered L2R_InOutTypeChanged.
    int m_wirelessCallId = -1;
    BYTE m_typeFlags = 0;
    // The engine whose lists hold this transmitter (the one it joined last); null when none.
    CSynth* m_pEngine = nullptr;
};

class CInstWirelessIn : public CInstCustom {
public:
    // Unpaired, untyped, order -1; registers nothing.
    CInstWirelessIn(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Unpairs itself from every transmitter.
    ~CInstWirelessIn() override;

    // ----- pairing -----

    // The output's type equals type and the caption equals label (byte-wise).
    bool Matches(int type, const CString& label) const;
    bool MatchesTransmitter(CInstWirelessOut* transmitter) const;
    // When the transmitter matches it is paired (appended unless paired already; this
    // receiver joins the transmitter's list at its end when missing there).
    bool AddTransmitter(CInstWirelessOut* transmitter);
    // Unpairs every transmitter.
    void ClearTransmitters();
    int GetTransmitterCount() const { return m_transmitters.Count(); }
    CInstWirelessOut* GetTransmitter(int k) const { return m_transmitters.At(k); }
    std::vector<CInstWirelessOut*> GetTransmitters() const { return m_transmitters.Snapshot(); }
    // Sends L2R_GetGuiInsts (new call id) from the output: whether the component is among the
    // GUI components collected.
    bool HasTransmitter(CInstCustom* component);
    // The panel rectangles (grid squares) of the GUI components collected the same way, in
    // the order collected; components without a panel rectangle give none.
    void GetTransmitterAreas(std::vector<gdip::RectF>& areas);
    // Their union; an empty rectangle without any.
    gdip::RectF GetTransmitterArea();
    // Position among the receivers of a View transmitter; -1 until numbered.
    short GetOrder() const { return m_order; }
    void SetOrder(short order) { m_order = order; }
    int GetOutputType() const;

    // ----- types -----

    BYTE GetTypeFlags() const { return m_typeFlags; }
    bool IsStreamType() const;
    bool HasFixedStreamType() const;
    // The output is 0, Poly, Mono, Template, PolyBoolean, PolyInt or Mono4 (not Stream): only
    // such a receiver answers the non-bus code-generation requests.
    bool IsStreamReceiver() const;
    // The user's choice: flags as for the transmitter; Template takes the type of what the
    // output feeds; a fixed stream type is also handed to the first transmitter; Stream tells
    // downstream and asks the first transmitter to follow.
    void SetOutputType(short k, int type) override;
    bool IsOutputTemplate(short k) override;
    bool IsOutputStream(short k) override;
    // A Template output takes the type its links want; an untyped output without links turns
    // back to Template; a stream-typed receiver turns Stream and asks the first transmitter to
    // follow; an unlabelled receiver feeding a "Module Properties GUI" takes "Properties".
    void OutputLinksChanged(short i) override;
    // When the output is Stream, or follows streams and is Poly, Mono or Mono4: it takes the
    // type and asks every transmitter to do the same. Once per call id.
    void R2L_SetInOutType(int callId, int type, short i) override;
    // When the output is linked: inside a raised redraw freeze, a trigger with a new call id.
    void Reevaluate() override;

    // ----- requests arriving at the output, asked of the transmitters' inputs -----

    // Sum in single precision, starting at 0.0, in transmitter order.
    float R2L_GetFloat(int callId, short i) override;
    // Integer sum, truncated toward zero (saturating at the int range).
    int R2L_GetInt(int callId, short i) override;
    // Concatenation in transmitter order; the context is not passed on.
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    float R2L_BusGetFloat(CString name, int callId, short i) override;
    int R2L_BusGetInt(CString name, int callId, short i) override;
    CString R2L_BusGetString(CString name, int callId, short i) override;
    // The first transmitter only (Boolean is not OR-ed across transmitters).
    bool R2L_GetBoolean(int callId, short i) override;
    gdip::RectF* R2L_GetArea(int callId, short i) override;
    DWORD* R2L_GetColor(int callId, short i) override;
    gdip::Pen* R2L_GetPen(int callId, float scale, short i) override;
    gdip::Font* R2L_GetFont(int callId, float scale, short i) override;
    CZVBitmap* R2L_GetZVBitmap(int callId, short i) override;
    gdip::StringFormat* R2L_GetStringFormat(int callId, short i) override;
    CValueArray* R2L_GetGraph(int callId, short i) override;
    bool R2L_GetVstCanDo(int callId, CString text, short i) override;
    CInstCustom* R2L_GetInstCustom(int callId, short i) override;
    std::vector<gdip::Bitmap*>* R2L_GetBitmapArray(int callId, short i) override;
    gdip::Bitmap* R2L_GetBitmap(int callId, short i) override;
    std::vector<CString>* R2L_GetStringArray(int callId, short i) override;
    std::vector<int>* R2L_GetIntArray(int callId, short i) override;
    CMem* R2L_GetMem(int callId, short i) override;
    std::vector<CMem*>* R2L_GetMemArray(int callId, short i) override;
    std::vector<float>* R2L_GetFloatArray(int callId, short i) override;
    gdip::RectF* R2L_GetViewArea(int callId, short i) override;
    float* R2L_GetColourMatrix(int callId, short i) override;
    gdip::RectF* R2L_BusGetArea(CString name, int callId, short i) override;
    DWORD* R2L_BusGetColor(CString name, int callId, short i) override;
    CValueArray* R2L_BusGetGraph(CString name, int callId, short i) override;
    gdip::Pen* R2L_BusGetPen(CString name, int callId, float scale, short i) override;
    std::vector<float>* R2L_BusGetFloatArray(CString name, int callId, short i) override;
    std::vector<CString>* R2L_BusGetStringArray(CString name, int callId, short i) override;
    float* R2L_BusGetColourMatrix(CString name, int callId, short i) override;
    // Every transmitter.
    void R2L_SetCapture(int callId, CLink* link, short i) override;
    void R2L_ReleaseCapture(int callId, short i) override;
    void R2L_Invalidate(int callId, short i) override;
    void R2L_InvalidateRegion(int callId, gdip::Region* region, short i) override;
    void R2L_PresetChange(int callId, CInstCustom* preset, short i) override;
    // Every transmitter from the caller's values; only the last one's answer counts (true
    // keeps its values, false restores the caller's).
    bool R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height, short i) override;
    // R2L_GetPointArray, R2L_GetCode, R2L_GetParamInfo, R2L_GetProcessInsts, R2L_GetCodeSize
    // and R2L_GetDataBase are not passed on: the base's neutral answers.

    // ----- code generation (engine lock held; WirelessMix.cpp) -----
    //
    // Non-bus forms only for a stream receiver, bus forms whatever the type. No transmitter:
    // nothing, offset 0. One: passed to its input unchanged. More: the receiver's own 16-byte
    // mix cell (one per bus element), and the SSE code that sums the transmitters' cells into
    // it after their own code, bounded by the routine build (CRoutineBuild).

    void R2L_AllocateOffsets(int callId, int* cursor, short i) override;
    int R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short i) override;
    int R2L_GetOffset(short i) override;
    void R2L_InitData(int callId, CCompileInstList* record, short i) override;
    void R2L_InitLane(int callId, CSoundProcess* process, int lane, short i) override;
    void R2L_BusAllocateOffsets(CString name, int callId, int* cursor, short i) override;
    int R2L_BusCompile(CString name, int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos,
                       short i) override;
    int R2L_BusGetOffset(CString name, short i) override;
    void R2L_BusInitLane(CString name, int callId, CSoundProcess* process, int lane, short i) override;
    void R2L_InitSound(CString name, int callId, CCompileInstList* record, short i) override;
    // The mix records (tests and debugging views).
    const CStreamMixRecord& GetStreamMixRecord() const { return m_streamMix; }
    const CBusMixRecord& GetBusMixRecord() const { return m_busMix; }

    // ----- structure -----

    // The base's Reconnect; then, when the receiver still has transmitters and its order is
    // not negative, the first transmitter puts it back at its order and renumbers. Disconnect
    // is the base's (the pairing data stays).
    void Reconnect() override;
    bool IsModuleInput(int arg) override { return true; }
    bool IsWirelessInput() override { return true; }
    void Draw(gdip::Graphics* graphics, float zoom, CInstCustom* positionSource, gdip::RectF* clip) override;
    void DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom) override;

    // Own data: u8 output type, u8 flags (below version 60 any non-zero value reads as 1),
    // s16 order (version 58 on; older records keep -1). A stored type outside 0 to 43 leaves
    // the output free (Template, flags 0).
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
    CInstCustom* Clone(CInstModule* target) override;

private:
    friend class CInstWirelessOut;

    // The transmitters' input connectors in transmitter order (a copy: see Threads).
    std::vector<CConnIn*> TransmitterInputs() const;
    // The GUI components that L2R_GetGuiInsts collects from the output (new call id).
    std::vector<CInstCustom*> CollectGuiComponents();
    // Asks the first transmitter to follow a Stream output.
    void AskFirstTransmitterToFollow();
    // The answer of the first transmitter's input to ask; the neutral value (0, false, null)
    // without a transmitter.
    template <class Ask>
    auto FromFirst(Ask ask) const
    {
        using Answer = decltype(ask(static_cast<CConnIn*>(nullptr)));
        CInstWirelessOut* first = m_transmitters.At(0);
        CConnIn* in = first ? first->GetInput(0) : nullptr;
        return in ? ask(in) : Answer{};
    }

    short m_order = -1;
    CStreamMixRecord m_streamMix;  // the stream mix cell and its remembered call ids
    CBusMixRecord m_busMix;        // one mix cell per bus element and their call ids
    CWirelessPairList<CInstWirelessOut> m_transmitters;  // not owned
    BYTE m_typeFlags = 0;
};
