#include "runtime/InstAsioOut.h"

#include <algorithm>
#include <cstring>

#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "engine/Synth.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "platform/Archive.h"

namespace {

// Writes 0.0 into samples [from, frames) of the first count buffers.
void Silence(float** buffers, int count, int from, int frames)
{
    if (!buffers || frames <= from)
        return;
    for (int c = 0; c < count; ++c) {
        if (buffers[c])
            std::memset(buffers[c] + from, 0, sizeof(float) * size_t(frames - from));
    }
}

}  // namespace

CInstASIOSoundOut::CInstASIOSoundOut(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CAsioDeviceList(engine, parent, symbol, x, y, false),
      COutputDeviceCode(this, "CInstASIOSoundOut", kMaxChannels, true, kMaxFrames),
      m_pSynth(engine)
{
    if (m_pSynth)
        CreateCode(m_pSynth);
    RefreshDriverList();
    if (m_pSynth) {
        CEngineLockGuard lock;
        m_pSynth->SetAsioOut(this, this);
        if (m_pSynth->HasAsioComponent()) {
            PrepareBlocks(AsioGetBlockFrames());  // the driver may be running already
            g_asioOut = this;
            SetDriver(m_pSynth->GetAsioDriver());
        }
    }
    UpdateChannels();
    for (int k = 0; k < m_outputs.GetSize(); ++k) {
        m_outputs[k]->SetIndex(BYTE(k));
        m_outputs[k]->SetOffset(BYTE(int(m_width)), m_outputs[k]->GetOffsetY());
    }
}

CInstASIOSoundOut::~CInstASIOSoundOut()
{
    LeaveSlot();
    DestroyCode();
    for (int k = 0; k < m_spareChannels.GetSize(); ++k)
        delete m_spareChannels[k];
    m_spareChannels.RemoveAll();
}

void CInstASIOSoundOut::LeaveSlot()
{
    if (m_pSynth && m_pSynth->m_pAsioOut == this)
        m_pSynth->SetAsioOut(nullptr, nullptr);
}

// ----- the record -----

void CInstASIOSoundOut::SaveBinData(CArchive& ar)
{
    CInstDeviceList::SaveBinData(ar);
    ar << GetInputCount();
}

void CInstASIOSoundOut::LoadBinData(CArchive& ar, int version)
{
    CInstDeviceList::LoadBinData(ar, version);
    int count = 0;
    ar >> count;
    // The channel blocks hold kMaxChannels channels: a larger count (a damaged record) makes
    // no more inputs than can sound.
    count = std::min(count, kMaxChannels);
    while (GetInputCount() < count)
        m_inputs.Add(MakeChannel(GetInputCount()));
}

// ----- channels -----

CConnIn* CInstASIOSoundOut::MakeChannel(int i)
{
    CConnIn* input = new CConnIn(this, 0, short(2 * i + 3));
    input->SetType(CT_MONO);
    input->SetIndex(BYTE(i));
    return input;
}

void CInstASIOSoundOut::UpdateChannels()
{
    const int n = std::max(0, std::min(AsioGetOutputCount(), kMaxChannels));
    UpdateAsioChannels(m_inputs, m_spareChannels, n, [this](int i) { return MakeChannel(i); },
                       &AsioGetOutputName);
}

void CInstASIOSoundOut::SetDriver(int row)
{
    SetSelected(row);
    UpdateChannels();
    RedrawIfShown();
}

// ----- selection -----

bool CInstASIOSoundOut::SelectDevice(int row)
{
    if (row < -1 || row >= GetRowCount())
        return false;
    CInstDeviceList::SelectDevice(row);
    if (m_pSynth && row != -1) {
        m_pSynth->UseAsio(false);
        UpdateChannels();
        m_pSynth->Compile(true);
        NotifySampleRateListeners();
    }
    // A driver that could not be opened has taken the row back (the engine said why).
    return row == -1 || GetSelected() == row;
}

void CInstASIOSoundOut::DeselectDevice(int row)
{
    if (row < 0 || row >= GetRowCount())
        return;
    if (m_pSynth) {
        m_pSynth->StopAsioOutput(true);
        m_pSynth->UpdateCpuLoad(0.0f, 0.0f);
        NotifySampleRateListeners();
    }
    CInstDeviceList::DeselectDevice(row);
}

// ----- schematic membership -----

void CInstASIOSoundOut::Disconnect()
{
    if (m_pSynth && m_pSynth->m_pAsioOut == this) {
        if (!(m_pSynth->m_pAsioIn && m_pSynth->m_pAsioIn->GetDriverRow() >= 0))
            m_pSynth->StopAsioOutput(false);
        LeaveSlot();
        m_pSynth->UpdateCpuLoad(0.0f, 0.0f);
        NotifySampleRateListeners();
    }
    CAsioDeviceList::Disconnect();
}

void CInstASIOSoundOut::Reconnect()
{
    CAsioDeviceList::Reconnect();
    if (!m_pSynth)
        return;
    m_pSynth->SetAsioOut(this, this);
    if (m_pSynth->HasAsioComponent()) {
        m_pSynth->UseAsio(false);
        NotifySampleRateListeners();
    }
    m_pSynth->Compile(true);
}

// ----- the link protocol -----

void CInstASIOSoundOut::Evaluate()
{
    if (HasSelection())
        UpdateChannels();
    if (m_pSynth)
        L2R_InOutTypeChanged(NewCallId(), 0);
}

void CInstASIOSoundOut::InputLinksChanged(short)
{
    if (HasSelection())
        UpdateChannels();
}

CString CInstASIOSoundOut::R2L_GetString(int, short, CInstCustom*)
{
    return DumpCode();
}

void CInstASIOSoundOut::L2R_ReLink(int callId, short)
{
    Compile(callId);
}

void CInstASIOSoundOut::L2R_InOutTypeChanged(int callId, short)
{
    if (callId == m_lastCallId)
        return;
    m_lastCallId = callId;
    const int id = NewCallId();
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        m_inputs[k]->R2L_SetInOutType(id, CT_MONO);
}

bool CInstASIOSoundOut::L2R_AmIRunning(int, short)
{
    return HasSelection() != 0;
}

// ----- the audio block -----

void CInstASIOSoundOut::ProcessBlock(float**, float** outputs, int, int outputCount, int frames, int)
{
    // The host's buffers hold `frames` samples of outputCount channels; this component fills
    // at most kMaxFrames of kMaxChannels and writes silence into the rest.
    const int channels = std::max(0, std::min(outputCount, kMaxChannels));
    const int done = std::max(0, std::min(frames, kMaxFrames));
    Silence(outputs, outputCount, done, frames);
    Silence(outputs + channels, outputCount - channels, 0, frames);
    // The whole block under the engine lock, as the DirectSound entry runs it: a compile on the
    // GUI thread replaces the routines, the channel sources and the code-ready flag under it.
    CEngineLockGuard lock;
    if ((m_pSynth && m_pSynth->IsSilenced()) || !m_bCodeReady) {
        Silence(outputs, channels, 0, done);
        return;
    }
    RunCode(done);
    for (int c = 0; c < channels; ++c) {
        if (!outputs[c])
            continue;
        // A channel without a source (a template channel, or one the last compile did not
        // cover) plays silence rather than what its block held before.
        const float* block = GetOutValue(c) ? GetChannelBlock(c) : nullptr;
        if (block)
            std::memcpy(outputs[c], block, sizeof(float) * size_t(done));
        else
            std::memset(outputs[c], 0, sizeof(float) * size_t(done));
    }
    if (m_pSynth)
        m_pSynth->AdvanceSoundProcesses(done);
}
