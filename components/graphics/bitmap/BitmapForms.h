// What every bitmap component shares: the encoder names, the encoder lookup by MIME type, and
// the copies, encodings and decodings the components make of the bitmaps they pass around.
//
// Bitmaps travel as three answers of the link protocol: R2L_GetBitmap (a bitmap the answering
// component owns, valid until it replaces or deletes it), R2L_GetZVBitmap (a bitmap store entry
// on which the answering component holds a use) and R2L_GetBitmapArray (the answering
// component's ordered array of owned bitmaps, entries may be null). A consumer never deletes
// what it is given; one that keeps a bitmap beyond the exchange makes its own copy.
//
// Threads: GUI thread only.
#pragma once

#include <vector>

#include "model/InstCustom.h"
#include "model/links/ConnIn.h"
#include "platform/String.h"
#include "platform/graphics/Image.h"

class CArchive;

// The index of the installed encoder whose MIME type equals mimeType exactly, its class id
// copied to clsid; -1 (clsid untouched) when there is none.
int FindEncoderByMimeType(const char* mimeType, gdip::CLSID* clsid);

// The encoder name a component uses for a text: one of "bmp", "jpeg", "gif", "tiff" and
// "png" as given (case counts), anything else "png".
CString BitmapEncoderName(const CString& text);

// The text that asks a component not to write an image into its record.
inline bool IsNoEncoder(const CString& text)
{
    return text == "none";
}

// The bitmap encoded with "image/" + the encoder name of the text; the bytes replace *bytes
// (empty when the bitmap has no image or the encoder fails).
void EncodeBitmap(gdip::Bitmap* bitmap, const CString& encoderText, std::vector<BYTE>* bytes);

// A copy of the whole bitmap in that pixel format; null for null. A bitmap without image
// gives a bitmap without image.
gdip::Bitmap* CopyBitmap(const gdip::Bitmap* source, gdip::PixelFormat format);
// A copy of the whole bitmap in its own pixel format.
gdip::Bitmap* CopyBitmapAsIs(const gdip::Bitmap* source);

// Width and height of a bitmap in pixels; 0 for null or a bitmap without image.
int BitmapWidth(const gdip::Bitmap* bitmap);
int BitmapHeight(const gdip::Bitmap* bitmap);

// An image record field: an s32 byte count, then that many bytes. The count is refused
// (CArchiveException badCount) when negative or longer than the bytes left, before anything
// is allocated.
std::vector<BYTE> ReadImageBytes(CArchive& ar);
void WriteImageBytes(CArchive& ar, const std::vector<BYTE>& bytes);

// The first link's bitmap array, bitmap, store entry or Int array, asked with the call id;
// null without one.
inline std::vector<gdip::Bitmap*>* InputBitmapArray(CInstCustom* owner, int k, int callId)
{
    CConnIn* in = owner->GetInput(k);
    return in ? in->R2L_GetBitmapArray(callId) : nullptr;
}

inline gdip::Bitmap* InputBitmap(CInstCustom* owner, int k, int callId)
{
    CConnIn* in = owner->GetInput(k);
    return in ? in->R2L_GetBitmap(callId) : nullptr;
}

inline CZVBitmap* InputZVBitmap(CInstCustom* owner, int k, int callId)
{
    CConnIn* in = owner->GetInput(k);
    return in ? in->R2L_GetZVBitmap(callId) : nullptr;
}

inline std::vector<int>* InputIntArray(CInstCustom* owner, int k, int callId)
{
    CConnIn* in = owner->GetInput(k);
    return in ? in->R2L_GetIntArray(callId) : nullptr;
}
