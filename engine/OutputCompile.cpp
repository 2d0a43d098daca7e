/*
 * Builds and runs the machine code that feeds an audio output device. Rebuild lays out a fresh
 * data block, compiles the sample and init routines over it, initialises every lane and runs the
 * init code once; Compile rewrites the routines over the existing block when links change.
 * SetValuePointers then finds the float each channel reads and builds the frame loop, which
 * RunFrames uses to fill the channel blocks. Code, pointers and the ready flag are replaced under
 * the engine lock, which RunFrames also takes. CreateCode must come first, because the other steps
 * need its buffers and engine pointer. CComp compiles the same stages into buffers supplied by its
 * caller.
 */
#include "engine/OutputCompile.h"

#include <xmmintrin.h>

#include <algorithm>

#include "code/CodeUnit.h"
#include "code/Disassembler.h"
#include "engine/RoutineBuild.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/InstCustom.h"
#include "platform/Arena.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "engine/EngineLock.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "symbols/ConnType.h"

namespace {

// The x86 near return: a buffer that begins with it is a callable routine that does nothing.
const BYTE kReturn = 0xC3;

// A float nothing writes, in the arena (the frame loop addresses it): the value pointers of
// channels point here when the data block they would read does not exist or does not hold
// their cell, so the devices copy silence rather than whatever their channel blocks held
// before. Null only when the arena is exhausted; such channels then get no pointer.
float* SilenceCell()
{
    // Allocated on the first call and shared by all devices; a null result is kept as well, since
    // the static is initialised only once.
    static float* const cell = static_cast<float*>(ArenaAllocData(16));
    return cell;
}

// The routine's length check: a routine that did not fit is reported and is not used; one
// longer than kRoutineWarnBytes is reported and used. One refused by a component has been
// reported by it.
void CheckLength(int length, const char* where, const char* what, int capacity)
{
    // Tested before the sign, so that a refusal does not bring a second message.
    if (length == CRoutineBuild::kRefused)
        return;
    // The number in the message tells the two cases apart: the buffer's capacity when the routine
    // did not fit, kRoutineWarnBytes when it is merely long.
    if (length < 0)
        ShowMessageBox(FormatString("%s> error: %s>%d", where, what, capacity));
    else if (length > kRoutineWarnBytes)
        ShowMessageBox(FormatString("%s> error: %s>%d", where, what, kRoutineWarnBytes));
}

}  // namespace

// MXCSR is saved in the initialiser list, before the body changes the mode; otherwise the
// destructor would restore the audio mode instead of the caller's.
CAudioFpModeScope::CAudioFpModeScope() : m_csr(_mm_getcsr())
{
    // The x87 control word is separate from MXCSR, so it has to be saved and restored on its own.
    __asm__ volatile("fnstcw %0" : "=m"(m_controlWord));
    SetAudioThreadFpMode();
}

CAudioFpModeScope::~CAudioFpModeScope()
{
    __asm__ volatile("fldcw %0" : : "m"(m_controlWord));
    _mm_setcsr(m_csr);
}

// For generated code run on a thread that is not set up for audio: it computes with the audio
// thread's floating-point settings, and the scope puts the caller's back after the routine
// returns.
void RunInAudioFpMode(const BYTE* routine, BYTE* dataBlock, DWORD frame)
{
    CAudioFpModeScope mode;
    CallRoutine(routine, dataBlock, frame);
}

// A null buffer leaves just its heading. The disassembler is bounded by the buffer's capacity, as
// no routine length is passed in.
CString RoutineListing(const BYTE* initCode, const BYTE* sampleCode, int capacity)
{
    CString text = "***** Init ***** \r\n";
    if (initCode)
        text += DisassembleListing(initCode, capacity);
    text += "***** Sample Rate ***** \r\n";
    if (sampleCode)
        text += DisassembleListing(sampleCode, capacity);
    return text;
}

// ----- CComp -----

void CComp::CompileStage(int passId, const CArrayT<CConnIn*>& inputs, BYTE* buffer, CSoundProcess* process,
                         int stage, int* pos)
{
    CHECK_ENGINE_LOCK_HELD();
    // Without a process the inputs are still compiled, with a null data block.
    BYTE* data = process ? process->GetData() : nullptr;
    // The inputs share one write position, so their code follows in input order.
    for (int k = 0; k < inputs.GetSize(); ++k)
        CRoutineBuild::CompileInputCode(inputs[k], passId, data, stage, buffer, pos);
}

