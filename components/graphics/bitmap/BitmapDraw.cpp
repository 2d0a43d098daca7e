/*
 * Three draw methods turn their inputs into a source bitmap and a destination rectangle, paint
 * through one shared helper, and end by handing the draw to the next component. The fourth
 * component works the other way round: a trigger makes it copy a bitmap and start a draw of its
 * own into the chain behind its View output. The helpers in the unnamed namespace hold the common
 * rules: where a bitmap comes from, where it lands without an Area, and how a missing colour
 * matrix is treated. Only the copy made by the trigger is owned here; source bitmaps, Areas and
 * matrices are borrowed.
 */
#include "components/graphics/bitmap/BitmapDraw.h"

#include <cmath>

#include "components/graphics/bitmap/BitmapForms.h"
#include "components/shared/PinAccess.h"
#include "engine/AppSettings.h"
#include "engine/BitmapStore.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"

namespace {

// The bitmap of input k and its size: the bitmap answered, else a store entry's bitmap with the
// entry's stored size; null without either.
struct SourceBitmap {
    // Borrowed, so nothing here deletes it. Callers test this pointer alone; the sizes mean
    // something only when it is set.
    gdip::Bitmap* bitmap = nullptr;
    int width = 0;
    int height = 0;
};

// Each question goes out with a fresh call id taken from the caller. The store entry is asked only
// when no bitmap answered, and an entry that holds no bitmap gives the same empty result as no
// entry.
SourceBitmap InputSourceBitmap(CInstCustom* owner, int k, CInstCustom* caller)
{
    SourceBitmap source;
    if (gdip::Bitmap* bitmap = InputBitmap(owner, k, caller->NewCallId())) {
        source.bitmap = bitmap;
        source.width = BitmapWidth(bitmap);
        source.height = BitmapHeight(bitmap);
    } else if (CZVBitmap* entry = InputZVBitmap(owner, k, caller->NewCallId())) {
        if (entry->m_pBitmap) {
            source.bitmap = entry->m_pBitmap;
            source.width = entry->m_width;
            source.height = entry->m_height;
        }
    }
    return source;
}

// The destination of types 106 and 372: the Area in pixels, or the bitmap at (0, 0) with one
// bitmap pixel per screen pixel at the default zoom.
gdip::RectF Destination(const gdip::RectF* area, const SourceBitmap& source, float scale, float offsetX,
                        float offsetY)
{
    // An Area decides position and size, so the bitmap is stretched to fit it. Without one, a
    // bitmap 200 pixels wide at a default zoom of 8 and a scale of 16 becomes 16 * (200 / 8) = 400
    // pixels wide.
    if (area)
        return CInstDrawBase::GridToPixels(*area, scale, offsetX, offsetY);
    const float zoom = GetAppSettings().m_defaultZoom;
    return gdip::RectF(0.0f, 0.0f, scale * (float(source.width) / zoom), scale * (float(source.height) / zoom));
}

// The 25 floats are read row by row, so element 18 lands in row 3, column 3, which is the factor
// on alpha. The caller must supply all 25.
gdip::ColorMatrix ToColorMatrix(const float* elements)
{
    gdip::ColorMatrix matrix;
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 5; ++col)
            matrix.m[row][col] = elements[row * 5 + col];
    return matrix;
}

// Null stands both for a missing input and for a link that answers no matrix; PaintThrough takes
// either as "paint unchanged".
float* InputColourMatrix(CInstCustom* owner, int k, int callId)
{
    CConnIn* in = owner->GetInput(k);
    return in ? in->R2L_GetColourMatrix(callId) : nullptr;
}

// Separates an unlinked input from one that answers 0, so that a linked "Alpha" of 0 stays 0 and
// does not turn into the default of 255.
bool HasLinks(CInstCustom* owner, int k)
{
    CConnIn* in = owner->GetInput(k);
    return in && in->GetLinkCount() > 0;
}

// The whole source rectangle painted into the destination, through the matrix when given.
void PaintThrough(gdip::Graphics* graphics, const SourceBitmap& source, const gdip::RectF& dest,
                  const gdip::RectF& src, const float* matrix)
{
    if (matrix) {
        const gdip::ColorMatrix colorMatrix = ToColorMatrix(matrix);
        gdip::ImageAttributes attributes;
        // The matrix is applied while drawing, through the attributes, so the source bitmap itself
        // is not altered.
        attributes.SetColorMatrix(&colorMatrix, gdip::ColorMatrixFlagsDefault, gdip::ColorAdjustTypeBitmap);
        graphics->DrawImage(source.bitmap, dest, src.X, src.Y, src.Width, src.Height, gdip::UnitPixel,
                            &attributes);
    } else {
        graphics->DrawImage(source.bitmap, dest, src.X, src.Y, src.Width, src.Height, gdip::UnitPixel);
    }
}

}  // namespace

// ----- Bitmap Draw (alpha) -----

