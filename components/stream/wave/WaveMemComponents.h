// The components that connect the signal path with sample memory: they read and write single
// samples of a memory buffer (CMem, components/shared/Mem.h) at an index that is itself a
// stream, pick a sample out of one wave of a MemArray per lane, or play a stereo file held in
// the component round and round.
//
// | component         | id  | inputs                                    | outputs                   |
// |-------------------|-----|-------------------------------------------|---------------------------|
// | "Wave Write"      | 355 | 0 MemMono, 1 Mono Index, 2 Mono In        | 0 Mono (In passed on)     |
// | "Wave Write"      | 345 | 0 MemStereo, 1 Mono Index, 2 Mono Left,   | 0 Mono Left, 1 Mono Right |
// |                   |     |   3 Mono Right                            |   (passed on)             |
// | "Wave Read"       | 349 | 0 MemMono, 1 Poly Index                   | 0 Poly                    |
// | "Wave Read"       | 342 | 0 MemStereo, 1 Poly Index                 | 0 Poly Left, 1 Poly Right |
// | "Wave Array Read" | 363 | 0 MemArray, 1 Stream WIndex, 2 Stream     | 0 Stream                  |
// |                   |     |   Index                                   |                           |
// | "Wave File"       | 156 | 0 String path (a trigger loads it)        | 0 Mono Left, 1 Mono Right |
//
// Indexes are samples (mono) or frames (stereo), rounded to the nearest integer by the x87's
// default rounding. Readers clamp them to 0 .. the highest valid index; writers raise them to 0
// and write nothing above the highest valid index. Without a buffer a reader's outputs keep
// their last values and a writer writes nothing (it still passes its inputs on). The player
// plays lane 0 only, one frame per routine run, from two tables of 65536 frames; its position
// wraps at 65536 whatever the file's length, so a short file is followed by silence.
//
// The code texts are built once in the constructors and embed the arena addresses of the
// components' state blocks (CCodeState): the running code follows the current buffer through
// the data pointer and limits kept there, without any rebuild when the buffer changes.
//
// Threads: triggers, refreshes, loads and records on the GUI thread. A refresh that changes a
// data pointer together with its limits installs them under the engine lock, and so does the
// forgetting of a buffer whose owner releases it (CMemUser::MemReleased): a routine, which runs
// only with the engine lock held, never pairs a new pointer with old limits nor reads a buffer
// after its owner freed it. The player's tables are rewritten in place while it may play: a
// load can be heard as a glitch but never reads outside the tables.
//
// Record: the player stores its frame count n (int32) and n pairs of left and right floats (as
// their bit patterns); a count above the bytes left refuses the document, and frames past the
// tables' 65536 are skipped so the record stays aligned. The others store nothing of their own.
#pragma once

#include <memory>

#include "components/shared/CodeState.h"
#include "components/shared/InstDynBase2.h"
#include "components/shared/Mem.h"
#include "components/stream/wave/WaveFileIO.h"

// What the running code of Wave Read and Wave Write reads: the limit block first (so it lies
// on the block's 16-byte alignment), then the data pointer and size.
struct SWaveMemState {
    float limit[4];  // the highest valid index in each lane, as a float; 0 without a buffer
    DWORD data;      // arena address of the buffer's first float; 0 without a buffer
    int size;        // buffer size in bytes
    int maxIndex;    // the highest valid index as an integer (Write's code reads it)
};

// Wave Read and Wave Write of both layouts: one buffer, followed through the user protocol.
class CInstWaveMemBase : public CInstDynBase2, public CMemUser {
public:
    CInstWaveMemBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y, bool stereo,
                     bool writer);
    ~CInstWaveMemBase() override;

    void L2R_TriggerId(int callId, short i) override;
    void InputLinksChanged(short i) override;
    void Evaluate() override;
    void AfterCompile() override;
    void L2R_InOutTypeChanged(int callId, short i) override;
    void Disconnect() override;
    void Reconnect() override;
    // The highest valid index (lane 0 of the limit block), whatever the output.
    float R2L_GetFloat(int callId, short i) override;
    void MemReleased(CMem* mem) override;

    CMem* GetMem() const { return m_pMem; }
    const SWaveMemState* GetState() const { return m_state.Get(); }