void CComp::CompileInit(int passId, const CArrayT<CConnIn*>& inputs, BYTE* initBuffer, CSoundProcess* process,
                        CStringArray* labelNames, CDWordArray* labelOffsets, int capacity)
{
    CRoutineBuild routine(initBuffer, capacity, labelNames, labelOffsets);
    if (process)
        routine.SetDataBytes(process->GetDataSize());
    // The label lists passed in may already hold the main routine's labels: CompileAll hands over
    // the lists it used there.
    CompileStage(passId, inputs, initBuffer, process, stageInit, routine.Position());
    CheckLength(routine.Finish(), "CInstDirectSoundOut::CompileInit", "codeInit", capacity);
}

void CComp::CompileAll(int passId, const CArrayT<CConnIn*>& inputs, BYTE* initBuffer, BYTE* mainBuffer,
                       CSoundProcess* process, int capacity)
{
    CHECK_ENGINE_LOCK_HELD();
    // Both buffers are made empty routines before anything is compiled; a null buffer or a
    // capacity of 0 leaves no byte to write.
    if (initBuffer && capacity > 0)
        initBuffer[0] = kReturn;
    if (mainBuffer && capacity > 0)
        mainBuffer[0] = kReturn;
    // Declared outside the inner block because they outlive the main routine's builder and go on
    // to CompileInit.
    CStringArray labelNames;
    CDWordArray labelOffsets;
    {
        CRoutineBuild routine(mainBuffer, capacity, &labelNames, &labelOffsets);
        if (process)
            routine.SetDataBytes(process->GetDataSize());
        // One stage is compiled for all inputs before the next begins: with two inputs the order
        // is input 0 and 1 for stage1, then both for stage2, then both for stage3.
        for (int stage = stage1; stage <= stage3; ++stage)
            CompileStage(passId, inputs, mainBuffer, process, stage, routine.Position());
        // The main routine's message names the init code: the wording is the system's own.
        CheckLength(routine.Finish(), "CComp::CompileAll", "codeInit", capacity);
    }
    CompileInit(passId, inputs, initBuffer, process, &labelNames, &labelOffsets, capacity);
}

// ----- COutputDeviceCode -----

COutputDeviceCode::COutputDeviceCode(CInstCustom* component, const char* className, int channels,
                                     bool silenceTemplateChannels, int blockFrames)
    : m_pOutValue(size_t(channels > 0 ? channels : 0), nullptr),
      m_pComponent(component),
      m_blockFrames(blockFrames > 0 ? blockFrames : 0),
      m_className(className),
      m_silenceTemplateChannels(silenceTemplateChannels)
{
    // One run of m_blockFrames floats per channel, end to end: 2 channels of 1024 frames take 2 *
    // 1024 * 4 = 8192 bytes. PrepareBlocks makes the part in use resident.
    if (!m_pOutValue.empty() && m_blockFrames > 0)
        m_pBlocks = static_cast<float*>(
            ArenaAllocSparseData(m_pOutValue.size() * size_t(m_blockFrames) * sizeof(float)));
}

void COutputDeviceCode::PrepareBlocks(int frames)
{
    frames = std::min(frames, m_blockFrames);
    if (!m_pBlocks || frames <= 0)
        return;
    // The stride is the full block, the resident part only the frames asked for: with blocks of
    // 4096 frames and 512 wanted, the first 2048 bytes of every 16384 are prepared.
    ArenaMakePartsResident(m_pBlocks, m_pOutValue.size(), size_t(m_blockFrames) * sizeof(float),
                           size_t(frames) * sizeof(float));
}

COutputDeviceCode::~COutputDeviceCode()
{
    // The engine's pointers to this object are cleared before the code goes, and only where they
    // still name this object, so another device's registration survives.
    if (m_pSynth) {
        if (m_pSynth->m_pAsioOutCode == this)
            m_pSynth->m_pAsioOutCode = nullptr;
        if (m_pSynth->m_pDirectSoundOutCode == this)
            m_pSynth->m_pDirectSoundOutCode = nullptr;
    }
    DestroyCode();
    // Freed after DestroyCode, because the frame loop holds the addresses of these blocks.
    ArenaFree(m_pBlocks);
}

