/*
 * Draws rounded boxes, labels and text on a GDI+ Graphics that the caller supplies. Two path
 * builders hold the geometry; the outline and fill functions make a fresh path, let a builder
 * append one closed figure and pass it to the Graphics. The label and the caption work out their
 * box first, paint it through the first builder's wrappers and draw the text last, so that it lies
 * on top. The guard class saves the quality settings of a Graphics and puts them back when its
 * scope ends.
 */
#include "gui_base/GdipHelpers.h"

#include "platform/graphics/Graphics.h"

void GdipAddRoundRectFigure(gdip::GraphicsPath* path, float x, float y, float w, float h, float r)
{
    // The pieces run clockwise from the left end of the top-left arc. Each arc stops halfway along
    // its square, and the path joins it to the next line by itself: with x = 0, w = 100 and r = 20
    // the arc ends at 10, the line covers 20 to 80 and the next arc starts at 90.
    path->StartFigure();
    path->AddArc(x, y, r, r, 180, 90);
    // With x = 0, w = 30 and r = 20 this line runs back from 20 to 10, and the join to the next
    // arc returns to 20, so the edge is traced over itself.
    path->AddLine(x + r, y, x + w - r, y);
    path->AddArc(x + w - r, y, r, r, 270, 90);
    path->AddLine(x + w, y + r, x + w, y + h - r);
    path->AddArc(x + w - r, y + h - r, r, r, 0, 90);
    path->AddLine(x + w - r, y + h, x + r, y + h);
    path->AddArc(x, y + h - r, r, r, 90, 90);
    path->AddLine(x, y + h - r, x, y + r);
    path->CloseFigure();
}

void GdipRoundRectOutline(gdip::Graphics* graphics, const gdip::Pen* pen, float x, float y, float w, float h, float r)
{
    gdip::GraphicsPath path(gdip::FillModeAlternate);
    GdipAddRoundRectFigure(&path, x, y, w, h, r);
    graphics->DrawPath(pen, &path);
}

void GdipRoundRectFill(gdip::Graphics* graphics, const gdip::Brush* brush, float x, float y, float w, float h, float r)
{
    gdip::GraphicsPath path(gdip::FillModeAlternate);
    GdipAddRoundRectFigure(&path, x, y, w, h, r);
    graphics->FillPath(brush, &path);
}

void GdipRoundRectFillColour(gdip::Graphics* graphics, const gdip::ARGB* colour, float x, float y, float w, float h,
                             float r)
{
    gdip::SolidBrush brush{gdip::Color(*colour)};
    GdipRoundRectFill(graphics, &brush, x, y, w, h, r);
}

void GdipAddRoundRectPath(gdip::GraphicsPath* path, float x, float y, float w, float h, float d, bool squareCorner)
{
    path->StartFigure();
    path->AddArc(x, y, d, d, 180, 90);
    // Skipping the line leaves no gap, since the path joins consecutive arcs: with x = 0, w = 30
    // and d = 20 the first arc ends at 10 and the next starts at 20.
    if (w - 2 * d > 0)
        path->AddLine(x + d, y, x + w - d, y);
    path->AddArc(x + w - d, y, d, d, 270, 90);
    if (h - 2 * d > 0)
        path->AddLine(x + w, y + d, x + w, y + h - d);
    path->AddArc(x + w - d, y + h - d, d, d, 0, 90);
    if (squareCorner) {
        // Only one corner square lies on this edge, so one d is subtracted: w = 30 and d = 20
        // still give a line from x + 10 to x, where the round variant adds none.
        if (w - d > 0)
            path->AddLine(x + w - d, y + h, x, y + h);
        if (h - d > 0)
            path->AddLine(x, y + h, x, y + d);
    } else {
        if (w - 2 * d > 0)
            path->AddLine(x + w - d, y + h, x + d, y + h);
        path->AddArc(x, y + h - d, d, d, 90, 90);
        if (h - 2 * d > 0)
            path->AddLine(x, y + h - d, x, y + d);
    }
    // Closing also supplies the last stretch of the left edge, up to the start of the first arc at
    // y + d / 2.
    path->CloseFigure();
}

