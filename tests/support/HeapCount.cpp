#include "tests/support/HeapCount.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> g_heldBytes{0};
std::atomic<long long> g_peakBytes{0};

void Count(long long bytes)
{
    const long long held = g_heldBytes.fetch_add(bytes) + bytes;
    long long peak = g_peakBytes.load();
    while (held > peak && !g_peakBytes.compare_exchange_weak(peak, held)) {
    }
}

void* Allocate(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    Count((long long)malloc_usable_size(p));
    return p;
}

void Release(void* p)
{
    if (!p)
        return;
    Count(-(long long)malloc_usable_size(p));
    std::free(p);
}

// Before main and before the first large block: see HeapCount.h on fresh memory.
const int kMmapThreshold = 128 * 1024;
const bool g_freshLargeBlocks = mallopt(M_MMAP_THRESHOLD, kMmapThreshold) == 1;

}  // namespace

void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void operator delete(void* p) noexcept
{
    Release(p);
}
void operator delete[](void* p) noexcept
{
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Release(p);
}

namespace zvtest {

long long HeapHeldBytes()
{
    return g_heldBytes.load();
}

long long ResetHeapPeak()
{
    const long long held = g_heldBytes.load();
    g_peakBytes.store(held);
    return held;
}

long long HeapPeakAbove(long long start)
{
    return g_peakBytes.load() - start;
}

WarmHeap::WarmHeap()
{
    // No block is mapped, and the heap's top is never given back to the system.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

WarmHeap::~WarmHeap()
{
    // glibc's own settings, but the mmap threshold of fresh memory.
    mallopt(M_MMAP_MAX, 65536);
    mallopt(M_TRIM_THRESHOLD, 2 * kMmapThreshold);
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    malloc_trim(0);
}

}  // namespace zvtest
