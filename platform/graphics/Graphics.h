// The drawing surface of the model. A Graphics draws into an image (off screen) or, made
// by the window layer, into a window's paint buffer; both draw the same pixels.
//
// World coordinates are float pixels transformed by the world transform; pixel centres
// lie on whole coordinates (a one-pixel line at y = 5 fills row 5; FillRectangle(0, 0,
// 10, 10) fills pixels 0 to 9). Shapes are drawn aliased unless the smoothing mode says
// AntiAlias or HighQuality. The clip is kept in device pixels; GetClip answers it in the
// current world coordinates.
//
// Nothing throws: every call answers a Status and keeps its last failure for
// GetLastStatus. Text is 8-bit (Windows-1252) as everywhere in the system; length -1
// means up to the terminating NUL.
//
// Not thread-safe: one thread draws on one Graphics at a time.
#pragma once

#include <memory>

#include "platform/graphics/Brush.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GdipTypes.h"
#include "platform/graphics/GraphicsPath.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Matrix.h"
#include "platform/graphics/Pen.h"
#include "platform/graphics/Region.h"

namespace gdip {

typedef UINT GraphicsState;

class Graphics {
public:
    explicit Graphics(Image* image);
    static Graphics* FromImage(Image* image) { return new Graphics(image); }
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    Status GetLastStatus();
    Status Flush();
    // Size of the target in pixels.
    int TargetWidth() const;
    int TargetHeight() const;

    // Rendering state; every setter leaves GetX answering what was set.
    Status SetSmoothingMode(SmoothingMode mode);
    SmoothingMode GetSmoothingMode() const;
    Status SetTextRenderingHint(TextRenderingHint hint);
    TextRenderingHint GetTextRenderingHint() const;
    Status SetInterpolationMode(InterpolationMode mode);
    InterpolationMode GetInterpolationMode() const;
    Status SetPixelOffsetMode(PixelOffsetMode mode);
    PixelOffsetMode GetPixelOffsetMode() const;
    Status SetCompositingMode(CompositingMode mode);
    CompositingMode GetCompositingMode() const;
    Status SetCompositingQuality(CompositingQuality quality);
    CompositingQuality GetCompositingQuality() const;
    // The page is the device: unit Display (pixels), scale 1, 96 dpi.
    Unit GetPageUnit() const { return UnitDisplay; }
    REAL GetPageScale() const { return 1; }
    REAL GetDpiX() const { return 96; }
    REAL GetDpiY() const { return 96; }

    Status SetTransform(const Matrix* matrix);
    Status GetTransform(Matrix* matrix) const;
    Status ResetTransform();
    Status MultiplyTransform(const Matrix* matrix, MatrixOrder order = MatrixOrderPrepend);
    Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
    Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
    Status RotateTransform(REAL angle, MatrixOrder order = MatrixOrderPrepend);
    Status TransformPoints(CoordinateSpace destSpace, CoordinateSpace srcSpace, PointF* points, int count);

    Status SetClip(const Graphics* g, CombineMode mode = CombineModeReplace);
    Status SetClip(const RectF& rect, CombineMode mode = CombineModeReplace);
    Status SetClip(const Rect& rect, CombineMode mode = CombineModeReplace);
    Status SetClip(const GraphicsPath* path, CombineMode mode = CombineModeReplace);
    Status SetClip(const Region* region, CombineMode mode = CombineModeReplace);
    Status IntersectClip(const RectF& rect) { return SetClip(rect, CombineModeIntersect); }
    Status IntersectClip(const Region* region) { return SetClip(region, CombineModeIntersect); }
    Status ExcludeClip(const RectF& rect) { return SetClip(rect, CombineModeExclude); }
    Status ExcludeClip(const Region* region) { return SetClip(region, CombineModeExclude); }
    Status ResetClip();
    Status TranslateClip(REAL dx, REAL dy);
    // Infinite when no clip is set.
    Status GetClip(Region* region) const;
    Status GetClipBounds(RectF* rect) const;
    // The clip bounds within the target.
    Status GetVisibleClipBounds(RectF* rect) const;
    bool IsClipEmpty() const;
    bool IsVisible(REAL x, REAL y) const;
    bool IsVisible(const PointF& p) const { return IsVisible(p.X, p.Y); }
    bool IsVisible(const RectF& rect) const;