bool COutputDeviceCode::CreateCode(CSynth* engine)
{
    // Works once per object: m_pSynth stays set after DestroyCode and after a failed attempt, so a
    // later call returns false.
    if (!engine || m_pSynth)
        return false;
    m_pSynth = engine;
    m_pSampleCode = static_cast<BYTE*>(ArenaAllocCode(size_t(m_nCodeBufferSize)));
    m_pInitCode = static_cast<BYTE*>(ArenaAllocCode(size_t(m_nCodeBufferSize)));
    m_pFrameLoop = static_cast<BYTE*>(ArenaAllocCode(FrameLoopBytes(int(m_pOutValue.size()))));
    if (!m_pSampleCode || !m_pInitCode || !m_pFrameLoop) {
        ShowMessageBox(FormatString("%s::%s> routine buffer==NULL", m_className.c_str(), m_className.c_str()));
        DestroyCode();
        return false;
    }
    m_pSoundProcess = new CSoundProcess(engine);
    // False here leaves the buffers and the process in place; Compile tests for the missing data
    // block itself.
    return m_pSoundProcess->GetData() != nullptr;
}

void COutputDeviceCode::DestroyCode()
{
    if (m_pSoundProcess) {
        m_pSoundProcess->Delete(nullptr);
        m_pSoundProcess = nullptr;
    }
    if (m_pSynth) {
        CEngineLockGuard lock;  // the audio thread may be about to run the routines
        // RunFrames reads this flag under the same lock, so it writes zeros from now on instead of
        // jumping into freed code.
        m_frameLoopReady = false;
        ArenaFree(m_pFrameLoop);
        ArenaFree(m_pSampleCode);
        ArenaFree(m_pInitCode);
        m_pFrameLoop = nullptr;
        m_pSampleCode = nullptr;
        m_pInitCode = nullptr;
        ClearValuePointers();
    }
}

int COutputDeviceCode::BuildRoutine(BYTE* buffer, int firstStage, int lastStage, int passId, bool keepPrevious)
{
    BYTE* data = m_pSoundProcess->GetData();
    CStringArray labelNames;
    CDWordArray labelOffsets;
    CRoutineBuild routine(buffer, m_nCodeBufferSize, &labelNames, &labelOffsets, keepPrevious);
    routine.SetDataBytes(m_pSoundProcess->GetDataSize());
    // Within each stage the device's inputs come first, then the engine's mono-to-float and
    // mono-to-graph code, all appended at the builder's position. Rebuild allocates their offsets
    // in the same order.
    for (int stage = firstStage; stage <= lastStage; ++stage) {
        for (int k = 0; k < m_pComponent->GetInputCount(); ++k)
            routine.CompileInput(m_pComponent->GetInput(k), passId, data, stage);
        m_pSynth->CompileMonoToFloat(passId, data, stage, routine.GetBuffer(), routine.Position());
        m_pSynth->CompileMonoToGraph(passId, data, stage, routine.GetBuffer(), routine.Position());
    }
    return routine.Finish();
}

void COutputDeviceCode::BuildRoutines(int passId, bool keepPrevious)
{
    const CString where = m_className + "::Compile";
    const int sampleLength = BuildRoutine(m_pSampleCode, stage1, stage3, passId, keepPrevious);
    CheckLength(sampleLength, where, "code", m_nCodeBufferSize);
    const int initLength = BuildRoutine(m_pInitCode, stageInit, stageInit, passId, keepPrevious);
    CheckLength(initLength, where, "codeInit", m_nCodeBufferSize);
    // A routine kept from before keeps its length.
    if (sampleLength >= 0 || !keepPrevious)
        m_sampleLength = sampleLength;
    // With keepPrevious, a failed build leaves the length of the routine still in the buffer, say
    // 300; without it the failure value is stored, as no earlier routine remains.
    if (initLength >= 0 || !keepPrevious)
        m_initLength = initLength;
}

void COutputDeviceCode::ClearValuePointers()
{
    for (float*& pointer : m_pOutValue)
        pointer = nullptr;
}

