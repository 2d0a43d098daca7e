#include "engine/SoundProcess.h"

#include <cstring>
#include <utility>
#include <vector>

#include "code/CodeUnit.h"
#include "code/Var.h"
#include "engine/EnvelopeStageRef.h"
#include "model/links/ConnOut.h"
#include "model/InstCustom.h"
#include "platform/Arena.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "engine/EngineLock.h"
#include "engine/Synth.h"

namespace {

// Stage value that starts an envelope's release, and from which on it has ended.
const float kReleaseStage = 4.0f;
const float kEndedStage = 4.5f;

bool IsLane(int lane)
{
    return lane >= 0 && lane < CSoundProcess::kLaneCount;
}

}  // namespace

CSoundProcess::CSoundProcess(CSynth* engine) : CSoundProcess(engine, kDefaultDataSize) {}

CSoundProcess::CSoundProcess(CSynth* engine, int dataSize) : m_pSynth(engine)
{
    for (int lane = 0; lane < kLaneCount; ++lane) {
        m_laneNotes[lane] = 1;
        m_laneVelocities[lane] = 100;
        m_laneHeld[lane] = 0;
        m_laneFree[lane] = 1;
        m_laneFrames[lane] = 0;
    }
    SetDataSize(dataSize);
}

CSoundProcess::~CSoundProcess()
{
    if (m_pSynth) {
        CEngineLockGuard lock;
        m_pSynth->RemoveSoundProcess(this);
    }
    for (int lane = 0; lane < kLaneCount; ++lane)
        DeleteLaneItems(lane);
    ArenaFree(m_pRawBlock);
}

bool CSoundProcess::SetDataSize(int bytes)
{
    ArenaFree(m_pRawBlock);
    m_pRawBlock = nullptr;
    m_pData = nullptr;
    m_dataSize = 0;
    // The reserved lane cells lie below kFirstDataOffset: a smaller block would put the
    // lane words written by StartLane outside it.
    int size = bytes < kFirstDataOffset ? kFirstDataOffset : bytes;
    // Arena blocks are 16-byte aligned and zeroed, so the data block is the block itself.
    m_pRawBlock = static_cast<BYTE*>(ArenaAllocData(size_t(size)));
    if (!m_pRawBlock) {
        ShowMessageBox(FormatString("CSoundProcess::SetDataSize> data==NULL size=%d", bytes));
        return false;
    }
    m_pData = m_pRawBlock;
    m_dataSize = size;
    return true;
}

void CSoundProcess::SetLaneWord(int offset, int lane, int value)
{
    if (m_pData)
        *reinterpret_cast<volatile int*>(m_pData + offset + 4 * lane) = value;
}

void CSoundProcess::StartLane(short lane)
{
    if (m_pSynth)
        CHECK_ENGINE_LOCK_HELD();
    if (!IsLane(lane))
        return;
    // A lane the audio thread freed may still hold its ended items (AdvanceLanes).
    if (m_laneFree[lane])
        DeleteLaneItems(lane);
    m_laneHeld[lane] = 1;
    m_laneFree[lane] = 0;
    m_laneFrames[lane] = 0;
    SetLaneWord(kActiveMaskOffset, lane, -1);
    SetLaneWord(kGateMaskOffset, lane, -1);
    if (m_pSynth) {
        // Once per process: a process whose lanes are started again and again while one of
        // them holds it alive would otherwise grow the list by one entry per note.
        CEngineLockGuard lock;
        if (m_pSynth->m_soundProcesses.Find(this) < 0)
            m_pSynth->AddSoundProcess(this);
    }
}

void CSoundProcess::ReleaseLane(short lane)
{
    if (m_pSynth)
        CHECK_ENGINE_LOCK_HELD();
    if (!IsLane(lane))
        return;
    SetLaneWord(kGateMaskOffset, lane, 0);
    m_laneNotes[lane] = 1;
    m_laneHeld[lane] = 0;
    m_laneFree[lane] = 0;
    for (CEnvelopeStageRef* item : m_laneItems[lane])
        *item->m_pStage = kReleaseStage;
}

void CSoundProcess::ReleaseAllLanes()
{
    for (short lane = 0; lane < kLaneCount; ++lane)
        ReleaseLane(lane);
}

short CSoundProcess::FindLane(short note) const
{
    for (short lane = 0; lane < kLaneCount; ++lane) {
        if (m_laneNotes[lane] == note)
            return lane;
    }
    return -1;
}

