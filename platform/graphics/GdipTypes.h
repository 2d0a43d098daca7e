// The value types and enumerations of the drawing model: colours, points, rectangles,
// status codes and the mode enumerations, with the numbers the stored designs and the
// component code use (smoothing "AntiAlias" is 4 whoever asks).
//
// Coordinates are float pixels of the world space of a Graphics (y down). Angles are
// degrees, clockwise on screen. Colours are ARGB with alpha in the top byte.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace gdip {

typedef float REAL;
typedef DWORD ARGB;
typedef WORD LANGID;
const LANGID LANG_NEUTRAL = 0;

// Outcome of every call of the model. Failures are never thrown: each object keeps its
// last failure for GetLastStatus.
enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
};

enum SmoothingMode {
    SmoothingModeInvalid = -1,
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4,
    SmoothingModeAntiAlias8x4 = 4,
    SmoothingModeAntiAlias8x8 = 5,
};

enum TextRenderingHint {
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2,
    TextRenderingHintAntiAliasGridFit = 3,
    TextRenderingHintAntiAlias = 4,
    TextRenderingHintClearTypeGridFit = 5,
};

enum InterpolationMode {
    InterpolationModeInvalid = -1,
    InterpolationModeDefault = 0,
    InterpolationModeLowQuality = 1,
    InterpolationModeHighQuality = 2,
    InterpolationModeBilinear = 3,
    InterpolationModeBicubic = 4,
    InterpolationModeNearestNeighbor = 5,
    InterpolationModeHighQualityBilinear = 6,
    InterpolationModeHighQualityBicubic = 7,
};

// Where pixel centres lie: None/HighSpeed/Default put them on whole coordinates (a
// one-pixel line at y = 5 covers row 5); Half/HighQuality put them on half coordinates.
enum PixelOffsetMode {
    PixelOffsetModeInvalid = -1,
    PixelOffsetModeDefault = 0,
    PixelOffsetModeHighSpeed = 1,
    PixelOffsetModeHighQuality = 2,
    PixelOffsetModeNone = 3,
    PixelOffsetModeHalf = 4,
};

enum CompositingMode {
    CompositingModeSourceOver = 0,
    CompositingModeSourceCopy = 1,
};

enum CompositingQuality {
    CompositingQualityInvalid = -1,
    CompositingQualityDefault = 0,
    CompositingQualityHighSpeed = 1,
    CompositingQualityHighQuality = 2,
    CompositingQualityGammaCorrected = 3,
    CompositingQualityAssumeLinear = 4,
};

enum MatrixOrder {
    MatrixOrderPrepend = 0,
    MatrixOrderAppend = 1,
};

enum CombineMode {
    CombineModeReplace = 0,
    CombineModeIntersect = 1,
    CombineModeUnion = 2,
    CombineModeXor = 3,
    CombineModeExclude = 4,
    CombineModeComplement = 5,
};

enum FillMode {
    FillModeAlternate = 0,
    FillModeWinding = 1,
};

enum CoordinateSpace {
    CoordinateSpaceWorld = 0,
    CoordinateSpacePage = 1,
    CoordinateSpaceDevice = 2,
};

enum Unit {
    UnitWorld = 0,
    UnitDisplay = 1,
    UnitPixel = 2,
    UnitPoint = 3,
    UnitInch = 4,
    UnitDocument = 5,
    UnitMillimeter = 6,
};

enum DashStyle {
    DashStyleSolid = 0,
    DashStyleDash = 1,
    DashStyleDot = 2,
    DashStyleDashDot = 3,
    DashStyleDashDotDot = 4,
    DashStyleCustom = 5,
};

enum DashCap {
    DashCapFlat = 0,
    DashCapRound = 2,
    DashCapTriangle = 3,
};

enum LineCap {
    LineCapFlat = 0,
    LineCapSquare = 1,
    LineCapRound = 2,
    LineCapTriangle = 3,
    LineCapNoAnchor = 0x10,
    LineCapSquareAnchor = 0x11,
    LineCapRoundAnchor = 0x12,
    LineCapDiamondAnchor = 0x13,
    LineCapArrowAnchor = 0x14,
    LineCapCustom = 0xff,
};

enum LineJoin {
    LineJoinMiter = 0,
    LineJoinBevel = 1,
    LineJoinRound = 2,
    LineJoinMiterClipped = 3,
};

enum PenAlignment {
    PenAlignmentCenter = 0,
    PenAlignmentInset = 1,
};

enum WrapMode {
    WrapModeTile = 0,
    WrapModeTileFlipX = 1,
    WrapModeTileFlipY = 2,
    WrapModeTileFlipXY = 3,
    WrapModeClamp = 4,
};

enum LinearGradientMode {
    LinearGradientModeHorizontal = 0,
    LinearGradientModeVertical = 1,
    LinearGradientModeForwardDiagonal = 2,
    LinearGradientModeBackwardDiagonal = 3,
};

