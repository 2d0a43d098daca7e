/*
 * These helpers turn bitmaps into encoded bytes, copies and archive fields for the other bitmap
 * components. Failures come back as empty bytes or a bitmap without image, so callers need few
 * checks of their own; only archive reading can throw.
 */
#include "components/graphics/bitmap/BitmapForms.h"

#include "platform/Archive.h"

int FindEncoderByMimeType(const char* mimeType, gdip::CLSID* clsid)
{
    return gdip::FindImageEncoder(mimeType, clsid);
}

CString BitmapEncoderName(const CString& text)
{
    static const char* const kNames[] = {"bmp", "jpeg", "gif", "tiff", "png"};
    for (const char* name : kNames) {
        if (text == name)
            return CString(name);
    }
    return CString("png");
}

void EncodeBitmap(gdip::Bitmap* bitmap, const CString& encoderText, std::vector<BYTE>* bytes)
{
    // Emptied first, so an early return can't leave bytes of an earlier image behind.
    bytes->clear();
    if (!bitmap || bitmap->GetWidth() == 0 || bitmap->GetHeight() == 0)
        return;
    gdip::CLSID clsid{};
    const CString mime = CString("image/") + BitmapEncoderName(encoderText);
    // With the five names an encoder is always found.
    FindEncoderByMimeType(mime, &clsid);
    // A failed save may have written part of an image, so the bytes are dropped.
    if (bitmap->Save(bytes, &clsid) != gdip::Ok)
        bytes->clear();
}

// Null comes back only for a null source. The caller owns the result and must delete it.
gdip::Bitmap* CopyBitmap(const gdip::Bitmap* source, gdip::PixelFormat format)
{
    if (!source)
        return nullptr;
    const int width = BitmapWidth(source);
    const int height = BitmapHeight(source);
    gdip::Bitmap* copy = nullptr;
    if (width > 0 && height > 0)
        copy = source->Clone(0, 0, width, height, format);
    // A source without image (or one the copy fails on) gives a bitmap without image.
    return copy ? copy : new gdip::Bitmap(0, 0, format);
}

gdip::Bitmap* CopyBitmapAsIs(const gdip::Bitmap* source)
{
    // Null is tested here because the pixel format is read from the source before CopyBitmap could
    // test it.
    return source ? CopyBitmap(source, source->GetPixelFormat()) : nullptr;
}

int BitmapWidth(const gdip::Bitmap* bitmap)
{
    return bitmap ? int(bitmap->GetWidth()) : 0;
}

int BitmapHeight(const gdip::Bitmap* bitmap)
{
    return bitmap ? int(bitmap->GetHeight()) : 0;
}

std::vector<BYTE> ReadImageBytes(CArchive& ar)
{
    int length = 0;
    ar >> length;
    ar.CheckCount(length);
    std::vector<BYTE> bytes(static_cast<size_t>(length));
    // An empty vector may have no data pointer, so a zero count reads nothing.
    if (length > 0)
        ar.Read(bytes.data(), UINT(length));
    return bytes;
}

void WriteImageBytes(CArchive& ar, const std::vector<BYTE>& bytes)
{
    ar << int(bytes.size());
    if (!bytes.empty())
        ar.Write(bytes.data(), UINT(bytes.size()));
}
