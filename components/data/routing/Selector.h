// "Selector" 137 (444 is made, reported and saved as 137): passes one of a growing list of data
// inputs on to its one output, chosen by an index input; the Multiplexer's mirror.
//
//   input 0 "Index"  Int: the selected data input is index + 1, the index being the Int of its
//                    links truncated, clamped to 0 .. max(0, n - 3) (n inputs, the index input
//                    and the spare included); 0 without links
//   inputs 1..n-1    the adopted type; the last one is the unlinked spare (Template), at grid
//                    (0, 2k + 3)
//   output 0         the adopted type: the selected input's value, stream or drawing
//
// It computes nothing: a value request at the output (plain or bus form) goes to the selected
// input, which always exists (an unlinked one answers its neutral value). Of the View chain's
// traffic it passes drawing and capture, not mouse messages, hit tests or redraw requests: a
// chain behind a Selector is drawn from the selected input but not operated through it.
//
// Triggers: one at the selected input goes on with its call id; one at another data input is
// dropped; a change of index passes no trigger on but, with an engine, relinks compiled code,
// redraws the route and sends one trigger with a new call id, so that everything downstream
// reads the newly selected value.
//
// Type: untyped (Template) until the first typed link at any input (the index input included:
// an Int link there makes the Selector Int-typed) or at the output; back to Template when only
// the spare is left and nothing is linked at it or the output. Stream types (Stream, Mono4,
// Poly, Mono) take part in the code build: one 16-byte cell of its own, the chains behind every
// data input get their cells and voice initialisation, but only the selected chain is compiled,
// followed by a copy from its cell into the own cell (movaps xmm0,[ebp+source];
// movaps [ebp+cell],xmm0). The unselected chains are initialised with the voice-init record's
// and the sound process's built flags cleared, so that they register nothing that runs.
//
// Record (after the common one; little-endian): s32 routed inputs (n - 2), s32 adopted type. A
// count above 125 (the list holds 127 connectors with the index input) or beyond the bytes left
// is a damaged record.
//
// Threads: requests and triggers pass on whatever thread sends them, without a lock of the
// component's own; code-build requests come with the engine lock held. A change of selection
// relinks with the engine lock held around the offset change and the relink together. Links,
// connectors and the record change on the GUI thread only.
#pragma once

#include <atomic>

#include "components/data/routing/GrowingConnectors.h"
#include "components/data/routing/InstRouting.h"
#include "components/data/routing/RoutedRequests.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"

// Messages that go on out of the output only when they arrive at the selected input.
// X(answer type, operation, parameters, output connector's operation, its arguments).
#define ZV_SELECTOR_SELECTED_MESSAGES(X)                                                         \
    X(void, L2R_Draw,                                                                            \
      (int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i, \
       CInstCustom* context, gdip::RectF* clip),                                                 \
      L2R_Draw, (callId, graphics, offsetX, offsetY, scale, context, clip))                      \
    X(void, L2R_MidiEvent, (int callId, int status, int channel, int data1, int data2, short i), \
      L2R_MidiEvent, (callId, status, channel, data1, data2))                                    \
    X(bool, L2R_AmIRunning, (int callId, short i), L2R_AmIRunning, (callId))

// Messages that go on out of the output whichever data input they arrive at.
#define ZV_SELECTOR_PASSED_MESSAGES(X)                                                                \
    X(void, L2R_BusTriggerId, (CString name, int callId, short i), L2R_BusTriggerId, (name, callId)) \
    X(void, L2R_BusGetCompileInsts, (CString name, int callId, CPtrArray* list, short i),             \
      L2R_BusGetCompileInsts, (name, callId, list))

class CInstSelector : public CInstRouting {
public:
    // Inputs the list may hold, the index input and the spare included: the last at row 255.
    static constexpr int kMaxInputs = CGrowingConnectors<CConnIn>::kMaxCount;

