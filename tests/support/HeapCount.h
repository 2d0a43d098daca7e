// A count of the heap for benchmarks that report the memory an operation takes: linked into a
// program (SOURCES $<TARGET_OBJECTS:zv_heapcount>), it replaces the global operator new and
// delete with ones that count the bytes held through them (std::string's and every container's
// among them) and the most held at once. A program of its own, since it replaces operator new
// for everything in it.
//
// Blocks of 128 KiB and up are always mapped fresh from the system and given back when freed
// (glibc's mmap threshold, fixed at start-up). glibc otherwise raises that threshold to the
// size of a large block freed (up to 32 MiB) and serves smaller ones from its own heap, whose
// pages may be there already: a round of a benchmark would pay for fresh memory or not
// depending on what the rounds before it freed. Fresh memory is what a program's first large
// text gets, and touching it costs more than many a conversion of it does.
#pragma once

namespace zvtest {

// The bytes held through operator new now (malloc's usable size of each block).
long long HeapHeldBytes();

// Starts a span whose peak is wanted: the peak is set to what is held now, which is answered,
// to be handed to HeapPeakAbove at the span's end.
long long ResetHeapPeak();

// The most bytes held at once since ResetHeapPeak answered start, above start.
long long HeapPeakAbove(long long start);

// While one lives, every block comes from malloc's own heap, large ones too, and what is freed
// stays there for the next: a round of a benchmark reuses the memory an earlier round touched,
// as a program's later conversions do (glibc serves a large block from its heap once one of
// that size has been freed, up to 32 MiB). A span that wants such rounds runs one round first.
class WarmHeap {
public:
    WarmHeap();
    ~WarmHeap();
    WarmHeap(const WarmHeap&) = delete;
    WarmHeap& operator=(const WarmHeap&) = delete;
};

}  // namespace zvtest
