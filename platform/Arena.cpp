#include "platform/Arena.h"

#include <sys/mman.h>
#include <unistd.h>

#include <sanitizer/asan_interface.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

const uintptr_t kPreferredBase = 0x10000000;   // 256 MiB: clear of a non-PIE program's image
const uintptr_t kLimit = 0x7F800000;           // nothing at or above: NaN patterns as floats
const size_t kPreferredSize = 0x60000000;      // 1.5 GiB of address space, committed on demand
const size_t kPage = 4096;
const size_t kSmallMax = 2048;                 // larger blocks take whole pages
const size_t kSlabBytes = 64 * 1024;
const size_t kDataCacheBytes = 64 * 1024 * 1024;  // freed data pages kept for reuse, at most
#ifndef MADV_POPULATE_WRITE
const int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older kernels refuse it (EINVAL)
#endif

// Debug and sanitizer builds follow every block with guard bytes (at least kGuardBytes, more
// up to the end of its size class or page) and check them when the block is freed: generated
// code is not instrumented, so this is how a write past a block is caught. Data blocks are
// guarded with kDataGuard, code blocks with their own fill, the return instruction. Under
// AddressSanitizer the guards and freed small blocks are poisoned too, which catches C++ code
// at the faulty access itself.
#if !defined(NDEBUG) || defined(ZV_ARENA_GUARDS)
const bool kGuards = true;
#else
const bool kGuards = false;
#endif
const size_t kGuardBytes = 16;  // keeps the next small block 16-byte aligned
const unsigned char kDataGuard = 0xFD;
const unsigned char kCodeFill = 0xC3;

// Makes [start, start + bytes) (whole pages, read/write) resident, keeping its contents: one
// madvise where the kernel has MADV_POPULATE_WRITE, else one write per page. Faulting pages in
// one by one costs an exception and a return per page, tens of microseconds each in a virtual
// machine (4 MiB took 40 to 100 ms so on a loaded one, and 2 ms by the madvise). The write is
// an atomic add of zero: a page another thread writes meanwhile keeps what it wrote.
// False when the memory could not be had.
bool Populate(uintptr_t start, size_t bytes)
{
    static std::atomic<bool> populateWorks{true};
    if (bytes == 0)
        return true;
    if (populateWorks.load(std::memory_order_relaxed)) {
        if (madvise(reinterpret_cast<void*>(start), bytes, MADV_POPULATE_WRITE) == 0)
            return true;
        if (errno == EINVAL)
            populateWorks = false;  // an older kernel: touch from now on
        else if (errno == ENOMEM || errno == EFAULT || errno == EHWPOISON)
            return false;
    }
    for (uintptr_t page = start; page < start + bytes; page += kPage)
        __atomic_fetch_add(reinterpret_cast<unsigned char*>(page), 0, __ATOMIC_RELAXED);
    return true;
}

struct Arena {
    std::mutex mutex;
    uintptr_t base = 0;
    size_t size = 0;
    bool failed = false;
    std::map<uintptr_t, size_t> freeRanges;            // start -> bytes, page-aligned
    std::unordered_map<uintptr_t, size_t> largeBlocks; // start -> bytes
    std::unordered_map<uintptr_t, int> smallBlocks;    // address -> size class
    std::vector<uintptr_t> smallFree[8];               // size classes 16 .. 2048
    struct Guarded {
        size_t bytes;        // asked for; the guard follows
        unsigned char byte;  // the guard's value
    };
    std::unordered_map<uintptr_t, Guarded> guarded;    // start -> its guard (guards only)
    size_t inUse = 0;
    // Page blocks of data handed out, and freed ones kept mapped and writable for the next
    // data block of the same size (not in guard builds, which want a stale pointer to fault).
    // Giving the pages back and taking them again would mean madvise and mprotect for every
    // sound process that ends and starts, and each of those interrupts every processor that
    // runs a thread of the program, the audio thread's too, to flush its address cache.
    std::unordered_set<uintptr_t> largeData;
    std::multimap<size_t, uintptr_t> dataCache;        // bytes -> start
    size_t cachedBytes = 0;

