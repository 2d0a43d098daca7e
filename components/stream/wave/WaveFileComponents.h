// The components that load sample data from files into memory buffers (CMem,
// components/shared/Mem.h) and offer them to the wave memory readers and the Mem splitters.
// They load only when told; the samples, not the file names, are stored with the schematic,
// so an exported module carries its waves. They compute nothing per sample.
//
// | component         | id  | inputs                                             | outputs                          |
// |-------------------|-----|----------------------------------------------------|----------------------------------|
// | "Wave File"       | 340 | 0 String path, 1 Trigger Load                      | 0 Mem (MemMono, MemStereo or Mem |
// |                   |     |                                                    |   by the file's channels), 1 Int |
// |                   |     |                                                    |   samples per second, 2 Int      |
// |                   |     |                                                    |   channels, 3 Int frames         |
// | "Wave File Array" | 364 | 0 String path, 1 Trigger Load, 2 Int N, 3 Int      | 0 MemArray (one slot per entry,  |
// |                   |     |   Index, 4 Trigger Resize, 5 Trigger Del           |   null when empty)               |
// | "Wavetable File"  | 445 | 0 String path, 1 Trigger Load                      | 0 MemMono (the waves one after   |
// |                   |     |                                                    |   the other), 1 Int wave size    |
// |                   |     |                                                    |   (floats), 2 Int wave count     |
//
// Wave files are read through CWaveFileIO; only 16-bit files load (each sample s becomes
// s x k, channels interleaved as in the file); any other file, or one that does not open,
// leaves the component as it was. A "vawt" wavetable file is the tag "vawt", an int32 wave
// size, an int16 wave count, an ignored int16, then wave size x wave count floats; one whose
// sizes are negative or larger than the file loads nothing. A buffer the arena cannot hold
// is refused likewise.
//
// Every load follows the owner protocol of Mem.h: the new buffer is published (output
// retyped, triggers sent), then the old one's users are told, its record deleted and only
// then its buffer freed.
//
// Records (after the common record; int32 little-endian, floats as their bit patterns):
//   Wave File        samples per second, channels, float count n, n floats
//   Wave File Array  slot count, per slot its float count n (0 = empty) and n floats
//   Wavetable File   wave size, float count n, n floats
// Every count is checked against the bytes left, so a damaged record refuses the document
// (CArchiveException) before anything is allocated from it, and leaves the component as it was.
//
// Threads: GUI thread only (triggers, requests, records).
#pragma once

#include <memory>

#include "components/shared/Mem.h"
#include "components/stream/wave/WaveFileIO.h"
#include "model/InstCustom.h"

class CInstWaveFile : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    ~CInstWaveFile() override;

    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    CMem* R2L_GetMem(int callId, short i) override;
    int R2L_GetInt(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;

    const CString& GetPath() const { return m_path; }

private:
    void Load(int callId);
    // Owner protocol: installs mem (may be null) with its format, retypes output 0 by the
    // channels, sends callId on outputs 0 to 3 when announcing, then releases the old record.
    void Install(CMem* mem, int samplesPerSec, int channels, bool announce, int callId);

    std::unique_ptr<CWaveFileIO> m_pReader;  // the last reader, kept until the next load
    int m_nDataSize = 0;                     // bytes of sample data in the file last loaded
    int m_nSamplesPerSec = 0;
    int m_nChannels = 0;
    int m_nFloatCount = 0;
    CString m_path;
    CMem* m_pMem = nullptr;  // owned, with its arena buffer
};

class CInstWaveFileArray : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    ~CInstWaveFileArray() override;

    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    CMemArray* R2L_GetMemArray(int callId, short i) override;
    CString R2L_GetString(int callId, short i, CInstCustom* context) override;
    void L2R_TriggerId(int callId, short i) override;
    void Evaluate() override;

    const CMemArray& GetSlots() const { return m_slots; }

private:
    void Load(int callId);
    // Gives the array N slots (below 0: none); a count beyond kMaxArrayElements
    // (components/shared/ArrayBound.h) changes nothing and sends nothing.
    void Resize(int callId);
    void Delete(int callId);
    // Releases every record of the slots (owner protocol) and empties them.
    static void ReleaseAll(CMemArray& slots);

    CMemArray m_slots;  // owned records with their arena buffers; null = empty slot
};

class CInstWavetableFile : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    ~CInstWavetableFile() override;

    void LoadBinData(CArchive& ar, int version) override;
    void SaveBinData(CArchive& ar) override;

    CMem* R2L_GetMem(int callId, short i) override;
    int R2L_GetInt(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;

    const CString& GetPath() const { return m_path; }

private:
    void Load(int callId);
    // As CInstWaveFile::Install, for MemMono and outputs 0 to 2.
    void Install(CMem* mem, bool announce, int callId);

    int m_nWaveSize = 0;   // floats in one wave
    int m_nWaveCount = 0;
    int m_nTotal = 0;      // floats in the buffer
    CString m_path;
    CMem* m_pMem = nullptr;  // owned, with its arena buffer
};

// Reads a "vawt" file into a new arena buffer: null (and nothing allocated) when the file does
// not open, is no "vawt" file, or its sizes are negative, overflow or exceed the file.
// *isWavetable says whether the file opened and carries the tag.
CMem* ReadWavetableFile(const char* path, int* waveSize, int* waveCount, bool* isWavetable);
// Reads the whole sample data of an opened 16-bit wave file into a new arena buffer of data
// size / 2 floats; null when the read fails or the arena cannot hold it.
CMem* ReadWave16(CWaveFileIO& reader);
