#include "gui_base/GdipHelpers.h"

#include "platform/graphics/Graphics.h"

void GdipAddRoundRectFigure(gdip::GraphicsPath* path, float x, float y, float w, float h, float r)
{
    path->StartFigure();
    path->AddArc(x, y, r, r, 180, 90);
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

void GdipTextLabel(gdip::Graphics* graphics, const gdip::ARGB*, const CString& text, float x, float y,
                   float fontSize, int maxWidth)
{
    gdip::Font font("Arial", fontSize, gdip::FontStyleRegular, gdip::UnitPixel);
    // Measured in a 400 x 100 box without a format: a text wider than 400 pixels wraps.
    gdip::RectF box;
    graphics->MeasureString(text, text.GetLength(), &font, gdip::RectF(0, 0, 400, 100), &box);
    float excess = box.Width > float(maxWidth) ? box.Width - float(maxWidth) : 0.0f;
    float left = x + box.X - excess / 2;
    float top = y + box.Y - 0.3f * box.Height;
    float width = box.Width + 0.6f * box.Height;
    float height = 1.4f * box.Height;
    float r = 0.2f * height;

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
    gdip::PointF origin(left + width / 2, float(int(top + 0.7f * box.Height + 0.1f * box.Height + 1.5f)));
    graphics->DrawString(text, text.GetLength(), &font, origin, &format, &ink);
}