    bool Reserve()
    {
        if (base || failed)
            return base != 0;
        int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
        void* p = mmap(reinterpret_cast<void*>(kPreferredBase), kPreferredSize, PROT_NONE,
                       flags | MAP_FIXED_NOREPLACE, -1, 0);
        if (p != MAP_FAILED && uintptr_t(p) == kPreferredBase) {
            base = kPreferredBase;
            size = kPreferredSize;
        } else {
            if (p != MAP_FAILED)
                munmap(p, kPreferredSize);
            // Something occupies the preferred range: take what the kernel offers low.
            for (size_t want = kPreferredSize / 2; want >= 64u * 1024 * 1024; want /= 2) {
                p = mmap(nullptr, want, PROT_NONE, flags | MAP_32BIT, -1, 0);
                if (p == MAP_FAILED)
                    continue;
                if (uintptr_t(p) + want <= kLimit) {
                    base = uintptr_t(p);
                    size = want;
                    break;
                }
                munmap(p, want);
            }
        }
        if (!base) {
            failed = true;
            return false;
        }
        freeRanges[base] = size;
        return true;
    }

    // First fit over page ranges; answers 0 when nothing fits. The pages are zero (fresh
    // from the kernel, or cleared when given back) and, with resident, in memory.
    uintptr_t TakePages(size_t bytes, int prot, bool resident = true)
    {
        if (!Reserve())
            return 0;
        bytes = (bytes + kPage - 1) & ~(kPage - 1);
        for (auto it = freeRanges.begin(); it != freeRanges.end(); ++it) {
            if (it->second < bytes)
                continue;
            uintptr_t start = it->first;
            size_t left = it->second - bytes;
            freeRanges.erase(it);
            if (left)
                freeRanges[start + bytes] = left;
            if (mprotect(reinterpret_cast<void*>(start), bytes, prot) != 0) {
                ReturnPages(start, bytes);  // untouched: still zero and without access
                return 0;
            }
            if (resident && !Populate(start, bytes)) {
                GivePages(start, bytes);
                return 0;
            }
            largeBlocks[start] = bytes;
            inUse += bytes;
            return start;
        }
        return 0;
    }

    void GivePages(uintptr_t start, size_t bytes)
    {
        // Back to zero pages and no access: a stale pointer faults instead of reading reused
        // data. Pages the process has locked cannot be dropped: those are cleared, so that
        // every free page is zero and a block made of them needs no clearing.
        if (madvise(reinterpret_cast<void*>(start), bytes, MADV_DONTNEED) != 0)
            std::memset(reinterpret_cast<void*>(start), 0, bytes);
        mprotect(reinterpret_cast<void*>(start), bytes, PROT_NONE);
        ReturnPages(start, bytes);
    }

    // Puts zero pages without access back among the free ranges, joined with their neighbours.
    void ReturnPages(uintptr_t start, size_t bytes)
    {
        auto next = freeRanges.lower_bound(start);
        if (next != freeRanges.end() && start + bytes == next->first) {
            bytes += next->second;
            freeRanges.erase(next);
        }
        auto prev = freeRanges.lower_bound(start);
        if (prev != freeRanges.begin()) {
            --prev;
            if (prev->first + prev->second == start) {
                prev->second += bytes;
                return;
            }
        }
        freeRanges[start] = bytes;
    }

    static int SizeClass(size_t bytes)
    {
        int c = 0;
        for (size_t s = 16; s < bytes; s <<= 1)
            ++c;
        return c;
    }

