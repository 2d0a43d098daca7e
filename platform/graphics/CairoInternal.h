// Inside of the drawing model: pixel storage, the Graphics state and the cairo helpers.
// Only the model's own sources and the window layer include this header.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Region.h"

namespace gdip {

// 32-bit premultiplied ARGB pixels in a cairo image surface (native-endian words, so a
// pixel read as uint32_t is 0xAARRGGBB premultiplied).
struct ImagePixels {
    cairo_surface_t* surface = nullptr;
    int width = 0, height = 0;

    ImagePixels(int w, int h);
    ~ImagePixels();
    ImagePixels(const ImagePixels&) = delete;
    ImagePixels& operator=(const ImagePixels&) = delete;

    bool Ok() const { return surface != nullptr; }
    uint32_t* Row(int y);
    const uint32_t* Row(int y) const;
    // A copy of the rectangle (inside the image).
    std::shared_ptr<ImagePixels> Copy(int x, int y, int w, int h) const;
};

// The channels of a straight ARGB colour as cairo takes them, each in [0, 1].
struct CairoRgba {
    double r, g, b, a;
};
inline CairoRgba ToCairoRgba(ARGB c)
{
    return {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, (c >> 24) / 255.0};
}

// Straight ARGB <-> premultiplied words.
uint32_t Premultiply(ARGB argb);
ARGB Unpremultiply(uint32_t p);

// A region in some coordinate space: a tree of shapes joined by combine modes.
struct RegionNode {
    enum Kind { Infinite, Empty, Shape, Combined };
    Kind kind = Infinite;
    GraphicsPath path;  // Shape
    CombineMode mode = CombineModeReplace;  // Combined
    std::shared_ptr<const RegionNode> left, right;

    static std::shared_ptr<const RegionNode> MakeInfinite();
    static std::shared_ptr<const RegionNode> MakeEmpty();
    static std::shared_ptr<const RegionNode> MakeShape(const GraphicsPath& path);
    // Combines with the simplifications that keep trees small (Intersect with Infinite...).
    static std::shared_ptr<const RegionNode> Combine(const std::shared_ptr<const RegionNode>& a,
                                                     const std::shared_ptr<const RegionNode>& b, CombineMode mode);
    static std::shared_ptr<const RegionNode> Transformed(const std::shared_ptr<const RegionNode>& n,
                                                         const Matrix& m);
};

// Renders a region into an A8 mask of w x h pixels; (ox, oy) is the mask's top-left in the
// region's coordinates. Aliased, as clip regions are.
cairo_surface_t* RenderRegionMask(const RegionNode& node, int w, int h, double ox, double oy);
// Bounds that surely hold the region (exact for shapes and unions of shapes).
bool RegionOuterBounds(const RegionNode& node, double* l, double* t, double* r, double* b, bool* exact);
bool RegionContains(const RegionNode& node, double x, double y);
// Pixel bounds (right and bottom exclusive) of the covered part of an A8 mask.
bool MaskPixelBounds(cairo_surface_t* mask, int* l, int* t, int* r, int* b);

// Appends a path's figures to the cairo path in the current user space.
void AppendPath(cairo_t* cr, const GraphicsPath& path);

// A cairo source for a brush (null for an unusable brush); the caller destroys it.
// halfPixel: the user space is the shape space, half a pixel off the device grid, so
// that texture pixels are sampled at their centres.
cairo_pattern_t* CreateBrushPattern(const Brush* brush, bool halfPixel);

struct Graphics::Impl {
    cairo_surface_t* target = nullptr;  // referenced
    std::shared_ptr<ImagePixels> pixels;  // keeps an image target alive
    cairo_t* cr = nullptr;
    int width = 0, height = 0;

    Matrix world;
    std::shared_ptr<const RegionNode> clip;  // in device pixels
    SmoothingMode smoothing = SmoothingModeDefault;
    TextRenderingHint textHint = TextRenderingHintSystemDefault;
    InterpolationMode interpolation = InterpolationModeBilinear;
    PixelOffsetMode pixelOffset = PixelOffsetModeDefault;
    CompositingMode compositing = CompositingModeSourceOver;
    CompositingQuality compositingQuality = CompositingQualityDefault;

