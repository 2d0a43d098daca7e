// Sample conversion between a driver's buffers and the engine's 32-bit float blocks.
//
// Driver to float: 16-bit integers scale by 2^-15, 24-bit (3 bytes, little-endian) by 2^-23,
// 32-bit by 2^-31; 32-bit floats are copied; any other sample type gives silence.
// Float to driver: a float times 32767.49999 (16 bits), 8388607.0 (24 bits) or
// 2147483647.49999 (32 bits), in double precision, truncated toward zero and saturated to the
// type's range (NaN gives 0), so 1.0 is the largest positive sample and louder values clip;
// 32-bit floats are copied. Big-endian and 64-bit types are zero-filled (2, 3, 4 or 8 bytes a
// frame); types without a defined size are left untouched.
//
// Audio thread: no allocation, no lock.
#pragma once

#include <cmath>
#include <cstdint>

// x truncated toward zero, saturated to [lo, hi]; NaN gives 0. The rule of every conversion
// of float samples to integers (driver buffers, the DirectSound stream's 16-bit samples).
inline int32_t SaturateSample(double x, double lo, double hi)
{
    if (x >= hi)
        return int32_t(hi);
    if (x <= lo)
        return int32_t(lo);
    if (std::isnan(x))
        return 0;
    return int32_t(x);
}

// One float as a 16-bit sample: v x factor (in double precision) by the rule above.
inline int16_t FloatToSample16(float v, double factor)
{
    return int16_t(SaturateSample(double(v) * factor, -32768.0, 32767.0));
}

// `frames` samples of the driver's `type` at driverBuffer into out.
void AsioInputToFloat(float* out, const void* driverBuffer, int type, int frames);
// `frames` floats from in into the driver's buffer as samples of `type`.
void AsioFloatToOutput(const float* in, void* driverBuffer, int type, int frames);