    uintptr_t TakeSmall(size_t bytes)
    {
        int c = SizeClass(bytes == 0 ? 1 : bytes);
        size_t classBytes = size_t(16) << c;
        if (smallFree[c].empty()) {
            uintptr_t slab = TakePages(kSlabBytes, PROT_READ | PROT_WRITE);
            if (!slab)
                return 0;
            largeBlocks.erase(slab);  // slabs are never returned
            for (size_t off = kSlabBytes; off >= classBytes; off -= classBytes)
                smallFree[c].push_back(slab + off - classBytes);
        }
        uintptr_t p = smallFree[c].back();
        smallFree[c].pop_back();
        ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<void*>(p), classBytes);
        std::memset(reinterpret_cast<void*>(p), 0, classBytes);
        smallBlocks[p] = c;
        return p;
    }

    size_t Capacity(uintptr_t p) const
    {
        auto small = smallBlocks.find(p);
        return small != smallBlocks.end() ? size_t(16) << small->second : largeBlocks.at(p);
    }

    // Fills [bytes, capacity) of a block just handed out with its guard byte.
    void SetGuard(uintptr_t p, size_t bytes, unsigned char guard)
    {
        size_t capacity = Capacity(p);
        guarded[p] = Guarded{bytes, guard};
        std::memset(reinterpret_cast<void*>(p + bytes), guard, capacity - bytes);
        ASAN_POISON_MEMORY_REGION(reinterpret_cast<void*>(p + bytes), capacity - bytes);
    }

    // Before a block goes back: its guard must be whole. A damaged guard means memory beyond
    // the block (its neighbour's, in a release build) was overwritten: reported, then abort.
    void CheckGuard(uintptr_t p)
    {
        auto it = guarded.find(p);
        if (it == guarded.end())
            return;
        size_t bytes = it->second.bytes;
        const unsigned char guard = it->second.byte;
        guarded.erase(it);
        size_t capacity = Capacity(p);
        ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<void*>(p), capacity);
        const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
        for (size_t i = bytes; i < capacity; ++i) {
            if (b[i] != guard) {
                std::fprintf(stderr,
                             "Arena: the %s block at 0x%08x (%zu bytes) was written past its end: "
                             "byte %zu is 0x%02x\n",
                             guard == kCodeFill ? "code" : "data", unsigned(p), bytes, i, b[i]);
                std::abort();
            }
        }
    }
};

Arena& TheArena()
{
    static Arena* arena = new Arena;  // lives to the end: code may run during static destruction
    return *arena;
}

}  // namespace

void* ArenaAllocCode(size_t bytes)
{
    Arena& a = TheArena();
    std::lock_guard<std::mutex> lock(a.mutex);
    if (bytes > kPreferredSize)
        return nullptr;  // larger than the whole arena (and the guard's sum cannot wrap)
    uintptr_t p = a.TakePages(kGuards ? bytes + kGuardBytes : bytes, PROT_READ | PROT_WRITE | PROT_EXEC);
    if (!p)
        return nullptr;
    size_t pages = a.largeBlocks[p];
    std::memset(reinterpret_cast<void*>(p), kCodeFill, pages);
    if (kGuards)
        a.SetGuard(p, bytes, kCodeFill);
    return reinterpret_cast<void*>(p);
}

void* ArenaAllocData(size_t bytes)
{
    Arena& a = TheArena();
    std::lock_guard<std::mutex> lock(a.mutex);
    if (bytes > kPreferredSize)
        return nullptr;
    size_t capacity = kGuards ? bytes + kGuardBytes : bytes;
    bool small = capacity <= kSmallMax;
    uintptr_t p = 0;
    if (small) {
        p = a.TakeSmall(capacity);
        if (!p)
            return nullptr;
        a.inUse += size_t(16) << a.smallBlocks[p];
    } else {
        const size_t pages = (capacity + kPage - 1) & ~(kPage - 1);
        auto cached = a.dataCache.find(pages);
        if (cached != a.dataCache.end()) {
            p = cached->second;
            a.dataCache.erase(cached);
            a.cachedBytes -= pages;
            a.largeBlocks[p] = pages;
            a.inUse += pages;
            // A reused block is resident and holds its old bytes: cleared here, on the
            // allocating thread.
            std::memset(reinterpret_cast<void*>(p), 0, pages);
        } else {
            // Fresh pages are zero already, and resident once taken: nothing to write.
            p = a.TakePages(capacity, PROT_READ | PROT_WRITE);
        }
        if (!p)
            return nullptr;
        a.largeData.insert(p);
    }
    if (kGuards)
        a.SetGuard(p, bytes, kDataGuard);
    return reinterpret_cast<void*>(p);
}

