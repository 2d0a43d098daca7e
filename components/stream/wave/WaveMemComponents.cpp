/*
 * Builds assembler text that reads or writes sample memory, and keeps the state blocks used by
 * that text current from the GUI side. The constructors write the addresses of an arena state
 * block into m_codeText and compile it; later changes go into the block's values, not the text.
 * For the buffer components, Refresh fetches the input and installs pointers and limits under the
 * engine lock, while MemReleased and Disconnect withdraw them. A zero data or bases pointer makes
 * the text jump past its memory accesses. The file player instead copies samples into tables
 * inside its own block.
 */
#include "components/stream/wave/WaveMemComponents.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/EngineLock.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "platform/Archive.h"
#include "platform/Arena.h"
#include "symbols/ConnType.h"

namespace {

// Appends one statement and its line break.
void Line(CString& text, const char* statement)
{
    text += statement;
    text += "\r\n";
}

// Expects one %d in the statement and puts the address there as a decimal constant. The compiled
// code therefore depends on the state block staying where it is.
void LineAddr(CString& text, const char* statement, DWORD address)
{
    text += FormatString(statement, int(address));
    text += "\r\n";
}

// Whole samples (mono) or frames of two floats (stereo) in the buffer.
int WholeItems(const CMem* mem, bool stereo)
{
    if (!mem || !mem->m_pData || mem->m_nSize <= 0)
        return 0;
    // An incomplete item at the end is not counted: 10 bytes hold 2 mono samples or 1 stereo
    // frame.
    return mem->m_nSize / (stereo ? 8 : 4);
}

}  // namespace

// ----- Wave Read and Wave Write -----

CInstWaveMemBase::CInstWaveMemBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                                   bool stereo, bool writer)
    : CInstDynBase2(engine, parent, symbol, x, y), m_stereo(stereo), m_writer(writer)
{
    if (!m_state.Get())
        return;  // the arena is exhausted: no code, the component stays silent
    m_programForms = true;
    if (writer)
        BuildWriteText();
    else
        BuildReadText();
    CompileCode();
}

CInstWaveMemBase::~CInstWaveMemBase()
{
    // Leaves the buffer's user list, so that its owner does not later notify a destroyed
    // component.
    ForgetMem(this, m_pMem);
}

// Writes one item per pass from lane 0 of the inputs. The value inputs are copied to the outputs
// before the buffer test, so they pass through even with no buffer. Both jumps to "end" come after
// the two pushes and land before the two pops, which keeps the stack balanced; new exits must do
// the same.
void CInstWaveMemBase::BuildWriteText()
{
    const DWORD data = m_state.AddressOf(&m_state->data);
    const DWORD maxIndex = m_state.AddressOf(&m_state->maxIndex);
    CString& t = m_codeText;
    Line(t, "float waveindex=0;");
    Line(t, "float protected=0;");
    Line(t, "float zero=0;");
    Line(t, "movaps xmm0,in2;");
    Line(t, "movaps out0,xmm0;");
    if (m_stereo) {
        Line(t, "movaps xmm1,in3;");
        Line(t, "movaps out1,xmm1;");
    }
    Line(t, "push eax;");
    Line(t, "push ebx;");
    LineAddr(t, "mov eax,%d;", data);
    Line(t, "mov eax,[eax];");
    Line(t, "cmp eax,0;");
    t += "jz end;";
    Line(t, "movaps xmm0,in1;");
    // Raises a negative index to 0. A NaN index becomes 0 too, since maxps returns its second
    // operand when either one is NaN.
    Line(t, "maxps xmm0,zero;");
    Line(t, "movaps protected,xmm0;");
    Line(t, "fld protected[0];");
    Line(t, "fistp waveindex[0];");
    Line(t, "mov eax,waveindex[0];");
    Line(t, "mov ebx,eax;");
    LineAddr(t, "mov eax,%d;", maxIndex);
    Line(t, "mov eax,[eax];");
    Line(t, "cmp ebx,eax;");
    // The store is skipped, not clamped: with maxIndex 99, index 100 leaves the buffer untouched
    // instead of overwriting the last item.
    t += "jg end;";
    Line(t, "mov eax,waveindex[0];");
    // Turns the index into a byte offset. Index 5 gives 20 for mono samples; for stereo frames it
    // gives 40, with the second channel at 44.
    Line(t, m_stereo ? "shl eax,3;" : "shl eax,2;");
    Line(t, "mov ebx,eax;");
    LineAddr(t, "mov eax,%d;", data);
    Line(t, "mov eax,[eax];");
    Line(t, "add eax,ebx;");
    Line(t, "fld in2[0];");
    Line(t, "fstp [eax];");
    if (m_stereo) {
        Line(t, "add eax,4;");
        Line(t, "fld in3[0];");
        Line(t, "fstp [eax];");
    }
    t += "end:";
    Line(t, "pop ebx;");
    Line(t, "pop eax;");
}

