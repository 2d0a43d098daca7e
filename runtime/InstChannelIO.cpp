/*
 * Keeps the engine's record of its channel and plug-in components in step with the design. Each
 * component registers on construction and again on Reconnect, and withdraws on Disconnect and once
 * more in its destructor; made without an engine, it skips these steps. Relink and type waves that
 * reach a Mono Out are passed to the engine or sent back through its input. The VST input
 * generates assembler text once, in its constructor, around the addresses of its own state blocks.
 */
#include "runtime/InstChannelIO.h"

#include "model/links/ConnIn.h"
#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "symbols/ConnType.h"

// ----- Left Out and Right Out -----

CInstChannelOut::CInstChannelOut(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                                 EChannelOut channel)
    : CInstCustom(engine, parent, symbol, x, y),
      m_pSynth(engine),
      m_slot(channel == EChannelOut::Left ? &CSynth::m_pXLeftOut : &CSynth::m_pXRightOut)
{
    if (m_pSynth)
        m_pSynth->*m_slot = this;
}

CInstChannelOut::~CInstChannelOut()
{
    LeaveSlot();
}

void CInstChannelOut::LeaveSlot()
{
    if (!m_pSynth)
        return;
    CEngineLockGuard lock;
    // The slot may already hold another component, which must keep it. The comparison also makes
    // the second call harmless when the destructor follows a Disconnect.
    if (m_pSynth->*m_slot == this)
        m_pSynth->*m_slot = nullptr;
}

void CInstChannelOut::Disconnect()
{
    CInstCustom::Disconnect();
    LeaveSlot();
}

void CInstChannelOut::Reconnect()
{
    CInstCustom::Reconnect();
    if (m_pSynth)
        m_pSynth->*m_slot = this;
}

// ----- Mono Out -----

CInstMonoOut::CInstMonoOut(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y), m_pSynth(engine)
{
    if (m_pSynth)
        m_pSynth->AddMonoOut(this);
}

CInstMonoOut::~CInstMonoOut()
{
    if (m_pSynth)
        m_pSynth->RemoveMonoOut(this);
}

void CInstMonoOut::Disconnect()
{
    CInstCustom::Disconnect();
    if (m_pSynth)
        m_pSynth->RemoveMonoOut(this);
}

void CInstMonoOut::Reconnect()
{
    if (m_pSynth)
        m_pSynth->AddMonoOut(this);
    CInstCustom::Reconnect();
}

void CInstMonoOut::L2R_ReLink(int callId, short)
{
    if (m_pSynth)
        m_pSynth->BuildMainCode(callId);
}

void CInstMonoOut::L2R_InOutTypeChanged(int, short)
{
    // The incoming id is ignored: the request back to the sources is a wave of its own and needs
    // an id no component has answered yet.
    const int callId = NewCallId();
    if (CConnIn* input = GetInput(0))
        input->R2L_SetInOutType(callId, CT_POLY);
}

bool CInstMonoOut::L2R_AmIRunning(int, short)
{
    return true;
}

// ----- VST input -----

CInstVstInput::CInstVstInput(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDynBase2(engine, parent, symbol, x, y), m_pSynth(engine)
{
    if (m_pSynth)
        m_pSynth->AddVstInput(this);
    // The state blocks come zeroed: the ring starts silent and the read position at 0.
    m_codeText.Empty();
    // Without the two blocks the code would read and write through address 0: it stays
    // uncompiled and the output reads as silence.
    if (!m_ring.Get() || !m_ringIndex.Get())
        return;
    const int ringIndex = int(m_ringIndex.Address());
    const int ring = int(m_ring.Address());
    m_codeText += FormatString("mov eax,%d;\r\n", ringIndex);
    m_codeText += "mov eax,[eax];\r\n";
    // The mask works as a modulo because kRingUsed is a power of two: position 8193 AND 8191 gives
    // 1, and the shift turns that into byte offset 4. The stored position itself is never reduced,
    // and stays usable when the increment overflows.
    m_codeText += FormatString("and eax,%d;\r\n", kRingUsed - 1);
    m_codeText += "shl eax,2;\r\n";
    m_codeText += "push eax;\r\n";
    m_codeText += FormatString("add eax,%d;\r\n", ring);
    m_codeText += "fld [eax];\r\n";
    m_codeText += FormatString("fstp out%d[0];\r\n", 0);
    m_codeText += "pop eax;\r\n";
    // EAX holds the byte offset again after the pop, so the position's address is loaded anew
    // before the increment.
    m_codeText += FormatString("mov eax,%d;\r\n", ringIndex);
    m_codeText += "inc [eax];\r\n";
    CompileCode();
}

CInstVstInput::~CInstVstInput()
{
    if (m_pSynth)
        m_pSynth->RemoveVstInput(this);
}

void CInstVstInput::Disconnect()
{
    CInstCustom::Disconnect();
    if (m_pSynth)
        m_pSynth->RemoveVstInput(this);
}

void CInstVstInput::Reconnect()
{
    if (m_pSynth)
        m_pSynth->AddVstInput(this);
    CInstCustom::Reconnect();
}