void* ArenaAllocSparseData(size_t bytes)
{
    Arena& a = TheArena();
    std::lock_guard<std::mutex> lock(a.mutex);
    if (bytes > kPreferredSize)
        return nullptr;
    // Never from the cache of freed data blocks (those are resident and would need clearing,
    // which would bring every page in), nor into it: a block like this is made seldom.
    uintptr_t p = a.TakePages(kGuards ? bytes + kGuardBytes : bytes, PROT_READ | PROT_WRITE, false);
    if (!p)
        return nullptr;
    // Where every anonymous mapping gets huge pages, the first touch would bring in 2 MiB.
    madvise(reinterpret_cast<void*>(p), a.largeBlocks[p], MADV_NOHUGEPAGE);
    if (kGuards)
        a.SetGuard(p, bytes, kDataGuard);
    return reinterpret_cast<void*>(p);
}

namespace {

// Brings into memory the first `bytes` of each of `parts` parts of `partBytes` bytes that lie
// one after the other from `offset` in an arena block, keeping their contents. False for a
// reach outside the block or when the memory could not be had.
bool MakeResident(void* block, size_t offset, size_t parts, size_t partBytes, size_t bytes)
{
    if (!block || bytes == 0 || parts == 0)
        return true;
    if (bytes > partBytes || partBytes > (SIZE_MAX - bytes) / parts ||
        offset > SIZE_MAX - (parts - 1) * partBytes - bytes)
        return false;
    const size_t reach = offset + (parts - 1) * partBytes + bytes;
    Arena& a = TheArena();
    std::lock_guard<std::mutex> lock(a.mutex);  // the block cannot be freed meanwhile
    const uintptr_t p = uintptr_t(block);
    if (a.smallBlocks.count(p))
        return reach <= a.Capacity(p);  // slabs are resident
    auto large = a.largeBlocks.find(p);
    if (large == a.largeBlocks.end() || reach > large->second)
        return false;
    for (size_t k = 0; k < parts; ++k) {
        const uintptr_t first = p + offset + k * partBytes;
        const uintptr_t start = first & ~(kPage - 1);
        const uintptr_t end = (first + bytes + kPage - 1) & ~(kPage - 1);
        if (!Populate(start, end - start))
            return false;
    }
    return true;
}

}  // namespace

bool ArenaMakeResident(void* block, size_t offset, size_t bytes)
{
    return MakeResident(block, offset, 1, bytes, bytes);
}

bool ArenaMakePartsResident(void* block, size_t parts, size_t partBytes, size_t bytes)
{
    return MakeResident(block, 0, parts, partBytes, bytes);
}

bool ArenaChecksGuards() { return kGuards; }

void ArenaFree(void* ptr)
{
    if (!ptr)
        return;
    Arena& a = TheArena();
    std::lock_guard<std::mutex> lock(a.mutex);
    uintptr_t p = uintptr_t(ptr);
    auto small = a.smallBlocks.find(p);
    if (small != a.smallBlocks.end()) {
        int c = small->second;
        if (kGuards)
            a.CheckGuard(p);
        a.smallBlocks.erase(small);
        a.smallFree[c].push_back(p);
        a.inUse -= size_t(16) << c;
        ASAN_POISON_MEMORY_REGION(ptr, size_t(16) << c);
        return;
    }
    auto large = a.largeBlocks.find(p);
    if (large == a.largeBlocks.end())
        return;  // not ours (or freed twice): leave it alone
    if (kGuards)
        a.CheckGuard(p);
    size_t bytes = large->second;
    a.largeBlocks.erase(large);
    a.inUse -= bytes;
    if (a.largeData.erase(p) && !kGuards && a.cachedBytes + bytes <= kDataCacheBytes) {
        a.dataCache.emplace(bytes, p);
        a.cachedBytes += bytes;
        return;
    }
    a.GivePages(p, bytes);
}