void CInstWaveMemBase::BuildReadText()
{
    const DWORD data = m_state.AddressOf(&m_state->data);
    // The text uses the block's own address as that of the four clamp limits, so limit must stay
    // the first member of SWaveMemState. As a memory operand of minps it must also be 16-byte
    // aligned.
    const DWORD limit = m_state.Address();
    CString& t = m_codeText;
    Line(t, "float waveindex=0;");
    Line(t, "float protected=0;");
    Line(t, "float zero=0;");
    Line(t, "push eax;");
    Line(t, "push ebx;");
    LineAddr(t, "mov eax,%d;", data);
    Line(t, "mov eax,[eax];");
    Line(t, "cmp eax,0;");
    t += "jz end;";
    LineAddr(t, "mov eax,%d;", limit);
    Line(t, "movaps xmm0,in1;");
    // Unlike the writer, the reader clamps at the top: with limit 99, index 150 reads item 99. The
    // lower clamp follows, so each lane ends between 0 and the limit.
    Line(t, "minps xmm0,[eax];");
    Line(t, "maxps xmm0,zero;");
    Line(t, "movaps protected,xmm0;");
    for (int lane = 0; lane < 4; ++lane) {
        t += FormatString("fld protected[%d];\r\nfistp waveindex[%d];\r\n", lane, lane);
    }
    // The lanes have independent indexes, so each one forms its own address and loads its item
    // separately. The data pointer is fetched again every time because eax also carries the index.
    for (int lane = 0; lane < 4; ++lane) {
        t += FormatString("mov eax,waveindex[%d];\r\n", lane);
        Line(t, m_stereo ? "shl eax,3;" : "shl eax,2;");
        Line(t, "mov ebx,eax;");
        LineAddr(t, "mov eax,%d;", data);
        Line(t, "mov eax,[eax];");
        Line(t, "add eax,ebx;");
        Line(t, "fld [eax];");
        t += FormatString("fstp out0[%d];\r\n", lane);
        if (m_stereo) {
            Line(t, "add eax,4;");
            Line(t, "fld [eax];");
            t += FormatString("fstp out1[%d];\r\n", lane);
        }
    }
    t += "end:";
    Line(t, "pop ebx;");
    Line(t, "pop eax;");
}

// Publishes a buffer to the generated code, or withdraws it when mem is null. 4000 bytes give
// maxIndex 999 for mono and 499 for stereo. The writer compares with the integer maxIndex, the
// reader clamps with its float copies in limit, so the two must change together.
void CInstWaveMemBase::Install(CMem* mem)
{
    if (!m_state.Get())
        return;
    // A buffer without one whole sample or frame counts as none: the code clamps every index
    // to at least 0 and would otherwise read or write past its end.
    const int items = WholeItems(mem, m_stereo);
    // Held to the end of the method, so the audio side cannot combine a new pointer with the
    // limits of the old buffer.
    CEngineLockGuard lock;
    SWaveMemState& s = *m_state.Get();
    s.data = items > 0 ? Addr32(mem->m_pData) : 0;
    s.size = items > 0 ? mem->m_nSize : 0;
    s.maxIndex = items > 0 ? items - 1 : 0;
    for (float& l : s.limit)
        l = float(s.maxIndex);
}

void CInstWaveMemBase::Refresh(int callId)
{
    CMem* next = GetInputCount() > 0 ? GetInput(0)->R2L_GetMem(callId) : nullptr;
    // Compares the record pointer only: when the input offers the same record again, its address
    // and size are not read anew.
    if (next == m_pMem)
        return;
    // The code stops reading the old buffer (under the lock) before this leaves its list.
    Install(next);
    FollowMem(this, m_pMem, next);
}

void CInstWaveMemBase::MemReleased(CMem* mem)
{
    if (mem != m_pMem)
        return;
    // Must take effect before returning, because the owner frees the buffer once its users have
    // been told.
    Install(nullptr);
    m_pMem = nullptr;  // the list is emptied by the owner
}

