// The low-address arena: all memory that generated code addresses lives below 2 GiB, so
// every address fits the 32-bit fields, immediates and "%d" texts of the x86-32 code model
// that the assemblers emit. The arena stays below 0x7F800000: some generated code moves
// addresses through x87 single-float loads and stores, which would alter bit patterns that
// read as NaNs.
//
// Allocation happens on the GUI thread or worker threads, never on the audio thread; the
// functions are thread-safe. Exhaustion answers null (callers report it), never a crash.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Types.h"

const size_t kRoutineBufferBytes = 50000;       // one routine buffer
const size_t kSoundProcessDataBytes = 120000;   // default data block of a sound process

// Executable routine buffer (read/write/execute), filled with the return instruction 0xC3.
// It never moves while code refers to it.
void* ArenaAllocCode(size_t bytes);
// 16-byte-aligned block, zeroed, read/write: data blocks, tables, buffers handed to code.
// Every page of it is in memory when it is handed out (brought in by one system call, not
// page by page), so generated code never takes a page fault on it.
void* ArenaAllocData(size_t bytes);
// A zeroed data block of which no page is in memory yet: for a large block of which only a
// part is used, a part known later (an audio device's channel blocks, sized for the largest
// audio block, of which a driver's blocks use the first few frames). Before the audio
// thread or generated code may touch a part, ArenaMakeResident brings it in, on another
// thread. (A process that has locked its memory, LockProcessMemory, keeps such a block out
// too: its pages are locked as they are brought in or touched.)
void* ArenaAllocSparseData(size_t bytes);
// Brings bytes [offset, offset + bytes) of an arena block into memory, keeping their
// contents; a part in memory already costs a page-table walk. Answers false for a range
// outside the block or when the memory could not be had. Not on the audio thread.
bool ArenaMakeResident(void* block, size_t offset, size_t bytes);
// The same for the first `bytes` of each of `parts` parts of `partBytes` bytes that lie one
// after the other from the block's start (an audio device's channel blocks).
bool ArenaMakePartsResident(void* block, size_t parts, size_t partBytes, size_t bytes);
// Returns a block of either kind; null is ignored. The memory is zero when reused. Freed
// data blocks of whole pages are kept mapped for the next block of their size (release
// builds), so a voice that ends and one that starts cost no system call.
void ArenaFree(void* p);

bool ArenaContains(const void* p);
// Debug and sanitizer builds put guard bytes after every block and check them in ArenaFree:
// a write past a block's end is reported on stderr and aborts the program there.
bool ArenaChecksGuards();
// Bytes currently handed out (pages for large blocks, size classes for small ones).
size_t ArenaBytesInUse();

// The 32-bit address of arena memory (null gives 0).
inline DWORD Addr32(const void* p) { return DWORD(uintptr_t(p)); }
inline void* FromAddr32(DWORD a) { return reinterpret_cast<void*>(uintptr_t(a)); }

// Runs a routine of generated code: EDI = data block, ECX = frame counter; EBP, ESI, EDI
// and ECX are saved around the call, EBX must come back unchanged.
// The calling thread must have called SetAudioThreadFpMode.
void CallRoutine(const void* routine, void* dataBlock, DWORD counter);

// One channel of an output device: after every frame the float at `source` (lane 0 of the
// channel's cell) is copied to block[frame]. Both lie in the arena.
struct SRoutineCopy {
    const float* source;
    float* block;
};

// The frame loop of an output device, as machine code in the arena: one entry from C++ per
// block runs the routine once per frame f = 0 .. frames - 1 with EDI = dataBlock and ECX = f
// (the contract of CallRoutine; the loop keeps its own state where generated code cannot
// reach it) and after each frame performs every copy in order. The routine, the data block
// and every address of the copies are built into the loop, so a frame costs the call, two
// moves per copy and the count.
//
// Bytes a loop of copyCount copies takes.
size_t FrameLoopBytes(int copyCount);
// Writes the loop into code (an arena code buffer of at least FrameLoopBytes bytes). Answers
// false, writing nothing, when an address lies outside the arena. Not while the loop runs.
bool BuildFrameLoop(void* code, const void* routine, const void* dataBlock, const SRoutineCopy* copies,
                    int copyCount);
// Runs a loop that BuildFrameLoop wrote; nothing for frames <= 0. The calling thread must have
// called SetAudioThreadFpMode.
void RunFrameLoop(const void* loop, int frames);

// Calls from generated code into the program. Generated code does
//   mov ecx,<handle>; mov eax,<thunk>; call eax
// The thunk (in the arena) saves EBX, ESI, EDI and EBP, aligns the stack, reads the object
// pointer stored in the handle cell and calls fn(object); fn's result comes back in EAX.
typedef DWORD (*ThunkTarget)(void* object);
// Null when the arena is exhausted.
void* MakeCallThunk(ThunkTarget fn);
// A cell in the arena holding the object's 64-bit address; its address is the handle.
DWORD MakeObjectHandle(void* object);
void FreeObjectHandle(DWORD handle);
