// Fuzz target: the GIF decoder on arbitrary bytes, as a damaged or hostile picture file would
// hand them to it. Every input must decode or be refused with a status, never crash, read out
// of bounds or allocate more than the pixel limit allows.
#include <cstddef>
#include <cstdint>

#include "platform/graphics/CairoInternal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The limit the codecs use: 64 M pixels.
    const uint64_t kMaxPixels = uint64_t(1) << 26;
    gdip::PixelFormat format = gdip::PixelFormatUndefined;
    gdip::Status status = gdip::Ok;
    std::shared_ptr<gdip::ImagePixels> pixels = gdip::DecodeGif(data, size, kMaxPixels, &format, &status);
    if ((pixels != nullptr) != (status == gdip::Ok))
        __builtin_trap();
    if (pixels && (pixels->width <= 0 || pixels->height <= 0 || uint64_t(pixels->width) * pixels->height > kMaxPixels))
        __builtin_trap();
    return 0;
}
