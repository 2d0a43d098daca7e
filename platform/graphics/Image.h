// Images of the drawing model: bitmaps in memory, loaded from and saved to the five
// formats of the encoders ("image/bmp", "image/jpeg", "image/gif", "image/tiff",
// "image/png"), colour matrices and image attributes.
//
// Pixels are stored as 32-bit premultiplied ARGB whatever the pixel format; GetPixel and
// SetPixel speak straight (not premultiplied) ARGB, so a colour with a small alpha does
// not keep all its colour bits. Images without alpha (24/32bpp RGB) stay opaque.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "platform/graphics/GdipTypes.h"

namespace gdip {

class Graphics;
struct ImagePixels;  // the pixel storage (opaque to model users)

// One installed image encoder.
struct ImageCodecInfo {
    CLSID Clsid;
    CString CodecName;
    CString FormatDescription;
    CString FilenameExtension;
    CString MimeType;
};

// The five encoders, in the order bmp, jpeg, gif, tiff, png. size is accepted for the
// callers' sake (the byte size of the list in the reference model).
Status GetImageEncodersSize(UINT* numEncoders, UINT* size);
Status GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders);
// Index of the encoder whose MIME type equals mimeType exactly, its class id copied to
// clsid; -1 (clsid untouched) when there is none.
int FindImageEncoder(const char* mimeType, CLSID* clsid);

class Image {
public:
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // A decoded file (always a Bitmap); on failure an image with an error status and size 0.
    static Image* FromFile(const char* path);
    virtual Image* Clone() const;

    UINT GetWidth() const { return UINT(m_width); }
    UINT GetHeight() const { return UINT(m_height); }
    PixelFormat GetPixelFormat() const { return m_format; }
    REAL GetHorizontalResolution() const { return 96; }
    REAL GetVerticalResolution() const { return 96; }
    Status GetBounds(RectF* rect, Unit* unit) const;
    Status GetLastStatus() { Status s = m_lastStatus; m_lastStatus = Ok; return s; }

    // Encodes with the encoder of that class id; encoder parameters are not supported
    // (the encoders' default quality). Files are opened as CFile opens them (the program's
    // paths, regular files only): Win32Error when the file cannot be written.
    Status Save(const char* path, const CLSID* encoder, const void* parameters = nullptr);
    // The memory-stream form: the encoded bytes replace *bytes.
    Status Save(std::vector<BYTE>* bytes, const CLSID* encoder, const void* parameters = nullptr);

    // The storage, for the renderer (null for an image without pixels).
    const std::shared_ptr<ImagePixels>& Pixels() const { return m_pixels; }

protected:
    Image() = default;
    Status SetStatus(Status s) { if (s != Ok) m_lastStatus = s; return s; }
    void Adopt(std::shared_ptr<ImagePixels> pixels, PixelFormat format);

    std::shared_ptr<ImagePixels> m_pixels;
    int m_width = 0, m_height = 0;
    PixelFormat m_format = PixelFormatUndefined;
    Status m_lastStatus = Ok;
};

class Bitmap : public Image {
public:
    // Transparent black (opaque black for the RGB formats); width or height <= 0 gives an
    // image with status InvalidParameter and size 0.
    Bitmap(int width, int height, PixelFormat format = PixelFormat32bppARGB);
    // Decodes a file of any of the five formats; FileNotFound when no regular file opens there.
    explicit Bitmap(const char* path);
    // Decodes encoded bytes (the memory-stream form).
    Bitmap(const BYTE* data, size_t size);
    static Bitmap* FromFile(const char* path) { return new Bitmap(path); }
    static Bitmap* FromBytes(const BYTE* data, size_t size) { return new Bitmap(data, size); }

    Image* Clone() const override;
    // A copy of a part; null (and InvalidParameter as this bitmap's status) when the
    // rectangle is not inside the bitmap.
    Bitmap* Clone(const Rect& rect, PixelFormat format) const;
    Bitmap* Clone(const RectF& rect, PixelFormat format) const;
    Bitmap* Clone(int x, int y, int width, int height, PixelFormat format) const;
    Bitmap* Clone(REAL x, REAL y, REAL width, REAL height, PixelFormat format) const;

    Status GetPixel(int x, int y, Color* color) const;
    Status SetPixel(int x, int y, const Color& color);
    Status SetResolution(REAL, REAL) { return Ok; }

private:
    Bitmap() = default;
    void Decode(const BYTE* data, size_t size);
};

// A bitmap prepared for fast drawing at whole pixels (DrawCachedBitmap).
class CachedBitmap {
public:
    CachedBitmap(Bitmap* bitmap, Graphics* graphics);
    ~CachedBitmap();
    CachedBitmap(const CachedBitmap&) = delete;
    CachedBitmap& operator=(const CachedBitmap&) = delete;
    Status GetLastStatus() const { return m_status; }
    const std::shared_ptr<ImagePixels>& Pixels() const { return m_pixels; }

private:
    std::shared_ptr<ImagePixels> m_pixels;
    Status m_status = Ok;
};

// 5 x 5 colour transform: the straight colour (r, g, b, a, 1), each 0..1, as a row vector
// times the matrix, clamped to 0..1. m[row][column].
struct ColorMatrix {
    REAL m[5][5];
};

class ImageAttributes {
public:
    ImageAttributes() = default;
    ImageAttributes* Clone() const { return new ImageAttributes(*this); }
    // Only the bitmap (and default) adjustment is used: images are bitmaps here.
    Status SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags flags = ColorMatrixFlagsDefault,
                          ColorAdjustType type = ColorAdjustTypeDefault);
    Status ClearColorMatrix(ColorAdjustType type = ColorAdjustTypeDefault);
    // A colour key: pixels whose red, green and blue each lie between those of low and high
    // (inclusive; alpha is not compared) are drawn transparent. The key is tested on the
    // image's own colours, before the colour matrix.
    Status SetColorKey(const Color& low, const Color& high, ColorAdjustType type = ColorAdjustTypeDefault);
    Status ClearColorKey(ColorAdjustType type = ColorAdjustTypeDefault);
    Status Reset(ColorAdjustType type = ColorAdjustTypeDefault)
    {
        ClearColorKey(type);
        return ClearColorMatrix(type);
    }
    Status GetLastStatus() { Status s = m_lastStatus; m_lastStatus = Ok; return s; }

    bool HasMatrix() const { return m_hasMatrix; }
    const ColorMatrix& Matrix() const { return m_matrix; }
    ColorMatrixFlags Flags() const { return m_flags; }
    bool HasColorKey() const { return m_hasKey; }
    ARGB KeyLow() const { return m_keyLow; }
    ARGB KeyHigh() const { return m_keyHigh; }

private:
    ImageAttributes(const ImageAttributes&) = default;

    ColorMatrix m_matrix = {};
    ColorMatrixFlags m_flags = ColorMatrixFlagsDefault;
    bool m_hasMatrix = false;
    ARGB m_keyLow = 0;
    ARGB m_keyHigh = 0;
    bool m_hasKey = false;
    Status m_lastStatus = Ok;
};

}  // namespace gdip
