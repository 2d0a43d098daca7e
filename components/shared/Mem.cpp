/*
 * Tracks which components hold a pointer into a buffer, and ends a buffer's life in an order they
 * can survive. FollowMem moves a component from one record's list to another's. ReleaseArenaMem
 * has ReleaseUsers tell the listed components while record and buffer still exist, then frees
 * both.
 */
#include "components/shared/Mem.h"

#include <algorithm>

#include "platform/Arena.h"

void CMem::AddUser(CInstCustom* user)
{
    // Duplicates are not checked: a component added twice is told twice, though one RemoveUser
    // drops both entries.
    m_users.push_back(user);
}

void CMem::RemoveUser(CInstCustom* user)
{
    m_users.erase(std::remove(m_users.begin(), m_users.end(), user), m_users.end());
}

void CMem::ReleaseUsers()
{
    // The list is taken out first: a user that leaves (RemoveUser) while it is told must not
    // shift the entries still to be told.
    std::vector<CInstCustom*> users;
    users.swap(m_users);
    for (CInstCustom* user : users)
        if (CMemUser* told = dynamic_cast<CMemUser*>(user))
            told->MemReleased(this);
}

EConnType MemLayoutType(int channels)
{
    if (channels == 1)
        return CT_MEMMONO;
    if (channels == 2)
        return CT_MEMSTEREO;
    return CT_MEM;
}

CString MemArrayText(const CMemArray* entries)
{
    const int count = entries ? int(entries->size()) : 0;
    CString text;
    text.Format("n waves=%d\r\n", count);
    text += "index\tsize in bytes\r\n";
    for (int i = 0; i < count; i++) {
        text.AppendFormat("%d\t\t", i);
        if (const CMem* mem = (*entries)[size_t(i)])
            text.AppendFormat("%d\t", mem->m_nSize);
        text += "\r\n";
    }
    return text;
}

CMem* NewArenaMem(int bytes)
{
    if (bytes < 0)
        return nullptr;
    void* data = ArenaAllocData(size_t(std::max(bytes, 1)));
    if (!data)
        return nullptr;
    // The record keeps the requested size, so 0 bytes gives m_nSize 0 although one byte was taken.
    return new CMem(static_cast<float*>(data), bytes);
}

void ReleaseArenaMem(CMem*& mem)
{
    if (!mem)
        return;
    CMem* going = mem;
    // Cleared before the users are told, so one that looks at the owner's pointer meanwhile finds
    // null.
    mem = nullptr;
    going->ReleaseUsers();
    float* data = going->m_pData;
    delete going;
    ArenaFree(data);
}

void FollowMem(CInstCustom* user, CMem*& held, CMem* next)
{
    if (held == next)
        return;
    if (held)
        held->RemoveUser(user);
    held = next;
    if (next)
        next->AddUser(user);
}
