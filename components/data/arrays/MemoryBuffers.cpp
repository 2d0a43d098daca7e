/*
 * Hands memory buffers between components as plain CMem pointers and keeps a stack of floats
 * beside them. One component owns its record and releases it before making another; the rest look
 * a record up in an array per request, or hold on to one they picked. A held record is tied to its
 * holder through FollowMem, ForgetMem and MemReleased, which must stay in step. Triggers change
 * the state first and send afterwards, so a receiver that asks back gets the new value.
 */
#include "components/data/arrays/MemoryBuffers.h"

#include <algorithm>

#include "components/shared/ArrayBound.h"
#include "components/shared/PinAccess.h"
#include "platform/Archive.h"
#include "platform/Arena.h"

namespace {

CMemArray* InputMemArray(CInstCustom* owner, int k, int callId)
{
    CConnIn* in = owner->GetInput(k);
    return in ? in->R2L_GetMemArray(callId) : nullptr;
}

CMem* EntryAt(const CMemArray* array, int index)
{
    // With three entries, indexes 0 to 2 pass while 3 and -1 give null. A slot in range may itself
    // hold null, so callers must test the result either way.
    if (!array || index < 0 || size_t(index) >= array->size())
        return nullptr;
    return (*array)[size_t(index)];
}

}  // namespace

// ----- Mem Create -----

CInstMemCreate::~CInstMemCreate()
{
    ReleaseArenaMem(m_pMem);
}

void CInstMemCreate::LoadBinData(CArchive& ar, int version)
{
    int size = 0;
    ar >> size;
    if (size > 0)
        ar.CheckCount(size, 1);  // a damaged size must not allocate gigabytes
    ReleaseArenaMem(m_pMem);
    if (size <= 0)
        return;
    m_pMem = NewArenaMem(size);
    if (m_pMem) {
        ar.Read(m_pMem->m_pData, UINT(size));
        return;
    }
    // The arena cannot give that much: the bytes are passed over so that the rest of the
    // document still reads, and the component stays without a buffer.
    BYTE skipped[4096];
    // The fixed block keeps memory use small whatever the size: 10000 bytes go by as 4096, 4096
    // and 1808.
    for (int left = size; left > 0;) {
        const int chunk = std::min(left, int(sizeof skipped));
        ar.Read(skipped, UINT(chunk));
        left -= chunk;
    }
}

void CInstMemCreate::SaveBinData(CArchive& ar)
{
    // The size written must equal the bytes that follow, because the load reads exactly that many.
    const int size = m_pMem ? std::max(m_pMem->m_nSize, 0) : 0;
    ar << size;
    if (size > 0)
        ar.Write(m_pMem->m_pData, UINT(size));
}

CMem* CInstMemCreate::R2L_GetMem(int callId, short i)
{
    return m_pMem;
}

void CInstMemCreate::L2R_TriggerId(int callId, short i)
{
    if (i == 1) {
        // The size is read while the old buffer still exists, so a source that asks for this
        // buffer while answering still gets it.
        const int size = InputInt(this, 0, NewCallId());
        ReleaseArenaMem(m_pMem);
        m_pMem = NewArenaMem(size);  // null for a negative size or one the arena cannot give
    } else if (i == 2) {
        ReleaseArenaMem(m_pMem);
    } else {
        return;
    }
    SendFromOutput(this, 0, NewCallId());
}

// ----- GetAt -----

CMem* CInstGetAt::R2L_GetMem(int callId, short i)
{
    const CMemArray* array = InputMemArray(this, 0, callId);
    return EntryAt(array, InputInt(this, 1, callId));
}

void CInstGetAt::L2R_TriggerId(int callId, short i)
{
    SendFromOutput(this, 0, callId);
}

// ----- Mem Get At -----

CInstMemGetAt::~CInstMemGetAt()
{
    // The record can outlive this component, and would then call MemReleased on a destroyed
    // object.
    ForgetMem(this, m_pSelected);
}

CMem* CInstMemGetAt::R2L_GetMem(int callId, short i)
{
    return m_pSelected;
}

void CInstMemGetAt::L2R_TriggerId(int callId, short i)
{
    if (i != 2)
        return;
    // A separate statement fixes the order of the two requests; as arguments of one call their
    // order would be unspecified.
    const CMemArray* array = InputMemArray(this, 0, NewCallId());
    FollowMem(this, m_pSelected, EntryAt(array, InputInt(this, 1, NewCallId())));
    SendFromOutput(this, 0, NewCallId());
    SendFromOutput(this, 1, NewCallId());
}

void CInstMemGetAt::Disconnect()
{
    ForgetMem(this, m_pSelected);
    CInstCustom::Disconnect();
}

void CInstMemGetAt::MemReleased(CMem* mem)
{
    // The record is being deleted and its list emptied by the caller: only the pointer goes.
    if (mem == m_pSelected)
        m_pSelected = nullptr;
}

// ----- Mem to Integer -----

int CInstMemToInteger::R2L_GetInt(int callId, short i)
{
    return i == 0 ? m_address : i == 1 ? m_size : 0;
}

void CInstMemToInteger::L2R_TriggerId(int callId, short i)
{
    if (i != 0)
        return;
    CConnIn* in = GetInput(0);
    const CMem* mem = in ? in->R2L_GetMem(NewCallId()) : nullptr;
    if (!mem)
        return;
    // A buffer outside the arena still reports its real size, so readers must test the address,
    // not the size.
    m_address = ArenaContains(mem->m_pData) ? int(Addr32(mem->m_pData)) : 0;
    m_size = mem->m_nSize;
    SendFromOutput(this, 0, callId);
    SendFromOutput(this, 1, callId);
}

// ----- Float Stack -----

float CInstFloatStack::R2L_GetFloat(int callId, short i)
{
    return i == 0 && !m_stack.empty() ? m_stack.back() : 0.0f;
}

int CInstFloatStack::R2L_GetInt(int callId, short i)
{
    return i == 1 ? int(m_stack.size()) : 0;
}

void CInstFloatStack::L2R_TriggerId(int callId, short i)
{
    if (i == 1) {
        // Checked before the input is read, so a refused Push makes no request. With 3 values
        // held, the count tested is 4.
        if (!ArrayMayGrowToCount(static_cast<long long>(m_stack.size()) + 1, m_stack.size()))
            return;
        m_stack.push_back(InputFloat(this, 0, NewCallId()));
    } else if (i == 2 && !m_stack.empty())
        m_stack.pop_back();
    else if (i != 2)
        return;
    // A Pop on an empty stack also gets here, as its i of 2 passes the last test.
    SendFromOutput(this, 0, callId);
    SendFromOutput(this, 1, callId);
}
