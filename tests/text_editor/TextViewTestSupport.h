// Helpers of the text view tests: a view over a buffer of given lines, its picture drawn
// without a window (the preview path) or read from the screen, and the colours in a part of a
// picture.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "platform/graphics/Graphics.h"
#include "tests/text_editor/TextEditorTestSupport.h"
#include "text_editor/CrystalTextView.h"

namespace zvtest {

// The colour of a pixel as a COLORREF (0x00BBGGRR).
inline COLORREF PixelRef(gdip::Bitmap& bitmap, int x, int y)
{
    gdip::Color c;
    bitmap.GetPixel(x, y, &c);
    return c.ToCOLORREF();
}

// Every colour in the rectangle (clipped to the bitmap).
inline std::set<COLORREF> ColoursIn(gdip::Bitmap& bitmap, const CRect& rect)
{
    std::set<COLORREF> colours;
    const int right = std::min(rect.right, int(bitmap.GetWidth()));
    const int bottom = std::min(rect.bottom, int(bitmap.GetHeight()));
    for (int y = std::max(rect.top, 0); y < bottom; ++y)
        for (int x = std::max(rect.left, 0); x < right; ++x)
            colours.insert(PixelRef(bitmap, x, y));
    return colours;
}

// The view's lines drawn without a window into a new bitmap of width x height, over the
// substitute client rectangle of that size. Aliased text draws each pixel in the text colour
// or the background, so that the picture can be checked colour by colour.
inline std::unique_ptr<gdip::Bitmap> PaintPreview(CCrystalTextView& view, int width, int height,
                                                  bool aliased = true)
{
    std::unique_ptr<gdip::Bitmap> bitmap(new gdip::Bitmap(width, height));
    gdip::Graphics g(bitmap.get());
    g.Clear(gdip::Color(0xFFFF00FF));
    if (aliased)
        g.SetTextRenderingHint(gdip::TextRenderingHintSingleBitPerPixel);
    view.SetSubstituteClientRect(CRect(0, 0, width, height));
    view.DrawToDC(g, 0, 0, width, height);
    return bitmap;
}

// The cell of the character at screen column `column` of screen row `row` (no scrolling).
inline CRect Cell(CCrystalTextView& view, int column, int row)
{
    const int x = CCrystalTextView::kMarginWidth + column * view.GetCharWidth();
    const int y = row * view.GetLineHeight();
    return CRect(x, y, x + view.GetCharWidth(), y + view.GetLineHeight());
}

// A line of the program's text from UTF-8 (Utf8ToAnsi).
inline std::string ProgramText(const char* utf8)
{
    return Utf8ToAnsi(utf8).str();
}

// Types the letters of a UTF-8 text into a window as the keyboard sends them: a letter
// Windows-1252 has as its byte, any other as its code point.
inline void TypeLetters(gui::Window& w, const std::string& utf8)
{
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        const CString letter = Utf8ToAnsi(utf8.substr(i, n));
        w.OnChar(letter.GetLength() == 1 ? UINT(static_cast<unsigned char>(letter[0])) : UINT(LetterAt(letter, 0)), 1,
                 0);
        i += n;
    }
}

// "0xBBGGRR" of a colour set, for messages.
inline std::string Describe(const std::set<COLORREF>& colours)
{
    std::string text;
    char one[16];
    for (COLORREF c : colours) {
        std::snprintf(one, sizeof one, "%s0x%06X", text.empty() ? "" : " ", unsigned(c));
        text += one;
    }
    return "{" + text + "}";
}

}  // namespace zvtest
