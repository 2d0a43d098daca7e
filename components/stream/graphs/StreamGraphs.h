// The components that record a stream into memory while the signal path runs and hand the
// recording out as a graph (CValueArray), for displays and the graph components.
//
// | component       | id  | inputs                          | outputs            | recording                  |
// |-----------------|-----|---------------------------------|--------------------|----------------------------|
// | "Mono to Graph" | 233 | 0 Mono In, 1 Int NS (a trigger  | 0 Graph            | lane 0 into a ring of NS   |
// |                 |     |   sets the length), 2 Trigger   |                    |   (1 .. 16384) samples;    |
// |                 |     |   (copy to the graph)           |                    |   the copy is what 0 shows |
// | "Mono to Graph" | 159 | 0 Mono In                       | 0 Mono (In passed  | lane 0 into a ring of 1024 |
// |                 |     |                                 |   on), 1 Graph     |   samples; the graph shows |
// |                 |     |                                 |                    |   its first 512            |
// | "Poly to Graph" | 177 | 0 Poly                          | 0 Poly (passed on),| all four lanes of the      |
// |                 |     |                                 |   1 Graph (and a   |   first 2048 frames after  |
// |                 |     |                                 |   trigger when     |   a voice start; the graph |
// |                 |     |                                 |   complete)        |   shows lane 0             |
//
// The rings and the record block lie in arena state (CCodeState) whose addresses the code
// texts embed. Type 233 has no stream output, so nothing would pull its code into a routine:
// the engine keeps it in its second monitor list (CSynth::AddMonoToGraph) and the output
// device compiles it after its own inputs.
//
// Threads: the rings and records are written by the audio thread without a lock while the GUI
// thread copies them into graphs, so a graph can mix two adjacent passes (single floats; no
// pointer changes). Type 233's write position and ring length change together under the
// engine lock. Poly to Graph's completion runs on the audio thread inside the routine: it only
// marks the capture done and hands the trigger on output 1 to the GUI thread (one wake-up at a
// time), where it is sent, never after the component is gone; so whatever is linked to the
// output (displays, redraws) runs on the GUI thread, not under the audio thread's engine lock.
#pragma once

#include "components/shared/CodeState.h"
#include "components/shared/GuiThreadNotice.h"
#include "components/shared/InstDynBase2.h"
#include "model/SharedRecords.h"

// The ring of both Mono to Graph classes, as their running code reads it.
struct SGraphRing {
    int writePos;    // the next ring value written
    int ringLength;  // the write position restarts at 0 on reaching it
    int pad[2];
    float ring[16384];
};

class CInstMonoToGraphBase : public CInstDynBase2 {
public:
    static constexpr int kRingSize = 16384;

    CInstMonoToGraphBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, int mask,
                         int graphCount);

    void L2R_InOutTypeChanged(int callId, short i) override;

    const SGraphRing* GetRing() const { return m_state.Get(); }
    SGraphRing* GetRing() { return m_state.Get(); }

protected:
    CCodeState<SGraphRing> m_state;
    CValueArray m_graph;
};

class CInstMonoToGraph : public CInstMonoToGraphBase {
public:
    CInstMonoToGraph(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstMonoToGraph() override;

    void L2R_TriggerId(int callId, short i) override;
    void Evaluate() override;
    CValueArray* R2L_GetGraph(int callId, short i) override;
    void Disconnect() override;
    void Reconnect() override;

private:
    // Length from input 1 read with callId, clamped to 1 .. 16384: a zeroed graph of that
    // many values, and the ring restarted with that length.
    void NewLength(int callId);
};

class CInstMonoToGraph2K : public CInstMonoToGraphBase {
public:
    CInstMonoToGraph2K(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void Evaluate() override;
    CValueArray* R2L_GetGraph(int callId, short i) override;
};

// Poly to Graph's capture, as its running code reads it: the records first (16-byte aligned).
struct SPolyCapture {
    float record[2048][4];  // one float per lane per frame
    int position;           // the record written next; stays at 2047 once complete
};

class CInstPolyToGraph : public CInstDynBase2 {
public:
    static constexpr int kCaptureLength = 2048;

    CInstPolyToGraph(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstPolyToGraph() override;

    void Evaluate() override;
    void L2R_InOutTypeChanged(int callId, short i) override;
    CValueArray* R2L_GetGraph(int callId, short i) override;
    void R2L_InitData(int callId, CCompileInstList* record, short i) override;
    void OnLaneStart(int callId, CSoundProcess* process, int lane) override;

    // Audio thread, inside the routine (engine lock held): the capture is complete. Marks it
    // and asks the GUI thread to send the trigger; allocates nothing on a real-time thread.
    DWORD CaptureComplete();
    // GUI thread: sends the trigger on output 1 when a completed capture waits for it.
    // Answers whether it sent one.
    bool DeliverCompletion();

    const SPolyCapture* GetCapture() const { return m_state.Get(); }
    int GetLastLane() const { return m_lastLane; }

private:
    CValueArray m_graph;
    int m_lastLane = 0;
    CCodeState<SPolyCapture> m_state;
    CCodeCall m_complete;
    CGuiThreadNotice m_notice;  // a completed capture waits for its trigger
};