private:
    // Reads the CMem of input 0 with callId and follows it (user protocol).
    void Refresh(int callId);
    // Pointer, size and limits of mem (null: none), under the engine lock.
    void Install(CMem* mem);
    void BuildWriteText();
    void BuildReadText();

    bool m_stereo;
    bool m_writer;
    CCodeState<SWaveMemState> m_state;
    CMem* m_pMem = nullptr;  // the buffer read or written; not owned
};

class CInstWaveWrite : public CInstWaveMemBase {
public:
    CInstWaveWrite(CSynth* e, CInstCustom* p, const CSymbol* s, BYTE x, BYTE y)
        : CInstWaveMemBase(e, p, s, x, y, false, true)
    {
    }
};
class CInstWaveWriteStereo : public CInstWaveMemBase {
public:
    CInstWaveWriteStereo(CSynth* e, CInstCustom* p, const CSymbol* s, BYTE x, BYTE y)
        : CInstWaveMemBase(e, p, s, x, y, true, true)
    {
    }
};
class CInstWaveRead : public CInstWaveMemBase {
public:
    CInstWaveRead(CSynth* e, CInstCustom* p, const CSymbol* s, BYTE x, BYTE y)
        : CInstWaveMemBase(e, p, s, x, y, false, false)
    {
    }
};
class CInstWaveReadStereo : public CInstWaveMemBase {
public:
    CInstWaveReadStereo(CSynth* e, CInstCustom* p, const CSymbol* s, BYTE x, BYTE y)
        : CInstWaveMemBase(e, p, s, x, y, true, false)
    {
    }
};

// What the running code of Wave Array Read reads. The base-pointer and sample-limit arrays
// hold one entry per wave; until the first refresh they are the built-in ones below, over the
// two adjacent built-in tables.
struct SWaveArrayState {
    float waveLimit[4];  // number of waves - 1 in every lane
    DWORD bases;         // arena address of the base-pointer array (one DWORD per wave); 0: none
    DWORD limits;        // arena address of the sample-limit array (one float per wave)
    DWORD builtinBases[2];
    float builtinLimits[2];
    float table[2][256];  // i / 256, then sin(3.1415 i / 256); adjacent, so index 256 of the
                          // first reads the first value of the second
};

class CInstWaveArrayRead : public CInstDynBase2, public CMemUser {
public:
    CInstWaveArrayRead(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstWaveArrayRead() override;

    void L2R_TriggerId(int callId, short i) override;
    void InputLinksChanged(short i) override;
    void Disconnect() override;
    void Reconnect() override;

    // The first wave slot that refers to mem gets a null base pointer and a limit of 0.
    void MemReleased(CMem* mem) override;

    const SWaveArrayState* GetState() const { return m_state.Get(); }

private:
    void Refresh(int callId);
    // Leaves the user list of every CMem of the current array.
    void LeaveAll();
    // Frees the arrays made by a refresh (never the built-in ones); engine lock held.
    void FreeArraysNoLock();

    CCodeState<SWaveArrayState> m_state;
    CMemArray* m_pArray = nullptr;     // the MemArray last read; not owned
    CMemArray m_joined;                // the records whose user lists it joined
};

// The player's state, as its running code reads it.
struct SWavePlayerState {
    int position;  // frames played; the code masks it to the tables
    int pad[3];
    float left[65536];
    float right[65536];
};

class CInstWaveFilePlayer : public CInstDynBase2 {
public:
    static constexpr int kMaxFrames = 65536;

    CInstWaveFilePlayer(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;
    void L2R_TriggerId(int callId, short i) override;

    int GetFrameCount() const { return m_nFrames; }
    SWavePlayerState* GetState() const { return m_state.Get(); }
    const CString& GetPath() const { return m_path; }

private:
    void Load(int callId);

    std::unique_ptr<CWaveFileIO> m_pReader;  // the last reader
    int m_nDataSize = 0;                     // bytes of sample data in the file last loaded
    int m_nSamplesPerSec = 0;
    int m_nChannels = 0;
    int m_nFrames = 0;  // frames in the tables, at most kMaxFrames
    CString m_path;
    CCodeState<SWavePlayerState> m_state;
};
