// CInstRunOnce: "Signal Analyser" (type id 145), the offline probe of a stream. It compiles
// the signal path upstream of its input into two routines of its own, runs them on a sound
// process of its own for a given number of samples, and offers the samples and the processor
// cycles each sample took as graphs.
//
// Connectors: input 0 Poly "Signal", input 1 Int "NS" (number of samples), input 2 Trigger
// "Recalc"; output 0 Graph "Graph of Samples" (lane 0 of the signal per sample), output 1
// String "Code" (the listing of both routines), output 2 Graph "Clock Cycles" (time-stamp
// counter ticks of each run of the sample routine).
//
// The routines are built through CRoutineBuild into arena buffers of kCodeCapacity bytes, so
// nothing is written past them; one that does not fit is reported and holds return
// instructions only, one over kRoutineWarnBytes is reported and used. The first evaluation
// lays out and compiles input 0; relinks and input-link changes lay out again and recompile
// every input (CComp::CompileAll) and analyse at once; "Recalc" and "NS" analyse with the
// routines as they are. Disconnected (or never compiled) it analyses nothing and its graphs
// keep their last contents.
//
// Threads: everything on the GUI thread; the routines are built and run under the engine
// lock, so an analysis never overlaps an audio block.
#pragma once

#include <memory>
#include <vector>

#include "model/InstCustom.h"
#include "model/SharedRecords.h"
#include "platform/String.h"
#include "platform/Types.h"

class CSoundProcess;

class CInstRunOnce : public CInstCustom {
public:
    static constexpr int kCodeCapacity = 50000;  // bytes of each routine buffer
    // The most samples one analysis runs: a larger "NS" is taken as this (two arrays of this
    // many floats, and as many runs of the routine on the GUI thread).
    static constexpr int kMaxSamples = 1 << 22;

    CInstRunOnce(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstRunOnce() override;

    // The first evaluation in an engine (once): input 0 typed Poly, laid out from 0x1040 on a
    // new process of that size, and compiled (vCompile).
    void Evaluate() override;
    // Input 0's stages 1 to 3 into the sample routine and its stage 0 into the init routine,
    // over the data block (engine lock taken here); then output 1 is triggered.
    void vCompile(int passId, BYTE* dataBlock) override;
    // Analyses: samples (and the cycles of each) of the sample routine run with ECX = 0, 1,
    // ... after the init routine, on the process reset and every lane initialised again.
    // limit >= 0 runs at most that many of the N samples; the rest stay 0 in both graphs.
    void RunAnalysis(int limit = -1);

    void L2R_TriggerId(int callId, short i) override;
    void L2R_ReLink(int callId, short i) override;
    void InputLinksChanged(short i) override;
    void L2R_RelinkInLinksChanged(int callId, short i) override;
    void L2R_InOutTypeChanged(int callId, short i) override;
    void L2R_DataChange(int arg, short i) override;
    CValueArray* R2L_GetGraph(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    std::vector<float>* R2L_GetFloatArray(int callId, short i) override;
    void Disconnect() override;
    void Reconnect() override;

    bool IsCompiled() const { return m_compiled; }
    int GetRanCount() const { return m_ranCount; }
    CSoundProcess* GetProcess() const { return m_pProcess.get(); }
    const BYTE* GetSampleCode() const { return m_pSampleCode; }
    const BYTE* GetInitCode() const { return m_pInitCode; }

private:
    // A new call id's layout of input 0 from 0x1040 and a new process of that size.
    void LayOut(int passId);
    // Every input into both routines (engine lock), an analysis, triggers on all outputs.
    void FullCompile(int passId);
    // Both graphs from the raw arrays.
    void PublishGraphs();

    BYTE* m_pSampleCode = nullptr;  // arena code, kCodeCapacity bytes, owned
    BYTE* m_pInitCode = nullptr;
    std::unique_ptr<CValueArray> m_pSamplesGraph;  // null until the first analysis
    std::unique_ptr<CValueArray> m_pCyclesGraph;
    int m_sampleCount = 256;         // N of the last analysis
    std::vector<float> m_samples;    // N raw results each
    std::vector<float> m_cycles;
    int m_ranCount = 0;              // samples the last analysis ran
    std::unique_ptr<CSoundProcess> m_pProcess;  // the routines' data block
    bool m_compiled = false;         // the routines are valid for the process
    bool m_connected = true;         // false from Disconnect to Reconnect: nothing compiles
    int m_relinkPass = -1;
    bool m_evaluated = false;
    int m_typePass = -1;
    std::vector<float> m_floatArray;  // R2L_GetFloatArray's answer
};
