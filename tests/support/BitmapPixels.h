// Bitmaps of the drawing layer made from, and read back as, straight ARGB pixels row by row: the
// pictures the bitmap tests feed components and the pixels they compare.
#pragma once

#include <vector>

#include "platform/graphics/Image.h"

namespace zvtest {

// A bitmap of the size whose pixels are given row by row as straight ARGB.
inline gdip::Bitmap* MakeBitmap(int width, int height, const std::vector<DWORD>& argb,
                                gdip::PixelFormat format = gdip::PixelFormat32bppARGB)
{
    auto* bitmap = new gdip::Bitmap(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap->SetPixel(x, y, gdip::Color(argb[size_t(y * width + x)]));
    return bitmap;
}

// The straight ARGB pixels of a bitmap, row by row; empty for null.
inline std::vector<DWORD> PixelsOf(gdip::Bitmap* bitmap)
{
    std::vector<DWORD> out;
    for (int y = 0; bitmap && y < int(bitmap->GetHeight()); ++y)
        for (int x = 0; x < int(bitmap->GetWidth()); ++x) {
            gdip::Color c;
            bitmap->GetPixel(x, y, &c);
            out.push_back(c.GetValue());
        }
    return out;
}

}  // namespace zvtest
