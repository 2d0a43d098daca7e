// Cost of a picture kept with a design: a 1024 by 1024 PNG file loaded into a bitmap store (as
// the "Bitmap" component loads it: decoded, converted to 32bpp premultiplied, compared with the
// entries already there) and the store entry's bitmap encoded back to PNG (as a document save
// without the store, or a Bitmap Array's record, writes it). The picture is a smooth gradient
// with a little noise, so that the PNG filters have both easy and hard rows.
#include <benchmark/benchmark.h>

#include <random>

#include "components/graphics/bitmap/BitmapForms.h"
#include "engine/BitmapStore.h"
#include "tests/support/TestSupport.h"

namespace {

const int kSide = 1024;

struct PngFile {
    zvtest::TempDir dir;
    std::string path = dir.File("picture.png");
    size_t bytes = 0;

    PngFile()
    {
        gdip::Bitmap bitmap(kSide, kSide, gdip::PixelFormat32bppARGB);
        std::mt19937 noise(7);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const BYTE n = BYTE(noise() & 7);
                bitmap.SetPixel(x, y, gdip::Color(255, BYTE(x / 4 + n), BYTE(y / 4), BYTE((x + y) / 8 + n)));
            }
        std::vector<BYTE> png;
        EncodeBitmap(&bitmap, "png", &png);
        zvtest::WriteAll(path, png);
        bytes = png.size();
    }
};

PngFile& File()
{
    static PngFile file;
    return file;
}

void BM_LoadPngIntoStore(benchmark::State& state)
{
    PngFile& file = File();
    for (auto _ : state) {
        CBitmapStore store;
        CZVBitmap* entry = store.AddFromFile(CString(file.path));
        benchmark::DoNotOptimize(entry);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(file.bytes));
    state.counters["png_bytes"] = double(file.bytes);
}
BENCHMARK(BM_LoadPngIntoStore)->Unit(benchmark::kMillisecond);

void BM_EncodeStoreEntryToPng(benchmark::State& state)
{
    PngFile& file = File();
    CBitmapStore store;
    CZVBitmap* entry = store.AddFromFile(CString(file.path));
    std::vector<BYTE> png;
    for (auto _ : state) {
        EncodeBitmap(entry->m_pBitmap, "png", &png);
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_bytes"] = double(png.size());
}
BENCHMARK(BM_EncodeStoreEntryToPng)->Unit(benchmark::kMillisecond);

}  // namespace
