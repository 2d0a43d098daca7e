/*
 * Builds two machine-code routines from the signal at input 0, runs them on a data block the
 * component owns and turns the results into two graphs. Evaluate goes through LayOut and vCompile;
 * relinks and changed input links go through FullCompile, which also analyses. LayOut assigns the
 * cells, replaces the process and clears m_compiled, compiling sets the flag again, and
 * RunAnalysis runs nothing while it is false. The engine lock is held wherever the buffers are
 * written, run or freed, apart from their first filling.
 */
#include "components/stream/analysis/InstRunOnce.h"

#include <x86intrin.h>

#include <algorithm>
#include <cstring>

#include "code/CodeUnit.h"
#include "engine/EngineLock.h"
#include "engine/OutputCompile.h"
#include "engine/RoutineBuild.h"
#include "engine/SoundProcess.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "platform/Arena.h"
#include "platform/MessageBox.h"
#include "symbols/ConnType.h"

namespace {

// The x86 near return: a buffer filled with it comes straight back wherever it is entered.
const BYTE kReturn = 0xC3;

// May give null. vCompile and FullCompile test both buffers first, so m_compiled stays false and
// RunAnalysis does not call into a missing one.
BYTE* NewRoutineBuffer()
{
    BYTE* buffer = static_cast<BYTE*>(ArenaAllocCode(CInstRunOnce::kCodeCapacity));
    if (buffer)
        std::memset(buffer, kReturn, CInstRunOnce::kCodeCapacity);
    return buffer;
}

}  // namespace

CInstRunOnce::CInstRunOnce(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y),
      m_pSampleCode(NewRoutineBuffer()),
      m_pInitCode(NewRoutineBuffer()),
      m_pProcess(std::make_unique<CSoundProcess>(engine))
{
}

CInstRunOnce::~CInstRunOnce()
{
    m_pProcess.reset();
    // Analyses run the buffers under this lock, so none can be executing in them while they are
    // freed.
    CEngineLockGuard lock;
    ArenaFree(m_pSampleCode);
    ArenaFree(m_pInitCode);
}

// ----- compiling -----

void CInstRunOnce::LayOut(int passId)
{
    // The layout request travels upstream through components that a rebuild on another
    // thread may be laying out at the same moment.
    CEngineLockGuard lock;
    // Components upstream take their cells at the cursor and move it on, so its final value is the
    // size of the block the new process needs.
    int cursor = CSoundProcess::kFirstDataOffset;
    if (GetInputCount() > 0)
        GetInput(0)->R2L_AllocateOffsets(passId, &cursor);
    // The routines were built for the previous layout; until the next compile they must not run on
    // the new block.
    m_compiled = false;
    m_pProcess = std::make_unique<CSoundProcess>(GetTopLevel(), cursor);
}

void CInstRunOnce::Evaluate()
{
    if (!GetTopLevel() || m_evaluated)
        return;
    // Set before the calls below, so an evaluation that comes back through them ends at once.
    // Without an engine it stays false and a later call can still do the work.
    m_evaluated = true;
    const int passId = NewCallId();
    L2R_InOutTypeChanged(passId, 0);
    LayOut(passId);
    vCompile(passId, m_pProcess->GetData());
}

void CInstRunOnce::vCompile(int passId, BYTE* dataBlock)
{
    if (!m_pSampleCode || !m_pInitCode || GetInputCount() < 1)
        return;
    // The init stage has a buffer of its own because RunAnalysis calls it once, while stages 1 to
    // 3 run again for each sample.
    struct {
        BYTE* buffer;
        int firstStage;
        int lastStage;
    } routines[] = {{m_pSampleCode, stage1, stage3}, {m_pInitCode, stageInit, stageInit}};
    CEngineLockGuard lock;
    CStringArray labelNames;
    CDWordArray labelOffsets;
    for (const auto& r : routines) {
        CRoutineBuild routine(r.buffer, kCodeCapacity, &labelNames, &labelOffsets);
        if (m_pProcess)
            routine.SetDataBytes(m_pProcess->GetDataSize());
        for (int stage = r.firstStage; stage <= r.lastStage; ++stage)
            routine.CompileInput(GetInput(0), passId, dataBlock, stage);
        const int length = routine.Finish();
        // A routine that did not fit holds return instructions only; one refused by a
        // component has been reported by it.
        if (length == -1 || length > kRoutineWarnBytes)
            ShowMessageBox("CInstRunOnce::vCompile> error: using more than 40000 bytes");
    }
    m_compiled = true;
    if (GetOutputCount() > 1)
        GetOutput(1)->SendTrigger(NewCallId());
}

void CInstRunOnce::FullCompile(int passId)
{
    if (!m_connected || !m_pSampleCode || !m_pInitCode || !m_pProcess)
        return;
    {
        // Held for the compile alone: RunAnalysis takes the lock itself for its runs, and the
        // triggers go out after it is released.
        CEngineLockGuard lock;
        CComp::CompileAll(passId, m_inputs, m_pInitCode, m_pSampleCode, m_pProcess.get(), kCodeCapacity);
        m_compiled = true;
    }
    RunAnalysis();
    for (int k = 0; k < 3 && k < GetOutputCount(); ++k)
        GetOutput(k)->SendTrigger(NewCallId());
}

// m_relinkPass is shared with L2R_RelinkInLinksChanged, so a pass that arrives as both notices
// compiles once, for whichever comes first.
void CInstRunOnce::L2R_ReLink(int callId, short)
{
    if (callId == m_relinkPass)
        return;
    m_relinkPass = callId;
    FullCompile(callId);
}

