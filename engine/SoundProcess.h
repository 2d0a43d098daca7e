// CSoundProcess: one group of four voices that generated code computes together.
//
// Each voice is one lane of the four-lane single-float SSE registers the code uses; all four
// share one data block in the low arena, which routines address through EBP (the routine is
// entered with EDI = the data block). The poly components create processes when notes or
// voices start and fill one lane per voice; envelope components register their stage
// variable per lane (AddLaneItem); the process frees a lane once every envelope of that lane
// has ended and deletes itself when all four lanes are free.
//
// Lane life: idle (free) -> held (StartLane) -> releasing (ReleaseLane: neither held nor
// free) -> idle again at the first Advance after every item of the lane has ended. A lane
// started again while releasing simply becomes held; its old items stay.
//
// Ownership: a started process belongs to itself: it joins the engine's active list when a
// lane starts and leaves it when it is deleted or reset. The process owns its data block and
// its lane items; it does not own its listeners or outputs.
//
// Threads: the poly components start and release lanes and add lane items while they hold the
// engine lock (MIDI input thread or GUI thread); Advance runs on the audio thread under the
// engine lock (CSynth::AdvanceSoundProcesses); Delete and Reset take the lock themselves. A
// process without an engine is no other thread's business and needs no lock. The lane words
// of the data block are single aligned 32-bit stores, read by running code. On a real-time
// audio thread nothing is freed: a lane that ends keeps its ended items until it starts
// again or the process goes, and an ended process is deleted by the GUI thread
// (CSynth::DeleteEndedProcesses).
#pragma once

#include "platform/Collections.h"
#include "platform/Object.h"
#include "platform/Types.h"

class CConnOut;
class CEnvelopeStageRef;
class CInstCustom;
class CSynth;

class CCodeUnit;

class CSoundProcess : public CObject {
public:
    // Reserved 16-byte cells of every data block, one 32-bit word per lane, lane 0 first.
    static constexpr int kGateMaskOffset = 0x1010;       // -1 while the lane is held, else 0
    static constexpr int kSamplePositionOffset = 0x1020; // host sample position; stays 0 here
    static constexpr int kActiveMaskOffset = 0x1030;     // -1 from the lane's start until it is free
    // The first offset a code build hands out; no data block is smaller than this.
    static constexpr int kFirstDataOffset = 0x1040;
    static constexpr int kDefaultDataSize = 120000;      // bytes
    static constexpr int kLaneCount = 4;

    // Lanes idle (note 1, velocity 100, not held, free), lists empty, a zeroed data block of
    // kDefaultDataSize or dataSize bytes. Construction does not join the engine's list.
    // engine may be null: such a process never joins a list and takes no lock.
    explicit CSoundProcess(CSynth* engine);
    CSoundProcess(CSynth* engine, int dataSize);
    // Frees the data block and deletes the lane items. A process destroyed directly while
    // it is still listed leaves the engine's list first (under the engine lock), so the list
    // never holds a dead process; listeners are not told (that is Delete's work).
    ~CSoundProcess() override;
    CSoundProcess(const CSoundProcess&) = delete;
    CSoundProcess& operator=(const CSoundProcess&) = delete;

    // Replaces the data block by a zeroed one of bytes bytes (at least kFirstDataOffset, so
    // the reserved cells always lie inside it). Shows a message and keeps no block when the
    // arena is exhausted; the lane operations then leave the data alone. Answers whether a
    // block was made.
    bool SetDataSize(int bytes);

    // lane 0 to 3; other lanes are ignored (callers pass FindLane's -1 through unchecked).
    // Held, not free, active and gate words -1; joins the engine's active list (under the
    // engine lock) unless the process stands in it already. A free lane's leftover items
    // go first. Never on a real-time audio thread.
    void StartLane(short lane);
    // Gate word 0, note 1, neither held nor free, and 4.0 (start of release) written into
    // the stage of every item of the lane.
    void ReleaseLane(short lane);
    void ReleaseAllLanes();
    // The first lane whose note equals note, -1 when none. Idle and released lanes hold 1.
    short FindLane(short note) const;
    // The first free lane, -1 when none.
    short FirstFreeLane() const;

    // Appends an envelope item for the float stage (a lane word in this data block) to the
    // lane's items. A null stage or a lane outside 0 to 3 is refused.
    void AddLaneItem(float* stage, int lane);
    // Components told when the process goes away (OnProcessRemoved): unless present.
    void AddListener(CInstCustom* component);
    // Output connectors whose value taps write into this data block: unless present.
    void AddOutput(CConnOut* output);

    // Once per audio block: AdvanceLanes, then Delete when all four lanes are free.
    void Advance(int frames);
    // The lane part of Advance: a lane that is not held and whose items have all ended
    // (stage 4.5 or more; a value that does not compare, such as a NaN, counts as ended)
    // becomes free: active word 0, items deleted (on a real-time audio thread they stay, and
    // StartLane deletes them). Lanes that are not free count the frames. Answers whether all
    // four lanes are free.
    bool AdvanceLanes(int frames);
    bool AllLanesFree() const;

    // Leaves the engine's list, tells every listener except except (OnProcessRemoved), has
    // every output drop its value taps into this block and deletes the lane items, all
    // under the engine lock; then deletes the process. A call made by a listener while it
    // is told is ignored.
    void Delete(CInstCustom* except);
    // As Delete, but the process stays alive with its lane bytes, notes and masks unchanged,
    // no longer in the engine's list.
    void Reset(CInstCustom* except);

    CSynth* GetEngine() const { return m_pSynth; }
    BYTE* GetData() const { return m_pData; }
    // Writes into lane the initial value of every variable of unit whose name does not begin
    // with "in" and whose cell lies in this block's layout (from kFirstDataOffset); lanes 0 to
    // kLaneCount - 1 only.
    void InitUnitLane(const CCodeUnit* unit, int lane);
    int GetDataSize() const { return m_dataSize; }
    int GetLaneItemCount(int lane) const;

    // ----- fields; the poly components read and write the lane fields directly -----

    CSynth* m_pSynth;                      // may be null; not owned
    short m_laneNotes[kLaneCount];         // 1 while idle or released
    short m_laneVelocities[kLaneCount];    // set by the poly components; 100 at start
    BYTE m_laneHeld[kLaneCount];
    BYTE m_laneFree[kLaneCount];
    DWORD m_laneFrames[kLaneCount];        // frames since the lane started (until free; wraps)
    BYTE* m_pRawBlock = nullptr;           // the arena allocation behind the data block
    BYTE* m_pData = nullptr;               // 16-byte aligned; null only after an exhausted arena
    CArrayT<CInstCustom*> m_listeners;
    CArrayT<CConnOut*> m_outputs;
    CArrayT<CEnvelopeStageRef*> m_laneItems[kLaneCount];  // owned
    int m_dataSize = 0;                    // usable bytes of the data block
    // 1 once the code build has built the routine this process runs, 0 before. Components
    // that initialise lane data read it; a routing component clears it for the chains whose
    // code the routine does not hold while it hands them the lane pass, and restores it.
    BYTE m_built = 0;

private:
    // The common part of Delete and Reset.
    void Detach(CInstCustom* except);
    void SetLaneWord(int offset, int lane, int value);
    void DeleteLaneItems(int lane);

    bool m_detaching = false;
};
