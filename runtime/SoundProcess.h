// CSoundProcess: one group of four voices that generated code computes together, one voice
// per SSE lane, all four sharing one data block that the code addresses through EBP.
//
// This is the part of the process that the component model relies on: the data block and
// the list of output connectors whose value taps write into it. The lanes, their envelope
// items, the listeners, advancing, and deleting or resetting a process (which calls
// CConnOut::RemoveValueTaps on every listed output, under the engine lock) belong to the
// engine's own code and are added there.
//
// Threads: made and changed on the GUI thread or under the engine lock; the generated code
// reads and writes the data block on the audio thread while the engine lock is held.
#pragma once

#include "platform/Collections.h"
#include "platform/Object.h"
#include "platform/Types.h"

class CConnOut;
class CSynth;

class CSoundProcess : public CObject {
public:
    // engine: the engine whose active list the process joins when a lane starts (may be
    // null). The data block is allocated zeroed with SetDataSize (120000 bytes by default).
    explicit CSoundProcess(CSynth* engine);
    CSoundProcess(CSynth* engine, int dataSize);
    // Frees the data block and the lists (not the outputs).
    ~CSoundProcess() override;
    CSoundProcess(const CSoundProcess&) = delete;
    CSoundProcess& operator=(const CSoundProcess&) = delete;

    // Frees the previous block and allocates a zeroed one of the given size in bytes, in the
    // low-address arena (its address is what generated code receives in EDI). A negative
    // size, or an arena that cannot give the block, leaves no block and size 0.
    void SetDataSize(int bytes);
    // Registers an output connector whose value taps write into this block, once.
    void AddOutput(CConnOut* output);

    CSynth* m_pEngine;      // not owned; may be null
    BYTE* m_pData;          // the data block: 16-byte aligned, zeroed when allocated; owned
    int m_dataSize;         // usable bytes of the data block
    CPtrArray m_outputs;    // CConnOut*: outputs whose value taps write here; not owned
};
