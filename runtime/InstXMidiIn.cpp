#include "runtime/InstXMidiIn.h"

#include "model/links/ConnOut.h"
#include "engine/Synth.h"

CInstXMidiIn::CInstXMidiIn(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y), m_pSynth(engine)
{
    if (m_pSynth)
        m_pSynth->m_pXMidiIn = this;
}

CInstXMidiIn::~CInstXMidiIn()
{
    GiveUpEngineSlot();
}

void CInstXMidiIn::GiveUpEngineSlot()
{
    // Only a slot that names this component: an XMIDI In made while this one was out of the
    // design (for undo) holds it now, and keeps it.
    if (m_pSynth && m_pSynth->m_pXMidiIn == this)
        m_pSynth->m_pXMidiIn = nullptr;
}

void CInstXMidiIn::Disconnect()
{
    CInstCustom::Disconnect();
    GiveUpEngineSlot();
}

void CInstXMidiIn::Reconnect()
{
    CInstCustom::Reconnect();
    if (m_pSynth)
        m_pSynth->m_pXMidiIn = this;
}

void CInstXMidiIn::ReceiveMidi(int callId, int command, int channel, int data1, int data2)
{
    if (CConnOut* out = GetOutput(0))
        out->L2R_MidiEvent(callId, command, channel, data1, data2);
}
