// CValueTap and CValueTapCell: how running code sees a changed control value without any
// rebuild of the code.
//
// A Float, Int or Boolean output that stream code reads owns one value tap: the byte offset
// of the 16-byte cell (one float per lane) that the generated code reads for the output, and
// the list of lane cells, one per (sound process, lane) that reads it. Every new value of the
// output is stored into every lane cell at the moment it is triggered (CConnOut::SendTrigger).
//
// Threads and locks: cells are added while the code is built or a voice starts (engine lock
// held) and removed when a sound process goes (engine lock held; never on a real-time audio
// thread, which leaves ended processes to the GUI thread); values are stored by whatever
// thread triggers the output (GUI, MIDI input, worker threads), which does not hold the
// engine lock. The cell list therefore has a small lock of its own, held only for a few
// stores or one list edit and never across a call into a component. It is a mutex that puts a
// waiter to sleep: a lock that spins and yields would keep a waiter of higher priority on the
// processor the holder needs. The value itself is one aligned 32-bit store per cell: running
// code sees the old or the new value.
#pragma once

#include <mutex>
#include <vector>

#include "platform/Object.h"
#include "platform/String.h"
#include "platform/Types.h"

class CSoundProcess;

// One lane cell of a value tap: data block of the process + tap offset + 4 x lane.
class CValueTapCell : public CObject {
public:
    CValueTapCell(float* cell, CSoundProcess* process, int lane)
        : m_pCell(cell), m_pProcess(process), m_lane(lane)
    {
    }

    float* m_pCell;               // inside the process's data block; 4-byte aligned
    CSoundProcess* m_pProcess;    // not owned
    int m_lane;                   // 0 to 3
};

class CValueTap {
public:
    CValueTap() = default;
    // Deletes the cells that are still listed.
    ~CValueTap();
    CValueTap(const CValueTap&) = delete;
    CValueTap& operator=(const CValueTap&) = delete;

    // Appends the cell (the tap owns it) unless a cell at the same address of the same
    // process is listed already: then the new one is deleted and false answered.
    bool AddCell(CValueTapCell* cell);
    // Deletes every cell of the process, keeping the order of the others; allocates nothing.
    void DeleteCellsOf(const CSoundProcess* process);
    // Takes every cell out; the caller deletes them.
    std::vector<CValueTapCell*> TakeAllCells();
    int GetCellCount() const;
    // A copy of the list as it is now (the cells stay owned by the tap).
    std::vector<CValueTapCell*> GetCells() const;
    // Stores the value into every cell, in cell order, one aligned 32-bit store each.
    void StoreAll(float value);
    // "**** Output ****\r\nn=<cells>\r\n", then "*(<address>)=<value>\r\n" per cell.
    CString Dump() const;

    // Pass guards of the code build: the last R2L_AllocateOffsets served, and the last
    // R2L_InitData or R2L_InitLane served (one field for both) with the lane of the latter.
    int m_allocCallId = -1;
    int m_initCallId = -1;
    int m_initLane = 0;
    // Byte offset in the data block of the 16-byte cell the generated code reads; 0 until a
    // cell is allocated.
    int m_offset = 0;

private:
    using CListGuard = std::lock_guard<std::mutex>;
    mutable std::mutex m_lock;           // guards m_cells
    std::vector<CValueTapCell*> m_cells; // owned
};
