// Memory buffers handed over links: the value of Mem, MemMono and MemStereo links (`CMem`),
// the MemArray value, and the protocols by which owners replace buffers and users that keep
// a pointer into one learn that it goes away. Any family may make or read them.
//
// No data is copied over a link: the source component owns the `CMem` record and its buffer
// and answers R2L_GetMem with a pointer to the record; a reader keeps the pointer (or one into
// the buffer) until it is told the buffer goes.
//
// Layout by connector type (the float count is m_nSize / 4):
//   MemMono    one float per sample; valid indexes 0 .. m_nSize / 4 - 1
//   MemStereo  two floats per frame, left then right; valid frames 0 .. m_nSize / 8 - 1
//   Mem        any other layout (a wave file of 3 or more channels, raw bytes)
// An output that makes a `CMem` retypes itself to the layout it holds (MemLayoutType).
//
// Owner protocol (every component that owns a `CMem`):
//   1. publish a new buffer: build its record, store it as the output value, retype the output
//      if the layout changed, send a trigger on the output so that readers fetch it;
//   2. then release the old one: ReleaseUsers, delete the record, and only then free the
//      buffer (ReleaseArenaMem does the three);
//   3. on destruction do step 2 for the record still held.
// User protocol (every component that keeps m_pData, or a pointer into it):
//   1. on taking a new `CMem` from its input, leave the user list of the previous one and join
//      the new one's; the same `CMem` again changes nothing (FollowMem);
//   2. when disconnected or destroyed, leave the list and forget the pointer (ForgetMem);
//   3. when told through CMemUser::MemReleased, forget the pointer at once: the record and
//      its buffer are about to go.
//
// Threads: records are made, joined, left and released on the GUI thread only. Generated code
// on the audio thread reads and writes the buffers; a reader whose code follows m_pData swaps
// its own pointers under the engine lock, so once the owner publishes the new buffer and the
// readers have swapped, no routine still reads the old one when it is freed.
#pragma once

#include <vector>

#include "model/InstCustom.h"
#include "platform/String.h"
#include "symbols/ConnType.h"

class CMem;

// What a component that keeps a pointer into a `CMem` buffer implements to be told when the
// buffer goes. A user list may also hold components that do not implement it: they are
// skipped.
class CMemUser {
public:
    // GUI thread. `mem` is about to be deleted and its buffer freed: if it is the buffer this
    // component holds, forget every pointer into it (and stop its code from reading it).
    virtual void MemReleased(CMem* mem) = 0;

protected:
    ~CMemUser() = default;
};

// A record describing a buffer of 32-bit floats (or raw bytes) and the components that keep
// a pointer into it. It never owns the buffer: the component that made the record owns both,
// or the buffer belongs to another record and this one describes a part of it.
class CMem {
public:
    // A record for the buffer with an empty user list.
    CMem(float* data, int size) : m_pData(data), m_nSize(size) {}
    CMem(const CMem&) = delete;
    CMem& operator=(const CMem&) = delete;

    // Appends the component to the user list.
    void AddUser(CInstCustom* user);
    // Removes every entry equal to the component.
    void RemoveUser(CInstCustom* user);
    // Tells every user, in list order, that the buffer goes (CMemUser::MemReleased; users of
    // other kinds are skipped), then empties the list. It frees nothing.
    void ReleaseUsers();

    // Whole 32-bit floats in the buffer; 0 for a negative size.
    int FloatCount() const { return m_nSize > 0 ? m_nSize / 4 : 0; }

    float* m_pData;  // first sample of the buffer; not owned
    int m_nSize;     // size of the buffer in bytes (4 per float)
    std::vector<CInstCustom*> m_users;  // not owned
};

// The MemArray value: a vector of `CMem` pointers owned by the source component, which lives
// as long as the source; an entry may be null (an empty slot).
typedef std::vector<CMem*> CMemArray;

// The connector type of a buffer of the given channel count: MemMono for 1, MemStereo for 2,
// Mem for any other.
EConnType MemLayoutType(int channels);

// The String answer of a MemArray output: "n waves=N\r\n", "index\tsize in bytes\r\n", then
// per entry "I\t\t", its size as "S\t" unless the entry is null, and "\r\n". A null array
// reads as one of no entries.
CString MemArrayText(const CMemArray* entries);

// An arena buffer of `bytes` bytes (zeroed; generated code may address it) and its record,
// owned by the caller. At least one byte is taken, so even a record of size 0 has an address.
// Null, with nothing allocated, for a negative size or when the arena cannot hold it.
CMem* NewArenaMem(int bytes);
// Owner protocol step 2 for a record made by NewArenaMem: tells the users, deletes the
// record, then frees the buffer; `mem` becomes null. Nothing for null.
void ReleaseArenaMem(CMem*& mem);

// User protocol step 1: `held` becomes `next`, `user` leaving the old record's list and
// joining the new one's; nothing when they are the same record. Either may be null.
void FollowMem(CInstCustom* user, CMem*& held, CMem* next);
// User protocol step 2: leaves the held record's list and forgets it.
inline void ForgetMem(CInstCustom* user, CMem*& held) { FollowMem(user, held, nullptr); }