    // Saves transform, clip and the rendering state; Restore returns to it and drops the
    // states saved after it.
    GraphicsState Save();
    Status Restore(GraphicsState state);

    // Fills the clip with the colour, replacing what is there.
    Status Clear(const Color& color);

    Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
    Status DrawLine(const Pen* pen, const PointF& a, const PointF& b) { return DrawLine(pen, a.X, a.Y, b.X, b.Y); }
    Status DrawLine(const Pen* pen, int x1, int y1, int x2, int y2)
    {
        return DrawLine(pen, REAL(x1), REAL(y1), REAL(x2), REAL(y2));
    }
    Status DrawLine(const Pen* pen, const Point& a, const Point& b) { return DrawLine(pen, a.X, a.Y, b.X, b.Y); }
    Status DrawLines(const Pen* pen, const PointF* points, int count);
    Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
    Status DrawRectangle(const Pen* pen, const RectF& r) { return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height); }
    Status DrawRectangle(const Pen* pen, int x, int y, int width, int height)
    {
        return DrawRectangle(pen, REAL(x), REAL(y), REAL(width), REAL(height));
    }
    Status DrawRectangle(const Pen* pen, const Rect& r) { return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height); }
    Status DrawRectangles(const Pen* pen, const RectF* rects, int count);
    Status DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
    Status DrawEllipse(const Pen* pen, const RectF& r) { return DrawEllipse(pen, r.X, r.Y, r.Width, r.Height); }
    Status DrawEllipse(const Pen* pen, int x, int y, int width, int height)
    {
        return DrawEllipse(pen, REAL(x), REAL(y), REAL(width), REAL(height));
    }
    Status DrawArc(const Pen* pen, REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
    Status DrawArc(const Pen* pen, const RectF& r, REAL startAngle, REAL sweepAngle)
    {
        return DrawArc(pen, r.X, r.Y, r.Width, r.Height, startAngle, sweepAngle);
    }
    Status DrawPie(const Pen* pen, REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
    Status DrawPolygon(const Pen* pen, const PointF* points, int count);
    Status DrawCurve(const Pen* pen, const PointF* points, int count, REAL tension = 0.5f);
    Status DrawClosedCurve(const Pen* pen, const PointF* points, int count, REAL tension = 0.5f);
    Status DrawBezier(const Pen* pen, const PointF& p1, const PointF& p2, const PointF& p3, const PointF& p4);
    Status DrawBeziers(const Pen* pen, const PointF* points, int count);
    Status DrawPath(const Pen* pen, const GraphicsPath* path);

    Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    Status FillRectangle(const Brush* brush, const RectF& r) { return FillRectangle(brush, r.X, r.Y, r.Width, r.Height); }
    Status FillRectangle(const Brush* brush, int x, int y, int width, int height)
    {
        return FillRectangle(brush, REAL(x), REAL(y), REAL(width), REAL(height));
    }
    Status FillRectangle(const Brush* brush, const Rect& r) { return FillRectangle(brush, r.X, r.Y, r.Width, r.Height); }
    Status FillRectangles(const Brush* brush, const RectF* rects, int count);
    Status FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
    Status FillEllipse(const Brush* brush, const RectF& r) { return FillEllipse(brush, r.X, r.Y, r.Width, r.Height); }
    Status FillEllipse(const Brush* brush, int x, int y, int width, int height)
    {
        return FillEllipse(brush, REAL(x), REAL(y), REAL(width), REAL(height));
    }
    Status FillPie(const Brush* brush, REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
    Status FillPolygon(const Brush* brush, const PointF* points, int count, FillMode mode = FillModeAlternate);
    Status FillClosedCurve(const Brush* brush, const PointF* points, int count, FillMode mode = FillModeAlternate,
                           REAL tension = 0.5f);
    Status FillPath(const Brush* brush, const GraphicsPath* path);
    Status FillRegion(const Brush* brush, const Region* region);

    // Text in a layout rectangle: wrapped at its width (unless NoWrap; a width of 0 does
    // not wrap), aligned both ways by the format, clipped to the rectangle unless NoClip
    // (a height of 0 neither aligns vertically nor clips). Without a format the text is
    // near-aligned. The default format keeps one sixth of an em free at both sides.
    Status DrawString(const char* text, int length, const Font* font, const RectF& layoutRect,
                      const StringFormat* format, const Brush* brush);
    // Text at a point: the format's alignments place the text about the point.
    Status DrawString(const char* text, int length, const Font* font, const PointF& origin,
                      const StringFormat* format, const Brush* brush);
    Status DrawString(const char* text, int length, const Font* font, const PointF& origin, const Brush* brush)
    {
        return DrawString(text, length, font, origin, nullptr, brush);
    }
    // The box the text takes when drawn with the same arguments; codepointsFitted (letters,
    // LetterCount) and linesFilled count what fits in the layout rectangle.
    Status MeasureString(const char* text, int length, const Font* font, const RectF& layoutRect,
                         const StringFormat* format, RectF* boundingBox, int* codepointsFitted = nullptr,
                         int* linesFilled = nullptr) const;
    Status MeasureString(const char* text, int length, const Font* font, const RectF& layoutRect,
                         RectF* boundingBox) const
    {
        return MeasureString(text, length, font, layoutRect, nullptr, boundingBox);
    }
    Status MeasureString(const char* text, int length, const Font* font, const PointF& origin,
                         const StringFormat* format, RectF* boundingBox) const;
    Status MeasureString(const char* text, int length, const Font* font, const PointF& origin,
                         RectF* boundingBox) const
    {
        return MeasureString(text, length, font, origin, nullptr, boundingBox);
    }
    Status MeasureString(const char* text, int length, const Font* font, const SizeF& layoutSize,
                         const StringFormat* format, SizeF* size, int* codepointsFitted = nullptr,
                         int* linesFilled = nullptr) const;

    // Images: at a point 1:1, into a rectangle (scaled), or a source rectangle (in image
    // pixels) into a destination rectangle, optionally through image attributes.
    Status DrawImage(Image* image, REAL x, REAL y);
    Status DrawImage(Image* image, const PointF& p) { return DrawImage(image, p.X, p.Y); }
    Status DrawImage(Image* image, int x, int y) { return DrawImage(image, REAL(x), REAL(y)); }
    Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height);
    Status DrawImage(Image* image, const RectF& r) { return DrawImage(image, r.X, r.Y, r.Width, r.Height); }
    Status DrawImage(Image* image, const Rect& r)
    {
        return DrawImage(image, REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height));
    }
    // Part of the image 1:1 at (x, y).
    Status DrawImage(Image* image, REAL x, REAL y, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight,
                     Unit srcUnit);
    Status DrawImage(Image* image, const RectF& destRect, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight,
                     Unit srcUnit, const ImageAttributes* attributes = nullptr);
    Status DrawImage(Image* image, const Rect& destRect, int srcx, int srcy, int srcwidth, int srcheight,
                     Unit srcUnit, const ImageAttributes* attributes = nullptr)
    {
        return DrawImage(image, RectF(destRect), REAL(srcx), REAL(srcy), REAL(srcwidth), REAL(srcheight), srcUnit,
                         attributes);
    }
    // At whole pixels, honouring only the translation of the world transform (WrongState
    // when the transform does more).
    Status DrawCachedBitmap(CachedBitmap* cached, int x, int y);

    // The implementation (opaque outside the model).
    struct Impl;
    Impl* GetImpl() const { return m_impl.get(); }
    explicit Graphics(std::unique_ptr<Impl> impl);

private:
    Status SetStatus(Status s) const;

    std::unique_ptr<Impl> m_impl;
    mutable Status m_lastStatus = Ok;
};

}  // namespace gdip