    struct Saved {
        GraphicsState id;
        Matrix world;
        std::shared_ptr<const RegionNode> clip;
        SmoothingMode smoothing;
        TextRenderingHint textHint;
        InterpolationMode interpolation;
        PixelOffsetMode pixelOffset;
        CompositingMode compositing;
        CompositingQuality compositingQuality;
    };
    std::vector<Saved> saved;
    GraphicsState nextState = 1;

    // Clip as applied to cr: rebuilt when the clip changes.
    bool clipApplied = false;
    cairo_surface_t* clipMask = nullptr;  // complex clips: A8 mask of the target's size
    int maskL = 0, maskT = 0, maskR = 0, maskB = 0;  // pixel bounds of the mask's coverage

    Impl(cairo_surface_t* surface, std::shared_ptr<ImagePixels> keep);
    ~Impl();

    bool Antialias() const;
    bool TextAntialias() const;
    // User space of shapes: world (the identity for a path already in device pixels), moved
    // half a pixel so that pixel centres lie on whole coordinates (unless the pixel offset
    // mode says Half).
    void SetShapeMatrix(bool devicePath = false);
    // User space of images and text: the world transform itself.
    void SetWorldMatrix();
    void ClipChanged();
    void ApplyClip();
    bool ClipIsEmpty() const;
    // Runs a drawing operation through the clip: cairo's own clip for shapes that it can
    // express, a group masked by the clip's mask otherwise.
    template <class F>
    void Draw(F&& draw)
    {
        ApplyClip();
        cairo_set_operator(cr, compositing == CompositingModeSourceCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
        if (!clipMask) {
            draw();
            return;
        }
        cairo_operator_t op = cairo_get_operator(cr);
        cairo_save(cr);
        cairo_push_group(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        draw();
        cairo_pop_group_to_source(cr);
        cairo_identity_matrix(cr);
        cairo_set_operator(cr, op);
        cairo_mask_surface(cr, clipMask, 0, 0);
        cairo_restore(cr);
    }
};

// A Graphics drawing into a cairo image surface (the window layer's paint buffer).
std::unique_ptr<Graphics> CreateGraphicsOnSurface(cairo_surface_t* surface);

// Text (Text.cpp).
Status DrawText(Graphics::Impl& g, const char* text, int length, const Font* font, const RectF& layout,
                bool atPoint, const StringFormat* format, const Brush* brush);
Status MeasureText(Graphics::Impl& g, const char* text, int length, const Font* font, const RectF& layout,
                   bool atPoint, const StringFormat* format, RectF* box, int* codepointsFitted, int* linesFilled);

// Image codecs (Codecs.cpp): decoding gives straight-alpha pixels in a new storage and
// the pixel format the data had; encoding takes the index of GetImageEncoders.
std::shared_ptr<ImagePixels> DecodeImage(const BYTE* data, size_t size, PixelFormat* format, Status* status);
// The first frame of a GIF on its logical screen; a frame or screen of more than maxPixels
// pixels (or over 32767 either way) is refused with OutOfMemory before it is allocated, a
// damaged file with UnknownImageFormat.
std::shared_ptr<ImagePixels> DecodeGif(const BYTE* data, size_t size, uint64_t maxPixels, PixelFormat* format,
                                       Status* status);
Status EncodeImage(const ImagePixels& pixels, int encoderIndex, std::vector<BYTE>* out);
int EncoderIndexOf(const CLSID& clsid);

// Applies a colour matrix to premultiplied pixels in place.
void ApplyColorMatrix(ImagePixels& pixels, const ColorMatrix& m, ColorMatrixFlags flags);
// Makes the pixels whose red, green and blue lie between low's and high's transparent.
void ApplyColorKey(ImagePixels& pixels, ARGB low, ARGB high);

}  // namespace gdip
