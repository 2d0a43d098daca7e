/*
 * Converts one block of samples per call between a driver's buffer and the engine's floats, in
 * either direction. Each converter switches once on the sample type and then runs a loop or a
 * block copy for that format. Types without a case of their own end in the default branch: input
 * becomes silence, and output is zeroed if SilentFrameBytes knows the size. No state is kept
 * between calls.
 */
#include "engine/AsioSamples.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/audio/AudioDriver.h"

namespace {

// How many bytes a frame of a type the host does not convert takes, so that it can be
// silenced; 0 for the types whose size the host does not know (left untouched).
int SilentFrameBytes(int type)
{
    switch (type) {
    case audio::kInt16MSB: return 2;
    case audio::kInt24MSB: return 3;
    case audio::kInt32MSB:
    case audio::kFloat32MSB:
    case audio::kInt32MSB16:
    case audio::kInt32MSB18:
    case audio::kInt32MSB20:
    case audio::kInt32MSB24:
    case audio::kInt32LSB16:
    case audio::kInt32LSB18:
    case audio::kInt32LSB20:
    case audio::kInt32LSB24: return 4;
    case audio::kFloat64MSB:
    case audio::kFloat64LSB: return 8;
    // The little-endian types converted below also land here, so 0 does not by itself mean an
    // unknown type.
    default: return 0;
    }
}

}  // namespace

void AsioInputToFloat(float* out, const void* driverBuffer, int type, int frames)
{
    // A negative count would turn into a huge size_t in the memcpy and memset calls.
    if (frames <= 0)
        return;
    switch (type) {
    case audio::kInt16LSB: {
        const int16_t* in = static_cast<const int16_t*>(driverBuffer);
        for (int i = 0; i < frames; ++i)
            out[i] = float(in[i]) * (1.0f / 32768.0f);
        break;
    }
    case audio::kInt24LSB: {
        // The three bytes become bits 8 to 31 of a signed 32-bit value.
        const uint8_t* in = static_cast<const uint8_t*>(driverBuffer);
        for (int i = 0; i < frames; ++i, in += 3) {
            // The top byte's sign bit lands in bit 31, so no sign extension is needed: bytes 00 00
            // 80 give -2147483648, hence -1.0.
            const int32_t v = int32_t(uint32_t(in[0]) << 8 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 24);
            out[i] = float(v) * (1.0f / 2147483648.0f);
        }
        break;
    }
    case audio::kInt32LSB: {
        const int32_t* in = static_cast<const int32_t*>(driverBuffer);
        for (int i = 0; i < frames; ++i)
            out[i] = float(double(in[i]) * (1.0 / 2147483648.0));
        break;
    }
    case audio::kFloat32LSB:
        // Values beyond 1.0 and NaN pass through unchanged.
        std::memcpy(out, driverBuffer, sizeof(float) * size_t(frames));
        break;
    default:
        std::memset(out, 0, sizeof(float) * size_t(frames));
        break;
    }
}

void AsioFloatToOutput(const float* in, void* driverBuffer, int type, int frames)
{
    if (frames <= 0)
        return;
    switch (type) {
    case audio::kInt16LSB: {
        int16_t* out = static_cast<int16_t*>(driverBuffer);
        // 1.0 gives 32767 and -1.0 gives -32767; -32768 needs a slightly lower input.
        for (int i = 0; i < frames; ++i)
            out[i] = FloatToSample16(in[i], 32767.49999);
        break;
    }
    case audio::kInt24LSB: {
        uint8_t* out = static_cast<uint8_t*>(driverBuffer);
        for (int i = 0; i < frames; ++i, out += 3) {
            // The unsigned cast keeps the two's complement bits: -1.0 gives -8388607, or
            // 0xFF800001, stored as 01 00 80.
            const uint32_t v = uint32_t(SaturateSample(double(in[i]) * 8388607.0, -8388608.0, 8388607.0));
            out[0] = uint8_t(v);
            out[1] = uint8_t(v >> 8);
            out[2] = uint8_t(v >> 16);
        }
        break;
    }
    case audio::kInt32LSB: {
        int32_t* out = static_cast<int32_t*>(driverBuffer);
        for (int i = 0; i < frames; ++i)
            out[i] = SaturateSample(double(in[i]) * 2147483647.49999, -2147483648.0, 2147483647.0);
        break;
    }
    case audio::kFloat32LSB:
        std::memcpy(driverBuffer, in, sizeof(float) * size_t(frames));
        break;
    default:
        // A size of 0 skips the write, which could otherwise overrun the buffer.
        if (const int bytes = SilentFrameBytes(type))
            std::memset(driverBuffer, 0, size_t(bytes) * size_t(frames));
        break;
    }
}