namespace {

void DrawFigureB(gdip::Graphics* graphics, const gdip::Pen* pen, float x, float y, float w, float h, float d,
                 bool squareCorner)
{
    gdip::GraphicsPath path(gdip::FillModeAlternate);
    GdipAddRoundRectPath(&path, x, y, w, h, d, squareCorner);
    graphics->DrawPath(pen, &path);
}

void FillFigureB(gdip::Graphics* graphics, const gdip::Brush* brush, float x, float y, float w, float h, float d,
                 bool squareCorner)
{
    gdip::GraphicsPath path(gdip::FillModeAlternate);
    GdipAddRoundRectPath(&path, x, y, w, h, d, squareCorner);
    graphics->FillPath(brush, &path);
}

}  // namespace

void GdipDrawRoundRectPath(gdip::Graphics* graphics, const gdip::Pen* pen, float x, float y, float w, float h,
                           float d)
{
    DrawFigureB(graphics, pen, x, y, w, h, d, false);
}

void GdipDrawRoundRectSquareCorner(gdip::Graphics* graphics, const gdip::Pen* pen, float x, float y, float w,
                                   float h, float d)
{
    DrawFigureB(graphics, pen, x, y, w, h, d, true);
}

void GdipFillRoundRectPath(gdip::Graphics* graphics, const gdip::Brush* brush, float x, float y, float w, float h,
                           float d)
{
    FillFigureB(graphics, brush, x, y, w, h, d, false);
}

void GdipFillRoundRectSquareCorner(gdip::Graphics* graphics, const gdip::Brush* brush, float x, float y, float w,
                                   float h, float d)
{
    FillFigureB(graphics, brush, x, y, w, h, d, true);
}

void GdipTextLabel(gdip::Graphics* graphics, const gdip::ARGB*, const CString& text, float x, float y,
                   float fontSize, int maxWidth)
{
    gdip::Font font("Arial", fontSize, gdip::FontStyleRegular, gdip::UnitPixel);
    // Measured in a 400 x 100 box without a format: a text wider than 400 pixels wraps.
    gdip::RectF box;
    graphics->MeasureString(text, text.GetLength(), &font, gdip::RectF(0, 0, 400, 100), &box);
    // A measured width of 120 against a maxWidth of 100 gives an excess of 20 and moves the box
    // left by 10; the text is neither shortened nor scaled.
    float excess = box.Width > float(maxWidth) ? box.Width - float(maxWidth) : 0.0f;
    float left = x + box.X - excess / 2;
    // The padding scales with the text height: 0.3 of it above and below, which makes the 1.4 in
    // height, and 0.3 at each side. A measured 100 x 20 gives a box of 112 x 28.
    float top = y + box.Y - 0.3f * box.Height;
    float width = box.Width + 0.6f * box.Height;
    float height = 1.4f * box.Height;
    float r = 0.2f * height;

    // At 270 degrees the gradient runs upwards, so the darker first colour is at the bottom. Both
    // colours have alpha 0xC8, which lets the background show through.
    gdip::LinearGradientBrush fill(gdip::RectF(left, top, width, height), gdip::Color(0xC8D2D2D2),
                                   gdip::Color(0xC8F0F0F0), 270.0f, false);
    fill.SetWrapMode(gdip::WrapModeTile);
    GdipRoundRectFill(graphics, &fill, left, top, width, height, r);
    gdip::Pen outline(gdip::Color(0xFFC0C0C0), 0.05f * box.Height);
    GdipRoundRectOutline(graphics, &outline, left, top, width, height, r);

    gdip::StringFormat format;
    format.SetAlignment(gdip::StringAlignmentCenter);
    format.SetLineAlignment(gdip::StringAlignmentCenter);
    gdip::SolidBrush ink{gdip::Color(0xFF404040)};
    // The text is centred on this point, slightly below the middle of the box, and the cast drops
    // the fraction to give a whole pixel: top 10 and height 20 give 27.5, hence 27, while the box
    // middle is 24.
    gdip::PointF origin(left + width / 2, float(int(top + 0.7f * box.Height + 0.1f * box.Height + 1.5f)));
    graphics->DrawString(text, text.GetLength(), &font, origin, &format, &ink);
}

