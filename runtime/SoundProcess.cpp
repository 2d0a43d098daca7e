/*
 * Manages the data block that a group of voices shares, and the duplicate-free list of outputs
 * whose taps write into it.
 */
#include "runtime/SoundProcess.h"

#include "platform/Arena.h"

CSoundProcess::CSoundProcess(CSynth* engine) : CSoundProcess(engine, int(kSoundProcessDataBytes))
{
}

CSoundProcess::CSoundProcess(CSynth* engine, int dataSize)
    : m_pEngine(engine), m_pData(nullptr), m_dataSize(0)
{
    // Relies on m_pData being null already, since SetDataSize frees the old pointer first.
    SetDataSize(dataSize);
}

CSoundProcess::~CSoundProcess()
{
    ArenaFree(m_pData);
    m_pData = nullptr;
    m_dataSize = 0;
}

void CSoundProcess::SetDataSize(int bytes)
{
    ArenaFree(m_pData);
    m_pData = nullptr;
    m_dataSize = 0;
    if (bytes < 0)
        return;
    // The arena hands out 16-byte-aligned, zeroed blocks: no slack for alignment is needed.
    m_pData = static_cast<BYTE*>(ArenaAllocData(size_t(bytes > 0 ? bytes : 16)));
    // A size of 0 gets a 16-byte block, yet m_dataSize stays 0.
    if (m_pData)
        m_dataSize = bytes;
}

void CSoundProcess::AddOutput(CConnOut* output)
{
    if (m_outputs.Find(output) < 0)
        m_outputs.Add(output);
}
