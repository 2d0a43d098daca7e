/*
 * Keeps images as premultiplied 32-bit cairo surfaces and implements bitmaps, colour adjustments,
 * the encoder table and texture brushes on top of them. Loading reads a whole file into memory,
 * decodes it and hands the storage to the image; saving encodes into memory first and then writes
 * the file. Storage is held by shared pointer, while clones, cached bitmaps and brushes take their
 * own pixel copies. Code that touches pixels directly flushes the surface before access and marks
 * it dirty after writing, so that cairo and the raw memory agree. Failures are mostly kept as a
 * status on the object.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Exceptions.h"
#include "platform/File.h"
#include "platform/graphics/CairoInternal.h"

namespace gdip {

// ---- pixel storage -------------------------------------------------------------------

ImagePixels::ImagePixels(int w, int h)
{
    // Sides past 32767 are beyond what cairo's fixed-point coordinates address.
    if (w <= 0 || h <= 0 || w > 32767 || h > 32767)
        return;
    // Cairo returns an error surface rather than null on failure, so the status decides, and even
    // the failed surface has to be destroyed. A new image surface starts zeroed, that is
    // transparent black, which the Bitmap constructor relies on for its ARGB formats.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return;
    }
    // The fields are filled only after success, so a size is never recorded for storage that was
    // not created.
    surface = s;
    width = w;
    height = h;
}

ImagePixels::~ImagePixels()
{
    if (surface)
        cairo_surface_destroy(surface);
}

// The stride is in bytes and may exceed width * 4, so rows have to be reached through here and not
// by pixel arithmetic across the image. Neither the surface nor y is checked.
uint32_t* ImagePixels::Row(int y)
{
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                       size_t(y) * size_t(cairo_image_surface_get_stride(surface)));
}

const uint32_t* ImagePixels::Row(int y) const
{
    return const_cast<ImagePixels*>(this)->Row(y);
}

// The rectangle must already lie inside this image, since nothing here checks it; callers test it
// first. When the allocation fails the result is storage whose Ok() is false, not a null pointer.
std::shared_ptr<ImagePixels> ImagePixels::Copy(int x, int y, int w, int h) const
{
    auto copy = std::make_shared<ImagePixels>(w, h);
    if (!copy->Ok())
        return copy;
    cairo_surface_flush(surface);
    for (int row = 0; row < h; row++)
        std::memcpy(copy->Row(row), Row(y + row) + x, size_t(w) * 4);
    cairo_surface_mark_dirty(copy->surface);
    return copy;
}

// Scales each colour channel by alpha / 255, the form cairo stores. Alpha 0 collapses to 0, so the
// colour of a fully transparent pixel is lost.
uint32_t Premultiply(ARGB argb)
{
    uint32_t a = argb >> 24;
    if (a == 255)
        return argb;
    if (a == 0)
        return 0;
    // The products reach 255 * 255 and need the full 32-bit values. With alpha 128 and red 255, r
    // is 32640; adding 128 gives 32768, and (32768 + 128) >> 8 gives 128.
    uint32_t r = ((argb >> 16) & 0xFF) * a, g = ((argb >> 8) & 0xFF) * a, b = (argb & 0xFF) * a;
    // Division by 255 with rounding.
    r = (r + 128 + ((r + 128) >> 8)) >> 8;
    g = (g + 128 + ((g + 128) >> 8)) >> 8;
    b = (b + 128 + ((b + 128) >> 8)) >> 8;
    return a << 24 | r << 16 | g << 8 | b;
}

// Reverses Premultiply as far as the stored bits allow. At alpha 1 a channel of 200 is stored as 1
// and comes back as 255.
ARGB Unpremultiply(uint32_t p)
{
    uint32_t a = p >> 24;
    if (a == 255)
        return p;
    if (a == 0)
        return 0;
    // Adding a / 2 rounds to nearest. The cap keeps a channel larger than its alpha from spilling
    // into the neighbouring channel when the parts are shifted together.
    auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return a << 24 | un((p >> 16) & 0xFF) << 16 | un((p >> 8) & 0xFF) << 8 | un(p & 0xFF);
}

// Changes the pixels in place, so callers pass a copy they own. The matrix works on straight
// colours, hence each pixel is unpremultiplied, transformed and premultiplied again.
void ApplyColorMatrix(ImagePixels& pixels, const ColorMatrix& cm, ColorMatrixFlags flags)
{
    cairo_surface_flush(pixels.surface);
    for (int y = 0; y < pixels.height; y++) {
        uint32_t* row = pixels.Row(y);
        for (int x = 0; x < pixels.width; x++) {
            ARGB c = Unpremultiply(row[x]);
            double in[5] = {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                            (c >> 24) / 255.0, 1.0};
            // Grays are recognised by exact equality, which holds because equal bytes divided by
            // 255 give equal doubles.
            if ((flags & ColorMatrixFlagsSkipGrays) && in[0] == in[1] && in[1] == in[2])
                continue;
            BYTE out[4];
            for (int col = 0; col < 4; col++) {
                double v = 0;
                // k runs over the inputs r, g, b, a and the constant 1, so row 4 of the matrix
                // holds the offsets. An offset of 0.5 alone gives 127.5, rounded to 128.
                for (int k = 0; k < 5; k++)
                    v += in[k] * cm.m[k][col];
                v = std::max(0.0, std::min(1.0, v));
                out[col] = BYTE(std::lround(v * 255.0));
            }
            row[x] = Premultiply(Color::MakeARGB(out[3], out[0], out[1], out[2]));
        }
    }
    cairo_surface_mark_dirty(pixels.surface);
}

// Clears matching pixels in place. If low exceeds high in a channel, no pixel can match.
void ApplyColorKey(ImagePixels& pixels, ARGB low, ARGB high)
{
    cairo_surface_flush(pixels.surface);
    auto inside = [&](ARGB c, int shift) {
        const unsigned v = (c >> shift) & 0xFF;
        return v >= ((low >> shift) & 0xFF) && v <= ((high >> shift) & 0xFF);
    };
    for (int y = 0; y < pixels.height; y++) {
        uint32_t* row = pixels.Row(y);
        for (int x = 0; x < pixels.width; x++) {
            const ARGB c = Unpremultiply(row[x]);
            // Fully transparent pixels are skipped: they have no colour left to compare and are
            // already clear.
            if ((c >> 24) != 0 && inside(c, 16) && inside(c, 8) && inside(c, 0))
                row[x] = 0;
        }
    }
    cairo_surface_mark_dirty(pixels.surface);
}

// ---- encoders ------------------------------------------------------------------------

namespace {

struct EncoderRow {
    const char* name;
    const char* description;
    const char* extensions;
    const char* mime;
};

// The position in this table is the encoder index: it goes into the class id and is what
// Image::Save passes to EncodeImage. Reordering rows changes both.
const EncoderRow kEncoders[] = {
    {"Built-in BMP Codec", "BMP", "*.BMP;*.DIB;*.RLE", "image/bmp"},
    {"Built-in JPEG Codec", "JPEG", "*.JPG;*.JPEG;*.JPE;*.JFIF", "image/jpeg"},
    {"Built-in GIF Codec", "GIF", "*.GIF", "image/gif"},
    {"Built-in TIFF Codec", "TIFF", "*.TIF;*.TIFF", "image/tiff"},
    {"Built-in PNG Codec", "PNG", "*.PNG", "image/png"},
};
const int kEncoderCount = int(sizeof kEncoders / sizeof kEncoders[0]);

// Class ids differ only in Data1, which carries the index: index 4 gives 0x7A760104.
// EncoderIndexOf finds an encoder by rebuilding these ids, so no second table has to be kept in
// step.
CLSID EncoderClsid(int index)
{
    CLSID id;
    id.Data1 = 0x7A760100u + DWORD(index);
    id.Data2 = 0x0E1C;
    id.Data3 = 0x0D3E;
    // Eight single characters without a terminator, exactly the size of Data4.
    const char tag[8] = {'z', 'v', 'i', 'm', 'g', 'e', 'n', 'c'};
    std::memcpy(id.Data4, tag, 8);
    return id;
}

}  // namespace

int EncoderIndexOf(const CLSID& clsid)
{
    for (int i = 0; i < kEncoderCount; i++) {
        if (EncoderClsid(i) == clsid)
            return i;
    }
    return -1;
}

Status GetImageEncodersSize(UINT* numEncoders, UINT* size)
{
    if (!numEncoders || !size)
        return InvalidParameter;
    *numEncoders = kEncoderCount;
    *size = UINT(kEncoderCount * sizeof(ImageCodecInfo));
    return Ok;
}

// numEncoders must be the count answered by GetImageEncodersSize; a larger array is refused too.
// The entries' strings are assigned, so the array must hold constructed objects.
Status GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders)
{
    if (!encoders || numEncoders != UINT(kEncoderCount))
        return GenericError;
    for (int i = 0; i < kEncoderCount; i++) {
        encoders[i].Clsid = EncoderClsid(i);
        encoders[i].CodecName = kEncoders[i].name;
        encoders[i].FormatDescription = kEncoders[i].description;
        encoders[i].FilenameExtension = kEncoders[i].extensions;
        encoders[i].MimeType = kEncoders[i].mime;
    }
    return Ok;
}

int FindImageEncoder(const char* mimeType, CLSID* clsid)
{
    if (!mimeType)
        return -1;
    for (int i = 0; i < kEncoderCount; i++) {
        // The comparison is case-sensitive, so "image/PNG" finds nothing. clsid may be null when
        // only the index is wanted.
        if (std::strcmp(kEncoders[i].mime, mimeType) == 0) {
            if (clsid)
                *clsid = EncoderClsid(i);
            return i;
        }
    }
    return -1;
}

// ---- Image and Bitmap ----------------------------------------------------------------

Image::~Image() = default;

// Shares the given storage without copying it. Unusable storage is dropped, so a non-null m_pixels
// can be used without another Ok() test and the size is 0 exactly when there are no pixels. The
// status is left to the caller.
void Image::Adopt(std::shared_ptr<ImagePixels> pixels, PixelFormat format)
{
    if (pixels && pixels->Ok()) {
        m_pixels = std::move(pixels);
        m_width = m_pixels->width;
        m_height = m_pixels->height;
    } else {
        m_pixels.reset();
        m_width = m_height = 0;
    }
    m_format = format;
}

Image* Image::FromFile(const char* path)
{
    return new Bitmap(path);
}

Image* Image::Clone() const
{
    // The 0 x 0 constructor leaves InvalidParameter as the status, so it is reset once pixels are
    // adopted. A source without pixels gives a clone that keeps this error.
    Bitmap* b = new Bitmap(0, 0);
    if (m_pixels) {
        b->Adopt(m_pixels->Copy(0, 0, m_width, m_height), m_format);
        b->m_lastStatus = Ok;
    }
    return b;
}

Status Image::GetBounds(RectF* rect, Unit* unit) const
{
    if (!rect || !unit)
        return InvalidParameter;
    *rect = RectF(0, 0, REAL(m_width), REAL(m_height));
    *unit = UnitPixel;
    return Ok;
}

Status Image::Save(std::vector<BYTE>* bytes, const CLSID* encoder, const void*)
{
    if (!bytes || !encoder)
        return SetStatus(InvalidParameter);
    if (!m_pixels)
        return SetStatus(InvalidParameter);
    int index = EncoderIndexOf(*encoder);
    if (index < 0)
        return SetStatus(FileNotFound);  // no such encoder
    return SetStatus(EncodeImage(*m_pixels, index, bytes));
}

Status Image::Save(const char* path, const CLSID* encoder, const void* parameters)
{
    if (!path)
        return SetStatus(InvalidParameter);
    std::vector<BYTE> bytes;
    // Encoding comes before the file is opened with modeCreate, so a failed encode does not touch
    // an existing file. The inner Save has already recorded its status.
    Status s = Save(&bytes, encoder, parameters);
    if (s != Ok)
        return s;
    CFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary))
        return SetStatus(Win32Error);
    try {
        file.Write(bytes.data(), UINT(bytes.size()));
        file.Flush();
    } catch (const CFileException&) {
        return SetStatus(Win32Error);
    }
    return Ok;
}

Bitmap::Bitmap(int width, int height, PixelFormat format)
{
    if (width <= 0 || height <= 0) {
        m_lastStatus = InvalidParameter;
        return;
    }
    // Sizes that are positive but over the storage limit fail here: a width of 40000 ends as
    // OutOfMemory, not InvalidParameter.
    auto pixels = std::make_shared<ImagePixels>(width, height);
    if (!pixels->Ok()) {
        m_lastStatus = OutOfMemory;
        return;
    }
    // The RGB formats have no transparency, so the zeroed pixels are made opaque black.
    if (format == PixelFormat24bppRGB || format == PixelFormat32bppRGB) {
        for (int y = 0; y < height; y++)
            std::fill(pixels->Row(y), pixels->Row(y) + width, 0xFF000000u);
        cairo_surface_mark_dirty(pixels->surface);
    }
    Adopt(pixels, format);
}

Bitmap::Bitmap(const char* path)
{
    if (!path) {
        m_lastStatus = InvalidParameter;
        return;
    }
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary)) {
        m_lastStatus = FileNotFound;
        return;
    }
    std::vector<BYTE> bytes;
    BYTE buf[65536];
    // Reads blocks of 64 KB until Read answers 0; the decoder needs all bytes at once.
    while (const UINT n = file.Read(buf, sizeof buf))
        bytes.insert(bytes.end(), buf, buf + n);
    file.Close();
    Decode(bytes.data(), bytes.size());
}

Bitmap::Bitmap(const BYTE* data, size_t size)
{
    if (!data) {
        m_lastStatus = InvalidParameter;
        return;
    }
    Decode(data, size);
}

// On a decoding error only the status changes, leaving the image without pixels and with size 0.
void Bitmap::Decode(const BYTE* data, size_t size)
{
    PixelFormat format = PixelFormatUndefined;
    Status status = Ok;
    std::shared_ptr<ImagePixels> pixels = DecodeImage(data, size, &format, &status);
    if (status != Ok) {
        m_lastStatus = status;
        return;
    }
    Adopt(pixels, format);
}

Image* Bitmap::Clone() const
{
    return Image::Clone();
}

Bitmap* Bitmap::Clone(int x, int y, int width, int height, PixelFormat format) const
{
    // Comparing x with m_width - width avoids the overflow x + width could have. With a bitmap 100
    // wide, x = 90 and width = 20 fail, as 90 > 80.
    if (!m_pixels || width <= 0 || height <= 0 || x < 0 || y < 0 || x > m_width - width ||
        y > m_height - height) {
        const_cast<Bitmap*>(this)->SetStatus(InvalidParameter);
        return nullptr;
    }
    Bitmap* b = new Bitmap();
    std::shared_ptr<ImagePixels> copy = m_pixels->Copy(x, y, width, height);
    if (copy->Ok() && (format == PixelFormat24bppRGB || format == PixelFormat32bppRGB)) {
        // Without alpha the premultiplied colour is the colour over black.
        for (int row = 0; row < height; row++) {
            // Half-transparent red is stored as 0x80800000 and becomes 0xFF800000.
            uint32_t* p = copy->Row(row);
            for (int i = 0; i < width; i++)
                p[i] |= 0xFF000000u;
        }
        cairo_surface_mark_dirty(copy->surface);
    }
    // PixelFormatUndefined keeps the format of this bitmap.
    b->Adopt(copy, format == PixelFormatUndefined ? m_format : format);
    if (!b->m_pixels)
        b->m_lastStatus = OutOfMemory;
    return b;
}

Bitmap* Bitmap::Clone(const Rect& r, PixelFormat format) const
{
    return Clone(r.X, r.Y, r.Width, r.Height, format);
}

Bitmap* Bitmap::Clone(const RectF& r, PixelFormat format) const
{
    return Clone(r.X, r.Y, r.Width, r.Height, format);
}

// The origin rounds down and the size rounds to nearest: x = 10.7 with width 20.5 copies 21
// columns from column 10. The bounds are checked afterwards, on the whole numbers.
Bitmap* Bitmap::Clone(REAL x, REAL y, REAL width, REAL height, PixelFormat format) const
{
    return Clone(int(std::floor(x)), int(std::floor(y)), int(std::lround(width)), int(std::lround(height)),
                 format);
}

Status Bitmap::GetPixel(int x, int y, Color* color) const
{
    if (!color)
        return InvalidParameter;
    if (!m_pixels || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return const_cast<Bitmap*>(this)->SetStatus(InvalidParameter);
    cairo_surface_flush(m_pixels->surface);
    *color = Color(Unpremultiply(m_pixels->Row(y)[x]));
    return Ok;
}

Status Bitmap::SetPixel(int x, int y, const Color& color)
{
    if (!m_pixels || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return SetStatus(InvalidParameter);
    // Alpha is forced before premultiplying; otherwise a colour with alpha 0 would be stored as
    // black. 0x00FF0000 is stored as 0xFFFF0000.
    ARGB c = color.GetValue();
    if (m_format == PixelFormat24bppRGB || m_format == PixelFormat32bppRGB)
        c |= 0xFF000000u;
    cairo_surface_flush(m_pixels->surface);
    m_pixels->Row(y)[x] = Premultiply(c);
    cairo_surface_mark_dirty_rectangle(m_pixels->surface, x, y, 1, 1);
    return Ok;
}

// Takes a snapshot, so later changes to the bitmap do not show. graphics is only tested for null.
// Check the status before using Pixels().
CachedBitmap::CachedBitmap(Bitmap* bitmap, Graphics* graphics)
{
    if (!bitmap || !graphics || !bitmap->Pixels()) {
        m_status = InvalidParameter;
        return;
    }
    const std::shared_ptr<ImagePixels>& p = bitmap->Pixels();
    m_pixels = p->Copy(0, 0, p->width, p->height);
    if (!m_pixels->Ok())
        m_status = OutOfMemory;
}

CachedBitmap::~CachedBitmap() = default;

Status ImageAttributes::SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags flags, ColorAdjustType type)
{
    if (!matrix || flags < ColorMatrixFlagsDefault || flags > ColorMatrixFlagsAltGray) {
        m_lastStatus = InvalidParameter;
        return InvalidParameter;
    }
    // Adjustments for other object types are accepted and ignored, leaving the stored matrix as it
    // was.
    if (type != ColorAdjustTypeDefault && type != ColorAdjustTypeBitmap)
        return Ok;
    m_matrix = *matrix;
    m_flags = flags;
    m_hasMatrix = true;
    return Ok;
}

Status ImageAttributes::ClearColorMatrix(ColorAdjustType type)
{
    if (type == ColorAdjustTypeDefault || type == ColorAdjustTypeBitmap)
        m_hasMatrix = false;
    return Ok;
}

Status ImageAttributes::SetColorKey(const Color& low, const Color& high, ColorAdjustType type)
{
    if (type != ColorAdjustTypeDefault && type != ColorAdjustTypeBitmap)
        return Ok;
    m_keyLow = low.GetValue();
    m_keyHigh = high.GetValue();
    m_hasKey = true;
    return Ok;
}

Status ImageAttributes::ClearColorKey(ColorAdjustType type)
{
    if (type == ColorAdjustTypeDefault || type == ColorAdjustTypeBitmap)
        m_hasKey = false;
    return Ok;
}

// ---- texture brush -------------------------------------------------------------------

TextureBrush::TextureBrush(Image* image, WrapMode wrapMode) : TransformableBrush(BrushTypeTextureFill, wrapMode)
{
    Init(image, nullptr, nullptr);
}

TextureBrush::TextureBrush(Image* image, WrapMode wrapMode, const RectF& sourceRect)
    : TransformableBrush(BrushTypeTextureFill, wrapMode)
{
    Init(image, &sourceRect, nullptr);
}

TextureBrush::TextureBrush(Image* image, const RectF& sourceRect, const ImageAttributes* attributes)
    : TransformableBrush(BrushTypeTextureFill, WrapModeTile)
{
    Init(image, &sourceRect, attributes);
}

TextureBrush::~TextureBrush() = default;

// Shared by the constructors. The brush gets its own copy of the source part, so the image may
// change or go away later, and the colour adjustments do not alter it.
void TextureBrush::Init(Image* image, const RectF* sourceRect, const ImageAttributes* attributes)
{
    if (!image || !image->Pixels()) {
        m_lastStatus = InvalidParameter;
        return;
    }
    const ImagePixels& src = *image->Pixels();
    int x = 0, y = 0, w = src.width, h = src.height;
    if (sourceRect) {
        x = int(std::floor(sourceRect->X));
        y = int(std::floor(sourceRect->Y));
        w = int(std::lround(sourceRect->Width));
        h = int(std::lround(sourceRect->Height));
        // A rectangle that is empty or reaches outside the image is reported as OutOfMemory, while
        // a missing image is InvalidParameter.
        if (x < 0 || y < 0 || w <= 0 || h <= 0 || x > src.width - w || y > src.height - h) {
            m_lastStatus = OutOfMemory;
            return;
        }
    }
    m_pixels = src.Copy(x, y, w, h);
    if (!m_pixels->Ok()) {
        m_pixels.reset();
        m_lastStatus = OutOfMemory;
        return;
    }
    // The key has to come first, because the matrix changes the colours it is compared with.
    if (attributes && attributes->HasColorKey())
        ApplyColorKey(*m_pixels, attributes->KeyLow(), attributes->KeyHigh());
    if (attributes && attributes->HasMatrix())
        ApplyColorMatrix(*m_pixels, attributes->Matrix(), attributes->Flags());
}

// Returns a new bitmap owned by the caller, with the colour adjustments already applied. A brush
// without pixels gives a 0 x 0 bitmap whose status is InvalidParameter.
Image* TextureBrush::GetImage() const
{
    Bitmap* b = new Bitmap(m_pixels ? m_pixels->width : 0, m_pixels ? m_pixels->height : 0);
    if (m_pixels) {
        cairo_t* cr = cairo_create(b->Pixels()->surface);
        // SOURCE replaces the target pixels, alpha included, instead of blending over them.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, m_pixels->surface, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(b->Pixels()->surface);
    }
    return b;
}

}  // namespace gdip
