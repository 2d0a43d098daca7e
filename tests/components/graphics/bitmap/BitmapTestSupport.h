// A design for the bitmap component tests: the graphics fixture with small sources of bitmaps,
// store entries, bitmap arrays, Int arrays and texts, a View-chain member that paints, and
// Pillow as the outside reader and writer of image files.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/BitmapStore.h"
#include "platform/graphics/Brush.h"
#include "platform/graphics/Image.h"
#include "tests/components/graphics/ViewChainTestSupport.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/BitmapPixels.h"
#include "tests/support/TestSupport.h"

namespace graphicstest {

// Answers R2L_GetBitmap with its bitmap and R2L_GetZVBitmap with its entry (either may be null).
class CBitmapSource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    std::unique_ptr<gdip::Bitmap> m_bitmap;
    CZVBitmap* m_entry = nullptr;  // not owned
    int m_requests = 0;
    gdip::Bitmap* R2L_GetBitmap(int, short) override
    {
        ++m_requests;
        return m_bitmap.get();
    }
    CZVBitmap* R2L_GetZVBitmap(int, short) override { return m_entry; }
};

// Answers R2L_GetBitmapArray with its array (owned entries; null while m_none is set).
class CBitmapArraySource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    ~CBitmapArraySource() override
    {
        for (gdip::Bitmap* b : m_bitmaps)
            delete b;
    }
    std::vector<gdip::Bitmap*> m_bitmaps;
    bool m_none = false;
    std::vector<gdip::Bitmap*>* R2L_GetBitmapArray(int, short) override { return m_none ? nullptr : &m_bitmaps; }
};

// Answers R2L_GetIntArray with its cells.
class CIntArraySource : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    std::vector<int> m_cells;
    std::vector<int>* R2L_GetIntArray(int, short) override { return &m_cells; }
};

// A View-chain member that fills the rectangle (1, 1, 2, 2) of what it is given with its colour
// and logs "paint <scale>".
class CPainter : public CInstCustom {
public:
    using CInstCustom::CInstCustom;
    DWORD m_colour = 0xFF0000FF;
    Log* m_log = nullptr;
    void L2R_Draw(int, gdip::Graphics* graphics, float, float, float scale, short, CInstCustom*,
                  gdip::RectF*) override
    {
        m_log->push_back("paint " + Num(scale));
        gdip::SolidBrush brush{gdip::Color(m_colour)};
        graphics->FillRectangle(&brush, 1.0f, 1.0f, 2.0f, 2.0f);
    }
};

using zvtest::MakeBitmap;
using zvtest::PixelsOf;

// Writes an RGBA PNG with Pillow; pixels row by row as straight ARGB.
inline void PillowWritePng(const std::string& path, int width, int height, const std::vector<DWORD>& argb)
{
    std::string cells;
    for (DWORD p : argb)
        cells += std::to_string(p) + ",";
    zvtest::RunPython("import sys\nfrom PIL import Image\n"
                      "w, h = int(sys.argv[2]), int(sys.argv[3])\n"
                      "px = [int(v) for v in sys.argv[4].split(',') if v]\n"
                      "im = Image.new('RGBA', (w, h))\n"
                      "im.putdata([((p >> 16) & 255, (p >> 8) & 255, p & 255, p >> 24) for p in px])\n"
                      "im.save(sys.argv[1], 'PNG')\n",
                      {path, std::to_string(width), std::to_string(height), cells});
}

// Pillow's reading of a file: "<format> <width> <height>" and then the straight ARGB of every
// pixel, row by row, after conversion to RGBA.
struct PillowImage {
    std::string format;
    int width = 0;
    int height = 0;
    std::vector<DWORD> argb;
};

