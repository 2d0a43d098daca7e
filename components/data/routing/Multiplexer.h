// "Multiplexer" 149: routes one data input to one of a growing list of outputs.
//
//   input 0 "Index"  Int: the selected output, the Int of its links truncated, clamped to
//                    0 .. max(0, n - 2) (n outputs, the spare included); 0 without links
//   input 1          the data, of the adopted type
//   outputs 0..n-1   the adopted type; output k carries the data while k is selected; the
//                    last one is the unlinked spare (Template), at grid (6, 2k + 3)
//
// It computes nothing: every request and message of the link protocol it takes part in is
// passed through, so one component switches values of any type, bus elements, View chains and
// compiled stream signals. A request at an output that is not selected gets its neutral answer
// (0, empty text, false, null) and the data input is not asked; every operation that depends
// on the selection reads the index afresh with its own call id. The tables below list the
// routed operations by family: each member differs only in the connector operation it calls.
//
// Type: untyped (Template) until the first typed link at the data input or an output, which the
// data input and every output but the spare then take; back to Template when nothing is linked
// at the data input or at the one output left. Stream types (Stream, Mono4, Poly, Mono) take
// part in the code build: one 16-byte cell per output, and for the selected output only a copy
// from the data's cell into its own (movaps xmm0,[ebp+source]; movaps [ebp+cell],xmm0). A
// change of selection relinks running code instead of branching at run time.
//
// Record (after the common one; little-endian): s32 routed outputs (n - 1), s32 adopted type.
// A count above 126 or beyond the bytes left is a damaged record.
//
// Threads: requests and triggers pass on whatever thread sends them, without a lock of the
// component's own; code-build requests come with the engine lock held. A change of selection
// relinks each output with the engine lock held around its offset change and relink. Links,
// connectors and the record change on the GUI thread only.
#pragma once

#include <atomic>
#include <vector>

#include "components/data/routing/GrowingConnectors.h"
#include "components/data/routing/InstRouting.h"
#include "components/data/routing/RoutedRequests.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"

// Requests answered from the data input while they arrive at the selected output, and neutral
// otherwise: the value requests (RoutedRequests.h), the redraw requests and the capture.
// X(answer type, operation, parameters, input connector's operation, its arguments).
#define ZV_MUX_ROUTED_REQUESTS(X)                                                                              \
    ZV_ROUTED_VALUE_REQUESTS(X)                                                                                \
    X(void, R2L_Invalidate, (int callId, short k), R2L_Invalidate, (callId))                                   \
    X(void, R2L_InvalidateRegion, (int callId, gdip::Region* region, short k), R2L_InvalidateRegion,           \
      (callId, region))                                                                                        \
    X(void, R2L_SetCapture, (int callId, CLink* link, short k), R2L_SetCapture, (callId))

// Requests passed to the data input whichever output they arrive at, whatever the selection
// and the type: the release of a capture, and the bus forms of the code build.
// X(answer type, operation, parameters, input connector's operation, its arguments).
#define ZV_MUX_PASSED_REQUESTS(X)                                                                              \
    X(void, R2L_ReleaseCapture, (int callId, short k), R2L_ReleaseCapture, (callId))                           \
    X(void, R2L_BusAllocateOffsets, (CString name, int callId, int* cursor, short k), R2L_BusAllocateOffsets,  \
      (name, callId, cursor))                                                                                  \
    X(int, R2L_BusCompile,                                                                                     \
      (CString name, int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short k), R2L_BusCompile, \
      (name, callId, dataBlock, stage, buffer, pos))                                                           \
    X(int, R2L_BusGetOffset, (CString name, short k), R2L_BusGetOffset, (name))                                \
    X(void, R2L_BusInitLane, (CString name, int callId, CSoundProcess* process, int lane, short k),            \
      R2L_BusInitLane, (name, callId, process, lane))                                                          \
    X(void, R2L_InitSound, (CString name, int callId, CCompileInstList* record, short k), R2L_InitSound,       \
      (name, callId, record))

