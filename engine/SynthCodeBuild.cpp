// The engine's code build: deciding whether a build can run, the build itself, the rebuild
// after edits, the engine's own routines, the stream-monitor helpers the output compile
// calls, and the After Load triggers that follow a document load.
#include <vector>

#include "code/CodeUnit.h"
#include "engine/RoutineBuild.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "model/module/InstModule.h"
#include "model/Schematic.h"
#include "platform/MessageBox.h"
#include "engine/EngineLock.h"
#include "engine/OutputCompile.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"

namespace {

// 0xC3 is the x86 near return, so a routine whose first byte is this goes straight back to its
// caller.
const BYTE kReturn = 0xC3;

}  // namespace

// ----- the active output -----

COutputDeviceCode* CSynth::GetActiveOutput()
{
    if (m_pAsioOutCode && g_audioDevice == AUDIO_ASIO && m_pAsioOutCode->IsDeviceSelected())
        return m_pAsioOutCode;
    if (m_pDirectSoundOutCode && g_audioDevice == AUDIO_DIRECTSOUND && m_pDirectSoundOutCode->IsDeviceSelected())
        return m_pDirectSoundOutCode;
    return nullptr;
}

void CSynth::SetAsioOut(CAsioOutFace* component, COutputDeviceCode* code)
{
    CEngineLockGuard lock;
    // The global pointer is cleared only if it still refers to the component being withdrawn, so
    // one set for another component survives. The test has to come before m_pAsioOut is
    // overwritten below.
    if (!component && g_asioOut == m_pAsioOut)
        g_asioOut = nullptr;
    m_pAsioOut = component;
    // Withdrawing the component drops its code too, whatever the caller passed, so GetActiveOutput
    // can't return code without a component.
    m_pAsioOutCode = component ? code : nullptr;
}

void CSynth::SetAsioIn(CAsioInFace* component)
{
    CEngineLockGuard lock;
    if (!component && g_asioIn == m_pAsioIn)
        g_asioIn = nullptr;
    m_pAsioIn = component;
}

void CSynth::SetDirectSoundOut(CInstDirectSoundOut* component, COutputDeviceCode* code)
{
    m_pDirectSoundOut = component;
    m_pDirectSoundOutCode = component ? code : nullptr;
}

// ----- builds -----

void CSynth::Compile(bool resetSources)
{
    if (m_compileSuppressed)
        return;
    // The count goes up for every request that isn't suppressed, even when no output is active and
    // nothing is rebuilt.
    ++m_compileCount;
    if (GetActiveOutput())
        RebuildCode(resetSources);
}

// Runs one pass under the engine lock: reset, lay out the data sections, free processes too small
// for the new layout, rebuild the output, then compile the poly sources. The layout must come
// first because its size decides which processes go.
void CSynth::RebuildCode(bool resetSources)
{
    {
        CEngineLockGuard lock;
        if (CSoundProcess* main = GetMainSoundProcess())
            main->Reset(nullptr);
        if (resetSources)
            ResetPolySources();
        const int passId = m_callId.load();
        m_sectionDataSize = AllocateSections(passId);
        FreeSoundProcessesSmallerThan(m_sectionDataSize);
        if (COutputDeviceCode* output = GetActiveOutput())
            output->Rebuild();
        // The main process is fetched again after the output's rebuild instead of reusing the
        // pointer from the top of the function. Without one, the sources are compiled with a null
        // data block.
        CSoundProcess* main = GetMainSoundProcess();
        BYTE* mainData = main ? main->GetData() : nullptr;
        std::vector<CInstCustom*> sources = m_polySources.Vector();
        for (CInstCustom* source : sources) {
            // The loop walks a copy of the list, so a source that an earlier vCompile removed is
            // skipped.
            if (m_polySources.Find(source) >= 0)
                source->vCompile(passId, mainData);
        }
    }
    // Moving the id on gives the next pass a different number from the one the sections and
    // sources have just been given.
    m_callId.fetch_add(1);
}

// Returns the cursor's end position, which is the data size a process needs, counted from offset
// zero. If a sink starts at 100 and takes 40 bytes, the next starts at 140. With no sinks the
// result is kFirstDataOffset. The caller must already hold the engine lock.
int CSynth::AllocateSections(int passId)
{
    CHECK_ENGINE_LOCK_HELD();
    int cursor = CSoundProcess::kFirstDataOffset;
    // The sections share the cursor, so each lies after the ones before it.
    std::vector<CInstCustom*> sinks = m_polySinks.Vector();
    for (CInstCustom* sink : sinks)
        sink->AllocateSection(passId, &cursor);
    return cursor;
}

void CSynth::FreeSoundProcessesSmallerThan(int dataSize)
{
    // RebuildCode already holds the engine lock here, so the guard has to allow nested use on one
    // thread.
    CEngineLockGuard lock;
    CSoundProcess* main = GetMainSoundProcess();
    // A listener told of one deletion may delete others: each process is looked up again
    // before it goes, and one listed twice goes once.
    std::vector<CSoundProcess*> listed = m_soundProcesses.Vector();
    for (size_t k = 0; k < listed.size(); ++k) {
        CSoundProcess* process = listed[k];
        if (process == main || m_soundProcesses.Find(process) < 0)
            continue;
        // The test is strict: for a dataSize of 500, a process with 499 is deleted and one with
        // exactly 500 stays.
        if (process->GetDataSize() < dataSize)
            process->Delete(nullptr);
    }
}