void CInstWaveMemBase::L2R_TriggerId(int callId, short i)
{
    if (i == 0)
        Refresh(callId);
}

void CInstWaveMemBase::InputLinksChanged(short)
{
    // A writer does not fetch its buffer on link changes or on Reconnect, only on a trigger at
    // input 0 or through Evaluate.
    if (!m_writer)
        Refresh(NewCallId());
}

void CInstWaveMemBase::Evaluate()
{
    // The index and value inputs are mono (Write), the index poly (Read).
    const int last = m_writer ? (m_stereo ? 3 : 2) : 1;
    // Covers inputs 1 to 3 for a stereo writer (index and two values), 1 to 2 for a mono writer,
    // and 1 for a reader.
    for (int k = 1; k <= last && k < GetInputCount(); ++k)
        GetInput(k)->R2L_SetInOutType(NewCallId(), m_writer ? CT_MONO : CT_POLY);
    Refresh(NewCallId());
}

void CInstWaveMemBase::AfterCompile()
{
    Evaluate();
}

// Puts the required type back whenever a link changes it, since the writer's text uses lane 0 only
// and the reader's text uses all four lanes. Input 0 carries the buffer and is left alone.
void CInstWaveMemBase::L2R_InOutTypeChanged(int callId, short i)
{
    (void)callId;
    if (i < 1 || i >= GetInputCount())
        return;
    if (m_writer)
        GetInput(i)->R2L_SetInOutType(NewCallId(), CT_MONO);
    else if (i == 1)
        GetInput(i)->R2L_SetInOutType(NewCallId(), CT_POLY);
}

void CInstWaveMemBase::Disconnect()
{
    // The links go first: their notices would otherwise fetch the buffer again.
    CInstDynBase2::Disconnect();
    Install(nullptr);
    ForgetMem(this, m_pMem);
}

void CInstWaveMemBase::Reconnect()
{
    CInstDynBase2::Reconnect();
    if (!m_writer)
        Refresh(NewCallId());
}

float CInstWaveMemBase::R2L_GetFloat(int, short)
{
    // Gives the last valid index, not the item count: 999 for 1000 samples. A single item and no
    // buffer both give 0.
    return m_state.Get() ? m_state->limit[0] : 0.0f;
}

// ----- Wave Array Read -----

