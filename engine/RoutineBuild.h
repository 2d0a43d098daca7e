// CRoutineBuild: one routine of generated code being written into its buffer, and the room
// that every writer of stage code stays within.
//
// A routine is written into a buffer of fixed capacity: the frame "push ebp;" "mov ebp,edi;"
// ... "pop ebp;" "ret;" assembled by the glue assembler, and between prologue and epilogue
// the stage code that the components reached append through R2L_Compile, each at the
// position handed along. Those requests carry no capacity, so a build registers its buffer
// here for as long as it writes it, and every writer asks Claim before it writes. A writer
// whose code does not fit writes nothing and leaves the position where it is; the build is
// then stopped: later writers skip, and Finish cuts the routine back to the return
// instruction alone. A finished routine is therefore either whole or empty, never partial.
//
// Keeping the previous routine: a build made with keepPrevious writes into a scratch buffer
// of its own (GetBuffer) and copies the routine into the target buffer only when it is whole,
// so a routine that does not fit leaves the one before it running. Only a build over the same
// layout and data block may keep the previous routine (the relink compile): one made for a
// new layout must not leave code that addresses the old one. Stage code is position
// independent (it is copied out of code units already), so the copy runs as built.
//
// Mix code: an input connector with several stream links appends its summing code after its
// sources' code, bounded only by the buffer (ClaimMixCode). CompileInput (and CompileInputCode for the components) keeps
// that code's room back while the sources write, so every sender of R2L_Compile to an input
// connector goes through one of them. The room also keeps back the mix code of one input of
// the most links, for senders that do not.
//
// Registers: a build records which xmm registers the code written into it may change (each
// writer says which; one that does not say may change all eight), so that the owner of a
// routine knows which registers keep a value across the code (the voice loop of a poly
// section keeps its running sum in one).
//
// Threads: a build and its writers run on one thread (the GUI thread, or the thread that
// delivers a relink), engine lock held. Builds on one thread may nest. A buffer that is not
// registered on the calling thread has no known room: writers into it are not bounded here.
#pragma once

#include <vector>

#include "platform/Collections.h"
#include "platform/String.h"
#include "platform/Types.h"

class CConnIn;
class CInstCustom;

class CRoutineBuild {
public:
    // Starts a routine in buffer (capacity bytes; null makes a build that is stopped from the
    // start): byte 0 becomes the return instruction, the prologue is assembled at position 0
    // with the label lists (kept by the caller for the whole routine) and the buffer is
    // registered on the calling thread.
    // With keepPrevious the build writes into a scratch buffer and leaves the target buffer
    // as it is until Finish copies a whole routine into it.
    CRoutineBuild(BYTE* buffer, int capacity, CStringArray* labelNames, CDWordArray* labelOffsets,
                  bool keepPrevious = false);
    // Unregisters the buffer.
    ~CRoutineBuild();
    CRoutineBuild(const CRoutineBuild&) = delete;
    CRoutineBuild& operator=(const CRoutineBuild&) = delete;

    // The buffer the stage requests write into: the target, or the scratch buffer of a build
    // that keeps the previous routine.
    BYTE* GetBuffer() const { return m_buffer; }
    // The write position that the stage requests advance.
    int* Position() { return &m_position; }
    // Set once some code did not fit (or a writer refused the build); no stage code is
    // written after it.
    bool IsStopped() const { return m_stopped; }
    // Bytes of the data block the routine will run on (unknown, -1, until set): writers whose
    // cells lie past it refuse the build (Refuse) rather than write code that reaches beyond
    // the block.
    void SetDataBytes(int bytes) { m_dataBytes = bytes; }
    // The xmm registers (bit n for xmmN) that the code written so far may change.
    BYTE GetXmmWritten() const { return m_xmmWritten; }
    static constexpr BYTE kAllXmm = 0xFF;

    // R2L_Compile of one stage through an input connector (see CompileInputCode).
    int CompileInput(CConnIn* input, int passId, BYTE* dataBlock, int stage);

    // Assembles the epilogue and fills the rest of the buffer with return instructions.
    // Answers the routine's length in bytes; -1 when some code did not fit (kRefused when a
    // writer refused the build and has reported why), and the whole
    // buffer then holds return instructions (with keepPrevious: the target buffer is left as
    // it was). Call once.
    int Finish();

    // ----- for the writers of stage code, which know only the buffer and the position -----

    // Whether bytes more fit at position of the buffer's routine. False (and the build stopped)
    // when they do not or the build is stopped already. True for a buffer with no build.
    // xmmWritten: the registers the claimed code may change (all unless the writer knows).
    static bool Claim(const BYTE* buffer, int position, int bytes, BYTE xmmWritten = kAllXmm);
    // Claim for the summing code an input connector appends after its sources: its room was
    // kept back (by CompileInputCode while the sources wrote, or as the reserve at the end of
    // the buffer), so it is bounded by the buffer less the epilogue rather than by the room
    // left to stage code. False (and the build stopped) when it would pass that bound or the
    // build is stopped already; true for a buffer with no build. Mix code changes xmm0 only.
    static bool ClaimMixCode(const BYTE* buffer, int position, int bytes);
    // Claims size bytes at *pos and copies code there, advancing *pos; nothing (false) when they
    // do not fit. The one way a component's stage code joins a routine. xmmWritten: the
    // registers the code may change (CCodeUnit::GetXmmWritten).
    static bool AppendCode(const BYTE* code, int size, BYTE* buffer, int* pos, BYTE xmmWritten = kAllXmm);
    // Whether the build writing the buffer is stopped (false for a buffer with no build).
    static bool Stopped(const BYTE* buffer);
    // The data block size the build writing the buffer was given; -1 when unknown.
    static int DataBytes(const BYTE* buffer);
    // Stops the build writing the buffer for a reason its writer has reported: Finish then
    // answers kRefused. Nothing for a buffer with no build.
    static void Refuse(const BYTE* buffer);
    static constexpr int kRefused = -2;
    // Sends R2L_Compile through the input connector, keeping back the room of the mix code it
    // appends after its sources when it has several stream links. Without room for that code
    // nothing is sent and the build stops; a stopped build sends nothing. Answers the
    // connector's answer (0 when nothing was sent).
    static int CompileInputCode(CConnIn* input, int passId, BYTE* dataBlock, int stage, BYTE* buffer, int* pos);

    // Bytes of the frame the build assembles around the stage code.
    static int PrologueBytes();
    static int EpilogueBytes();
    // Room kept back at the end of every buffer for the mix code of one input connector of
    // the most links whose sender does not keep room for it.
    static int UnclaimedMixBytes();

private:
    static CRoutineBuild* Find(const BYTE* buffer);

    BYTE* m_buffer;             // where the stage code is written
    BYTE* m_target;             // where the finished routine runs
    std::vector<BYTE> m_scratch;  // m_buffer of a build that keeps the previous routine
    int m_capacity;
    // Bytes that stage code may reach: the capacity less the epilogue and the mix room kept
    // back; lowered while an input's mix code is held back.
    int m_room;
    int m_position = 0;
    bool m_stopped = false;
    bool m_refused = false;
    bool m_finished = false;
    int m_dataBytes = -1;
    BYTE m_xmmWritten = 0;
    CStringArray* m_labelNames;
    CDWordArray* m_labelOffsets;
    CRoutineBuild* m_previous;  // the build registered before this one on the thread
};
