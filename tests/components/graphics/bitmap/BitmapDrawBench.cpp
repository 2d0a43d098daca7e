// Cost of painting a 512 by 512 bitmap into a View: through a colour matrix ("Bitmap Draw" with
// a matrix, resampled into the destination and transformed per pixel), and 1:1 at the default
// zoom (the unscaled copy of "Bitmap Draw" at full alpha).
#include <benchmark/benchmark.h>

#include <memory>

#include "components/graphics/bitmap/BitmapDraw.h"
#include "engine/AppSettings.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"

namespace {

const int kDrawSide = 512;

std::unique_ptr<gdip::Bitmap> Picture()
{
    std::unique_ptr<gdip::Bitmap> bitmap(new gdip::Bitmap(kDrawSide, kDrawSide, gdip::PixelFormat32bppPARGB));
    for (int y = 0; y < kDrawSide; ++y)
        for (int x = 0; x < kDrawSide; ++x)
            bitmap->SetPixel(x, y, gdip::Color(BYTE(128 + (x & 127)), BYTE(x / 2), BYTE(y / 2), BYTE((x + y) / 4)));
    return bitmap;
}

void BM_DrawThroughColourMatrix(benchmark::State& state)
{
    std::unique_ptr<gdip::Bitmap> picture = Picture();
    gdip::Bitmap canvas(kDrawSide, kDrawSide, gdip::PixelFormat32bppPARGB);
    gdip::Graphics graphics(&canvas);
    gdip::ColorMatrix matrix = {{{0, 0, 1, 0, 0}, {0, 0.5f, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 0, 0.75f, 0},
                                 {0.1f, 0, 0, 0, 1}}};
    gdip::ImageAttributes attributes;
    attributes.SetColorMatrix(&matrix, gdip::ColorMatrixFlagsDefault, gdip::ColorAdjustTypeBitmap);
    const gdip::RectF dest(0.0f, 0.0f, float(kDrawSide), float(kDrawSide));
    for (auto _ : state)
        graphics.DrawImage(picture.get(), dest, 0.0f, 0.0f, float(kDrawSide), float(kDrawSide), gdip::UnitPixel, &attributes);
    state.SetItemsProcessed(state.iterations() * kDrawSide * kDrawSide);
}
BENCHMARK(BM_DrawThroughColourMatrix)->Unit(benchmark::kMillisecond);

void BM_DrawOneToOne(benchmark::State& state)
{
    std::unique_ptr<gdip::Bitmap> picture = Picture();
    gdip::Bitmap canvas(kDrawSide, kDrawSide, gdip::PixelFormat32bppPARGB);
    gdip::Graphics graphics(&canvas);
    for (auto _ : state)
        graphics.DrawImage(picture.get(), 0.0f, 0.0f);
    state.SetItemsProcessed(state.iterations() * kDrawSide * kDrawSide);
}
BENCHMARK(BM_DrawOneToOne)->Unit(benchmark::kMillisecond);

}  // namespace
