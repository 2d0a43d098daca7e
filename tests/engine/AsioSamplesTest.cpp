// Sample conversion between driver formats and floats, against a Python reference of the
// scaling, truncation and saturation rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "platform/audio/AudioDriver.h"
#include "engine/AsioSamples.h"
#include "tests/support/TestSupport.h"

namespace {

// Copies raw memory in the machine's own byte order. The reference scripts unpack it as
// little-endian, so the comparisons hold on a little-endian machine.
std::vector<BYTE> Bytes(const void* p, size_t n)
{
    const BYTE* b = static_cast<const BYTE*>(p);
    return std::vector<BYTE>(b, b + n);
}

// std::getline drops the newline and yields no extra empty line after the last one, so three
// Python prints give exactly three entries.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A fixed pseudo-random sequence (the tests must be repeatable).
uint32_t Next(uint32_t& state)
{
    // Unsigned arithmetic wraps modulo 2^32, so a given start value yields the same sequence on
    // every platform.
    state = state * 1664525u + 1013904223u;
    return state;
}

// Prints one line of hex per format: 16, 24, then 32 bits. NaN is tested first because it fails
// both limit comparisons and int() would raise on it. The limits are applied before int(), which
// truncates toward zero: 0.5 * 32767.49999 = 16383.749995 gives 16383. For 24 bits, the low three
// bytes of a little-endian 32-bit value are kept.
const char kFloatToIntReference[] = R"(
import math, struct, sys
data = open(sys.argv[1], 'rb').read()
floats = struct.unpack('<%df' % (len(data) // 4), data)
def sat(x, scale, lo, hi):
    if math.isnan(x):
        return 0
    v = x * scale
    if v >= hi:
        return hi
    if v <= lo:
        return lo
    return int(v)
print(b''.join(struct.pack('<h', sat(f, 32767.49999, -32768, 32767)) for f in floats).hex(' ').upper())
print(b''.join(struct.pack('<i', sat(f, 8388607.0, -8388608, 8388607))[:3] for f in floats).hex(' ').upper())
print(b''.join(struct.pack('<i', sat(f, 2147483647.49999, -2**31, 2**31 - 1)) for f in floats).hex(' ').upper())
)";

// Divides by the magnitude of the most negative value, so -32768 gives exactly -1.0 while 32767
// gives 0.99997. Packing as '<f' rounds to the nearest float, which turns 2147483647 / 2147483648
// into 1.0.
const char kIntToFloatReference[] = R"(
import struct, sys
def floats(values, scale):
    return b''.join(struct.pack('<f', v / scale) for v in values).hex(' ').upper()
b16 = open(sys.argv[1], 'rb').read()
b24 = open(sys.argv[2], 'rb').read()
b32 = open(sys.argv[3], 'rb').read()
print(floats(struct.unpack('<%dh' % (len(b16) // 2), b16), 32768.0))
print(floats([int.from_bytes(b24[i:i + 3], 'little', signed=True) for i in range(0, len(b24), 3)], 8388608.0))
print(floats(struct.unpack('<%di' % (len(b32) // 4), b32), 2147483648.0))
)";

TEST(AsioSamplesTest, FloatToDriverSamplesSaturateAsTheReference)
{
    // The checks in plain numbers below index this list by position (2, 3, 6, 7 and 19), so new
    // values belong after the NaN.
    std::vector<float> in = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 1.5f, -1.5f, 2.0f, -3.0f, 1e-30f, -1e-30f,
                             0.99999994f, -0.99999994f, 1.0000001f, 65536.0f, -1e10f,
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN()};
    uint32_t state = 12345;
    for (int i = 0; i < 1000; ++i)
        in.push_back(float(int32_t(Next(state))) / 1073741824.0f);   // -2 to 2
    const int frames = int(in.size());

    zvtest::TempDir dir;
    zvtest::WriteAll(dir.File("floats"), Bytes(in.data(), in.size() * 4));
    const std::vector<std::string> expected = Lines(zvtest::RunPython(kFloatToIntReference, {dir.File("floats")}));
    // Must be an ASSERT: the comparisons below index three lines.
    ASSERT_EQ(expected.size(), 3u);

    std::vector<int16_t> out16(in.size());
    // Sized in bytes because 24-bit samples are packed, three bytes each without padding.
    std::vector<BYTE> out24(in.size() * 3);
    std::vector<int32_t> out32(in.size());
    AsioFloatToOutput(in.data(), out16.data(), audio::kInt16LSB, frames);
    AsioFloatToOutput(in.data(), out24.data(), audio::kInt24LSB, frames);
    AsioFloatToOutput(in.data(), out32.data(), audio::kInt32LSB, frames);
    EXPECT_EQ(zvtest::Hex(Bytes(out16.data(), out16.size() * 2)), expected[0]);
    EXPECT_EQ(zvtest::Hex(out24), expected[1]);
    EXPECT_EQ(zvtest::Hex(Bytes(out32.data(), out32.size() * 4)), expected[2]);

    // The edge cases in plain numbers: full scale is symmetric, louder clips, NaN is silence.
    EXPECT_EQ(out16[2], 32767);
    // -1.0 * 32767.49999 = -32767.49999, which truncates to -32767. Only input louder than full
    // scale, such as the -1.5 at index 7, reaches -32768.
    EXPECT_EQ(out16[3], -32767);
    EXPECT_EQ(out16[6], 32767);
    EXPECT_EQ(out16[7], -32768);
    EXPECT_EQ(out32[6], 2147483647);
    EXPECT_EQ(out32[19], 0);

    std::vector<float> copy(in.size());
    AsioFloatToOutput(in.data(), copy.data(), audio::kFloat32LSB, frames);
    // Compares bits, since NaN is unequal to itself and -0.0 equals 0.0 as floats. It also shows
    // that values beyond full scale pass to a float driver unclipped.
    EXPECT_EQ(std::memcmp(copy.data(), in.data(), in.size() * 4), 0);
}

TEST(AsioSamplesTest, DriverSamplesToFloatAsTheReference)
{
    std::vector<int16_t> in16 = {0, 1, -1, 32767, -32768, 16384};
    std::vector<int32_t> values24 = {0, 1, -1, 8388607, -8388608, 4194304};
    std::vector<int32_t> in32 = {0, 1, -1, 2147483647, int32_t(0x80000000u), 1073741824, 255};
    uint32_t state = 777;
    for (int i = 0; i < 500; ++i) {
        // Takes the upper half, because the low bits of such a generator repeat after short
        // periods.
        in16.push_back(int16_t(Next(state) >> 16));
        // The signed shift keeps the sign, so the value stays within -8388608 to 8388607, the
        // 24-bit range.
        values24.push_back(int32_t(Next(state)) >> 8);
        in32.push_back(int32_t(Next(state)));
    }
    // Packs each value low byte first: -8388608 becomes 00 00 80, and -1 becomes FF FF FF.
    std::vector<BYTE> in24;
    for (int32_t v : values24)
        for (int b = 0; b < 3; ++b)
            in24.push_back(BYTE(uint32_t(v) >> (8 * b)));

    zvtest::TempDir dir;
    zvtest::WriteAll(dir.File("16"), Bytes(in16.data(), in16.size() * 2));
    zvtest::WriteAll(dir.File("24"), in24);
    zvtest::WriteAll(dir.File("32"), Bytes(in32.data(), in32.size() * 4));
    const std::vector<std::string> expected =
        Lines(zvtest::RunPython(kIntToFloatReference, {dir.File("16"), dir.File("24"), dir.File("32")}));
    ASSERT_EQ(expected.size(), 3u);

    // Sized for the longest of the three inputs, in32 with 507 values, and reused for each format.
    // The comparisons therefore cover only as many floats as the format at hand has samples.
    std::vector<float> out(in32.size());
    AsioInputToFloat(out.data(), in16.data(), audio::kInt16LSB, int(in16.size()));
    EXPECT_EQ(zvtest::Hex(Bytes(out.data(), in16.size() * 4)), expected[0]);
    AsioInputToFloat(out.data(), in24.data(), audio::kInt24LSB, int(values24.size()));
    EXPECT_EQ(zvtest::Hex(Bytes(out.data(), values24.size() * 4)), expected[1]);
    // Exact equality is right here: 8388607 fits a float's 24-bit significand, and dividing by a
    // power of two loses nothing.
    EXPECT_EQ(out[3], 8388607.0f / 8388608.0f);
    AsioInputToFloat(out.data(), in32.data(), audio::kInt32LSB, int(in32.size()));
    EXPECT_EQ(zvtest::Hex(Bytes(out.data(), in32.size() * 4)), expected[2]);

    const float floats[3] = {0.25f, -7.5f, 1e-20f};
    AsioInputToFloat(out.data(), floats, audio::kFloat32LSB, 3);
    EXPECT_EQ(std::memcmp(out.data(), floats, sizeof floats), 0);
}

TEST(AsioSamplesTest, TypesWithoutConversionAreSilentOrUntouched)
{
    // Output: the bytes a frame of the type takes are zeroed; types of no known size are left.
    struct Case {
        int type;
        int bytesPerFrame;
    };
    const Case cases[] = {{0, 2}, {1, 3}, {2, 4}, {3, 4}, {4, 8}, {8, 4}, {11, 4}, {20, 8}, {24, 4}, {27, 4},
                          {5, 0}, {7, 0}, {12, 0}, {15, 0}, {21, 0}, {23, 0}, {28, 0}, {-1, 0}};
    const int frames = 5;
    // Non-zero input, so a zero in the buffer comes from silencing and not from the samples.
    const float in[frames] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The widest case takes 8 * 5 = 40 bytes, so at least 24 marker bytes remain to show a
        // write past the end.
        std::vector<BYTE> buffer(64, 0xAA);
        AsioFloatToOutput(in, buffer.data(), c.type, frames);
        // For type 1 this is 3 * 5 = 15: bytes 0 to 14 must be zero, and byte 15 must still hold
        // the marker. A size of 0 expects the whole buffer untouched.
        const size_t zeroed = size_t(c.bytesPerFrame) * frames;
        for (size_t i = 0; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], i < zeroed ? 0 : 0xAA) << "byte " << i;
    }
    // Input: any type but the four gives silence.
    for (int type : {0, 1, 2, 3, 4, 20, 24, 99}) {
        SCOPED_TRACE(type);
        // Forty bytes hold five frames even at 8 bytes each, the widest frame in the table above.
        const BYTE driver[40] = {0x12, 0x34, 0x56, 0x78, 0x12, 0x34, 0x56, 0x78};
        // Starts at 1 so that the zeros expected below must have been written by the call.
        float out[frames] = {1, 1, 1, 1, 1};
        AsioInputToFloat(out, driver, type, frames);
        for (float f : out)
            EXPECT_EQ(f, 0.0f);
    }
}

}  // namespace
