// Brushes of the drawing model: solid, linear gradient, path gradient and texture.
// Brush geometry is in world units of the Graphics that fills with it; each brush can
// carry its own transform (brush space to world).
#pragma once

#include <memory>
#include <vector>

#include "platform/graphics/GdipTypes.h"
#include "platform/graphics/GraphicsPath.h"
#include "platform/graphics/Matrix.h"

namespace gdip {

class Image;
class ImageAttributes;
struct ImagePixels;

class Brush {
public:
    virtual ~Brush() = default;
    virtual Brush* Clone() const = 0;
    BrushType GetType() const { return m_type; }
    Status GetLastStatus() { Status s = m_lastStatus; m_lastStatus = Ok; return s; }

protected:
    explicit Brush(BrushType type) : m_type(type) {}
    Brush(const Brush&) = default;
    Brush& operator=(const Brush&) = delete;
    Status SetStatus(Status s) { if (s != Ok) m_lastStatus = s; return s; }

    BrushType m_type;
    Status m_lastStatus = Ok;
};

class SolidBrush : public Brush {
public:
    explicit SolidBrush(const Color& color) : Brush(BrushTypeSolidColor), m_color(color) {}
    Brush* Clone() const override { return new SolidBrush(*this); }
    Status GetColor(Color* color) const;
    Status SetColor(const Color& color) { m_color = color; return Ok; }
    ARGB Argb() const { return m_color.GetValue(); }

private:
    SolidBrush(const SolidBrush&) = default;
    Color m_color;
};

// Shared transform operations of the brushes that have one.
class TransformableBrush : public Brush {
public:
    Status SetTransform(const Matrix* matrix);
    Status GetTransform(Matrix* matrix) const;
    Status ResetTransform() { return m_transform.Reset(); }
    Status MultiplyTransform(const Matrix* matrix, MatrixOrder order = MatrixOrderPrepend);
    Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
    Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
    Status RotateTransform(REAL angle, MatrixOrder order = MatrixOrderPrepend);
    Status SetWrapMode(WrapMode mode);
    WrapMode GetWrapMode() const { return m_wrapMode; }
    const Matrix& Transform() const { return m_transform; }

protected:
    TransformableBrush(BrushType type, WrapMode wrap) : Brush(type), m_wrapMode(wrap) {}
    TransformableBrush(const TransformableBrush&) = default;

    Matrix m_transform;
    WrapMode m_wrapMode;
};

// Two colours along an axis: colour 1 where the axis starts, colour 2 where it ends,
// constant along the lines across it, repeated beyond the ends by the wrap mode (tile).
class LinearGradientBrush : public TransformableBrush {
public:
    LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& color1, const Color& color2);
    LinearGradientBrush(const RectF& rect, const Color& color1, const Color& color2, LinearGradientMode mode);
    // The angle (degrees clockwise from +x) gives the direction of the colour change; the
    // axis runs from the rectangle corner the gradient starts in to the opposite corner.
    // With isAngleScalable the angle is taken in the rectangle scaled to a unit square.
    LinearGradientBrush(const RectF& rect, const Color& color1, const Color& color2, REAL angle,
                        bool isAngleScalable = false);
    Brush* Clone() const override { return new LinearGradientBrush(*this); }

    Status SetLinearColors(const Color& color1, const Color& color2);
    Status GetLinearColors(Color* colors) const;
    Status GetRectangle(RectF* rect) const;
    // Blend factors (0 = colour 1, 1 = colour 2) at positions 0..1 along the axis.
    Status SetBlend(const REAL* factors, const REAL* positions, int count);
    // Preset colours at positions 0..1 (first position 0, last 1).
    Status SetInterpolationColors(const Color* colors, const REAL* positions, int count);
    Status SetGammaCorrection(bool on) { m_gamma = on; return Ok; }

    // For the renderer: axis end points in brush space and the colour stops.
    PointF AxisStart() const { return m_p1; }
    PointF AxisEnd() const { return m_p2; }
    struct Stop { REAL position; ARGB color; };
    std::vector<Stop> Stops() const;

private:
    LinearGradientBrush(const LinearGradientBrush&) = default;
    void SetAxisFromDirection(double nx, double ny);

    RectF m_rect;
    PointF m_p1, m_p2;
    ARGB m_colors[2];
    std::vector<REAL> m_blendFactors, m_blendPositions;
    std::vector<ARGB> m_presetColors;
    std::vector<REAL> m_presetPositions;
    bool m_gamma = false;
};

// Colours from a centre point out to the boundary of a path: the centre colour inside
// the focus (the path scaled by the focus scales about the centre), blending to the
// surround colour at the boundary along every ray from the centre; nothing outside.
class PathGradientBrush : public TransformableBrush {
public:
    explicit PathGradientBrush(const GraphicsPath* path);
    PathGradientBrush(const PointF* points, int count, WrapMode wrapMode = WrapModeClamp);
    Brush* Clone() const override { return new PathGradientBrush(*this); }

    Status SetCenterColor(const Color& color) { m_centerColor = color.GetValue(); return Ok; }
    Status GetCenterColor(Color* color) const;
    // count in: colours given; out: colours taken. More colours than path points fail.
    // Surround colours follow the path's points; a path with curves takes the first one.
    Status SetSurroundColors(const Color* colors, int* count);
    Status GetSurroundColors(Color* colors, int* count) const;
    int GetSurroundColorCount() const { return int(m_surround.size()); }
    int GetPointCount() const { return m_path.GetPointCount(); }
    // Default: the centroid of the area the path encloses.
    Status SetCenterPoint(const PointF& point);
    Status GetCenterPoint(PointF* point) const;
    Status SetFocusScales(REAL xScale, REAL yScale);
    Status GetFocusScales(REAL* xScale, REAL* yScale) const;
    Status GetRectangle(RectF* rect) const;

    const GraphicsPath& Path() const { return m_path; }
    ARGB CenterArgb() const { return m_centerColor; }
    const std::vector<ARGB>& SurroundArgb() const { return m_surround; }
    PointF Center() const { return m_center; }
    REAL FocusX() const { return m_focusX; }
    REAL FocusY() const { return m_focusY; }

private:
    PathGradientBrush(const PathGradientBrush&) = default;
    void Init();

    GraphicsPath m_path;
    ARGB m_centerColor = Color::White;
    std::vector<ARGB> m_surround;
    PointF m_center;
    REAL m_focusX = 0, m_focusY = 0;
};

// Fills with copies of an image (or of a part of it) laid from the world origin.
class TextureBrush : public TransformableBrush {
public:
    explicit TextureBrush(Image* image, WrapMode wrapMode = WrapModeTile);
    TextureBrush(Image* image, WrapMode wrapMode, const RectF& sourceRect);
    TextureBrush(Image* image, const RectF& sourceRect, const ImageAttributes* attributes = nullptr);
    ~TextureBrush() override;
    Brush* Clone() const override { return new TextureBrush(*this); }

    // A new image with the brush's pixels; the caller deletes it.
    Image* GetImage() const;
    const std::shared_ptr<ImagePixels>& Pixels() const { return m_pixels; }

private:
    TextureBrush(const TextureBrush&) = default;
    void Init(Image* image, const RectF* sourceRect, const ImageAttributes* attributes);

    std::shared_ptr<ImagePixels> m_pixels;
};

}  // namespace gdip
