// CInstRouting: the schematic look shared by the routing components (Multiplexer, Selector,
// Bus Create): a dark grey rounded box with its shadow, six grid squares wide from the input
// column to the output column and as tall as the growing connector list needs, a line across
// it that shows the route in use, the connectors, the symbol's own drawing and the caption
// above.
//
//   GetRect    left (x - 1) * zoom, top y * zoom, width 8 * zoom,
//              height (2 * max(3, inputs + 1, outputs + 1) + 1) * zoom, truncated to pixels
//   Draw       DrawSnapped at (x * zoom, y * zoom), then the caption at (x, y - 1.5) squares,
//              1.1 * zoom pixels high, six squares wide
//
// A member draws its own DrawSnapped from the pieces below: DrawBody, DrawRoute, DrawFront.
// Geometry is in pixels; zoom is pixels per grid square. GUI thread only.
#pragma once

#include "model/InstCustom.h"
#include "platform/graphics/GdipTypes.h"

class CConnIn;
class CConnOut;

class CInstRouting : public CInstCustom {
public:
    using CInstCustom::CInstCustom;

    void GetRect(int& x, int& y, int& width, int& height, float zoom) override;
    void Draw(gdip::Graphics* graphics, float zoom, CInstCustom* positionSource, gdip::RectF* clip) override;

    // The colour of the route when no pin has a glyph.
    static constexpr gdip::ARGB kPlainRouteColour = 0xC8404040;
    // Body colours: the shadow, 0.4 squares right of and below the box, and the box.
    static constexpr gdip::ARGB kShadowColour = 0x80808080;
    static constexpr gdip::ARGB kBodyColour = 0xFF606060;

protected:
    // The shadow and the box at pixel (px, py): six squares wide, max(7, 2 * count + 3)
    // squares high for a growing list of count connectors, corner arcs one square across.
    static void DrawBody(gdip::Graphics* graphics, float px, float py, float zoom, int count);
    // The shadow and the box at pixel (px, py), six squares wide and rows squares high.
    static void DrawBox(gdip::Graphics* graphics, float px, float py, float zoom, float rows);
    // A line 0.4 squares wide from the box's left edge at fromRow to its right edge at toRow
    // (rows in grid squares from the top).
    static void DrawRoute(gdip::Graphics* graphics, float px, float py, float zoom, int fromRow, int toRow,
                          gdip::ARGB colour);
    // The connectors at the grid position, then the symbol's drawing at the pixel position.
    void DrawFront(gdip::Graphics* graphics, int px, int py, float zoom);
    // The link colour of a connector's pin glyph; false (colour untouched) without a glyph.
    static bool GlyphColour(const CConnIn* in, gdip::ARGB& colour);
    static bool GlyphColour(const CConnOut* out, gdip::ARGB& colour);

    // Stage code of a stream route: the four lanes of the cell at data offset from copied into
    // the cell at data offset to (movaps xmm0,[ebp+from]; movaps [ebp+to],xmm0), appended at
    // buffer + *pos within the build's room (code build, engine lock held).
    static constexpr int kCellCopyBytes = 14;
    static void AppendCellCopy(int from, int to, BYTE* buffer, int* pos);
};
