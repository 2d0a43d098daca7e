// Cost of a front panel of 100 draw-form "Text" components in one View chain, each with an
// Area, a Colour and a short String and no Font or StringFormat, so that every one makes its
// default font and string format for each draw. Rendered off screen at scale 8 into an 800 by
// 600 pixel panel, as the Module GUI renders. A 60 Hz frame leaves 16.7 ms.
#include <benchmark/benchmark.h>

#include "model/factory/TypeIds.h"
#include "model/panels/InstGuiObject.h"
#include "tests/components/graphics/ViewChainTestSupport.h"
#include "tests/model/ProtocolTestSupport.h"

using namespace graphicstest;

namespace {

const int kTexts = 100;

struct TextPanel : BenchPanel {
    std::unique_ptr<CSymbol> areaSymbol = MakeSymbol(980, {}, {{CT_AREA, 4, 0}});
    std::unique_ptr<CSymbol> colourSymbol = MakeSymbol(982, {}, {{CT_COLOUR, 4, 0}});
    std::unique_ptr<CSymbol> stringSymbol = MakeSymbol(986, {}, {{CT_STRING, 4, 0}});

    TextPanel()
    {
        auto* colour = static_cast<CColourSource*>(Add(new CColourSource(&engine, module, colourSymbol.get(), 0, 0)));
        colour->m_colour = 0xFFFF0000;
        CInstCustom* previous = gui;
        for (int k = 0; k < kTexts; ++k) {
            auto* area = static_cast<CAreaSource*>(Add(new CAreaSource(&engine, module, areaSymbol.get(), 0, 0)));
            area->m_area = gdip::RectF(float(k % 10) * 10, float(k / 10) * 7, 9, 2);
            auto* text = static_cast<modeltest::CValueSource*>(
                Add(new modeltest::CValueSource(&engine, module, stringSymbol.get(), 0, 0)));
            text->m_string.Format("Label %d", k);
            CInstCustom* draw = Add(module->CreateInst(&engine, module, TypeId::DrawText, 0, 0));
            Wire(previous, 0, draw, 0);
            Wire(area, 0, draw, 1);
            Wire(colour, 0, draw, 2);
            Wire(text, 0, draw, 3);
            previous = draw;
        }
    }
};

void BM_RenderPanelOf100Texts(benchmark::State& state)
{
    TextPanel panel;
    for (auto _ : state) {
        panel.gui->RenderPanelBitmap(8.0f, nullptr, nullptr);
        benchmark::DoNotOptimize(panel.gui->GetPanelBitmap());
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
    // Red pixels: those the texts covered, to show that they drew.
    gdip::Bitmap* image = panel.gui->GetPanelBitmap();
    int inked = 0;
    for (UINT y = 0; image && y < image->GetHeight(); ++y)
        for (UINT x = 0; x < image->GetWidth(); ++x) {
            gdip::Color c;
            image->GetPixel(int(x), int(y), &c);
            inked += c.GetR() > 0xC0 && c.GetG() < 0x40 && c.GetB() < 0x40;
        }
    state.counters["text_pixels"] = inked;
}
BENCHMARK(BM_RenderPanelOf100Texts)->Unit(benchmark::kMillisecond);

}  // namespace