enum BrushType {
    BrushTypeSolidColor = 0,
    BrushTypeHatchFill = 1,
    BrushTypeTextureFill = 2,
    BrushTypePathGradient = 3,
    BrushTypeLinearGradient = 4,
};

enum FontStyle {
    FontStyleRegular = 0,
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleBoldItalic = 3,
    FontStyleUnderline = 4,
    FontStyleStrikeout = 8,
};

enum StringFormatFlags {
    StringFormatFlagsDirectionRightToLeft = 0x0001,
    StringFormatFlagsDirectionVertical = 0x0002,
    StringFormatFlagsNoFitBlackBox = 0x0004,
    StringFormatFlagsDisplayFormatControl = 0x0020,
    StringFormatFlagsNoFontFallback = 0x0400,
    StringFormatFlagsMeasureTrailingSpaces = 0x0800,
    StringFormatFlagsNoWrap = 0x1000,
    StringFormatFlagsLineLimit = 0x2000,
    StringFormatFlagsNoClip = 0x4000,
};

enum StringAlignment {
    StringAlignmentNear = 0,
    StringAlignmentCenter = 1,
    StringAlignmentFar = 2,
};

enum StringTrimming {
    StringTrimmingNone = 0,
    StringTrimmingCharacter = 1,
    StringTrimmingWord = 2,
    StringTrimmingEllipsisCharacter = 3,
    StringTrimmingEllipsisWord = 4,
    StringTrimmingEllipsisPath = 5,
};

enum ColorMatrixFlags {
    ColorMatrixFlagsDefault = 0,
    ColorMatrixFlagsSkipGrays = 1,
    ColorMatrixFlagsAltGray = 2,
};

enum ColorAdjustType {
    ColorAdjustTypeDefault = 0,
    ColorAdjustTypeBitmap = 1,
    ColorAdjustTypeBrush = 2,
    ColorAdjustTypePen = 3,
    ColorAdjustTypeText = 4,
};

// Point types of a path: the low three bits say what the point is, the flags above
// them mark the end of a closed figure.
enum PathPointType {
    PathPointTypeStart = 0,
    PathPointTypeLine = 1,
    PathPointTypeBezier = 3,
    PathPointTypePathTypeMask = 0x07,
    PathPointTypeDashMode = 0x10,
    PathPointTypePathMarker = 0x20,
    PathPointTypeCloseSubpath = 0x80,
};

// Pixel formats of images. Storage is always 32-bit premultiplied ARGB; the format
// says what the image was made as or decoded from.
typedef int PixelFormat;
const PixelFormat PixelFormatUndefined = 0;
const PixelFormat PixelFormat24bppRGB = 0x00021808;
const PixelFormat PixelFormat32bppRGB = 0x00022009;
const PixelFormat PixelFormat32bppARGB = 0x0026200A;
const PixelFormat PixelFormat32bppPARGB = 0x000E200B;

// Flatness of curve flattening, in device pixels.
const REAL FlatnessDefault = 0.25f;

struct PointF {
    REAL X = 0, Y = 0;
    PointF() = default;
    PointF(REAL x, REAL y) : X(x), Y(y) {}
    PointF operator+(const PointF& o) const { return PointF(X + o.X, Y + o.Y); }
    PointF operator-(const PointF& o) const { return PointF(X - o.X, Y - o.Y); }
    bool Equals(const PointF& o) const { return X == o.X && Y == o.Y; }
};

struct Point {
    int X = 0, Y = 0;
    Point() = default;
    Point(int x, int y) : X(x), Y(y) {}
    bool Equals(const Point& o) const { return X == o.X && Y == o.Y; }
};

struct SizeF {
    REAL Width = 0, Height = 0;
    SizeF() = default;
    SizeF(REAL w, REAL h) : Width(w), Height(h) {}
    bool Empty() const { return Width == 0 && Height == 0; }
};

struct Size {
    int Width = 0, Height = 0;
    Size() = default;
    Size(int w, int h) : Width(w), Height(h) {}
};

struct Rect;

// X, Y of the top-left corner, then width and height (which may be negative where a
// caller says so; IsEmptyArea is true for those).
struct RectF {
    REAL X = 0, Y = 0, Width = 0, Height = 0;
    RectF() = default;
    RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
    RectF(const PointF& p, const SizeF& s) : X(p.X), Y(p.Y), Width(s.Width), Height(s.Height) {}
    inline RectF(const Rect& r);

