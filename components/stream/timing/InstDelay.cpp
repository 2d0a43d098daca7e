// "Delay": the ring in the arena and the code that reads and writes it.
#include "components/stream/timing/InstDelay.h"

#include <cstring>

#include "components/stream/LaneCode.h"
#include "engine/EngineLock.h"
#include "model/links/ConnIn.h"
#include "symbols/ConnType.h"

CInstDelay::CInstDelay(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDynBase2(engine, parent, symbol, x, y)
{
    if (!m_state.Get())
        return;  // no block, no code: the component stays silent
    m_state->length = 40000;
    // The addresses go into the code text as plain numbers, so the block must stay in place while
    // code built from it can run.
    const int position = int(m_state.AddressOf(&m_state->position));
    const int length = int(m_state.AddressOf(&m_state->length));
    const int ring = int(m_state.AddressOf(m_state->ring));
    // The ring's sample goes into lane 0 of the output, which is stored whole with it (the
    // reader loads the cell whole).
    m_programForms = true;
    // The mask keeps the index inside the ring and the shift turns it into a byte offset: position
    // 3 becomes 12.
    m_codeText = FormatString("stage 2;mov eax,%d;\r\nmov eax,[eax];\r\nand eax,131071;\r\nshl eax,2;\r\n"
                              "add eax,%d;\r\n",
                              position, ring);
    m_codeText += StoreLaneZeroWhole("out0", "fld [eax];fstp out0[0];");
    m_codeText += FormatString("stage 3;mov eax,%d;\r\nmov eax,[eax];\r\nand eax,131071;\r\nshl eax,2;\r\n"
                               "add eax,%d;\r\nfld in0[0];\r\nfstp [eax];\r\n",
                               position, ring);
    // Advances after the write and wraps on reaching the length. With length 3 the positions run
    // 0, 1, 2, 0, so a sample written at 0 is read three samples later.
    m_codeText += FormatString("mov eax,%d;\r\ninc [eax];\r\nmov eax,%d;\r\npush ebx;\r\nmov ebx,[eax];\r\n"
                               "mov eax,%d;\r\nmov eax,[eax];\r\ncmp eax,ebx;\r\njnz end;mov eax,%d;\r\n"
                               "mov [eax],0;\r\nend:pop ebx;\r\n",
                               position, length, position, position);
    CompileCode();
}

void CInstDelay::Evaluate()
{
    if (!GetTopLevel())
        return;
    L2R_InOutTypeChanged(NewCallId(), 0);
    ReadLength(NewCallId());
}

void CInstDelay::L2R_TriggerId(int callId, short)
{
    if (GetTopLevel())
        ReadLength(callId);
}

void CInstDelay::ReadLength(int callId)
{
    // Taken before the input is read and held to the end, which also meets the check in ClearRing.
    CEngineLockGuard lock;
    if (!m_state.Get() || GetInputCount() < 2)
        return;
    int length = GetInput(1)->GetInt(callId);
    if (length < 1)
        length = 1;
    if (length > kRingFloats - 1)
        length = kRingFloats - 1;
    m_state->length = DWORD(length);
    // The code wraps only when position equals length, so a position of 500 kept under a new
    // length of 100 would miss it.
    m_state->position = 0;
    ClearRing();
}

void CInstDelay::ClearRing()
{
    // The init paths below take no lock themselves, so their callers must already hold it.
    CHECK_ENGINE_LOCK_HELD();
    if (m_state.Get())
        std::memset(m_state->ring, 0, sizeof(m_state->ring));
}

void CInstDelay::R2L_InitData(int callId, CCompileInstList* record, short i)
{
    CInstDynBase2::R2L_InitData(callId, record, i);
    ClearRing();
}

// Clears the whole ring whichever lane is initialised, since all lanes share the one block.
void CInstDelay::OnLaneInit(int, CSoundProcess*, int, short) { ClearRing(); }

void CInstDelay::L2R_InOutTypeChanged(int, short)
{
    if (GetInputCount() > 0)
        GetInput(0)->R2L_SetInOutType(NewCallId(), CT_MONO);
}
