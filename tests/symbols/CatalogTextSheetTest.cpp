// The catalog's tight texts as the schematic window draws them, at zoom 8 and 16: every text
// of every symbol (titles, captions, the signs in operator discs) rendered alone onto a sheet,
// probed for ink outside its box; the two-character signs of the operator discs ("==", "&&")
// drawn on one line, never one character a line. With ZV_SHEET_DIR set, the sheets are saved
// there as PNG for a look by eye.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/graphics/Graphics.h"
#include "symbols/SymbolElement.h"
#include "symbols/SymbolLibrary.h"
#include "tests/platform/graphics/Canvas.h"

using zvtest::Canvas;

namespace {

const CSymbolColour kNoTab(0, 0, 0, 0);
const CSymbolColour kBlackInk(255, 0, 0, 0);

std::vector<const CSymbolText*> TextsOf(const CSymbol* symbol)
{
    std::vector<const CSymbolText*> texts;
    for (int i = 0; i < symbol->GetElementCount(); ++i) {
        if (symbol->GetElement(i)->GetKind() == ESymbolElementKind::Text)
            texts.push_back(static_cast<const CSymbolText*>(symbol->GetElement(i)));
    }
    return texts;
}

// The pixel box a text of grid rectangle r is laid out in, drawn at grid (x, y): its text sits
// 0.06 squares below the rectangle.
struct SBox {
    double left, top, right, bottom;
};
SBox LayoutBox(const CGridRect& r, float zoom, int x, int y)
{
    const double left = zoom * (x + r.x), top = zoom * (y + r.y + 0.06);
    return {left, top, left + zoom * r.width, top + zoom * r.height};
}

}  // namespace

TEST(CatalogTextSheet, EveryTextStaysInItsBox)
{
    for (float zoom : {8.0f, 16.0f}) {
        SCOPED_TRACE(zoom);
        // One cell per text, in rows of eight cells 7 x 3 squares each.
        const int cellW = int(7 * zoom), cellH = int(3 * zoom), perRow = 8;
        std::vector<std::pair<int, const CSymbolText*>> texts;
        for (int id = 0; id < kBuiltSymbolCount; ++id) {
            if (const CSymbol* symbol = GetSymbol(id)) {
                for (const CSymbolText* t : TextsOf(symbol))
                    texts.push_back({id, t});
            }
        }
        ASSERT_GT(texts.size(), 100u);
        const int rows = int(texts.size() + perRow - 1) / perRow;
        Canvas sheet(cellW * perRow, cellH * rows);
        int outside = 0;
        for (size_t k = 0; k < texts.size(); ++k) {
            const CSymbolText& t = *texts[k].second;
            if (t.GetRect().width > 6.5 || t.GetRect().height > 2.5)
                continue;  // not a tight text, and too large for a cell
            const int cellX = int(k % perRow) * cellW, cellY = int(k / perRow) * cellH;
            // The text moved so its box starts half a square into its cell: the ink alone, in black.
            const CGridRect& r = t.GetRect();
            CSymbolText alone(t.GetText(), t.GetFontName(), t.GetFontSize(), CGridRect{0, 0, r.width, r.height},
                              kNoTab, kBlackInk);
            Canvas cell(cellW, cellH);
            alone.Draw(&cell.g, zoom, 0, 0);
            const SBox box = LayoutBox(CGridRect{0, 0, r.width, r.height}, zoom, 0, 0);
            for (int y = 0; y < cellH; ++y) {
                for (int x = 0; x < cellW; ++x) {
                    const gdip::ARGB c = cell.At(x, y);
                    if (zvtest::IsWhite(c))
                        continue;
                    sheet.bitmap.SetPixel(cellX + x, cellY + y, gdip::Color(c));
                    // Antialiased edges reach one pixel into the neighbours.
                    if (x < box.left - 1 || x > box.right + 1 || y < box.top - 1 || y > box.bottom + 1) {
                        if (++outside < 10)
                            ADD_FAILURE() << "symbol " << texts[k].first << " \"" << t.GetText().c_str()
                                          << "\": ink at " << x << "," << y;
                    }
                }
            }
        }
        EXPECT_EQ(outside, 0);
        if (const char* folder = std::getenv("ZV_SHEET_DIR")) {
            gdip::CLSID png;
            gdip::FindImageEncoder("image/png", &png);
            const std::string path = std::string(folder) + "/tight-texts-zoom-" + std::to_string(int(zoom)) + ".png";
            EXPECT_EQ(sheet.bitmap.Save(path.c_str(), &png), gdip::Ok);
        }
    }
}

// The disc's sign is one line: drawn in its symbol it is what the same text drawn without
// wrapping gives, and not what a line per character gives.
TEST(CatalogTextSheet, OperatorDiscsShowBothCharactersOnOneLine)
{
    for (int id : {95, 439}) {
        const CSymbol* symbol = GetSymbol(id);
        ASSERT_NE(symbol, nullptr);
        const std::vector<const CSymbolText*> texts = TextsOf(symbol);
        ASSERT_EQ(texts.size(), 1u);
        const CSymbolText& sign = *texts[0];
        ASSERT_EQ(sign.GetText().GetLength(), 2);
        for (float zoom : {8.0f, 16.0f}) {
            SCOPED_TRACE(testing::Message() << "symbol " << id << " at zoom " << zoom);
            const int size = int(8 * zoom);
            CSymbolText alone(sign.GetText(), sign.GetFontName(), sign.GetFontSize(), sign.GetRect(), kNoTab,
                              kBlackInk);
            Canvas drawn(size, size);
            alone.Draw(&drawn.g, zoom, 1, 1);

            const SBox box = LayoutBox(sign.GetRect(), zoom, 1, 1);
            const gdip::RectF layout(gdip::REAL(box.left), gdip::REAL(box.top), gdip::REAL(box.right - box.left),
                                     gdip::REAL(box.bottom - box.top));
            gdip::Font font(sign.GetFontName(), gdip::REAL(zoom * sign.GetFontSize()), gdip::FontStyleRegular,
                            gdip::UnitPoint);
            gdip::SolidBrush black(gdip::Color(0xFF000000));
            auto render = [&](const CString& text, int flags) {
                auto canvas = std::make_unique<Canvas>(size, size);
                gdip::StringFormat format(flags);
                format.SetAlignment(gdip::StringAlignmentCenter);
                format.SetLineAlignment(gdip::StringAlignmentCenter);
                canvas->g.DrawString(text, text.GetLength(), &font, layout, &format, &black);
                return canvas;
            };
            const auto oneLine = render(sign.GetText(), gdip::StringFormatFlagsNoWrap);
            const CString perCharacter = sign.GetText().Left(1) + "\n" + sign.GetText().Mid(1);
            const auto stacked = render(perCharacter, 0);
            int differFromOneLine = 0, differFromStacked = 0, ink = 0;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    ink += !zvtest::IsWhite(drawn.At(x, y));
                    differFromOneLine += drawn.At(x, y) != oneLine->At(x, y);
                    differFromStacked += drawn.At(x, y) != stacked->At(x, y);
                }
            }
            // The line overflows its box, and its place may differ from the unwrapped text's by a
            // fraction of a pixel: a few edge pixels differ, where a line per character changes
            // most of them.
            EXPECT_GT(ink, 10);
            EXPECT_LT(differFromOneLine, ink / 8) << "stacked: " << differFromStacked << " ink: " << ink;
            EXPECT_GT(differFromStacked, ink / 2);
        }
    }
}
