/*
 * Shared drawing and code-building helpers for routing components. Draw turns the grid position
 * into whole pixels and hands it to DrawSnapped, where a component such as Bus Create paints its
 * own body, then puts the caption above. Sizes are in grid squares scaled by zoom. Apart from the
 * drawing, AppendCellCopy emits machine code into a routine buffer.
 */
#include "components/data/routing/InstRouting.h"

#include <algorithm>

#include "engine/RoutineBuild.h"
#include "gui_base/GdipHelpers.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Pen.h"
#include "symbols/Symbol.h"

namespace {

// The caption's background: white at half alpha.
constexpr gdip::ARGB kCaptionBackground = 0x80FFFFFF;

gdip::ARGB Argb(int alpha, int red, int green, int blue)
{
    return gdip::Color::MakeARGB(BYTE(alpha), BYTE(red), BYTE(green), BYTE(blue));
}

}  // namespace

void CInstRouting::GetRect(int& x, int& y, int& width, int& height, float zoom)
{
    // Matches DrawBody's height: five inputs and fewer outputs give 6 rows and 13 squares, as 2 *
    // 5 + 3 does; the floor of 3 gives its minimum of 7.
    const int rows = std::max({3, GetInputCount() + 1, GetOutputCount() + 1});
    // One square further left than the six-square body, and eight wide, so a square is left on
    // both sides.
    x = int((float(GetGridX()) - 1.0f) * zoom);
    y = int(float(GetGridY()) * zoom);
    width = int(8.0f * zoom);
    height = int(float(2 * rows + 1) * zoom);
}

void CInstRouting::Draw(gdip::Graphics* graphics, float zoom, CInstCustom*, gdip::RectF*)
{
    const float x = float(GetGridX());
    const float y = float(GetGridY());
    DrawSnapped(graphics, int(x * zoom), int(y * zoom), zoom);
    const gdip::ARGB background = kCaptionBackground;
    GdipTextLabel(graphics, &background, GetCaption(), x * zoom, (y - 1.5f) * zoom, 1.1f * zoom, int(6.0f * zoom));
}

void CInstRouting::DrawBody(gdip::Graphics* graphics, float px, float py, float zoom, int count)
{
    DrawBox(graphics, px, py, zoom, float(std::max(7, 2 * count + 3)));
}

void CInstRouting::DrawBox(gdip::Graphics* graphics, float px, float py, float zoom, float rows)
{
    const float width = 6.0f * zoom;
    const float height = rows * zoom;
    const gdip::ARGB shadow = kShadowColour;
    const gdip::ARGB body = kBodyColour;
    // The shadow goes first so that the body covers all but its offset edge.
    GdipRoundRectFillColour(graphics, &shadow, px + 0.4f * zoom, py + 0.4f * zoom, width, height, zoom);
    GdipRoundRectFillColour(graphics, &body, px, py, width, height, zoom);
}

void CInstRouting::DrawRoute(gdip::Graphics* graphics, float px, float py, float zoom, int fromRow, int toRow,
                             gdip::ARGB colour)
{
    gdip::Pen pen(gdip::Color(colour), 0.4f * zoom);
    // Rows count grid squares down from py: row 5 at zoom 10 lies 50 pixels below it.
    graphics->DrawLine(&pen, px, py + float(fromRow) * zoom, px + 6.0f * zoom, py + float(toRow) * zoom);
}

void CInstRouting::DrawFront(gdip::Graphics* graphics, int px, int py, float zoom)
{
    DrawConnectors(graphics, zoom);
    // The symbol takes its position before scaling, hence the division, which a zero zoom must
    // skip.
    if (GetTypeSymbol() && zoom != 0.0f)
        GetTypeSymbol()->Draw(graphics, zoom, int(float(px) / zoom), int(float(py) / zoom), GetCaption());
}

bool CInstRouting::GlyphColour(const CConnIn* in, gdip::ARGB& colour)
{
    int a, r, g, b;
    // On false the colour stays as the caller set it.
    if (!in || !in->GetPinGlyph(a, r, g, b))
        return false;
    colour = Argb(a, r, g, b);
    return true;
}

bool CInstRouting::GlyphColour(const CConnOut* out, gdip::ARGB& colour)
{
    int a, r, g, b;
    if (!out || !out->GetPinGlyph(a, r, g, b))
        return false;
    colour = Argb(a, r, g, b);
    return true;
}

void CInstRouting::AppendCellCopy(int from, int to, BYTE* buffer, int* pos)
{
    BYTE code[kCellCopyBytes] = {0x0F, 0x28, 0x85, 0, 0, 0, 0, 0x0F, 0x29, 0x85};
    for (int b = 0; b < 4; ++b) {
        // Low byte first: a from of 0x120 fills bytes 3 to 6 with 20 01 00 00.
        code[3 + b] = BYTE(unsigned(from) >> (8 * b));
        code[10 + b] = BYTE(unsigned(to) >> (8 * b));
    }
    // Only xmm0 changes.
    CRoutineBuild::AppendCode(code, kCellCopyBytes, buffer, pos, 0x01);
}
