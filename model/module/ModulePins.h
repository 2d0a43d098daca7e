// CInstAllIn and CInstAllOut: the module pins, the inner faces of a module's boundary.
//
// Each outer input connector of a module is represented inside it by a module input pin
// (CInstAllIn) whose single output 0 feeds the components of the module; each outer output
// connector by a module output pin (CInstAllOut) whose single input 0 collects what the
// module hands out. The module does the crossing from outside in (CInstModule); the pins do
// it from inside out:
//   - a request (R2L_) arriving at a CInstAllIn's output goes to the module's input connector
//     m_inIndex, which asks the links outside (the four value reads with the reading rules of
//     several links: CConnIn::GetFloat, GetInt, GetBoolean, GetString);
//   - a notification (L2R_) arriving at a CInstAllOut's input goes out of the module's output
//     connector m_outIndex to every outside link (a trigger through CConnOut::SendTrigger).
// The last argument (the pin's own connector index) is dropped; every other argument passes
// unchanged. A pin whose index is -1 shows "<class>::<operation>> m_inIndex==-1" (or
// m_outIndex) and gives the neutral answer; an index past the module's connectors gives the
// neutral answer silently.
//
// Types. The generic pins "Module Input" (138) and "Module Output" (139) take the type of what
// is linked to them on either side; a pin chosen as Stream follows the stream type of its
// links. m_typeFlags: bit 1 the type was chosen (not Template), bit 2 the pin follows the
// stream type of its links. Values in use: 0 free Template pin, 1 chosen type, 3 chosen
// Stream, 2 free pin that took a stream type (Poly, Mono, Mono4, Stream) from its links.
// The typed pins (String In, Float In, ...) keep their symbol's type and flags 0, so that they
// too answer true to the template test, and store no data of their own.
//
// Threads: pins run on the thread that sends the message reaching them (GUI thread, MIDI
// input callback, "Trigger Thread" worker) and keep no state those paths change; the type
// operations and the records run on the GUI thread.
#pragma once

#include "model/module/ModulePinBases.h"

class CInstAllIn : public CInstAllInBase {
public:
    // m_typeFlags bits.
    enum : BYTE {
        kTypeChosen = 1,     // the connector type was chosen (it is not Template)
        kFollowsStream = 2,  // the pin follows the stream type of its links
    };

    CInstAllIn(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // Leaves the module's lists when the module still lists it (with its outer connector).
    ~CInstAllIn() override;

    // Own data, for the generic pin only: u8 output type, u8 flags (version 6 on; below 60 any
    // non-zero value reads as 1), the label (version 11 on). A stored type outside 1 to 43 is
    // refused with a message and the pin reads as a free Template pin.
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
    // Links of output 0 changed (generic pin only): takes the type its links want, falls back
    // to Stream or Template when they go, then the module resolves its inputs.
    void OutputLinksChanged(short i) override;

    // ----- requests from inside, answered by the module's input connector m_inIndex -----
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
    // With a Ref context that refers to this pin's module (the component its input 0
    // carries), the Ref's input m_inIndex + 1 is read instead of the module's input.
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

    // ----- types -----
    // The names ("Float In", "Module Input", ...) are the makers rows', one per type id.
    // The base clone through the record, then the copy is retyped so that it follows its new
    // links: chosen Stream stays Stream, a chosen other type stays, a free pin turns Template.
    CInstCustom* Clone(CInstModule* target) override;
    // Output 0 is Template, or the type was not chosen.
    bool IsOutputTemplate(short k) override;
    // The user's (or the device wiring's) choice of type for output 0; see the source.
    void SetOutputType(short k, int type) override;
    bool IsModuleInput(int arg) override;
    // From inside: a stream sink fixes the type of a Stream pin (or one that follows the
    // stream type of its links), and the module's input connector follows outwards.
    void R2L_SetInOutType(int callId, int type, short i) override;
    // Output 0 is Stream, or the pin follows the stream type of its links.
    bool IsOutputStream(short k) override;
    // Added after the operations of CInstCustom: the property pins answer true.
    virtual bool IsPropertyPin() { return false; }
    // The helper of a property pin, through which a properties panel reaches the component it
    // edits; null for every other pin.
    virtual CPropertiesHelper* GetPropertiesHelper() { return nullptr; }

    // The pin's chosen type is a fixed stream type: chosen, not following, output 0 Poly,
    // Mono or Mono4.
    bool IsStreamPin() const;
    BYTE GetTypeFlags() const { return m_typeFlags; }
    void SetTypeFlags(BYTE flags) { m_typeFlags = flags; }
    const CString& GetLabel() const { return m_label; }
    void SetLabel(const CString& label) { m_label = label; }

private:
    // The module's input connector m_inIndex; null (after the message when the index is -1)
    // when there is none.
    CConnIn* OuterInput(const char* operation);
    CInstModule* ResolvingModule() const;

    BYTE m_typeFlags = 0;
    CString m_label;  // shown below the caption of a generic Module Input
};

class CInstAllOut : public CInstAllOutBase {
public:
    enum : BYTE {
        kTypeChosen = 1,
        kFollowsStream = 2,
    };