CInstWaveArrayRead::CInstWaveArrayRead(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDynBase2(engine, parent, symbol, x, y)
{
    SWaveArrayState* s = m_state.Get();
    if (!s)
        return;
    for (int i = 0; i < 256; ++i) {
        // Table 0 is a ramp from 0 to 255/256; table 1 is half a sine period that peaks near 1 at
        // entry 128.
        s->table[0][i] = float(i) / 256.0f;
        s->table[1][i] = float(std::sin(3.1415 * i / 256.0));
    }
    // Until the first refresh: two waves, the built-in tables, with sample limits 256 and 128.
    s->builtinBases[0] = Addr32(s->table[0]);
    s->builtinBases[1] = Addr32(s->table[1]);
    s->builtinLimits[0] = 256.0f;
    s->builtinLimits[1] = 128.0f;
    s->bases = Addr32(s->builtinBases);
    s->limits = Addr32(s->builtinLimits);
    for (float& l : s->waveLimit)
        l = 1.0f;

    const DWORD bases = m_state.AddressOf(&s->bases);
    const DWORD limits = m_state.AddressOf(&s->limits);
    m_programForms = true;
    CString& t = m_codeText;
    for (const char* name : {"waveindex", "base", "offset", "max", "protected", "zero"})
        t += FormatString("float %s=0;\r\n", name);
    Line(t, "push eax;");
    Line(t, "push ebx;");
    LineAddr(t, "mov eax,%d;", bases);
    Line(t, "mov eax,[eax];");
    Line(t, "cmp eax,0;");
    t += "jz end;";
    // Here too the block's own address serves as the limits' address, so waveLimit must stay the
    // first member of SWaveArrayState.
    LineAddr(t, "mov eax,%d;", m_state.Address());
    Line(t, "movaps xmm0,in1;");
    Line(t, "minps xmm0,[eax];");
    Line(t, "maxps xmm0,zero;");
    Line(t, "movaps waveindex,xmm0;");
    // Rounds in place: each lane's slot holds a float before and an integer after, and is used
    // only as an integer from here on.
    for (int lane = 0; lane < 4; ++lane)
        t += FormatString("fld waveindex[%d];\r\nfistp waveindex[%d];\r\n", lane, lane);
    for (int lane = 0; lane < 4; ++lane) {
        // The base pointer moves through the x87 as a single float: arena addresses lie far
        // below 0x7F800000, so no pattern is a NaN the move could quieten.
        t += FormatString("mov eax,waveindex[%d];\r\n", lane);
        // Entries of bases and limits are both 4 bytes wide, so the one offset kept in ebx serves
        // both arrays.
        Line(t, "shl eax,2;");
        Line(t, "mov ebx,eax;");
        LineAddr(t, "mov eax,%d;", bases);
        Line(t, "mov eax,[eax];");
        Line(t, "add eax,ebx;");
        Line(t, "fld [eax];");
        t += FormatString("fstp base[%d];\r\n", lane);
        LineAddr(t, "mov eax,%d;", limits);
        Line(t, "mov eax,[eax];");
        Line(t, "add eax,ebx;");
        Line(t, "fld [eax];");
        t += FormatString("fstp max[%d];\r\n", lane);
    }
    Line(t, "movaps xmm0,in2;");
    // Each lane is clamped to the limit of its own wave. With in1 = 1.2, in2 = 300 and limits[1] =
    // 255, the lane reads wave 1 at offset 255, which is 1020 bytes past its base.
    Line(t, "minps xmm0,max;");
    Line(t, "maxps xmm0,zero;");
    Line(t, "movaps protected,xmm0;");
    for (int lane = 0; lane < 4; ++lane)
        t += FormatString("fld protected[%d];\r\nfistp offset[%d];\r\n", lane, lane);
    for (int lane = 0; lane < 4; ++lane) {
        t += FormatString("mov eax,base[%d];\r\n", lane);
        Line(t, "cmp eax,0;");
        // An empty slot has base 0, so its lane skips the load and the other lanes go on.
        t += FormatString("jz skip%d;", lane);
        Line(t, "mov ebx,eax;");
        t += FormatString("mov eax,offset[%d];\r\n", lane);
        Line(t, "shl eax,2;");
        Line(t, "add eax,ebx;");
        Line(t, "fld [eax];");
        t += FormatString("fstp out0[%d];\r\n", lane);
        t += FormatString("skip%d:", lane);
    }
    t += "end:";
    Line(t, "pop ebx;");
    Line(t, "pop eax;");
    CompileCode();
}

CInstWaveArrayRead::~CInstWaveArrayRead()
{
    LeaveAll();
    CEngineLockGuard lock;
    FreeArraysNoLock();
}

void CInstWaveArrayRead::LeaveAll()
{
    // m_joined holds each record once, matching the single AddUser made in Refresh.
    for (CMem* mem : m_joined)
        mem->RemoveUser(this);
    m_joined.clear();
}

// The caller must hold the engine lock, because the generated code may be using these arrays.
// Afterwards the pointers are 0 and the code reads nothing until Refresh installs new ones; the
// built-in tables are set up only in the constructor.
void CInstWaveArrayRead::FreeArraysNoLock()
{
    SWaveArrayState* s = m_state.Get();
    if (!s)
        return;
    // The built-in arrays are part of the state block and were not allocated separately, so they
    // must not be given to ArenaFree.
    if (s->bases && s->bases != Addr32(s->builtinBases))
        ArenaFree(FromAddr32(s->bases));
    if (s->limits && s->limits != Addr32(s->builtinLimits))
        ArenaFree(FromAddr32(s->limits));
    s->bases = 0;
    s->limits = 0;
}

// Rebuilds everything even when the array pointer is unchanged, because its slots may have changed
// behind the same address: CInstWaveFileArray always hands out the same m_slots. The old arrays
// stay in use until the swap at the end.
void CInstWaveArrayRead::Refresh(int callId)
{
    SWaveArrayState* s = m_state.Get();
    m_pArray = GetInputCount() > 0 ? GetInput(0)->R2L_GetMemArray(callId) : nullptr;
    LeaveAll();
    if (!s)
        return;
    const int b = m_pArray ? int(m_pArray->size()) : 0;
    // The new arrays are made before the lock is taken: the audio thread waits for nothing
    // but the installation.
    DWORD* bases = nullptr;
    float* limits = nullptr;
    if (b >= 1) {
        bases = static_cast<DWORD*>(ArenaAllocData(size_t(b) * 4));
        limits = static_cast<float*>(ArenaAllocData(size_t(b) * 4));
        // Both arrays are needed, so if just one was allocated it is given back as well.
        if (!bases || !limits) {
            // The arena cannot hold them: the component reads nothing, as with no array.
            ArenaFree(bases);
            ArenaFree(limits);
            bases = nullptr;
            limits = nullptr;
        }
    }
    if (bases) {
        for (int k = 0; k < b; ++k) {
            CMem* mem = (*m_pArray)[size_t(k)];
            // A buffer without one whole float reads as an empty slot (index 0 would lie
            // past its end).
            if (WholeItems(mem, false) < 1) {
                bases[k] = 0;
                limits[k] = 0.0f;
                continue;
            }
            // A record may fill several slots but is joined once, to match the single removal in
            // LeaveAll.
            if (std::find(m_joined.begin(), m_joined.end(), mem) == m_joined.end()) {
                mem->AddUser(this);
                m_joined.push_back(mem);
            }
            bases[k] = Addr32(mem->m_pData);
            // The limit is the last index: 4096 bytes hold 1024 floats and give 1023.
            limits[k] = float(WholeItems(mem, false) - 1);
        }
    }
    CEngineLockGuard lock;
    // Old arrays are freed and new ones installed under one lock, so the code never sees a freed
    // array or a wave limit belonging to another array.
    FreeArraysNoLock();
    const float waveLimit = bases ? float(b - 1) : 0.0f;
    for (float& l : s->waveLimit)
        l = waveLimit;
    s->bases = Addr32(bases);
    s->limits = Addr32(limits);
}

void CInstWaveArrayRead::MemReleased(CMem* mem)
{
    SWaveArrayState* s = m_state.Get();
    // Done before the early return below, so that LeaveAll cannot later call into a deleted
    // record, even when there is no state block.
    m_joined.erase(std::remove(m_joined.begin(), m_joined.end(), mem), m_joined.end());
    if (!s || !s->bases || s->bases == Addr32(s->builtinBases) || !m_pArray)
        return;
    // Every slot that refers to the record forgets it: a record listed twice must not leave
    // a second slot reading the freed buffer.
    CEngineLockGuard lock;
    DWORD* bases = static_cast<DWORD*>(FromAddr32(s->bases));
    float* limits = static_cast<float*>(FromAddr32(s->limits));
    const DWORD data = Addr32(mem->m_pData);
    for (size_t k = 0; k < m_pArray->size(); ++k) {
        // The slot may already hold another record: CInstWaveFileArray::LoadBinData swaps its
        // slots before it releases the old ones. Comparing the stored address finds the wave in
        // that case too.
        if ((*m_pArray)[k] == mem || (data && bases[k] == data)) {
            bases[k] = 0;
            limits[k] = 0.0f;
        }
    }
}

void CInstWaveArrayRead::L2R_TriggerId(int callId, short i)
{
    if (i == 0)
        Refresh(callId);
}

void CInstWaveArrayRead::InputLinksChanged(short i)
{
    if (i == 0)
        Refresh(NewCallId());
}

void CInstWaveArrayRead::Disconnect()
{
    // The links go first: their notices would otherwise fetch the array again.
    CInstDynBase2::Disconnect();
    LeaveAll();
    {
        CEngineLockGuard lock;
        FreeArraysNoLock();
        // The wave limit goes back to 0 along with the pointers, the same state as after a Refresh
        // without an array.
        if (SWaveArrayState* s = m_state.Get())
            for (float& l : s->waveLimit)
                l = 0.0f;
    }
    m_pArray = nullptr;
}

void CInstWaveArrayRead::Reconnect()
{
    CInstDynBase2::Reconnect();
    Refresh(NewCallId());
}

// ----- the Wave File player -----

CInstWaveFilePlayer::CInstWaveFilePlayer(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDynBase2(engine, parent, symbol, x, y)
{
    SWavePlayerState* s = m_state.Get();
    if (!s)
        return;
    const DWORD position = m_state.AddressOf(&s->position);
    m_programForms = true;
    CString& t = m_codeText;
    LineAddr(t, "mov eax,%d;", position);
    Line(t, "mov eax,[eax];");
    // Wraps the position at 65536 entries, so the tables play in a loop and must be that long. A
    // file of 1000 frames is followed by zeros until the wrap. The counter itself only increments;
    // its 32-bit overflow falls on a multiple of 65536 and causes no jump.
    Line(t, "and eax,65535;");
    Line(t, "shl eax,2;");
    // Saves the byte offset, since eax is next turned into an address in the left table and the
    // right table needs the same offset.
    Line(t, "push eax;");
    LineAddr(t, "add eax,%d;", m_state.AddressOf(s->left));
    Line(t, "fld [eax];");
    Line(t, "fstp out0[0];");
    Line(t, "pop eax;");
    Line(t, "push eax;");
    LineAddr(t, "add eax,%d;", m_state.AddressOf(s->right));
    Line(t, "fld [eax];");
    Line(t, "fstp out1[0];");
    Line(t, "pop eax;");
    LineAddr(t, "mov eax,%d;", position);
    Line(t, "inc [eax];");
    CompileCode();
}

void CInstWaveFilePlayer::LoadBinData(CArchive& ar, int)
{
    int count = 0;
    ar >> count;
    // Checked against the bytes left: a damaged record must not run on past its end. Frames
    // beyond the tables are read and dropped so that what follows stays aligned.
    ar.CheckCount(count, 8);
    SWavePlayerState* s = m_state.Get();
    const int kept = std::min(std::max(count, 0), kMaxFrames);
    // The whole record is read before the tables are touched, so a read that throws leaves the
    // current samples in place.
    std::vector<float> pairs(size_t(kept) * 2);
    if (kept > 0)
        ar.Read(pairs.data(), UINT(pairs.size() * 4));
    float skipped[2];
    for (int k = kept; k < count; ++k)
        ar.Read(skipped, sizeof skipped);
    m_nFrames = kept;
    if (!s)
        return;
    std::memset(s->left, 0, sizeof s->left);
    std::memset(s->right, 0, sizeof s->right);
    for (int k = 0; k < kept; ++k) {
        s->left[k] = pairs[size_t(k) * 2];
        s->right[k] = pairs[size_t(k) * 2 + 1];
    }
}

void CInstWaveFilePlayer::SaveBinData(CArchive& ar)
{
    SWavePlayerState* s = m_state.Get();
    // Without a state block there are no samples to write, so the record is an empty one that
    // LoadBinData accepts.
    const int count = s ? m_nFrames : 0;
    ar << count;
    for (int k = 0; k < count; ++k) {
        // Left and right alternate frame by frame, 8 bytes in all, which is the layout LoadBinData
        // splits into pairs.
        ar.Write(&s->left[k], 4);
        ar.Write(&s->right[k], 4);
    }
}

void CInstWaveFilePlayer::L2R_TriggerId(int callId, short i)
{
    if (i == 0)
        Load(callId);
}

void CInstWaveFilePlayer::Load(int callId)
{
    (void)callId;
    const CString path = GetInputCount() > 0 ? GetInput(0)->GetString(NewCallId()) : CString();
    // The previous reader is dropped even if the new file does not open; only the tables, path and
    // format values survive a failed load.
    m_pReader = std::make_unique<CWaveFileIO>();
    if (m_pReader->Open(path.c_str(), nullptr, WAVEFILE_READ) != S_OK)
        return;  // the tables keep what they hold
    m_path = path;
    if (const WAVEFORMATEX* format = m_pReader->GetFormat()) {
        m_nSamplesPerSec = int(format->nSamplesPerSec);
        m_nChannels = format->nChannels;
    }
    m_nDataSize = int(std::min<DWORD>(m_pReader->GetSize(), 0x7FFFFFFF));
    // Every file is taken as 16-bit stereo frames.
    const int frames = std::min(m_nDataSize / 4, kMaxFrames);
    std::vector<BYTE> bytes(size_t(frames) * 4);
    UINT got = 0;
    m_pReader->Rewind();
    if (frames > 0)
        m_pReader->Read(bytes.data(), UINT(bytes.size()), &got);
    std::vector<float> samples(size_t(frames) * 2);
    // Converts only what was read. The vector starts as zeros, so a failed read, which leaves got
    // at 0, results in silence.
    ConvertWave16(bytes.data(), int(got / 2), samples.data());
    m_nFrames = frames;
    SWavePlayerState* s = m_state.Get();
    if (!s)
        return;
    // Clears the full tables first; otherwise the end of a longer earlier file would still play
    // after a shorter one. The play position is not reset, so playback goes on from where the
    // counter stands.
    std::memset(s->left, 0, sizeof s->left);
    std::memset(s->right, 0, sizeof s->right);
    for (int k = 0; k < frames; ++k) {
        s->left[k] = samples[size_t(k) * 2];
        s->right[k] = samples[size_t(k) * 2 + 1];
    }
}
