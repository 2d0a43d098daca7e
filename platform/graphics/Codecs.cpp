// The five image codecs, on wxImage's handlers (libpng, libjpeg, libtiff and wx's own
// GIF and BMP code), except the GIF decoder, which is giflib's (GifDecoder.cpp): wx's own
// fails on hostile files. wxImage is used without a running application: the handlers are
// registered here on first use and wx's log is silenced while they work, so a damaged
// file never brings up a log window.
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/palette.h>
#include <wx/quantize.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/graphics/CairoInternal.h"

namespace gdip {

namespace {

// A larger picture is refused before decoding: a damaged or hostile header must not make
// the decoder allocate gigabytes (64 M pixels is 256 MB of storage).
const uint64_t kMaxPixels = uint64_t(1) << 26;

std::mutex g_codecMutex;

void EnsureHandlers()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
        wxImage::AddHandler(new wxJPEGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_GIF))
        wxImage::AddHandler(new wxGIFHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_TIFF))
        wxImage::AddHandler(new wxTIFFHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP))
        wxImage::AddHandler(new wxBMPHandler);
}

uint32_t Be32(const BYTE* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t Le32(const BYTE* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }

// The format from the first bytes, and the picture size where the header says it:
// 0 when the header is too short to tell (the decoder then fails on its own).
wxBitmapType Sniff(const BYTE* d, size_t n, uint64_t* w, uint64_t* h, bool* premultiplied)
{
    *w = *h = 0;
    *premultiplied = false;
    if (n >= 24 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) {
        *w = Be32(d + 16);
        *h = Be32(d + 20);
        return wxBITMAP_TYPE_PNG;
    }
    if (n >= 10 && std::memcmp(d, "GIF8", 4) == 0) {
        *w = d[6] | d[7] << 8;
        *h = d[8] | d[9] << 8;
        return wxBITMAP_TYPE_GIF;
    }
    if (n >= 26 && d[0] == 'B' && d[1] == 'M') {
        int32_t bw = int32_t(Le32(d + 18)), bh = int32_t(Le32(d + 22));
        *w = uint64_t(bw < 0 ? -int64_t(bw) : bw);
        *h = uint64_t(bh < 0 ? -int64_t(bh) : bh);
        return wxBITMAP_TYPE_BMP;
    }
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8) {
        // Walk the markers to the frame header (SOF0..SOF15 without DHT, JPG, DAC).
        size_t i = 2;
        while (i + 9 < n) {
            if (d[i] != 0xFF) {
                i++;
                continue;
            }
            BYTE m = d[i + 1];
            if (m == 0xFF) {
                i++;
                continue;
            }
            if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
                *h = uint64_t(d[i + 5]) << 8 | d[i + 6];
                *w = uint64_t(d[i + 7]) << 8 | d[i + 8];
                break;
            }
            if (m == 0xD8 || (m >= 0xD0 && m <= 0xD7) || m == 0x01) {
                i += 2;
                continue;
            }
            i += 2 + (size_t(d[i + 2]) << 8 | d[i + 3]);
        }
        return wxBITMAP_TYPE_JPEG;
    }
    if (n >= 8 && ((d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0) ||
                   (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42))) {
        bool le = d[0] == 'I';
        auto u16 = [&](size_t at) -> uint32_t { return le ? (d[at] | d[at + 1] << 8) : (d[at] << 8 | d[at + 1]); };
        auto u32 = [&](size_t at) -> uint32_t { return le ? Le32(d + at) : Be32(d + at); };
        uint64_t ifd = u32(4);
        if (ifd + 2 <= n) {
            uint32_t count = u16(size_t(ifd));
            for (uint32_t k = 0; k < count; k++) {
                uint64_t e = ifd + 2 + uint64_t(k) * 12;
                if (e + 12 > n)
                    break;
                uint32_t tag = u16(size_t(e)), type = u16(size_t(e + 2));
                uint32_t value = type == 3 ? u16(size_t(e + 8)) : u32(size_t(e + 8));
                if (tag == 256)
                    *w = value;
                else if (tag == 257)
                    *h = value;
                else if (tag == 338)
                    *premultiplied = value == 1 || value == 2;
            }
        }
        return wxBITMAP_TYPE_TIFF;
    }
    return wxBITMAP_TYPE_INVALID;
}

}  // namespace