void COutputDeviceCode::SetValuePointers()
{
    BYTE* data = m_pSoundProcess ? m_pSoundProcess->GetData() : nullptr;
    const int size = m_pSoundProcess ? m_pSoundProcess->GetDataSize() : 0;
    for (size_t c = 0; c < m_pOutValue.size(); ++c) {
        CConnIn* input = m_pComponent->GetInput(int(c));
        // A channel above the inputs has nothing to read; a pointer kept from an earlier
        // compile could address the block of a deleted process.
        if (!input) {
            m_pOutValue[c] = nullptr;
            continue;
        }
        // Only for devices constructed with this option: an input still of template type gets a
        // null pointer, and so no copy in the frame loop.
        if (m_silenceTemplateChannels && input->GetTypeId() == CT_TEMPLATE) {
            m_pOutValue[c] = nullptr;
            continue;
        }
        const int offset = input->R2L_GetOffset();
        // The whole float must lie inside the block: with a size of 1024 the last offset accepted
        // is 1020. The cast keeps the subtraction signed, so a size of 0 gives -4 and rejects
        // every offset instead of wrapping to a huge limit.
        if (!data || offset < 0 || offset > size - int(sizeof(float)))
            m_pOutValue[c] = SilenceCell();
        else
            m_pOutValue[c] = reinterpret_cast<float*>(data + offset);
    }
    // The frame loop is built from these pointers, so it has to be rebuilt whenever they are set.
    BuildFrameLoopNoLock();
}

void COutputDeviceCode::BuildFrameLoopNoLock()
{
    CHECK_ENGINE_LOCK_HELD();
    // Cleared first, so that each early return below leaves RunFrames writing silence.
    m_frameLoopReady = false;
    BYTE* data = m_pSoundProcess ? m_pSoundProcess->GetData() : nullptr;
    if (!m_pFrameLoop || !m_pSampleCode || !data || !m_pBlocks)
        return;
    std::vector<SRoutineCopy> copies;
    for (size_t c = 0; c < m_pOutValue.size(); ++c) {
        if (m_pOutValue[c])
            copies.push_back(SRoutineCopy{m_pOutValue[c], GetChannelBlock(int(c))});
    }
    m_frameLoopReady = BuildFrameLoop(m_pFrameLoop, m_pSampleCode, data, copies.data(), int(copies.size()));
}

void COutputDeviceCode::TriggerCode()
{
    CConnOut* code = m_pComponent->GetOutput(0);
    // Sends the engine's current call id, which need not be the id Compile was given.
    if (code && m_pSynth)
        code->SendTrigger(m_pSynth->m_callId.load());
}

void COutputDeviceCode::Rebuild()
{
    CHECK_ENGINE_LOCK_HELD();
    if (!m_pSynth || !m_pSampleCode || !m_pInitCode)
        return;
    {
        // The lock is recursive, so taking it again under the caller's hold only adds a level.
        CEngineLockGuard lock;
        const int passId = m_pSynth->m_callId.load();
        // Until the new code is built, both buffers return at once: the old routines address a
        // data block that is about to be deleted.
        m_pSampleCode[0] = kReturn;
        m_pInitCode[0] = kReturn;

        // Each allocation advances the cursor, and where it ends is the size of the block. This
        // must precede the new process, which needs the size, and the compile, which needs the
        // offsets.
        int cursor = CSoundProcess::kFirstDataOffset;
        for (int k = 0; k < m_pComponent->GetInputCount(); ++k)
            m_pComponent->GetInput(k)->R2L_AllocateOffsets(passId, &cursor);
        m_pSynth->AllocateMonoToFloat(passId, &cursor);
        m_pSynth->AllocateMonoToGraph(passId, &cursor);
        m_nDataSize = cursor;

        if (m_pSoundProcess)
            m_pSoundProcess->Delete(nullptr);
        m_pSoundProcess = new CSoundProcess(m_pSynth, m_nDataSize);
        BYTE* data = m_pSoundProcess->GetData();
        if (!data) {
            // No block of that size (the process has shown why): no routine runs and every
            // channel plays silence until a compile succeeds.
            m_sampleLength = m_initLength = -1;
            for (float*& pointer : m_pOutValue)
                pointer = SilenceCell();
            m_frameLoopReady = false;
        } else {
            *reinterpret_cast<DWORD*>(data + CSoundProcess::kActiveMaskOffset) = 0xFFFFFFFF;
            // Nothing may be kept from before: an earlier routine would address the deleted block.
            BuildRoutines(passId, false);
            m_pSoundProcess->m_built = 1;
            SetValuePointers();
            for (int k = 0; k < m_pComponent->GetInputCount(); ++k) {
                for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane)
                    m_pComponent->GetInput(k)->R2L_InitLane(passId, m_pSoundProcess, lane);
            }
            for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane)
                m_pSynth->InitLaneMonoToFloat(passId, m_pSoundProcess, lane);
            for (int lane = 0; lane < CSoundProcess::kLaneCount; ++lane)
                m_pSynth->InitLaneMonoToGraph(passId, m_pSoundProcess, lane);
            m_bCodeReady = 1;
            // The init code runs last, once the block is laid out and every lane of the inputs and
            // of the engine's mono converters is initialised.
            CEngineLockGuard runLock;
            RunInAudioFpMode(m_pInitCode, data, 0);
        }
    }
    TriggerCode();
}