bool ArenaContains(const void* p)
{
    Arena& a = TheArena();
    std::lock_guard<std::mutex> lock(a.mutex);
    a.Reserve();
    return a.base && uintptr_t(p) >= a.base && uintptr_t(p) < a.base + a.size;
}

size_t ArenaBytesInUse()
{
    Arena& a = TheArena();
    std::lock_guard<std::mutex> lock(a.mutex);
    return a.inUse;
}

// zv_call_routine(routine, data block, counter): the caller side of the generated-code
// contract, written out so the compiler's red zone and register use cannot interfere.
extern "C" void zv_call_routine(DWORD routine, DWORD dataBlock, DWORD counter);
__asm__(R"(
    .text
    .globl zv_call_routine
    .type zv_call_routine, @function
zv_call_routine:
    push %rbp
    push %rbx
    push %r12
    mov %edi, %eax
    mov %esi, %edi
    mov %edx, %ecx
    call *%rax
    pop %r12
    pop %rbx
    pop %rbp
    ret
    .size zv_call_routine, .-zv_call_routine
)");

void CallRoutine(const void* routine, void* dataBlock, DWORD counter)
{
    zv_call_routine(Addr32(routine), Addr32(dataBlock), counter);
}

// The frame loop, 64-bit code. It keeps the frame count (R15), the frame (R14) and the routine
// (R12) in registers that generated x86-32 code cannot name and that the thunks through which
// it calls the program leave alone (C++ preserves them), so nothing is reloaded per frame
// but EDI and ECX. Addresses are absolute 32-bit operands (arena addresses, sign-extension
// harmless below 2 GiB).
namespace {

const BYTE kLoopPrologue[] = {
    0x55,                    // push rbp
    0x53,                    // push rbx
    0x41, 0x54,              // push r12
    0x41, 0x56,              // push r14
    0x41, 0x57,              // push r15          (stack 16-byte aligned for the calls)
    0x41, 0x89, 0xFF,        // mov r15d,edi      (frames)
    0x45, 0x31, 0xF6,        // xor r14d,r14d     (frame)
    0x45, 0x85, 0xFF,        // test r15d,r15d
    0x0F, 0x8E,              // jle done          (rel32 follows)
};
const BYTE kLoopRoutine = 0xBC;        // 41 BC imm32: mov r12d,routine
const BYTE kLoopCallPart[] = {
    0x44, 0x89, 0xF1,        // mov ecx,r14d
    0x41, 0xFF, 0xD4,        // call r12
};
const BYTE kLoopCount[] = {
    0x41, 0xFF, 0xC6,        // inc r14d
    0x45, 0x39, 0xFE,        // cmp r14d,r15d
    0x0F, 0x8C,              // jl frame          (rel32 follows)
};
const BYTE kLoopEpilogue[] = {
    0x41, 0x5F,              // pop r15
    0x41, 0x5E,              // pop r14
    0x41, 0x5C,              // pop r12
    0x5B,                    // pop rbx
    0x5D,                    // pop rbp
    0xC3,                    // ret
};
const size_t kCopyBytes = 7 + 8;   // mov eax,[source]; mov [r14*4+block],eax

void PutBytes(BYTE*& p, const BYTE* bytes, size_t n)
{
    std::memcpy(p, bytes, n);
    p += n;
}

void Put32(BYTE*& p, DWORD v)
{
    std::memcpy(p, &v, 4);
    p += 4;
}

bool Low(const void* p)
{
    return uintptr_t(p) < 0x80000000u;
}

}  // namespace

size_t FrameLoopBytes(int copyCount)
{
    return sizeof kLoopPrologue + 4 + 6 + 5 + sizeof kLoopCallPart + size_t(copyCount > 0 ? copyCount : 0) * kCopyBytes +
           sizeof kLoopCount + 4 + sizeof kLoopEpilogue;
}

