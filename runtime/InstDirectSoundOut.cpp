/*
 * Plays a schematic's compiled code through a DirectSound stream. The component lists the devices,
 * takes the engine's DirectSound slot and turns a selected row into a running stream and a fresh
 * compile. For each block the stream then asks for, the compiled code runs frame by frame into
 * float channel blocks, which are converted to interleaved 16-bit samples. The audio path relies
 * on its caller holding the engine lock, while the methods that change the slot take the lock
 * themselves.
 */
#include "runtime/InstDirectSoundOut.h"

#include <algorithm>

#include "engine/AsioSamples.h"
#include "engine/DirectSoundStream.h"
#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "symbols/ConnType.h"

namespace {

// A channel's float as a 16-bit sample.
const double kSampleScale = 32767.0;

}  // namespace

// ----- construction -----

CInstDirectSoundOut::CInstDirectSoundOut(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x,
                                         BYTE y)
    : CInstDeviceList(engine, parent, symbol, x, y),
      COutputDeviceCode(this, "CInstDirectSoundOut", kChannels, false, kBlockFrames),
      m_pSynth(engine)
{
    if (m_pSynth)
        CreateCode(m_pSynth);
    // The stream's blocks may fill the whole of the small channel blocks.
    PrepareBlocks(kBlockFrames);
    m_alignLeft = 0;
    m_linkSelected = 0;
    m_selectedColour = 0xFF000080;
    m_accentColour = 0xFF8080FF;
    FillItems();
    if (m_pSynth) {
        CEngineLockGuard lock;
        m_pSynth->SetDirectSoundOut(this, this);
    }
    CreateChannels();
    for (int k = 0; k < m_outputs.GetSize(); ++k) {
        m_outputs[k]->SetIndex(BYTE(k));
        m_outputs[k]->SetOffset(BYTE(int(m_width)), m_outputs[k]->GetOffsetY());
    }
}

CInstDirectSoundOut::~CInstDirectSoundOut()
{
    // After a Disconnect, or once another component has taken the slot, there is nothing to clear
    // here.
    if (m_pSynth && m_pSynth->m_pDirectSoundOut == this) {
        CEngineLockGuard lock;
        m_pSynth->SetDirectSoundOut(nullptr, nullptr);
    }
}

void CInstDirectSoundOut::CreateChannels()
{
    // Only the missing inputs are added, so a repeated call changes nothing. Input i sits at 2 * i
    // + 3: the first at 3, the second at 5.
    while (m_inputs.GetSize() < kChannels) {
        const int i = m_inputs.GetSize();
        CConnIn* input = new CConnIn(this, 0, short(2 * i + 3));
        input->SetType(CT_MONO);
        input->SetIndex(BYTE(i));
        m_inputs.Add(input);
    }
}

// ----- link protocol -----

void CInstDirectSoundOut::Evaluate()
{
    if (m_pSynth)
        L2R_InOutTypeChanged(NewCallId(), 0);
}

CString CInstDirectSoundOut::R2L_GetString(int, short, CInstCustom*)
{
    return DumpCode();
}

void CInstDirectSoundOut::Disconnect()
{
    // Only the slot's holder may stop the stream; a component that has been replaced there leaves
    // the output alone.
    if (m_pSynth && m_pSynth->m_pDirectSoundOut == this) {
        m_pSynth->StopDirectSoundOutput(false);
        {
            CEngineLockGuard lock;
            m_pSynth->SetDirectSoundOut(nullptr, nullptr);
        }
        m_pSynth->UpdateCpuLoad(0.0f, 0.0f);
        m_pSynth->NotifySampleRate();
    }
    CInstDeviceList::Disconnect();
}

void CInstDirectSoundOut::Reconnect()
{
    CInstDeviceList::Reconnect();
    if (!m_pSynth)
        return;
    {
        CEngineLockGuard lock;
        m_pSynth->SetDirectSoundOut(this, this);
    }
    // The stream is taken up again only if the engine has a device, but the compile below runs
    // either way.
    if (m_pSynth->HasDirectSoundDevice())
        m_pSynth->UseDirectSound();
    m_pSynth->Compile(true);
    m_pSynth->NotifySampleRate();
}