void COutputDeviceCode::Compile(int callId)
{
    // Returns before the id is recorded, so a device selected later can still compile for this
    // same id.
    if (!IsDeviceSelected())
        return;
    // A relink can arrive through several inputs with one id; the first arrival does the work. The
    // id is stored before compiling, so a call that comes back round during the work stops here
    // too.
    if (callId == m_nRelinkId)
        return;
    m_nRelinkId = callId;
    if (!m_pSynth || !m_pSampleCode || !m_pInitCode || !m_pSoundProcess || !m_pSoundProcess->GetData())
        return;
    {
        CEngineLockGuard lock;
        // Over the same layout and data block: a routine that does not fit leaves the one
        // before it running.
        BuildRoutines(callId, true);
        // Read again after each compile, since an input's offset or type may have changed with its
        // links.
        SetValuePointers();
    }
    TriggerCode();
}

CString COutputDeviceCode::DumpCode()
{
    // A relink on another thread may be rewriting the buffers.
    CEngineLockGuard lock;
    CString text = FormatString("Data Size=%d\r\n", m_nDataSize);
    for (int k = 0; k < m_pComponent->GetInputCount(); ++k)
        text += FormatString("in%d=%d\r\n", k, m_pComponent->GetInput(k)->R2L_GetOffset());
    text += "\r\n";
    return text + RoutineListing(m_pInitCode, m_pSampleCode, m_nCodeBufferSize);
}

void COutputDeviceCode::RunSampleRoutine(int frame)
{
    // Computes one frame in the caller's floating-point mode and copies nothing to the channel
    // blocks; the results are read through GetOutValue.
    CEngineLockGuard lock;
    if (m_pSampleCode && m_pSoundProcess && m_pSoundProcess->GetData())
        CallRoutine(m_pSampleCode, m_pSoundProcess->GetData(), DWORD(frame));
}

void COutputDeviceCode::RunFrames(int frames)
{
    // The blocks hold no more than this: a request for 600 frames with blocks of 512 fills 512.
    if (frames > m_blockFrames)
        frames = m_blockFrames;
    if (frames <= 0)
        return;
    CEngineLockGuard lock;
    if (m_frameLoopReady) {
        RunFrameLoop(m_pFrameLoop, frames);
        return;
    }
    // With no usable frame loop the blocks are zeroed, so that the device does not repeat the
    // previous buffer.
    for (size_t c = 0; c < m_pOutValue.size(); ++c) {
        if (float* block = GetChannelBlock(int(c)))
            std::fill(block, block + frames, 0.0f);
    }
}

float* COutputDeviceCode::GetChannelBlock(int channel) const
{
    // The negative test comes before the cast, which would turn -1 into a huge index.
    if (!m_pBlocks || channel < 0 || size_t(channel) >= m_pOutValue.size())
        return nullptr;
    return m_pBlocks + size_t(channel) * size_t(m_blockFrames);
}

void COutputDeviceCode::ProcessDirectSoundBlock(int sampleCount, short* samples)
{
    // The count is in single samples, not frames: 256 stereo frames are 512.
    if (sampleCount > 0)
        std::fill(samples, samples + sampleCount, short(0));
}

// The pointer may lead into the process's data block, so it holds only until the next Rebuild or
// DestroyCode; null for a channel out of range or without a value.
float* COutputDeviceCode::GetOutValue(int channel) const
{
    return channel >= 0 && size_t(channel) < m_pOutValue.size() ? m_pOutValue[size_t(channel)] : nullptr;
}