std::shared_ptr<ImagePixels> DecodeImage(const BYTE* data, size_t size, PixelFormat* format, Status* status)
{
    *status = Ok;
    uint64_t w = 0, h = 0;
    // libtiff hands over colours premultiplied for a TIFF whose alpha is marked associated
    // or unassociated; wx passes them on as they come.
    bool premultiplied = false;
    wxBitmapType type = Sniff(data, size, &w, &h, &premultiplied);
    if (type == wxBITMAP_TYPE_INVALID) {
        *status = UnknownImageFormat;
        return nullptr;
    }
    if (w * h > kMaxPixels || w > 32767 || h > 32767) {
        *status = OutOfMemory;
        return nullptr;
    }
    if (type == wxBITMAP_TYPE_GIF)
        return DecodeGif(data, size, kMaxPixels, format, status);
    wxImage img;
    {
        std::lock_guard<std::mutex> lock(g_codecMutex);
        wxLogNull quiet;
        EnsureHandlers();
        wxMemoryInputStream in(data, size);
        if (!img.LoadFile(in, type) || !img.IsOk()) {
            *status = UnknownImageFormat;
            return nullptr;
        }
    }
    const int iw = img.GetWidth(), ih = img.GetHeight();
    if (uint64_t(iw) * uint64_t(ih) > kMaxPixels) {
        *status = OutOfMemory;
        return nullptr;
    }
    auto pixels = std::make_shared<ImagePixels>(iw, ih);
    if (!pixels->Ok()) {
        *status = OutOfMemory;
        return nullptr;
    }
    const unsigned char* rgb = img.GetData();
    const unsigned char* alpha = img.HasAlpha() ? img.GetAlpha() : nullptr;
    const bool mask = img.HasMask();
    const unsigned char mr = mask ? img.GetMaskRed() : 0, mg = mask ? img.GetMaskGreen() : 0,
                        mb = mask ? img.GetMaskBlue() : 0;
    for (int y = 0; y < ih; y++) {
        uint32_t* row = pixels->Row(y);
        for (int x = 0; x < iw; x++) {
            size_t i = size_t(y) * iw + x;
            const unsigned char* p = rgb + i * 3;
            BYTE a = alpha ? alpha[i] : 255;
            if (mask && p[0] == mr && p[1] == mg && p[2] == mb)
                a = 0;
            if (premultiplied && alpha)
                row[x] = uint32_t(a) << 24 | uint32_t(std::min(p[0], a)) << 16 | uint32_t(std::min(p[1], a)) << 8 |
                         std::min(p[2], a);
            else
                row[x] = Premultiply(Color::MakeARGB(a, p[0], p[1], p[2]));
        }
    }
    cairo_surface_mark_dirty(pixels->surface);
    *format = (alpha || mask) ? PixelFormat32bppARGB : PixelFormat24bppRGB;
    return pixels;
}

