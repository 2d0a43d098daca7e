// The receiver's part in code generation: a wireless receiver with several transmitters presents
// one stream value, as an input connector with several links does (model/links/MixRecord.h). It
// keeps one 16-byte mix cell of its own (one per bus element for the bus forms), asks every
// transmitter's input, and after their code appends the SSE code that sums their cells into the mix
// cell. With one transmitter every request goes to that transmitter's input unchanged; without
// transmitters nothing happens and offsets are 0.
//
// Every compile request goes to the transmitters' inputs through CRoutineBuild::
// CompileInputCode, so that an input with several links of its own keeps the room of its mix
// code; the receiver claims the room of its own mix code before it writes it. The other
// requests are the shared ones of model/links/MixRecord.h.
//
// Threads: the thread that builds code, engine lock held.
#include <vector>

#include "engine/RoutineBuild.h"
#include "engine/EngineLock.h"
#include "model/links/ConnIn.h"
#include "model/wireless/InstWireless.h"
#include "platform/MessageBox.h"

namespace {

// The receiver holds its mix records from the start: the getter the shared requests take.
template <class Record>
auto Held(Record& record)
{
    return [&record]() -> Record& { return record; };
}

}  // namespace

int CInstWirelessIn::R2L_GetOffset(short)
{
    return IsStreamReceiver() ? MixGetOffset(TransmitterInputs(), &m_streamMix) : 0;
}

void CInstWirelessIn::R2L_AllocateOffsets(int callId, int* cursor, short)
{
    CHECK_ENGINE_LOCK_HELD();
    if (IsStreamReceiver())
        MixAllocateOffsets(TransmitterInputs(), Held(m_streamMix), callId, cursor);
}

int CInstWirelessIn::R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short)
{
    CHECK_ENGINE_LOCK_HELD();
    if (!IsStreamReceiver() || !pos)
        return 0;
    const std::vector<CConnIn*> inputs = TransmitterInputs();
    if (inputs.empty())
        return 0;
    const int answer = CRoutineBuild::CompileInputCode(inputs[0], callId, dataBlock, stage, buffer, pos);
    if (inputs.size() < 2 || stage < 0 || stage >= kCompileStages)
        return answer;
    if (m_streamMix.m_compileCallIds[stage] == callId)
        return answer;
    m_streamMix.m_compileCallIds[stage] = callId;
    for (CConnIn* in : inputs)
        CRoutineBuild::CompileInputCode(in, callId, dataBlock, stage, buffer, pos);
    if (stage != kMixStage)
        return answer;
    // Without a mix cell the sum would be stored at offset 0 of the data block, over
    // whatever lives there: nothing is emitted and the build is told.
    if (!m_streamMix.IsAllocated()) {
        ShowMessageBox("CInstWirelessIn::R2L_Compile> no mix cell allocated");
        return answer;
    }
    std::vector<int> sources;
    for (CConnIn* in : inputs)
        sources.push_back(in->R2L_GetOffset());
    if (CRoutineBuild::Claim(buffer, *pos, MixCodeBytes(int(sources.size()))))
        EmitMixCode(buffer, pos, sources, m_streamMix.m_mixOffset);
    return answer;
}

void CInstWirelessIn::R2L_InitData(int callId, CCompileInstList* record, short)
{
    CHECK_ENGINE_LOCK_HELD();
    if (IsStreamReceiver())
        MixInitData(TransmitterInputs(), Held(m_streamMix), callId, record);
}

void CInstWirelessIn::R2L_InitLane(int callId, CSoundProcess* process, int lane, short)
{
    CHECK_ENGINE_LOCK_HELD();
    if (IsStreamReceiver())
        MixInitLane(TransmitterInputs(), Held(m_streamMix), callId, process, lane);
}

// ----- bus forms, one mix cell per element, whatever the receiver's type -----

void CInstWirelessIn::R2L_BusAllocateOffsets(CString name, int callId, int* cursor, short)
{
    CHECK_ENGINE_LOCK_HELD();
    MixBusAllocateOffsets(TransmitterInputs(), Held(m_busMix), name, callId, cursor);
}

int CInstWirelessIn::R2L_BusGetOffset(CString name, short)
{
    return MixBusGetOffset(TransmitterInputs(), &m_busMix, name);
}

int CInstWirelessIn::R2L_BusCompile(CString name, int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos,
                                    short)
{
    CHECK_ENGINE_LOCK_HELD();
    const std::vector<CConnIn*> inputs = TransmitterInputs();
    if (inputs.empty() || !pos)
        return 0;
    const int answer = inputs[0]->R2L_BusCompile(name, callId, dataBlock, stage, buffer, pos);
    if (inputs.size() < 2 || stage < 0 || stage >= kCompileStages)
        return answer;
    if (m_busMix.m_compileCallIds[stage] == callId && m_busMix.m_compileNames[stage] == name)
        return answer;
    m_busMix.m_compileCallIds[stage] = callId;
    m_busMix.m_compileNames[stage] = name;
    for (CConnIn* in : inputs)
        in->R2L_BusCompile(name, callId, dataBlock, stage, buffer, pos);
    // The destination is the element's cell. An element without a cell would have its sum
    // stored at offset 0.
    const int entry = m_busMix.Find(name);
    if (entry < 0) {
        ShowMessageBox(FormatString("CInstWirelessIn::R2L_BusCompile> no mix cell for element=%s", name.c_str()));
        return answer;
    }
    std::vector<int> sources;
    for (CConnIn* in : inputs)
        sources.push_back(in->R2L_BusGetOffset(name));
    if (CRoutineBuild::Claim(buffer, *pos, MixCodeBytes(int(sources.size()))))
        EmitMixCode(buffer, pos, sources, m_busMix.m_offsets[entry]);
    return answer;
}

void CInstWirelessIn::R2L_BusInitLane(CString name, int callId, CSoundProcess* process, int lane, short)
{
    CHECK_ENGINE_LOCK_HELD();
    MixBusInitLane(TransmitterInputs(), Held(m_busMix), name, callId, process, lane);
}

void CInstWirelessIn::R2L_InitSound(CString name, int callId, CCompileInstList* record, short)
{
    CHECK_ENGINE_LOCK_HELD();
    MixInitSound(TransmitterInputs(), Held(m_busMix), name, callId, record);
}
