/*
 * Brings the samples recorded by an ASIO driver into the compiled sound routine. CopyInputs stores
 * each driver block in arena memory, one stretch per channel, and generated assembler reads one
 * frame per run from there into the output variables, wrapping a shared read index at the block
 * length. When the outputs change, BuildCode writes that text anew and CompileOwnCode replaces the
 * code unit. For a routine, R2L_AllocateOffsets has to run before R2L_Compile, because it patches
 * the cell offsets into the unit whose bytes are then appended.
 */
#include "runtime/InstAsioIn.h"

#include <algorithm>
#include <cstring>

#include "code/CodeUnit.h"
#include "code/LanguageRunner.h"
#include "code/Var.h"
#include "engine/AsioHost.h"
#include "engine/EngineLock.h"
#include "engine/RoutineBuild.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "platform/Archive.h"
#include "platform/Arena.h"
#include "platform/Format.h"

namespace {

const int kCellBytes = 16;
const int kChannelsAtStart = 2;  // a unit exists before any output does
const int kBlockFramesAtStart = 512;

bool BeginsWith(const CString& text, const char* prefix)
{
    return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

}  // namespace

CInstASIOSoundIn::CInstASIOSoundIn(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CAsioDeviceList(engine, parent, symbol, x, y, true), m_pSynth(engine)
{
    // Arena blocks come zeroed: the read index starts at 0 and unwritten blocks are silent.
    m_pReadIndex = static_cast<int*>(ArenaAllocData(sizeof(int)));
    m_pBlockFrames = static_cast<int*>(ArenaAllocData(sizeof(int)));
    // Channel c starts at float c * kMaxFrames whatever the current block length is, so a new
    // length never moves a channel and the addresses built into the code stay valid.
    m_pInputBlocks = static_cast<float*>(ArenaAllocSparseData(sizeof(float) * size_t(kMaxChannels) * kMaxFrames));
    if (m_pBlockFrames)
        *m_pBlockFrames = kBlockFramesAtStart;
    RefreshDriverList();
    BuildCode(kChannelsAtStart);
    if (m_pSynth) {
        CEngineLockGuard lock;
        m_pSynth->SetAsioIn(this);
        if (m_pSynth->HasAsioComponent()) {
            PrepareBlocks(AsioGetBlockFrames());  // the driver may be running already
            g_asioIn = this;
            SetDriver(m_pSynth->GetAsioDriver());
        }
    }
}

CInstASIOSoundIn::~CInstASIOSoundIn()
{
    // The engine's pointer to this component is cleared before anything it leads to is deleted.
    LeaveSlot();
    delete m_pCodeUnit;
    m_pCodeUnit = nullptr;
    for (int k = 0; k < m_spareChannels.GetSize(); ++k)
        delete m_spareChannels[k];
    m_spareChannels.RemoveAll();
    // Routines that still hold copies of the code run only under the engine lock.
    CEngineLockGuard lock;
    ArenaFree(m_pReadIndex);
    ArenaFree(m_pBlockFrames);
    ArenaFree(m_pInputBlocks);
}

void CInstASIOSoundIn::LeaveSlot()
{
    // Another input component may hold the slot by now; its registration must survive this one's
    // removal.
    if (m_pSynth && m_pSynth->m_pAsioIn == this)
        m_pSynth->SetAsioIn(nullptr);
}

// ----- the record -----

void CInstASIOSoundIn::SaveBinData(CArchive& ar)
{
    CInstDeviceList::SaveBinData(ar);
    ar << GetOutputCount();
}

void CInstASIOSoundIn::LoadBinData(CArchive& ar, int version)
{
    CInstDeviceList::LoadBinData(ar, version);
    int count = 0;
    ar >> count;
    // The input blocks hold kMaxChannels channels: a larger count (a damaged record) makes no
    // more outputs than the code can feed.
    count = std::min(count, kMaxChannels);
    // Outputs are only ever added here: with 2 present and a stored count of 6, channels 2 to 5
    // are made. A smaller or negative count changes nothing, and the existing code still fits.
    if (GetOutputCount() >= count)
        return;
    while (GetOutputCount() < count)
        m_outputs.Add(MakeChannel(GetOutputCount()));
    BuildCode(GetOutputCount());
}

// ----- channels and code -----

CConnOut* CInstASIOSoundIn::MakeChannel(int i)
{
    CConnOut* output = new CConnOut(this, BYTE(int(m_width)), BYTE(2 * i + 3));
    output->SetType(CT_MONO);
    output->SetIndex(BYTE(i));
    return output;
}

void CInstASIOSoundIn::UpdateChannels()
{
    const int n = std::max(0, std::min(AsioGetInputCount(), kMaxChannels));
    UpdateAsioChannels(m_outputs, m_spareChannels, n, [this](int i) { return MakeChannel(i); },
                       &AsioGetInputName);
    // Built for all remaining outputs rather than for n, since a linked output beyond the driver's
    // count stays in the array and still needs its out variable.
    BuildCode(GetOutputCount());
}

// Writes the assembler text that delivers one frame. The read index times 4 is the byte offset
// within a channel, so at index 10 channel 1 is read 40 bytes into its stretch. The index then
// advances and returns to 0 on reaching the block length: with 512 frames, 511 becomes 512 and
// wraps. As the index is shared memory, the code must run just once per frame.
void CInstASIOSoundIn::BuildCode(int channels)
{
    m_strCode.Empty();
    // Without its arena blocks the code would read through address 0: no code then, and the
    // outputs read as silence.
    if (!m_pReadIndex || !m_pBlockFrames || !m_pInputBlocks) {
        CompileOwnCode();
        return;
    }
    channels = std::max(0, std::min(channels, kMaxChannels));
    const int r = int(Addr32(m_pReadIndex));
    const int f = int(Addr32(m_pBlockFrames));
    m_strCode += FormatString("mov eax,%d;\r\n", r);
    m_strCode += "mov eax,[eax];\r\n";
    m_strCode += "shl eax,2;\r\n";
    for (int i = 0; i < channels; ++i) {
        // The byte offset is saved around each channel, because adding the channel's address
        // overwrites eax.
        m_strCode += "push eax;\r\n";
        m_strCode += FormatString("add eax,%d;\r\n", int(Addr32(m_pInputBlocks + size_t(i) * kMaxFrames)));
        m_strCode += "fld [eax];\r\n";
        m_strCode += FormatString("fstp out%d[0];\r\n", i);
        m_strCode += "pop eax;\r\n";
    }
    m_strCode += FormatString("mov eax,%d;\r\n", r);
    m_strCode += "inc [eax];\r\n";
    m_strCode += FormatString("mov eax,%d;\r\n", f);
    m_strCode += "push ebx;\r\n";
    m_strCode += "mov ebx,[eax];\r\n";
    m_strCode += FormatString("mov eax,%d;\r\n", r);
    m_strCode += "mov eax,[eax];\r\n";
    m_strCode += "cmp eax,ebx;\r\n";
    m_strCode += "jl end;";
    m_strCode += FormatString("mov eax,%d;\r\n", r);
    m_strCode += "mov [eax],0;\r\n";
    // The label stands before the pop, so that ebx is restored whether or not the index wrapped.
    m_strCode += "end:";
    m_strCode += "pop ebx;\r\n";
    CompileOwnCode();
}

void CInstASIOSoundIn::CompileOwnCode()
{
    delete m_pCodeUnit;
    m_pCodeUnit = nullptr;
    if (m_strCode.IsEmpty())
        return;
    int sizeInit = 0, size1 = 0, size2 = 0, size3 = 0;
    CStringArray labelNames;
    CWordArray labelOffsets;
    // The first pass only measures the stages and collects the labels; the unit is then allocated
    // at exactly those sizes, and the second pass can resolve the forward jump to end.
    RunAssCodeSize(m_strCode, &sizeInit, &size1, &size2, &size3, &labelNames, &labelOffsets);
    m_pCodeUnit = new CCodeUnit(this, sizeInit, size1, size2, size3);
    RunAssCode(m_strCode, m_pCodeUnit, &labelNames, &labelOffsets);
}

// Shows a driver the engine already uses: it marks the row and adapts the outputs, but does not
// open anything.
void CInstASIOSoundIn::SetDriver(int row)
{
    SetSelected(row);
    UpdateChannels();
    RedrawIfShown();
}

// ----- selection -----

bool CInstASIOSoundIn::SelectDevice(int row)
{
    if (row < 0 || row >= GetRowCount() || !m_pSynth)
        return false;
    CInstDeviceList::SelectDevice(row);
    m_pSynth->UseAsio(true);
    // The channels are matched only after UseAsio, so that count and names are the new driver's;
    // the routine is compiled last because outputs and code may both have changed.
    UpdateChannels();
    m_pSynth->Compile(true);
    NotifySampleRateListeners();
    // A driver that could not be opened has taken the row back (the engine said why).
    return GetSelected() == row;
}

void CInstASIOSoundIn::DeselectDevice(int row)
{
    if (row < 0 || row >= GetRowCount())
        return;
    // Only the row in use stops the driver, and it does so while the row is still selected.
    if (m_pSynth && row == GetSelected()) {
        m_pSynth->StopAsioOutput(true);
        NotifySampleRateListeners();
    }
    CInstDeviceList::DeselectDevice(row);
}

// ----- schematic membership -----

void CInstASIOSoundIn::Disconnect()
{
    if (m_pSynth && m_pSynth->m_pAsioIn == this) {
        // The driver keeps running while an ASIO Out component still has a driver row selected,
        // since both components share it.
        if (!(m_pSynth->m_pAsioOut && m_pSynth->m_pAsioOut->GetDriverRow() >= 0))
            m_pSynth->StopAsioOutput(false);
        LeaveSlot();
        NotifySampleRateListeners();
    }
    CAsioDeviceList::Disconnect();
}

void CInstASIOSoundIn::Reconnect()
{
    CAsioDeviceList::Reconnect();
    if (!m_pSynth)
        return;
    m_pSynth->SetAsioIn(this);
    if (m_pSynth->HasAsioComponent()) {
        m_pSynth->UseAsio(false);
        NotifySampleRateListeners();
    }
}

void CInstASIOSoundIn::Evaluate()
{
    if (HasSelection())
        UpdateChannels();
}

void CInstASIOSoundIn::OutputLinksChanged(short)
{
    // An output beyond the driver's count may just have lost its link and can now be parked. With
    // a 2-channel driver and only output 4 linked, removing that link lets outputs 2 to 4 go.
    if (HasSelection())
        UpdateChannels();
}

// ----- the compile requests -----

void CInstASIOSoundIn::R2L_AllocateOffsets(int callId, int* cursor, short)
{
    if (!cursor || callId == m_nAllocId)
        return;
    // Marked before the walk continues upstream, so a component reached through several outputs or
    // a loop is laid out once per call id.
    m_nAllocId = callId;
    m_outOffsets.RemoveAll();
    for (int k = 0; k < m_outputs.GetSize(); ++k) {
        if (m_pCodeUnit)
            m_pCodeUnit->PatchVar(FormatString("out%d", k), *cursor);
        // Each output takes one 16-byte cell: from cursor 32, out0 lies at 32, out1 at 48, and the
        // next free cell is 64.
        m_outOffsets.Add(*cursor);
        *cursor += kCellBytes;
    }
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        m_inputs[k]->R2L_AllocateOffsets(callId, cursor);
    if (m_pCodeUnit) {
        for (int v = 0; v < m_pCodeUnit->GetVarCount(); ++v) {
            const CString& name = m_pCodeUnit->GetVar(v)->GetName();
            // These get their offsets from the connectors instead. The test looks at the prefix
            // alone, so a private variable named index would get no cell either.
            if (BeginsWith(name, "in") || BeginsWith(name, "out"))
                continue;
            m_pCodeUnit->PatchVar(name, *cursor);
            *cursor += kCellBytes;
        }
    }
    // The in variables are patched last because the connected sources have their offsets only
    // after their own allocation above.
    for (int k = 0; k < m_inputs.GetSize(); ++k) {
        if (m_pCodeUnit)
            m_pCodeUnit->PatchVar(FormatString("in%d", k), m_inputs[k]->R2L_GetOffset());
    }
}

int CInstASIOSoundIn::R2L_Compile(int callId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos, short)
{
    if (stage < 0 || stage > 3 || !buffer || !pos || callId == m_nCompileId[stage])
        return 0;
    // The id is kept per stage, as one call id may come once for each of the four stages.
    m_nCompileId[stage] = callId;
    // Upstream code goes into the buffer first, so its results exist when this component's code
    // runs. Stage 0 is only passed on upstream.
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        CRoutineBuild::CompileInputCode(m_inputs[k], callId, dataBlock, stage, buffer, pos);
    if (m_pCodeUnit && stage != 0)
        CRoutineBuild::AppendCode(m_pCodeUnit->GetStageCode(stage), m_pCodeUnit->GetStageSize(stage), buffer, pos);
    return 0;
}

void CInstASIOSoundIn::R2L_InitLane(int callId, CSoundProcess* process, int lane, short)
{
    if (callId == m_nInitLaneId)
        return;
    // One id covers all lanes: a second lane under the same call id is ignored, so each lane needs
    // an id of its own.
    m_nInitLaneId = callId;
    for (int k = 0; k < m_inputs.GetSize(); ++k)
        m_inputs[k]->R2L_InitLane(callId, process, lane);
    if (process)
        process->InitUnitLane(m_pCodeUnit, lane);
}

int CInstASIOSoundIn::R2L_GetOffset(short i)
{
    // An output made after the last layout has no cell yet: it reads the zero cell.
    if (i < 0 || i >= m_outOffsets.GetSize())
        return 0;
    return m_outOffsets[i];
}

// ----- the audio block -----

void CInstASIOSoundIn::PrepareBlocks(int frames)
{
    frames = std::min(frames, kMaxFrames);
    if (!m_pInputBlocks || frames <= 0)
        return;
    // Backs only the used start of each channel's stretch: 512 frames take 2048 bytes per channel.
    // This has to precede the first copy of a block of that length.
    ArenaMakePartsResident(m_pInputBlocks, kMaxChannels, sizeof(float) * size_t(kMaxFrames),
                           sizeof(float) * size_t(frames));
}

void CInstASIOSoundIn::CopyInputs(float** inputs, float**, int inputCount, int, int frames, int)
{
    if (!m_pBlockFrames || !m_pInputBlocks)
        return;
    // The code wraps its read index at the block length: at least one frame, so it always
    // wraps, and never more than a block holds.
    frames = std::max(1, std::min(frames, kMaxFrames));
    *m_pBlockFrames = frames;
    const int channels = std::max(0, std::min(inputCount, kMaxChannels));
    // Uses the same kMaxFrames stride that BuildCode put into the addresses; the two must change
    // together.
    for (int c = 0; c < channels; ++c) {
        if (inputs && inputs[c])
            std::memcpy(m_pInputBlocks + size_t(c) * kMaxFrames, inputs[c], sizeof(float) * size_t(frames));
    }
}