// Pillow's reading of every file in one run: Pillow takes longer to load than a file to read.
inline std::vector<PillowImage> PillowReadAll(const std::vector<std::string>& paths)
{
    const std::string out = zvtest::RunPython(
        "import sys\nfrom PIL import Image\n"
        "for path in sys.argv[1:]:\n"
        "    im = Image.open(path)\n"
        "    print(im.format, im.size[0], im.size[1])\n"
        "    print(' '.join(str((a << 24) | (r << 16) | (g << 8) | b) for r, g, b, a in im.convert('RGBA').getdata()))\n",
        paths);
    std::vector<PillowImage> images(paths.size());
    std::istringstream in(out);
    for (PillowImage& image : images) {
        std::string line;
        std::getline(in, line);
        std::istringstream head(line);
        head >> image.format >> image.width >> image.height;
        std::getline(in, line);
        std::istringstream cells(line);
        unsigned long v = 0;
        while (cells >> v)
            image.argb.push_back(DWORD(v));
    }
    return images;
}

inline PillowImage PillowRead(const std::string& path)
{
    return PillowReadAll({path})[0];
}

class BitmapFixture : public ViewChainFixture {
protected:
    BitmapFixture()
        : bitmapSymbol(MakeSymbol(986, {}, {{CT_BITMAP, 4, 0}})),
          bitmapArraySymbol(MakeSymbol(987, {}, {{CT_BITMAPARRAY, 4, 0}})),
          intArraySymbol(MakeSymbol(988, {}, {{CT_INTARRAY, 4, 0}})),
          textSymbol(MakeSymbol(989, {}, {{CT_STRING, 4, 0}})),
          painterSymbol(MakeSymbol(990, {{CT_VIEW, 0, 0}}, {}))
    {
    }

    CBitmapSource* BitmapInto(CInstCustom* target, int k, gdip::Bitmap* bitmap)
    {
        auto* source = Place<CBitmapSource>(sub, bitmapSymbol.get());
        source->m_bitmap.reset(bitmap);
        Wire(sub, source, 0, target, k);
        return source;
    }
    CBitmapArraySource* BitmapArrayInto(CInstCustom* target, int k, std::vector<gdip::Bitmap*> bitmaps)
    {
        auto* source = Place<CBitmapArraySource>(sub, bitmapArraySymbol.get());
        source->m_bitmaps = std::move(bitmaps);
        Wire(sub, source, 0, target, k);
        return source;
    }
    CIntArraySource* IntArrayInto(CInstCustom* target, int k, std::vector<int> cells)
    {
        auto* source = Place<CIntArraySource>(sub, intArraySymbol.get());
        source->m_cells = std::move(cells);
        Wire(sub, source, 0, target, k);
        return source;
    }
    modeltest::CValueSource* TextInto(CInstCustom* target, int k, const std::string& text)
    {
        auto* source = Place<modeltest::CValueSource>(sub, textSymbol.get());
        source->m_string = CString(text);
        Wire(sub, source, 0, target, k);
        return source;
    }
    CPainter* PainterAfter(CInstCustom* from, int output, DWORD colour)
    {
        auto* painter = Place<CPainter>(sub, painterSymbol.get());
        painter->m_colour = colour;
        painter->m_log = &log;
        Wire(sub, from, output, painter, 0);
        return painter;
    }
    // The component's record written by SaveBinData.
    static std::vector<BYTE> Record(CInstCustom* c)
    {
        return modeltest::Store([&](CArchive& ar) { c->SaveBinData(ar); });
    }
    // Reads a record with LoadBinData; answers the bytes left unread.
    static long long Read(CInstCustom* c, const std::vector<BYTE>& bytes, int version = 80)
    {
        return modeltest::Load(bytes, [&](CArchive& ar) { c->LoadBinData(ar, version); });
    }

    std::unique_ptr<CSymbol> bitmapSymbol;
    std::unique_ptr<CSymbol> bitmapArraySymbol;
    std::unique_ptr<CSymbol> intArraySymbol;
    std::unique_ptr<CSymbol> textSymbol;
    std::unique_ptr<CSymbol> painterSymbol;
    zvtest::TempDir dir;
};

}  // namespace graphicstest
