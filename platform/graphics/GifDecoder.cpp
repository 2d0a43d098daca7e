// The GIF decoder, on giflib: the first frame of the file, composed onto the picture's
// logical screen (what a GIF's viewer shows first). The decoder reads the file record by
// record, so every frame's size is checked against the pixel limit before anything of the
// frame is allocated: a hostile header never makes it allocate gigabytes.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/graphics/CairoInternal.h"

namespace gdip {

namespace {

struct SMemoryReader {
    const BYTE* data;
    size_t size;
    size_t pos;
};

int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int count)
{
    auto* reader = static_cast<SMemoryReader*>(gif->UserData);
    const size_t n = std::min(reader->size - reader->pos, size_t(std::max(count, 0)));
    std::memcpy(buffer, reader->data + reader->pos, n);
    reader->pos += n;
    return int(n);
}

struct SGifCloser {
    GifFileType* gif;
    ~SGifCloser()
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// Rows of an interlaced frame come in four passes: start row and step of each.
const int kPassStart[] = {0, 4, 2, 1};
const int kPassStep[] = {8, 8, 4, 2};

}  // namespace

std::shared_ptr<ImagePixels> DecodeGif(const BYTE* data, size_t size, uint64_t maxPixels, PixelFormat* format,
                                       Status* status)
{
    *status = UnknownImageFormat;
    SMemoryReader reader{data, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, &ReadFromMemory, &error);
    if (!gif)
        return nullptr;
    SGifCloser closer{gif};
    int transparentIndex = -1;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR || record == TERMINATE_RECORD_TYPE)
            return nullptr;  // damaged, or a file without a frame
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return nullptr;
            GraphicsControlBlock control;
            if (code == GRAPHICS_EXT_FUNC_CODE && block &&
                DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparentIndex = control.TransparentColor;
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return nullptr;
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            return nullptr;
        break;
    }

    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0 || !colours)
        return nullptr;
    // The picture is the logical screen, grown where the frame reaches beyond it; both are
    // checked before anything is allocated.
    const int64_t width = std::max<int64_t>(gif->SWidth, int64_t(frame.Left) + frame.Width);
    const int64_t height = std::max<int64_t>(gif->SHeight, int64_t(frame.Top) + frame.Height);
    if (uint64_t(frame.Width) * uint64_t(frame.Height) > maxPixels || uint64_t(width) * uint64_t(height) > maxPixels ||
        width > 32767 || height > 32767) {
        *status = OutOfMemory;
        return nullptr;
    }
    auto pixels = std::make_shared<ImagePixels>(int(width), int(height));
    if (!pixels->Ok()) {
        *status = OutOfMemory;
        return nullptr;
    }
    // Pixels the frame does not cover, and those of the transparent index, stay transparent.
    bool transparent = width > frame.Width || height > frame.Height;
    std::vector<GifPixelType> line(size_t(frame.Width));
    auto putRow = [&](int row) {
        uint32_t* out = pixels->Row(frame.Top + row) + frame.Left;
        for (int x = 0; x < frame.Width; ++x) {
            const int index = line[size_t(x)];
            if (index == transparentIndex || index >= colours->ColorCount) {
                out[x] = 0;
                transparent = true;
                continue;
            }
            const GifColorType& c = colours->Colors[index];
            out[x] = Premultiply(Color::MakeARGB(255, c.Red, c.Green, c.Blue));
        }
    };
    for (int pass = 0; pass < (frame.Interlace ? 4 : 1); ++pass) {
        const int start = frame.Interlace ? kPassStart[pass] : 0;
        const int step = frame.Interlace ? kPassStep[pass] : 1;
        for (int row = start; row < frame.Height; row += step) {
            if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR)
                return nullptr;
            putRow(row);
        }
    }
    cairo_surface_mark_dirty(pixels->surface);
    *format = transparent ? PixelFormat32bppARGB : PixelFormat24bppRGB;
    *status = Ok;
    return pixels;
}

}  // namespace gdip
