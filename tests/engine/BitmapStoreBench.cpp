// The bitmap store's costs that grow with picture size: sharing a picture equal to one in the
// store (every pixel compared) and writing and reading the store record (PNG both ways).
#include <benchmark/benchmark.h>

#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/graphics/Image.h"
#include "engine/BitmapStore.h"
#include "tests/support/BenchSizes.h"

namespace {

gdip::Bitmap* Picture(int side)
{
    auto* b = new gdip::Bitmap(side, side, gdip::PixelFormat32bppPARGB);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
            b->SetPixel(x, y, gdip::Color(gdip::Color::MakeARGB(255, BYTE(x), BYTE(y), BYTE(x ^ y))));
    return b;
}

void BM_AddSharedEqualPicture(benchmark::State& state)
{
    const int side = int(state.range(0));
    CBitmapStore store;
    store.AddShared(new CZVBitmap(Picture(side)));
    gdip::Bitmap* twin = Picture(side);
    for (auto _ : state) {
        // A fresh entry each round: the store finds its twin and deletes it.
        auto* entry = new CZVBitmap(twin->Clone(0, 0, side, side, gdip::PixelFormat32bppPARGB));
        benchmark::DoNotOptimize(store.AddShared(entry));
    }
    delete twin;
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}
BENCHMARK(BM_AddSharedEqualPicture)->ArgsProduct({zvtest::BenchSizes({64, 512})});

void BM_SaveAndLoadStore(benchmark::State& state)
{
    const int side = int(state.range(0));
    CBitmapStore store;
    store.AddShared(new CZVBitmap(Picture(side)));
    for (auto _ : state) {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            store.Save(ar);
        }
        std::vector<BYTE> bytes = file.Detach();
        CMemFile in(bytes.data(), UINT(bytes.size()));
        CArchive ar(&in, CArchive::load);
        CBitmapStore loaded;
        loaded.Load(ar);
        benchmark::DoNotOptimize(loaded.GetSize());
    }
}
BENCHMARK(BM_SaveAndLoadStore)->ArgsProduct({zvtest::BenchSizes({64, 512})});

}  // namespace