    REAL GetLeft() const { return X; }
    REAL GetTop() const { return Y; }
    REAL GetRight() const { return X + Width; }
    REAL GetBottom() const { return Y + Height; }
    void GetLocation(PointF* p) const { *p = PointF(X, Y); }
    void GetSize(SizeF* s) const { *s = SizeF(Width, Height); }
    bool IsEmptyArea() const { return Width <= 0 || Height <= 0; }
    bool Equals(const RectF& r) const
    {
        return X == r.X && Y == r.Y && Width == r.Width && Height == r.Height;
    }
    bool Contains(REAL x, REAL y) const
    {
        return x >= X && x < X + Width && y >= Y && y < Y + Height;
    }
    bool Contains(const PointF& p) const { return Contains(p.X, p.Y); }
    void Inflate(REAL dx, REAL dy) { X -= dx; Y -= dy; Width += 2 * dx; Height += 2 * dy; }
    void Offset(REAL dx, REAL dy) { X += dx; Y += dy; }
    bool IntersectsWith(const RectF& r) const
    {
        return GetLeft() < r.GetRight() && GetTop() < r.GetBottom() &&
               GetRight() > r.GetLeft() && GetBottom() > r.GetTop();
    }
    // Answers false (and an empty result) when a and b do not overlap.
    static bool Intersect(RectF& out, const RectF& a, const RectF& b);
    static bool Union(RectF& out, const RectF& a, const RectF& b);
    bool Intersect(const RectF& r) { return Intersect(*this, *this, r); }
};

struct Rect {
    int X = 0, Y = 0, Width = 0, Height = 0;
    Rect() = default;
    Rect(int x, int y, int w, int h) : X(x), Y(y), Width(w), Height(h) {}
    int GetLeft() const { return X; }
    int GetTop() const { return Y; }
    int GetRight() const { return X + Width; }
    int GetBottom() const { return Y + Height; }
    bool IsEmptyArea() const { return Width <= 0 || Height <= 0; }
    bool Equals(const Rect& r) const
    {
        return X == r.X && Y == r.Y && Width == r.Width && Height == r.Height;
    }
};

inline RectF::RectF(const Rect& r) : X(REAL(r.X)), Y(REAL(r.Y)), Width(REAL(r.Width)), Height(REAL(r.Height)) {}

// A colour of the model: ARGB, alpha in the top byte.
class Color {
public:
    enum : ARGB {
        Black = 0xFF000000,
        White = 0xFFFFFFFF,
        Red = 0xFFFF0000,
        Green = 0xFF008000,
        Lime = 0xFF00FF00,
        Blue = 0xFF0000FF,
        Yellow = 0xFFFFFF00,
        Gray = 0xFF808080,
        Transparent = 0x00FFFFFF,
    };
    enum { AlphaShift = 24, RedShift = 16, GreenShift = 8, BlueShift = 0 };

    Color() : m_argb(Black) {}
    Color(ARGB argb) : m_argb(argb) {}
    Color(BYTE r, BYTE g, BYTE b) : m_argb(MakeARGB(255, r, g, b)) {}
    Color(BYTE a, BYTE r, BYTE g, BYTE b) : m_argb(MakeARGB(a, r, g, b)) {}

    BYTE GetA() const { return BYTE(m_argb >> AlphaShift); }
    BYTE GetR() const { return BYTE(m_argb >> RedShift); }
    BYTE GetG() const { return BYTE(m_argb >> GreenShift); }
    BYTE GetB() const { return BYTE(m_argb >> BlueShift); }
    BYTE GetAlpha() const { return GetA(); }
    BYTE GetRed() const { return GetR(); }
    BYTE GetGreen() const { return GetG(); }
    BYTE GetBlue() const { return GetB(); }
    ARGB GetValue() const { return m_argb; }
    void SetValue(ARGB argb) { m_argb = argb; }

    // The platform's colour reference 0x00BBGGRR; the alpha of the result is 255.
    void SetFromCOLORREF(COLORREF rgb)
    {
        m_argb = MakeARGB(255, BYTE(rgb), BYTE(rgb >> 8), BYTE(rgb >> 16));
    }
    COLORREF ToCOLORREF() const { return COLORREF(GetR()) | COLORREF(GetG()) << 8 | COLORREF(GetB()) << 16; }

    static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b)
    {
        return ARGB(a) << AlphaShift | ARGB(r) << RedShift | ARGB(g) << GreenShift | ARGB(b);
    }

private:
    ARGB m_argb;
};

// Conversions between the model's ARGB and colour references (0x00BBGGRR).
inline COLORREF ArgbToColorRef(ARGB argb) { return Color(argb).ToCOLORREF(); }
inline ARGB ColorRefToArgb(COLORREF rgb, BYTE alpha = 255)
{
    return Color::MakeARGB(alpha, BYTE(rgb), BYTE(rgb >> 8), BYTE(rgb >> 16));
}

// Class id of an image encoder (see Image.h: GetImageEncoders).
struct CLSID {
    DWORD Data1 = 0;
    WORD Data2 = 0, Data3 = 0;
    BYTE Data4[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    bool operator==(const CLSID& o) const;
    bool operator!=(const CLSID& o) const { return !(*this == o); }
};

}  // namespace gdip

// The platform's colour-reference helpers.
inline COLORREF RGB(BYTE r, BYTE g, BYTE b) { return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16; }
inline BYTE GetRValue(COLORREF c) { return BYTE(c); }
inline BYTE GetGValue(COLORREF c) { return BYTE(c >> 8); }
inline BYTE GetBValue(COLORREF c) { return BYTE(c >> 16); }
