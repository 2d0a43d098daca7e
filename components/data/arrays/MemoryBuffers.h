// The memory-buffer components and the Float Stack.
//
//   "Mem Create" (344)        Int "Size" (bytes), Trigger "Create",   -> Mem
//                             Trigger "Delete"
//   "GetAt" (361)             MemArray, Int "index"                   -> Mem
//   "Mem Get At" (346)        MemArray, Int "Index", Trigger "Get"    -> Mem "Mem at specified
//                                                                        index", Trigger "Done"
//   "Mem to Integer" (341)    Mem                                     -> Int "Address", Int
//                                                                        "N bytes"
//   "Float Stack" (238)       Float, Trigger "Push", Trigger "Pop"    -> Float (top), Int "N"
//
// A buffer travels as a CMem record (components/shared/Mem.h): "Mem Create" owns its record and
// bytes; the others only hold a pointer to a record, or to nothing. A buffer array (MemArray)
// is a vector of records owned by the component that answers R2L_GetMemArray. Mem and MemArray
// inputs answer their first link, null without links.
//
// Code model: generated code may read a "Mem Create" buffer through the address "Mem to
// Integer" publishes, so the bytes are an arena block and the address is a positive 32-bit
// integer. Code that reads a buffer must not run across a Create or Delete of that buffer.
//
// Threads: the thread that delivers the trigger or request, normally the GUI thread; no lock.
#pragma once

#include <deque>

#include "components/shared/Mem.h"
#include "model/InstCustom.h"

// "Mem Create": owns one buffer or none (none after construction).
//  - Create (input 1): the size S is read (input 0) with a new call id; the buffer held is
//    released (its users are told, then the record and the bytes go); a new zeroed buffer of S
//    bytes is made, and output 0 sends with a new call id. A negative S, or a size the arena
//    cannot give, makes no buffer but still sends.
//  - Delete (input 2): the buffer held is released, and output 0 sends with a new call id, also
//    when there was none.
//  - Requests for a Mem on any output answer the record, or null.
// The destructor releases the buffer the same way, without the trigger.
// Record (any format version): the size as a 32-bit signed integer (0 without a buffer), then
// exactly that many bytes. On load a size of 0 or less leaves the component without a buffer;
// a larger one is checked against the bytes left (a damaged record must not allocate), and a
// size the arena cannot give is skipped, leaving no buffer.
class CInstMemCreate : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    ~CInstMemCreate() override;

    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
    CMem* R2L_GetMem(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;

private:
    CMem* m_pMem = nullptr;  // owned, with its arena bytes
};

// "GetAt": a Mem request with call id N reads the array (input 0) and the index (input 1), both
// with N, and answers the record at the index, or null (no array, an index outside it, an
// empty slot). A trigger on any input goes on from output 0 with its call id, every time.
class CInstGetAt : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    CMem* R2L_GetMem(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;
};

// "Mem Get At", Get (input 2; the others are ignored): the array (input 0) and then the index
// (input 1) are read, each with a new call id; the selected record becomes the entry at the
// index, or null; then output 0 and "Done" send, each with a new call id (also when nothing was
// selected). Mem requests answer the selected record.
// The record belongs to the array's owner, which may delete it at any time: the component is
// a user of the record it selected (CMemUser), so it forgets it when told it goes, and when it
// is disconnected or destroyed it leaves the record's user list and forgets it.
class CInstMemGetAt : public CInstCustom, public CMemUser {
public:
    using CInstCustom::CInstCustom;
    ~CInstMemGetAt() override;

    CMem* R2L_GetMem(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;
    void Disconnect() override;
    void MemReleased(CMem* mem) override;

private:
    CMem* m_pSelected = nullptr;  // not owned
};

// "Mem to Integer", on a trigger at input 0 with call id N: the record is read (input 0) with
// a new call id; without one nothing changes and nothing is sent. Otherwise the address of its
// bytes and its size in bytes are kept, and outputs 0 and 1 send, both with N. Output 0
// answers the address as a positive 32-bit integer (arena memory lies below 2 GiB), output 1
// the size; both are 0 before the first read. A buffer outside the arena (none that generated
// code could be given) answers address 0, never a truncated pointer.
class CInstMemToInteger : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    int R2L_GetInt(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;

private:
    int m_address = 0;
    int m_size = 0;
};

// "Float Stack": a stack of floats whose top is the back of a deque. Push (input 1) reads input
// 0 with a new call id and puts it on top; Pop (input 2) takes the top off when there is one.
// Both then send output 0 and "N" with the incoming call id, also a Pop on the empty stack. A
// Push onto a stack of kMaxArrayElements values (components/shared/ArrayBound.h) is refused:
// nothing is read, changed or sent.
// Output 0 answers the top (0.0 when empty), output 1 the count; other outputs answer 0.
// Linking an input fires nothing. Nothing is saved.
class CInstFloatStack : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    bool TriggerOnLink(short i) override { return false; }
    float R2L_GetFloat(int callId, short i) override;
    int R2L_GetInt(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;

private:
    std::deque<float> m_stack;
};