bool BuildFrameLoop(void* code, const void* routine, const void* dataBlock, const SRoutineCopy* copies,
                    int copyCount)
{
    if (!code || !Low(routine) || !Low(dataBlock))
        return false;
    for (int k = 0; k < copyCount; ++k) {
        // The highest float the block may hold is 8192 x 4 bytes on: well below 2 GiB too.
        if (!Low(copies[k].source) || !Low(copies[k].block))
            return false;
    }
    BYTE* p = static_cast<BYTE*>(code);
    PutBytes(p, kLoopPrologue, sizeof kLoopPrologue);
    BYTE* toDone = p;  // the jle's displacement, written once "done" is known
    p += 4;
    const BYTE setRoutine[] = {0x41, kLoopRoutine};
    PutBytes(p, setRoutine, sizeof setRoutine);
    Put32(p, Addr32(routine));
    BYTE* frame = p;
    *p++ = 0xBF;  // mov edi,dataBlock
    Put32(p, Addr32(dataBlock));
    PutBytes(p, kLoopCallPart, sizeof kLoopCallPart);
    for (int k = 0; k < copyCount; ++k) {
        const BYTE load[] = {0x8B, 0x04, 0x25};         // mov eax,[source]
        PutBytes(p, load, sizeof load);
        Put32(p, Addr32(copies[k].source));
        const BYTE store[] = {0x42, 0x89, 0x04, 0xB5};  // mov [r14*4+block],eax
        PutBytes(p, store, sizeof store);
        Put32(p, Addr32(copies[k].block));
    }
    PutBytes(p, kLoopCount, sizeof kLoopCount);
    Put32(p, DWORD(int32_t(frame - (p + 4))));
    BYTE* done = p;
    const DWORD skip = DWORD(int32_t(done - (toDone + 4)));
    std::memcpy(toDone, &skip, 4);
    PutBytes(p, kLoopEpilogue, sizeof kLoopEpilogue);
    return true;
}

void RunFrameLoop(const void* loop, int frames)
{
    if (frames <= 0 || !loop)
        return;
    reinterpret_cast<void (*)(int)>(const_cast<void*>(loop))(frames);
}

void* MakeCallThunk(ThunkTarget fn)
{
    // 64-bit code: the program side of a call from generated code.
    static const BYTE prologue[] = {
        0x55,                    // push rbp
        0x48, 0x89, 0xE5,        // mov rbp,rsp
        0x53,                    // push rbx
        0x56,                    // push rsi
        0x57,                    // push rdi
        0x51,                    // push rcx
        0x52,                    // push rdx
        0x48, 0x83, 0xE4, 0xF0,  // and rsp,-16
        0x89, 0xCF,              // mov edi,ecx        (handle, zero-extended)
        0x48, 0x8B, 0x3F,        // mov rdi,[rdi]      (the object's address)
        0x48, 0xB8,              // mov rax,imm64      (fn follows)
    };
    static const BYTE epilogue[] = {
        0xFF, 0xD0,              // call rax
        0x48, 0x8D, 0x65, 0xD8,  // lea rsp,[rbp-40]
        0x5A,                    // pop rdx
        0x59,                    // pop rcx
        0x5F,                    // pop rdi
        0x5E,                    // pop rsi
        0x5B,                    // pop rbx
        0x5D,                    // pop rbp
        0xC3,                    // ret
    };
    BYTE* p = static_cast<BYTE*>(ArenaAllocCode(sizeof prologue + 8 + sizeof epilogue));
    if (!p)
        return nullptr;
    BYTE* q = p;
    std::memcpy(q, prologue, sizeof prologue);
    q += sizeof prologue;
    uint64_t target = uint64_t(uintptr_t(fn));
    std::memcpy(q, &target, 8);
    q += 8;
    std::memcpy(q, epilogue, sizeof epilogue);
    return p;
}

DWORD MakeObjectHandle(void* object)
{
    void** cell = static_cast<void**>(ArenaAllocData(sizeof(void*)));
    if (!cell)
        return 0;
    *cell = object;
    return Addr32(cell);
}

void FreeObjectHandle(DWORD handle)
{
    ArenaFree(FromAddr32(handle));
}