void CInstRunOnce::InputLinksChanged(short)
{
    if (!GetTopLevel() || !m_connected)
        return;
    LayOut(NewCallId());
    FullCompile(NewCallId());
}

void CInstRunOnce::L2R_RelinkInLinksChanged(int callId, short i)
{
    if (i != 0 || callId == m_relinkPass || !GetTopLevel() || !m_connected)
        return;
    m_relinkPass = callId;
    LayOut(NewCallId());
    FullCompile(callId);
}

void CInstRunOnce::L2R_InOutTypeChanged(int callId, short)
{
    if (callId == m_typePass)
        return;
    m_typePass = callId;
    if (StandsAtOwnIndex() && GetInputCount() > 0)
        GetInput(0)->R2L_SetInOutType(NewCallId(), CT_POLY);
}

// ----- the analysis -----

void CInstRunOnce::RunAnalysis(int limit)
{
    if (!m_pProcess)
        return;
    m_pProcess->Reset(this);
    BYTE* data = m_pProcess->GetData();
    // Leaving here keeps both graphs and m_ranCount from the last analysis.
    if (!m_compiled || !data || GetInputCount() < 1)
        return;
    const int callId = NewCallId();
    const int asked = GetInputCount() > 1 ? GetInput(1)->GetInt(callId) : 0;
    // An "NS" of 0, a negative one or a missing input gives 1 sample; 5000000 gives 4194304.
    const int count = std::clamp(asked, 1, kMaxSamples);
    m_sampleCount = count;
    m_samples.assign(size_t(count), 0.0f);
    m_cycles.assign(size_t(count), 0.0f);
    // With a count of 100 and a limit of 10, ten samples are run and both graphs still get 100
    // entries, the last 90 of them 0.
    const int toRun = limit >= 0 ? std::min(count, limit) : count;

    {
        // The lane set-up is a code-build request upstream (a trigger may start an analysis
        // on any thread): under the lock, as the runs are.
        CEngineLockGuard lock;
        for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane)
            GetInput(0)->R2L_InitLane(callId, m_pProcess.get(), lane);
        const int source = GetInput(0)->R2L_GetOffset();
        // A source cell outside the block (a layout gone stale) reads as the zero cell.
        const int cell = source >= 0 && source + 16 <= m_pProcess->GetDataSize() ? source : 0;
        std::memset(data + CSoundProcess::kActiveMaskOffset, 0xFF, 16);
        CAudioFpModeScope mode;
        CallRoutine(m_pInitCode, data, 0);
        for (int k = 0; k < toRun; ++k) {
            const unsigned long long before = __rdtsc();
            CallRoutine(m_pSampleCode, data, DWORD(k));
            const unsigned long long after = __rdtsc();
            std::memcpy(&m_samples[size_t(k)], data + cell, sizeof(float));
            // Unsigned subtraction of the low halves survives a wrap: 0xFFFFFFF0 before and
            // 0x00000010 after give 32. It holds for runs shorter than 2^32 ticks.
            m_cycles[size_t(k)] = float(DWORD(after) - DWORD(before));
        }
    }
    m_ranCount = toRun;
    PublishGraphs();
}

// Both arrays are allocated before either graph is replaced, so a failed allocation leaves the old
// pair together. A pointer obtained earlier from R2L_GetGraph is dead after a successful call.
void CInstRunOnce::PublishGraphs()
{
    auto samples = std::make_unique<CValueArray>();
    auto cycles = std::make_unique<CValueArray>();
    if (!samples->AllocZeroed(m_sampleCount) || !cycles->AllocZeroed(m_sampleCount))
        return;
    std::copy(m_samples.begin(), m_samples.end(), samples->m_pCells);
    std::copy(m_cycles.begin(), m_cycles.end(), cycles->m_pCells);
    m_pSamplesGraph = std::move(samples);
    m_pCyclesGraph = std::move(cycles);
}

void CInstRunOnce::L2R_TriggerId(int callId, short i)
{
    if (i != 1 && i != 2)
        return;
    RunAnalysis();
    // The graphs changed; the code did not.
    for (int k : {0, 2})
        if (k < GetOutputCount())
            GetOutput(k)->SendTrigger(callId);
}

// ----- answers -----

void CInstRunOnce::L2R_DataChange(int, short i)
{
    if (i == 0)
        ShowMessageBox("CInstRunOnce::L2R_DataChange");
}

CValueArray* CInstRunOnce::R2L_GetGraph(int, short i)
{
    if (i == 0)
        return m_pSamplesGraph.get();
    if (i == 2)
        return m_pCyclesGraph.get();
    return nullptr;
}

// The answer points to a member that the next call refills; before the first analysis it is empty.
std::vector<float>* CInstRunOnce::R2L_GetFloatArray(int, short)
{
    m_floatArray.clear();
    if (m_pSamplesGraph)
        m_floatArray.assign(m_pSamplesGraph->m_pCells, m_pSamplesGraph->m_pCells + m_pSamplesGraph->m_nCount);
    return &m_floatArray;
}

CString CInstRunOnce::R2L_GetString(int, short, CInstCustom*)
{
    // A relink may be rewriting the buffers.
    CEngineLockGuard lock;
    return RoutineListing(m_pInitCode, m_pSampleCode, kCodeCapacity);
}

void CInstRunOnce::Disconnect()
{
    // Its links go with the rest: the link changes must not compile it again.
    m_connected = false;
    m_compiled = false;
    if (m_pProcess)
        m_pProcess->Reset(this);
    CInstCustom::Disconnect();
}

void CInstRunOnce::Reconnect()
{
    // Set before the base call, so that link notices arriving during it are acted on.
    m_connected = true;
    CInstCustom::Reconnect();
}
