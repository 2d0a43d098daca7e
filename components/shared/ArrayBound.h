// How far a design may make a component's array grow.
//
// Components that keep an array grow it at the design's request: to an index given at an input
// ("Float Array", "Int Array", "String Array", the two "Bitmap Array"s), to a count (the
// stream's "Float Array" and "Wave File Array", "Graph Section", and "VST Parameter Array",
// whose programs each take the count: there programs times count is held to the bound), by
// one more push ("Float Stack"). The request is a number any link carries: 2000000000 asks for
// gigabytes, which either fail (the std::bad_alloc leaves the trigger) or are granted lazily
// and fill until the system kills the player. A request that would grow an array beyond
// kMaxArrayElements is refused the way an index below 0 is: nothing changes and nothing is
// sent ("Graph Section" and "VST Parameter Array" take a count below their least as their
// least, 1 and 0). Arrays a document brings are checked against its bytes instead, and an
// index inside an array is always taken.
//
// The bound, 2^20 (1048576) elements: designs index notes, steps, presets, files, lines of a
// text, the frames of an animation or the columns of a display, thousands of entries at most,
// each set by one trigger (a million of them already keep the GUI thread busy for seconds);
// sample data travels as memory buffers, not as these arrays. An array at the bound costs
// 4 MiB of floats or ints, 8 MiB of slots (the bitmaps and buffers in them count apart) or
// 32 MiB of empty strings.
#pragma once

#include <cstddef>

constexpr int kMaxArrayElements = 1 << 20;

// Whether an array of size elements may be made count elements long: not below 0, and no
// more than it has or than kMaxArrayElements.
inline bool ArrayMayGrowToCount(long long count, size_t size)
{
    return count >= 0 && (static_cast<unsigned long long>(count) <= size || count <= kMaxArrayElements);
}

// Whether an array of size elements may take a store at index: inside the array, or growing
// it to at most kMaxArrayElements elements (to index + 1).
inline bool ArrayMayGrowToIndex(long long index, size_t size)
{
    return index >= 0 && ArrayMayGrowToCount(index + 1, size);
}