void CSynth::Recompile(bool compile, bool relinkWireless, bool reevaluate)
{
    if (m_recompileSuppressed)
        return;
    CEngineLockGuard lock;
    if (relinkWireless)
        RelinkWireless();
    // Relinking comes before this so that the build sees the new wireless links. Compile still
    // applies its own suppression and active output checks.
    if (compile && g_audioDevice != AUDIO_NONE)
        Compile(true);
    if (!reevaluate)
        return;
    // Only direct components of the current module's schematic are told; empty slots and nested
    // modules are passed over.
    if (m_pCurrentModule && m_pCurrentModule->GetSchematic()) {
        CSchematic* schematic = m_pCurrentModule->GetSchematic();
        for (int slot = 0; slot < schematic->GetComponentCount(); ++slot) {
            CInstCustom* component = schematic->GetComponent(slot);
            if (component && !component->IsModule())
                component->AfterCompile();
        }
    }
    // The freeze is a counter, not a flag, so it must be lowered exactly once for each raise, and
    // nested freezes stay in force.
    ++m_redrawFreeze;
    std::vector<CInstCustom*> managers = m_presetManagers.Vector();
    for (CInstCustom* manager : managers) {
        if (m_presetManagers.Find(manager) >= 0)
            manager->Evaluate();
    }
    --m_redrawFreeze;
}

void CSynth::BuildMainCode(int passId)
{
    // passId serves only to let the build run once per pass. It is recorded before the work
    // starts, so a repeated call with the same id returns here. The code itself is compiled under
    // m_callId.
    if (passId == m_lastMainCodePass)
        return;
    m_lastMainCodePass = passId;
    {
        CEngineLockGuard lock;
        const int cnt = m_callId.load();
        // Both routines become a bare return before either is rebuilt, so old code can't be
        // entered from the top in the meantime.
        if (m_pSampleRoutine)
            m_pSampleRoutine[0] = kReturn;
        if (m_pInitRoutine)
            m_pInitRoutine[0] = kReturn;
        BYTE* data = m_pOwnSoundProcess ? m_pOwnSoundProcess->GetData() : nullptr;
        CStringArray labelNames;
        CDWordArray labelOffsets;
        BYTE* buffers[2] = {m_pSampleRoutine, m_pInitRoutine};
        for (int routineIndex = 0; routineIndex < 2; ++routineIndex) {
            BYTE* buffer = buffers[routineIndex];
            // Index 0 builds the sample routine from stage1 through stage3; index 1 builds the
            // init routine from stageInit alone.
            const int firstStage = routineIndex == 0 ? stage1 : stageInit;
            const int lastStage = routineIndex == 0 ? stage3 : stageInit;
            // Both routines share these lists, so they are emptied to keep the first routine's
            // labels out of the second.
            labelNames.RemoveAll();
            labelOffsets.RemoveAll();
            CRoutineBuild routine(buffer, m_routineBufferSize, &labelNames, &labelOffsets);
            for (int stage = firstStage; stage <= lastStage; ++stage) {
                std::vector<CInstCustom*> monoOuts = m_monoOuts;
                for (CInstCustom* monoOut : monoOuts)
                    routine.CompileInput(monoOut->GetInput(0), cnt, data, stage);
                // The monitors write into the same buffer through the routine's own position, so
                // their code follows that of the mono outs within each stage.
                CompileMonoToFloat(cnt, data, stage, buffer, routine.Position());
                CompileMonoToGraph(cnt, data, stage, buffer, routine.Position());
            }
            // Nothing runs these routines in the player; one that does not fit is left as the
            // return instruction alone and reported.
            if (routine.Finish() < 0)
                ShowMessageBox(FormatString("CSynth::BuildMainCode> error: %s>%d", routineIndex == 0 ? "code" : "codeInit",
                                            m_routineBufferSize));
        }
    }
    m_callId.fetch_add(1);
}

// ----- stream monitors -----

void CSynth::AllocateMonoToFloat(int passId, int* cursor)
{
    // One cursor passes through all the monitors, so each can start where the previous one ended.
    // This walks the list itself, not a copy, so monitors mustn't be added or removed during the
    // call.
    for (CInstCustom* monitor : m_monoToFloats)
        monitor->R2L_AllocateOffsets(passId, cursor, 0);
}

void CSynth::InitLaneMonoToFloat(int passId, CSoundProcess* process, int lane)
{
    for (CInstCustom* monitor : m_monoToFloats)
        monitor->R2L_InitLane(passId, process, lane, 0);
}

void CSynth::CompileMonoToFloat(int passId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos)
{
    for (CInstCustom* monitor : m_monoToFloats)
        monitor->R2L_Compile(passId, dataBlock, stage, buffer, pos, 0);
}

void CSynth::AllocateMonoToGraph(int passId, int* cursor)
{
    for (CInstCustom* monitor : m_monoToGraphs)
        monitor->R2L_AllocateOffsets(passId, cursor, 0);
}

void CSynth::InitLaneMonoToGraph(int passId, CSoundProcess* process, int lane)
{
    for (CInstCustom* monitor : m_monoToGraphs)
        monitor->R2L_InitLane(passId, process, lane, 0);
}

void CSynth::CompileMonoToGraph(int passId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos)
{
    for (CInstCustom* monitor : m_monoToGraphs)
        monitor->R2L_Compile(passId, dataBlock, stage, buffer, pos, 0);
}

// ----- After Load -----

void CSynth::FireAfterLoad()
{
    // A component fired may add or remove After Load components; each one still listed
    // fires once.
    std::vector<CInstCustom*> components = m_afterLoadComponents.Vector();
    for (CInstCustom* component : components) {
        // The lookup precedes any use of the pointer, because a component removed by an earlier
        // trigger may no longer exist.
        if (m_afterLoadComponents.Find(component) < 0)
            continue;
        // Each component supplies a new call id for its own trigger; one without a first output is
        // skipped.
        if (CConnOut* output = component->GetOutput(0))
            output->SendTrigger(component->NewCallId());
    }
}