void GdipRoundRectCaption(gdip::Graphics* graphics, const CString& text, float centreX, float topY, float size,
                          bool highlighted)
{
    float width = 4 * size;
    float left = centreX - width / 2;
    gdip::ARGB fill = highlighted ? 0xFFFF8080 : 0xFFFFFFFF;
    // The corner squares have side size / 2, so the visible radius is a quarter of the box height.
    GdipRoundRectFillColour(graphics, &fill, left, topY, width, size, size / 2);

    gdip::Font font("Arial", size, gdip::FontStyleRegular, gdip::UnitPixel);
    gdip::StringFormat format;
    format.SetAlignment(gdip::StringAlignmentCenter);
    format.SetLineAlignment(gdip::StringAlignmentCenter);
    graphics->SetTextRenderingHint(gdip::TextRenderingHintAntiAlias);
    gdip::SolidBrush ink{gdip::Color(0xFF000000)};
    // Not highlighted, the text may run past the box: twice its width about the same centre.
    gdip::RectF layout = highlighted ? gdip::RectF(left, topY, width, size)
                                     : gdip::RectF(centreX - width, topY, 2 * width, size);
    graphics->DrawString(text, text.GetLength(), &font, layout, &format, &ink);
}

void GdipDrawText(gdip::Graphics* graphics, const CString& text, const char* family, float size, gdip::ARGB colour,
                  gdip::StringAlignment alignment, gdip::StringAlignment lineAlignment,
                  const gdip::RectF* layout, int style, bool antiAlias)
{
    gdip::Font font(family, size, style, gdip::UnitPixel);
    gdip::StringFormat format;
    format.SetAlignment(alignment);
    format.SetLineAlignment(lineAlignment);
    gdip::SolidBrush ink{gdip::Color(colour)};
    if (antiAlias)
        graphics->SetTextRenderingHint(gdip::TextRenderingHintAntiAlias);
    // Length -1 makes GDI+ read up to the terminating null. The layout is dereferenced here, so it
    // must not be null.
    graphics->DrawString(text, -1, &font, *layout, &format, &ink);
    if (antiAlias)
        graphics->SetTextRenderingHint(gdip::TextRenderingHintSystemDefault);
}

gdip::RectF GdipMeasureText(gdip::Graphics* graphics, const CString& text, const char* family, float size,
                            int style, float layoutWidth)
{
    gdip::Font font(family, size, style, gdip::UnitPixel);
    gdip::RectF box(0, 0, 0, 0);
    // The status is checked so that a failed measurement yields zeros, whatever the call left in
    // box.
    if (graphics->MeasureString(text, text.GetLength(), &font, gdip::RectF(0, 0, layoutWidth, 100), &box) !=
        gdip::Ok)
        return gdip::RectF(0, 0, 0, 0);
    return box;
}

CGdipQualityGuard::CGdipQualityGuard(gdip::Graphics* graphics) : m_pGraphics(graphics)
{
    // Each setting is read before it is overwritten. Nested guards on one Graphics therefore
    // unwind correctly, the inner one restoring the outer one's values.
    m_smoothing = graphics->GetSmoothingMode();
    graphics->SetSmoothingMode(gdip::SmoothingModeHighQuality);
    m_textHint = graphics->GetTextRenderingHint();
    graphics->SetTextRenderingHint(gdip::TextRenderingHintAntiAlias);
}

CGdipQualityGuard::~CGdipQualityGuard()
{
    // The Graphics must still exist here, so it has to outlive the guard.
    m_pGraphics->SetSmoothingMode(m_smoothing);
    m_pGraphics->SetTextRenderingHint(m_textHint);
}
