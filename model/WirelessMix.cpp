// The receiver's part in code generation: a wireless receiver with several transmitters
// presents one stream value, as an input connector with several links does (MixRecord.h). It
// keeps one 16-byte mix cell of its own (one per bus element for the bus forms), asks every
// transmitter's input, and after their code appends the SSE code that sums their cells into
// the mix cell. With one transmitter every request goes to that transmitter's input
// unchanged; without transmitters nothing happens and offsets are 0.
//
// Every request goes to the transmitters' inputs through CRoutineBuild::CompileInputCode, so
// that an input with several links of its own keeps the room of its mix code; the receiver
// claims the room of its own mix code before it writes it.
//
// Threads: the thread that builds code, engine lock held.
#include <vector>

#include "components/stream/RoutineBuild.h"
#include "model/ConnIn.h"
#include "model/InstWireless.h"
#include "platform/MessageBox.h"

int CInstWirelessIn::R2L_GetOffset(short)
{
    if (!IsStreamReceiver())
        return 0;
    const std::vector<CConnIn*> inputs = TransmitterInputs();
    if (inputs.empty())
        return 0;
    if (inputs.size() == 1)
        return inputs[0]->R2L_GetOffset();
    return m_streamMix.m_mixOffset;
}

void CInstWirelessIn::R2L_AllocateOffsets(int callId, int* cursor, short)
{
    if (!IsStreamReceiver())
        return;
    const std::vector<CConnIn*> inputs = TransmitterInputs();
    if (inputs.empty())
        return;
    if (inputs.size() == 1) {
        inputs[0]->R2L_AllocateOffsets(callId, cursor);
        return;
    }
    if (!cursor || m_streamMix.m_allocCallId == callId)
        return;
    m_streamMix.m_allocCallId = callId;
    m_streamMix.m_mixOffset = *cursor;
    *cursor += 16;  // one four-lane float cell, before the transmitters' cells
    for (CConnIn* in : inputs)
        in->R2L_AllocateOffsets(callId, cursor);
}

int CInstWirelessIn::R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short)
{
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
    if (!IsStreamReceiver())
        return;
    const std::vector<CConnIn*> inputs = TransmitterInputs();
    if (inputs.empty())
        return;
    if (inputs.size() == 1) {
        inputs[0]->R2L_InitData(callId, record);
        return;
    }
    if (m_streamMix.m_initCallId == callId)
        return;
    m_streamMix.m_initCallId = callId;
    for (CConnIn* in : inputs)
        in->R2L_InitData(callId, record);
}

void CInstWirelessIn::R2L_InitLane(int callId, CSoundProcess* process, int lane, short)
{
    if (!IsStreamReceiver())
        return;
    const std::vector<CConnIn*> inputs = TransmitterInputs();
    if (inputs.empty())
        return;
    if (inputs.size() == 1) {
        inputs[0]->R2L_InitLane(callId, process, lane);
        return;
    }
    // Shares its remembered call id with R2L_InitData, as the input connector's does.
    if (m_streamMix.m_initCallId == callId && m_streamMix.m_initLane == lane)
        return;
    m_streamMix.m_initCallId = callId;
    m_streamMix.m_initLane = lane;
    for (CConnIn* in : inputs)
        in->R2L_InitLane(callId, process, lane);
}

// ----- bus forms, one mix cell per element, whatever the receiver's type -----

void CInstWirelessIn::R2L_BusAllocateOffsets(CString name, int callId, int* cursor, short)
{
    const std::vector<CConnIn*> inputs = TransmitterInputs();
    if (inputs.empty())
        return;
    if (inputs.size() == 1) {
        inputs[0]->R2L_BusAllocateOffsets(name, callId, cursor);
        return;
    }
    if (!cursor || (m_busMix.m_allocCallId == callId && m_busMix.m_allocName == name))
        return;
    m_busMix.m_allocCallId = callId;
    m_busMix.m_allocName = name;
    bool found = false;
    for (int k = 0; k < m_busMix.m_names.GetSize(); ++k) {
        if (m_busMix.m_names[k] == name) {
            m_busMix.m_offsets[k] = *cursor;
            *cursor += 16;
            found = true;
        }
    }
    if (!found) {
        m_busMix.m_names.Add(name);
        m_busMix.m_offsets.Add(*cursor);
        *cursor += 16;
    }
    for (CConnIn* in : inputs)
        in->R2L_BusAllocateOffsets(name, callId, cursor);
}

int CInstWirelessIn::R2L_BusGetOffset(CString name, short)
{
    const std::vector<CConnIn*> inputs = TransmitterInputs();
    if (inputs.empty())
        return 0;
    if (inputs.size() == 1)
        return inputs[0]->R2L_BusGetOffset(name);
    const int entry = m_busMix.Find(name);
    return entry >= 0 ? m_busMix.m_offsets[entry] : 0;
}

int CInstWirelessIn::R2L_BusCompile(CString name, int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos,
                                    short)
{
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
    // The destination is the element's cell (the last entry of the name; names are kept
    // once each). An element without a cell would have its sum stored at offset 0.
    int entry = -1;
    for (int k = 0; k < m_busMix.m_names.GetSize(); ++k) {
        if (m_busMix.m_names[k] == name)
            entry = k;
    }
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
    const std::vector<CConnIn*> inputs = TransmitterInputs();
    if (inputs.empty())
        return;
    if (inputs.size() == 1) {
        inputs[0]->R2L_BusInitLane(name, callId, process, lane);
        return;
    }
    // The lane is part of the guard: otherwise lanes 1 to 3 of one pass never reach the
    // transmitters.
    if (m_busMix.m_laneCallId == callId && m_busMix.m_laneName == name && m_busMix.m_lane == lane)
        return;
    m_busMix.m_laneCallId = callId;
    m_busMix.m_laneName = name;
    m_busMix.m_lane = lane;
    for (CConnIn* in : inputs)
        in->R2L_BusInitLane(name, callId, process, lane);
}

void CInstWirelessIn::R2L_InitSound(CString name, int callId, CCompileInstList* record, short)
{
    const std::vector<CConnIn*> inputs = TransmitterInputs();
    if (inputs.empty())
        return;
    if (inputs.size() == 1) {
        inputs[0]->R2L_InitSound(name, callId, record);
        return;
    }
    if (m_busMix.m_laneCallId == callId && m_busMix.m_laneName == name &&
        m_busMix.m_lane == CBusMixRecord::kNoLane)
        return;
    m_busMix.m_laneCallId = callId;
    m_busMix.m_laneName = name;
    m_busMix.m_lane = CBusMixRecord::kNoLane;
    for (CConnIn* in : inputs)
        in->R2L_InitSound(name, callId, record);
}
