// The bit patterns of single floats, as the stream tests compare generated code's output with
// models: exact words, and distances in float32 steps.
#pragma once

#include <cstring>

#include "platform/Types.h"

namespace streamtest {

inline DWORD Bits(float f)
{
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

inline float FromBits(DWORD d)
{
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}

// Distance in float32 steps; +0 and -0 are one point.
inline long long UlpDistance(float a, float b)
{
    auto key = [](float f) {
        const DWORD d = Bits(f);
        const long long magnitude = d & 0x7FFFFFFF;
        return (d & 0x80000000) ? -magnitude : magnitude;
    };
    const long long d = key(a) - key(b);
    return d < 0 ? -d : d;
}

}  // namespace streamtest