void CInstDirectSoundOut::L2R_ReLink(int callId, short)
{
    Compile(callId);
}

void CInstDirectSoundOut::L2R_InOutTypeChanged(int callId, short)
{
    if (callId == m_lastCallId)
        return;
    // Stored before the wave goes out, so that a request coming back with the same id ends at the
    // check above.
    m_lastCallId = callId;
    const int waveId = NewCallId();
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        m_inputs[k]->R2L_SetInOutType(waveId, CT_MONO);
}

bool CInstDirectSoundOut::L2R_AmIRunning(int, short)
{
    return IsDeviceSelected();
}

// ----- the list -----

void CInstDirectSoundOut::FillItems()
{
    m_items.RemoveAll();
    CDXLMain::ListDevices(m_items);
}

bool CInstDirectSoundOut::SelectDevice(int row)
{
    if (row < 0 || row >= GetRowCount())
        return false;
    // The row is marked before the engine opens the stream, because a failed start takes the
    // selection back and the return value reads it afterwards.
    CInstDeviceList::SelectDevice(row);
    if (m_pSynth) {
        m_pSynth->UseDirectSound();
        m_pSynth->Compile(true);
        m_pSynth->NotifySampleRate();
    }
    // A stream that could not start has taken the row back (the engine said why).
    return GetSelected() == row;
}

void CInstDirectSoundOut::DeselectDevice(int row)
{
    if (row < 0 || row >= GetRowCount())
        return;
    if (m_pSynth) {
        // Output stops before the base class gives up the row.
        m_pSynth->StopDirectSoundOutput(false);
        m_pSynth->UpdateCpuLoad(0.0f, 0.0f);
        m_pSynth->NotifySampleRate();
    }
    CInstDeviceList::DeselectDevice(row);
}

CString CInstDirectSoundOut::GetEmptyText()
{
    return "<no devices>";
}

int CInstDirectSoundOut::GetHeight()
{
    // Leaves room for the inputs when the list is shorter: two inputs need a height of 7.
    return std::max(2 * m_inputs.GetSize() + 3, CInstDeviceList::GetHeight());
}

// ----- the output device -----

bool CInstDirectSoundOut::IsDeviceSelected()
{
    return GetSelected() >= 0;
}

void CInstDirectSoundOut::ProcessDirectSoundBlock(int sampleCount, short* samples)
{
    ProcessBlock(sampleCount, samples);
}

void CInstDirectSoundOut::ProcessBlock(int sampleCount, short* samples)
{
    if (sampleCount <= 0)
        return;
    // No compiled code can be run yet, so the whole buffer is silenced. sampleCount counts single
    // shorts, two per frame.
    if (!m_bCodeReady) {
        std::fill(samples, samples + sampleCount, short(0));
        return;
    }
    // The blocks hold kBlockFrames frames (the stream hands at most that many at once).
    const int frames = std::min(sampleCount / 2, kBlockFrames);
    // The engine lock must already be held here: RunCode checks for it but does not take it.
    RunCode(frames);
    const float* left = GetChannelBlock(0);
    const float* right = GetChannelBlock(1);
    // No blocks (the arena was exhausted): silence.
    const int converted = left && right ? frames : 0;
    // Left and right alternate: frame 3 goes to samples 6 and 7.
    for (int i = 0; i < converted; ++i) {
        samples[2 * i] = FloatToSample16(left[i], kSampleScale);
        samples[2 * i + 1] = FloatToSample16(right[i], kSampleScale);
    }
    // Covers whatever was not converted: an odd last sample, frames beyond the blocks, or the
    // whole buffer when converted is 0. With sampleCount 5, two frames fill samples 0 to 3 and
    // sample 4 becomes zero.
    std::fill(samples + 2 * converted, samples + sampleCount, short(0));
    // The sound processes advance by the frames handed to RunCode, even if none could be
    // converted.
    if (m_pSynth)
        m_pSynth->AdvanceSoundProcesses(frames);
}

void CInstDirectSoundOut::RunCode(int frames)
{
    CHECK_ENGINE_LOCK_HELD();
    RunFrames(frames);
}