    CInstAllOut(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstAllOut() override;

    // Own data, for the generic pin only: s32 input type, u8 flags (version 6 on; below 60 any
    // non-zero value reads as 1). A stored type outside 1 to 43 is refused as for the input.
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
    // With an engine, a pin of a fixed stream type tells the sources inside its type.
    void Evaluate() override;
    // Links of input 0 changed (generic pin only): takes the source type, falls back to
    // Template when every link on both sides has gone, then the module resolves its outputs.
    void InputLinksChanged(short i) override;

    // ----- notifications from inside, sent on by the module's output connector m_outIndex -----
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
    // Checks the index, then nothing: the output connector passes no such message.
    void L2R_Reserved3(int callId, int arg, int typeId, short i) override;
    void L2R_SetVstParameter(int callId, int index, float value, short i) override;
    void L2R_SetNProgs(int count, short i) override;
    void L2R_SetCurrentProg(int program, short i) override;
    void L2R_SavePresets(CPresetWriter* writer, short i) override;
    void L2R_SaveCurrentProg(short i) override;
    void L2R_SetLock(int lock, short i) override;
    CParserRule* L2R_GetRule(int callId, short i) override;
    void L2R_ReLink(int callId, short i) override;
    void L2R_OffsetChange(CInstCustom* changed, short i) override;
    // Checks the index, then nothing: data changes do not leave a module.
    void L2R_DataChange(int arg, short i) override;
    void L2R_BusReLink(CString name, int callId, short i) override;
    void L2R_BusOffsetChange(CInstCustom* changed, CString name, short i) override;
    void L2R_GetWirelessOuts(int callId, CPtrArray* list, short i) override;
    int L2R_GetMouseCursor(int callId, short i, float x, float y) override;
    void L2R_ViewAreaChanged(int callId, short i) override;
    void L2R_RelinkInLinksChanged(int callId, short i) override;
    bool L2R_AmIRunning(int callId, short i) override;
    // A pin of a fixed stream type answers each call id once by telling the sources inside
    // its type; any other pin sends the wave on out of the module.
    void L2R_InOutTypeChanged(int callId, short i) override;

    // ----- types -----
    CInstCustom* Clone(CInstModule* target) override;
    bool IsInputTemplate(short k) override;
    // The user's choice of type for input 0 (sets the flags).
    void SetInputType(short k, int type) override;
    bool IsModuleOutput(int arg) override;
    // From outside (through the module): fixes the type of a Stream pin or one that follows
    // the stream type of its links; the module's output connector follows and the request
    // goes on inwards.
    void R2L_SetInOutType(int callId, int type, short i) override;
    bool IsInputStream(short k) override;
    virtual bool IsPropertyPin() { return false; }
    // The helper of a property pin; null for every other pin.
    virtual CPropertiesHelper* GetPropertiesHelper() { return nullptr; }

    // The retyping steps of SetInputType; with userChoice false the flags are left alone
    // (the module's own type resolution retypes a pin this way).
    void RetypeInput(short k, int type, bool userChoice);
    bool IsStreamPin() const;
    BYTE GetTypeFlags() const { return m_typeFlags; }
    void SetTypeFlags(BYTE flags) { m_typeFlags = flags; }

private:
    // The module's output connector m_outIndex; null (after the message when the index is -1)
    // when there is none.
    CConnOut* OuterOutput(const char* operation);
    CInstModule* ResolvingModule() const;

    int m_lastTypeCallId = -1;  // GUI thread only (type changes)
    BYTE m_typeFlags = 0;
};