CInstBitmapDraw::CInstBitmapDraw(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDrawBase(engine, parent, symbol, x, y)
{
}

// The Area is asked with the id of the draw, the bitmap and "Alpha" with new ones. "Alpha" is
// asked only when there is something to paint.
void CInstBitmapDraw::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                               short i, CInstCustom* context, gdip::RectF* clip)
{
    const gdip::RectF* area = InputArea(this, 1, callId);
    const SourceBitmap source = InputSourceBitmap(this, 2, this);
    if (graphics && source.bitmap) {
        const gdip::RectF dest = Destination(area, source, scale, offsetX, offsetY);
        const int alpha = HasLinks(this, 3) ? InputInt(this, 3, NewCallId()) : 255;
        const gdip::RectF whole(0.0f, 0.0f, float(source.width), float(source.height));
        // The unscaled path needs the destination to match the bitmap on both sides. From about 16
        // pixels upward neighbouring floats lie further apart than this tolerance, so for larger
        // bitmaps the test amounts to equality. An Area of any other size falls through to the
        // stretching path.
        if (alpha == 255 && scale == GetAppSettings().m_defaultZoom &&
            std::fabs(dest.Width - float(source.width)) < 0.000001f &&
            std::fabs(dest.Height - float(source.height)) < 0.000001f) {
            graphics->DrawImage(source.bitmap, dest.X, dest.Y);
        } else if (alpha == 255) {
            PaintThrough(graphics, source, dest, whole, nullptr);
        } else {
            float matrix[25] = {};
            // Steps of 6 hit the diagonal (0, 6, 12, 18, 24), which gives an identity matrix;
            // element 18 is then replaced. An "Alpha" of 128 gives about 0.502 there, leaving red,
            // green and blue as they are. The value is not clamped before it enters the matrix.
            for (int k = 0; k < 25; k += 6)
                matrix[k] = 1.0f;
            matrix[18] = float(alpha) * 0.003921569f;
            PaintThrough(graphics, source, dest, whole, matrix);
        }
    }
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
}

// ----- Bitmap Draw (colour matrix) -----

CInstBitmapDrawMatrix::CInstBitmapDrawMatrix(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x,
                                             BYTE y)
    : CInstDrawBase(engine, parent, symbol, x, y)
{
}

void CInstBitmapDrawMatrix::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY,
                                     float scale, short i, CInstCustom* context, gdip::RectF* clip)
{
    const gdip::RectF* area = InputArea(this, 1, callId);
    const SourceBitmap source = InputSourceBitmap(this, 2, this);
    if (graphics && source.bitmap) {
        const gdip::RectF dest = Destination(area, source, scale, offsetX, offsetY);
        // Asked only once there is a bitmap to paint, and null sends PaintThrough down its plain
        // path.
        const float* matrix = InputColourMatrix(this, 3, NewCallId());
        PaintThrough(graphics, source, dest, gdip::RectF(0.0f, 0.0f, float(source.width), float(source.height)),
                     matrix);
    }
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
}

// ----- Bitmap Area -----

CInstBitmapArea::CInstBitmapArea(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDrawBase(engine, parent, symbol, x, y)
{
}

// Both rectangles must answer before the bitmap and the matrix are asked at all, so a missing
// "Src" or "Dest" costs no further questions.
void CInstBitmapArea::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                               short i, CInstCustom* context, gdip::RectF* clip)
{
    const gdip::RectF* src = InputArea(this, 2, callId);
    const gdip::RectF* destArea = InputArea(this, 3, callId);
    if (graphics && src && destArea) {
        // Copies: the Areas belong to their sources.
        const gdip::RectF srcRect = *src;
        const gdip::RectF dest = GridToPixels(*destArea, scale, offsetX, offsetY);
        // The bitmap and matrix questions run other components, so they come after both rectangles
        // have been copied; a change to an Area during those calls can't disturb this paint.
        const SourceBitmap source = InputSourceBitmap(this, 1, this);
        if (source.bitmap)
            PaintThrough(graphics, source, dest, srcRect, InputColourMatrix(this, 4, NewCallId()));
    }
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
}

// ----- Bitmap Draw (on a bitmap) -----

CInstDrawOnBitmap::CInstDrawOnBitmap(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CInstDrawOnBitmap::~CInstDrawOnBitmap()
{
    delete m_bitmap;
}

// The input index is not looked at. Source and step are settled before the held copy is deleted,
// which is why a trigger without a source leaves the old copy in place.
void CInstDrawOnBitmap::L2R_TriggerId(int callId, short i)
{
    const SourceBitmap source = InputSourceBitmap(this, 0, this);
    if (!source.bitmap)
        return;
    // With a step of 16, an Area 2 grid squares wide covers 32 pixels of the copy.
    const float step = HasLinks(this, 1) ? InputFloat(this, 1, NewCallId()) : GetAppSettings().m_defaultZoom;
    delete m_bitmap;
    // Converting to a 32-bit format also matters for palette images, because GDI+ does not allow a
    // Graphics on an indexed bitmap.
    m_bitmap = CopyBitmap(source.bitmap, gdip::PixelFormat32bppPARGB);
    {
        gdip::Graphics graphics(m_bitmap);
        graphics.SetSmoothingMode(gdip::SmoothingModeHighQuality);
        graphics.SetTextRenderingHint(gdip::TextRenderingHintAntiAlias);
        // This starts a new draw with its own call id. Zero offsets put the grid origin on the top
        // left pixel of the copy, and no context or clip rectangle is given.
        if (CConnOut* view = GetOutput(1))
            view->L2R_Draw(NewCallId(), &graphics, 0.0f, 0.0f, step, nullptr, nullptr);
        SendFromOutput(this, 0, NewCallId());
        SendFromOutput(this, 2, NewCallId());
    }
}