// Messages that go on from the selected output only, whichever input they arrive at (the index
// read with the message's call id): the View chain continues behind the selected output.
// X(answer type, operation, parameters, output connector's operation, its arguments).
#define ZV_MUX_SELECTED_MESSAGES(X)                                                                            \
    X(void, L2R_Draw,                                                                                          \
      (int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,               \
       CInstCustom* context, gdip::RectF* clip),                                                               \
      L2R_Draw, (callId, graphics, offsetX, offsetY, scale, context, clip))                                    \
    X(void, L2R_MouseEvent, (int callId, CMouseMsg* msg, short i), L2R_MouseEvent, (callId, msg))              \
    X(bool, L2R_HitTest, (int flag, int callId, float x, float y, short i), L2R_HitTest, (flag, callId, x, y)) \
    X(void, L2R_GetGuiInsts, (int callId, CPtrArray* list, short i), L2R_GetGuiInsts, (callId, list))          \
    X(void, L2R_GetWirelessOuts, (int callId, CPtrArray* list, short i), L2R_GetWirelessOuts, (callId, list))  \
    X(void, L2R_MidiEvent, (int callId, int status, int channel, int data1, int data2, short i),               \
      L2R_MidiEvent, (callId, status, channel, data1, data2))                                                  \
    X(void, L2R_ViewAreaChanged, (int callId, short i), L2R_ViewAreaChanged, (callId))                         \
    X(bool, L2R_AmIRunning, (int callId, short i), L2R_AmIRunning, (callId))                                   \
    X(void, L2R_BusTriggerId, (CString name, int callId, short i), L2R_BusTriggerId, (name, callId))           \
    X(void, L2R_BusGetCompileInsts, (CString name, int callId, CPtrArray* list, short i),                      \
      L2R_BusGetCompileInsts, (name, callId, list))

class CInstMultiplexer : public CInstRouting {
public:
    // Outputs a list may hold (the spare included): the last at row 255, index 126.
    static constexpr int kMaxOutputs = CGrowingConnectors<CConnOut>::kMaxCount;

    CInstMultiplexer(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    // The pooled outputs go with the pool; CInstCustom deletes the listed ones.
    ~CInstMultiplexer() override = default;

    // ----- record -----
    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    // ----- the routed families -----
#define ZV_MUX_DECLARE(Answer, Operation, Parameters, ConnOperation, Arguments) \
    Answer Operation Parameters override;
    ZV_MUX_ROUTED_REQUESTS(ZV_MUX_DECLARE)
    ZV_MUX_PASSED_REQUESTS(ZV_MUX_DECLARE)
    ZV_MUX_SELECTED_MESSAGES(ZV_MUX_DECLARE)
#undef ZV_MUX_DECLARE
    // Carries no call id: the index is read with a new one.
    void R2L_PresetChange(int callId, CInstCustom* preset, short k) override;

    // ----- triggers -----
    // A trigger at the data input goes on from the selected output; one at the index input
    // only when the selection changed, which then relinks compiled code and redraws the route.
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

    // ----- links and types -----
    void InputLinksChanged(short i) override;
    void OutputLinksChanged(short i) override;
    void R2L_SetInOutType(int callId, int type, short k) override;
    CConnOut* GetOutputForNewLink(int k) override;

    // ----- schematic -----
    void DrawSnapped(gdip::Graphics* graphics, int px, int py, float zoom) override;

    // ----- own helpers -----
    // The index read with the call id, clamped, kept as the selected index and answered.
    int ReadIndex(int callId);
    // The last index read; -2 before any read (and after the index input lost its links).
    int GetSelectedIndex() const { return m_selected.load(std::memory_order_relaxed); }
    int GetAdoptedType() const { return m_type; }
    bool OffsetsAllocated() const { return m_offsetsAllocated; }
    int PooledOutputs() const { return m_outputList.PoolSize(); }
    gdip::ARGB GetRouteColour() const;

private:
    static bool IsStreamType(int type);
    bool Selected(int callId, short k) { return k == ReadIndex(callId); }
    CConnIn* Data() const { return m_inputs[1]; }
    CConnOut* SelectedOutput(int callId) { return GetOutput(ReadIndex(callId)); }
    // Every output, the spare included, and the data input take the adopted type.
    void SetConnectorType();
    void AddOutputs() { m_outputList.Grow(m_type); }
    void TrimOutputs() { m_outputList.Trim(); }
    // The adopted type returns to Template when one output is left and nothing is linked.
    void ForgetTypeWhenBare();
    // L2R_OffsetChange and L2R_ReLink out of every output in order, the engine lock held
    // around each output's pair (the audio thread must not run code a relink is re-patching).
    void RelinkOutputs(int callId);

    CGrowingConnectors<CConnOut> m_outputList;
    int m_type;                       // adopted EConnType id; Template while untyped
    int m_allocatePass = -1;
    int m_initPass = -1;              // shared by R2L_InitData and R2L_InitLane
    int m_initLane = -1;              // lane of the last R2L_InitLane served
    int m_compilePass[4] = {-1, -1, -1, -1};
    int m_compileInstsCallId = -1;
    // Written by whichever thread reads the index; read for the trigger comparison and drawing.
    std::atomic<int> m_selected{-2};
    int m_relinkCallId = -1;
    std::vector<int> m_cells;         // data-block offset of each output's 16-byte cell
    bool m_offsetsAllocated = false;  // set by the first R2L_AllocateOffsets served
};