namespace {

// A GIF keeps at most 256 colours: a picture with that few (counting transparency as one)
// gets an exact palette and stays lossless; a richer one is quantised.
bool PrepareGif(wxImage& img, const std::vector<ARGB>& straight)
{
    std::unordered_map<uint32_t, int> index;
    std::vector<unsigned char> r, g, b;
    bool transparent = false;
    for (ARGB c : straight) {
        if ((c >> 24) < 128) {
            transparent = true;
            continue;
        }
        uint32_t key = c & 0xFFFFFF;
        if (index.count(key))
            continue;
        if (index.size() > 256)
            break;
        index[key] = int(r.size());
        r.push_back(BYTE(key >> 16));
        g.push_back(BYTE(key >> 8));
        b.push_back(BYTE(key));
    }
    const bool exact = index.size() + (transparent ? 1 : 0) <= 256;
    if (exact) {
        if (transparent) {
            // A colour the picture does not use marks the transparent pixels.
            uint32_t key = 0x010203;
            while (index.count(key))
                key++;
            r.push_back(BYTE(key >> 16));
            g.push_back(BYTE(key >> 8));
            b.push_back(BYTE(key));
            unsigned char* data = img.GetData();
            for (size_t i = 0; i < straight.size(); i++) {
                if ((straight[i] >> 24) < 128) {
                    data[i * 3] = BYTE(key >> 16);
                    data[i * 3 + 1] = BYTE(key >> 8);
                    data[i * 3 + 2] = BYTE(key);
                }
            }
            img.SetMaskColour(BYTE(key >> 16), BYTE(key >> 8), BYTE(key));
        }
        img.SetPalette(wxPalette(int(r.size()), r.data(), g.data(), b.data()));
        return true;
    }
    wxImage quantised;
    if (!wxQuantize::Quantize(img, quantised, 256, nullptr, wxQUANTIZE_FILL_DESTINATION_IMAGE))
        return false;
    img = quantised;
    return true;
}

// wx writes the alpha of a TIFF as an "unspecified" extra sample, which readers take for
// padding: it is straight alpha, and the file says so (ExtraSamples = 2, unassociated).
void MarkTiffAlphaUnassociated(std::vector<BYTE>& t)
{
    if (t.size() < 8)
        return;
    const bool le = t[0] == 'I';
    auto u16 = [&](size_t at) -> uint32_t { return le ? (t[at] | t[at + 1] << 8) : (t[at] << 8 | t[at + 1]); };
    auto u32 = [&](size_t at) -> uint32_t { return le ? Le32(&t[at]) : Be32(&t[at]); };
    uint64_t ifd = u32(4);
    if (ifd + 2 > t.size())
        return;
    uint32_t count = u16(size_t(ifd));
    for (uint32_t k = 0; k < count; k++) {
        size_t e = size_t(ifd) + 2 + size_t(k) * 12;
        if (e + 12 > t.size())
            return;
        if (u16(e) == 338 && u16(e + 2) == 3 && u32(e + 4) == 1 && u16(e + 8) == 0) {
            t[le ? e + 8 : e + 9] = 2;
            return;
        }
    }
}

}  // namespace

Status EncodeImage(const ImagePixels& pixels, int encoderIndex, std::vector<BYTE>* out)
{
    static const wxBitmapType kTypes[] = {wxBITMAP_TYPE_BMP, wxBITMAP_TYPE_JPEG, wxBITMAP_TYPE_GIF,
                                          wxBITMAP_TYPE_TIFF, wxBITMAP_TYPE_PNG};
    if (encoderIndex < 0 || encoderIndex >= 5 || !pixels.Ok())
        return InvalidParameter;
    const int w = pixels.width, h = pixels.height;
    std::vector<ARGB> straight(size_t(w) * h);
    cairo_surface_flush(pixels.surface);
    bool anyAlpha = false;
    for (int y = 0; y < h; y++) {
        const uint32_t* row = pixels.Row(y);
        for (int x = 0; x < w; x++) {
            ARGB c = Unpremultiply(row[x]);
            straight[size_t(y) * w + x] = c;
            anyAlpha |= (c >> 24) != 255;
        }
    }
    std::lock_guard<std::mutex> lock(g_codecMutex);
    wxLogNull quiet;
    EnsureHandlers();
    wxImage img(w, h, false);
    unsigned char* data = img.GetData();
    for (size_t i = 0; i < straight.size(); i++) {
        data[i * 3] = BYTE(straight[i] >> 16);
        data[i * 3 + 1] = BYTE(straight[i] >> 8);
        data[i * 3 + 2] = BYTE(straight[i]);
    }
    const wxBitmapType type = kTypes[encoderIndex];
    if (anyAlpha && (type == wxBITMAP_TYPE_PNG || type == wxBITMAP_TYPE_TIFF)) {
        img.SetAlpha();
        unsigned char* a = img.GetAlpha();
        for (size_t i = 0; i < straight.size(); i++)
            a[i] = BYTE(straight[i] >> 24);
    }
    if (type == wxBITMAP_TYPE_GIF && !PrepareGif(img, straight))
        return GenericError;
    if (type == wxBITMAP_TYPE_JPEG)
        img.SetOption(wxIMAGE_OPTION_QUALITY, 75);
    wxMemoryOutputStream stream;
    if (!img.SaveFile(stream, type))
        return GenericError;
    out->resize(size_t(stream.GetSize()));
    if (!out->empty())
        stream.CopyTo(out->data(), out->size());
    if (type == wxBITMAP_TYPE_TIFF && anyAlpha)
        MarkTiffAlphaUnassociated(*out);
    return Ok;
}

}  // namespace gdip
