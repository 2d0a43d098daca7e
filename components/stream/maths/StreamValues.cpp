/*
 * Carries values between generated signal code and the Float links of the component graph, in both
 * directions. One way, compiled code keeps storing a sample in a state block, and triggers compare
 * it with the value last handed out. The other way, a layout pass reserves a cell offset and lane
 * initialisation writes the Float there in the process's block, so layout has to come first.
 */
#include "components/stream/maths/StreamValues.h"

#include <cstring>

#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "symbols/ConnType.h"

namespace {

// The lane of the cell at offset in the process's block, or null when it lies outside it or
// is the zero cell.
float* LaneOf(CSoundProcess* process, int offset, int lane)
{
    // The whole 16-byte cell must fit: with 64 bytes of data, offset 48 passes and 52 is refused.
    if (!process || offset <= 0 || lane < 0 || lane > 3 || offset + 16 > process->GetDataSize())
        return nullptr;
    return reinterpret_cast<float*>(process->GetData() + offset) + lane;
}

}  // namespace

// ----- Mono to Float -----

CInstMonoToFloat::CInstMonoToFloat(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDynBase2(engine, parent, symbol, x, y)
{
    // The address is baked into the code as a constant, so the state block must stay in place as
    // long as the code can run.
    m_codeText = FormatString("mov eax,%d;\r\nfld in0[0];\r\nfstp [eax];\r\n", int(m_state.Address()));
    CompileCode();
    if (CSynth* top = GetTopLevel())
        top->AddMonoToFloat(this);
}

CInstMonoToFloat::~CInstMonoToFloat()
{
    if (CSynth* top = GetTopLevel())
        top->RemoveMonoToFloat(this);
}

void CInstMonoToFloat::Disconnect()
{
    if (CSynth* top = GetTopLevel())
        top->RemoveMonoToFloat(this);
    CInstDynBase2::Disconnect();
}

void CInstMonoToFloat::Reconnect()
{
    CInstDynBase2::Reconnect();
    if (CSynth* top = GetTopLevel())
        top->AddMonoToFloat(this);
}

float CInstMonoToFloat::R2L_GetFloat(int, short)
{
    // Recording the value here re-arms the test in L2R_TriggerId: until someone reads, each
    // trigger that finds a different value is passed on again.
    m_lastRead = m_state->value;
    return m_lastRead;
}

void CInstMonoToFloat::L2R_TriggerId(int callId, short)
{
    // Compared as bits: a NaN that stays a NaN is no change, and -0.0 after 0.0 is one.
    const float value = m_state->value;
    if (std::memcmp(&value, &m_lastRead, sizeof value) != 0 && GetOutputCount() > 0)
        GetOutput(0)->SendTrigger(callId);
}

void CInstMonoToFloat::L2R_InOutTypeChanged(int, short)
{
    if (GetInputCount() > 0)
        GetInput(0)->R2L_SetInOutType(NewCallId(), CT_MONO);
}

// ----- Float to Poly -----

void CInstFloatToPoly::R2L_AllocateOffsets(int callId, int* cursor, short)
{
    // A cell reached twice in one pass keeps its first place. With the cursor at 32, the first
    // call takes 32 and leaves 48; a repeat with the same id moves nothing.
    if (callId == m_layoutPass || !cursor)
        return;
    m_layoutPass = callId;
    m_outOffset = *cursor;
    *cursor += 16;
}

int CInstFloatToPoly::R2L_GetOffset(short)
{
    return m_outOffset;
}

void CInstFloatToPoly::R2L_InitLane(int callId, CSoundProcess* process, int lane, short)
{
    if (callId == m_initPass)
        return;
    m_initPass = callId;
    if (GetInputCount() > 0)
        m_value = GetInput(0)->GetFloat(NewCallId());
    if (float* cell = LaneOf(process, m_outOffset, lane))
        *cell = m_value;
}

void CInstFloatToPoly::L2R_TriggerId(int, short)
{
    // Cells already written keep their old value; a voice sees the new Float only when its lane is
    // initialised.
    if (GetInputCount() > 0)
        m_value = GetInput(0)->GetFloat(NewCallId());
}