    CInstSelector(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // The pooled inputs go with the pool; CInstCustom deletes the listed ones.
    ~CInstSelector() override = default;

    // ----- record -----
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    // ----- the routed families -----
#define ZV_SELECTOR_DECLARE(Answer, Operation, Parameters, ConnOperation, Arguments) \
    Answer Operation Parameters override;
    ZV_ROUTED_VALUE_REQUESTS(ZV_SELECTOR_DECLARE)
    ZV_SELECTOR_SELECTED_MESSAGES(ZV_SELECTOR_DECLARE)
    ZV_SELECTOR_PASSED_MESSAGES(ZV_SELECTOR_DECLARE)
#undef ZV_SELECTOR_DECLARE
    void R2L_SetCapture(int callId, CLink* link, short k) override;
    void R2L_ReleaseCapture(int callId, short k) override;
    // Carries no call id: the index is read with a new one.
    void R2L_PresetChange(int callId, CInstCustom* preset, short k) override;

    // ----- triggers -----
    void L2R_TriggerId(int callId, short i) override;

    // ----- code build (engine lock held), while the type is a stream type -----
    void R2L_AllocateOffsets(int passId, int* cursor, short k) override;
    int R2L_Compile(int passId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short k) override;
    void R2L_InitData(int passId, CCompileInstList* record, short k) override;
    void R2L_InitLane(int passId, CSoundProcess* process, int lane, short k) override;
    void L2R_GetCompileInsts(int callId, CPtrArray* list, short i) override;
    // Whatever the type.
    int R2L_GetOffset(short k) override;
    void L2R_ReLink(int callId, short i) override;
    // The bus forms of the code build, whatever the type: to every data input, or (compile
    // and offset) to the selected one.
    void R2L_BusAllocateOffsets(CString name, int passId, int* cursor, short k) override;
    int R2L_BusCompile(CString name, int passId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos,
                       short k) override;
    int R2L_BusGetOffset(CString name, short k) override;
    void R2L_BusInitLane(CString name, int passId, CSoundProcess* process, int lane, short k) override;
    void R2L_InitSound(CString name, int passId, CCompileInstList* record, short k) override;

    // ----- links and types -----
    void InputLinksChanged(short i) override;
    void OutputLinksChanged(short k) override;
    void R2L_SetInOutType(int callId, int type, short k) override;
    CConnIn* GetInputForNewLink(int k) override;

    // ----- schematic -----
    void DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom) override;

    // ----- own helpers -----
    // The index read with the call id, clamped, kept as the selected index and answered; the
    // selected input is index + 1.
    int ReadIndex(int callId);
    // The last index read; -2 before any read (and after the index input lost its links).
    int GetSelectedIndex() const { return m_selected.load(std::memory_order_relaxed); }
    int GetAdoptedType() const { return m_type; }
    bool OffsetsAllocated() const { return m_offsetsAllocated; }
    int PooledInputs() const { return m_inputList.PoolSize(); }
    gdip::ARGB GetRouteColour() const;

private:
    CConnIn* SelectedInput(int callId) { return GetInput(ReadIndex(callId) + 1); }
    // Data inputs 1 to n - 1, the spare included, and the output take the adopted type.
    void SetConnectorType();
    // The adopted type returns to Template when only the spare is left and nothing is linked.
    void ForgetTypeWhenBare();
    // L2R_OffsetChange and L2R_ReLink out of the output with the engine lock held around both
    // (the audio thread must not run code that the offset change is re-patching).
    void RelinkOutput(int callId);

    CGrowingConnectors<CConnIn> m_inputList;
    bool m_offsetsAllocated = false;  // set by the first R2L_AllocateOffsets served
    int m_relinkCallId = -1;
    int m_type;                       // adopted EConnType id of the output and the data inputs
    int m_allocatePass = -1;
    int m_initPass = -1;              // shared by R2L_InitData and R2L_InitLane
    int m_initLane = -1;              // lane of the last R2L_InitLane served
    int m_compilePass[4] = {-1, -1, -1, -1};
    int m_compileInstsCallId = -1;
    // Written by whichever thread reads the index; read for the trigger comparison and drawing.
    std::atomic<int> m_selected{-2};
    int m_cell = 0;                   // data-block offset of the output's 16-byte cell
};