short CSoundProcess::FirstFreeLane() const
{
    for (short lane = 0; lane < kLaneCount; ++lane) {
        if (m_laneFree[lane])
            return lane;
    }
    return -1;
}

void CSoundProcess::AddLaneItem(float* stage, int lane)
{
    if (m_pSynth)
        CHECK_ENGINE_LOCK_HELD();
    // Advance reads every item's stage: a null one would be read there.
    if (!stage || !IsLane(lane))
        return;
    m_laneItems[lane].Add(new CEnvelopeStageRef(stage));
}

void CSoundProcess::AddListener(CInstCustom* component)
{
    if (m_listeners.Find(component) < 0)
        m_listeners.Add(component);
}

void CSoundProcess::AddOutput(CConnOut* output)
{
    if (m_outputs.Find(output) < 0)
        m_outputs.Add(output);
}

int CSoundProcess::GetLaneItemCount(int lane) const
{
    return IsLane(lane) ? m_laneItems[lane].GetSize() : 0;
}

void CSoundProcess::DeleteLaneItems(int lane)
{
    for (CEnvelopeStageRef* item : m_laneItems[lane])
        delete item;
    m_laneItems[lane].RemoveAll();
}

bool CSoundProcess::AdvanceLanes(int frames)
{
    bool allFree = true;
    for (int lane = 0; lane < kLaneCount; ++lane) {
        if (!m_laneHeld[lane]) {
            bool ended = true;
            for (CEnvelopeStageRef* item : m_laneItems[lane]) {
                if (*item->m_pStage < kEndedStage) {
                    ended = false;
                    break;
                }
            }
            if (ended) {
                m_laneFree[lane] = 1;
                SetLaneWord(kActiveMaskOffset, lane, 0);
                // A real-time audio thread frees nothing: the ended items stay until the lane
                // starts again or the process goes, both on another thread.
                if (!IsRealtimeAudioThread())
                    DeleteLaneItems(lane);
            }
        }
        if (!m_laneFree[lane]) {
            m_laneFrames[lane] += DWORD(frames);
            allFree = false;
        }
    }
    return allFree;
}

bool CSoundProcess::AllLanesFree() const
{
    for (int lane = 0; lane < kLaneCount; ++lane) {
        if (!m_laneFree[lane])
            return false;
    }
    return true;
}

void CSoundProcess::Advance(int frames)
{
    if (m_pSynth)
        CHECK_ENGINE_LOCK_HELD();
    if (AdvanceLanes(frames))
        Delete(nullptr);
}

void CSoundProcess::Detach(CInstCustom* except)
{
    m_detaching = true;
    if (m_pSynth) {
        EngineLock();
        m_pSynth->RemoveSoundProcess(this);
    }
    // The lists are taken out before anyone is told, so a listener that adds itself again
    // or asks for a listing sees a consistent process.
    std::vector<CInstCustom*> listeners;
    listeners.swap(m_listeners.Vector());
    for (CInstCustom* listener : listeners) {
        if (listener != except)
            listener->OnProcessRemoved(this);
    }
    std::vector<CConnOut*> outputs;
    outputs.swap(m_outputs.Vector());
    for (CConnOut* output : outputs)
        output->RemoveValueTaps(this);
    for (int lane = 0; lane < kLaneCount; ++lane)
        DeleteLaneItems(lane);
    if (m_pSynth)
        EngineUnlock();
    m_detaching = false;
}

void CSoundProcess::Delete(CInstCustom* except)
{
    if (m_detaching)
        return;
    Detach(except);
    delete this;
}

void CSoundProcess::Reset(CInstCustom* except)
{
    if (m_detaching)
        return;
    Detach(except);
}

void CSoundProcess::InitUnitLane(const CCodeUnit* unit, int lane)
{
    if (!unit || !m_pData || lane < 0 || lane >= kLaneCount)
        return;
    for (int v = 0; v < unit->GetVarCount(); ++v) {
        const CVar* var = unit->GetVar(v);
        if (std::strncmp(var->GetName().c_str(), "in", 2) == 0)
            continue;
        // An "out" name of no output stays at offset 0, and a layout made for a larger block
        // would reach past this one.
        const long long offset = var->GetDataOffset();
        if (offset < kFirstDataOffset || offset + var->GetSize() > GetDataSize())
            continue;
        var->InitData(m_pData + offset + 4 * lane);
    }
}
