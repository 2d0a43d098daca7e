/*
 * Trigger-driven components that hold, load, save, scale, read, change, split and assemble
 * bitmaps. In most of them a trigger on one particular input does the work: inputs are asked at
 * that moment, the result replaces what the component holds, and the outputs then fire so that
 * consumers can fetch it. Results must therefore be stored before anything is sent. Splitting and
 * assembling mirror each other, using four arrays in the order alpha, red, green, blue, with the
 * cells laid out row by row.
 */
#include "components/graphics/bitmap/BitmapProcessing.h"

#include "components/graphics/bitmap/BitmapForms.h"
#include "components/shared/PinAccess.h"
#include "engine/BitmapStore.h"
#include "platform/Archive.h"
#include "platform/FileSystem.h"
#include "platform/graphics/Graphics.h"

namespace {

// A side of a scaled bitmap, truncated toward zero; 0 for a result that is not a positive
// size an int holds (NaN included), which gives a bitmap without image.
int ScaledSide(int side, float scale)
{
    // Computed in double so the range test is exact before the cast, which would be undefined
    // beyond int. A side of 101 at 0.5 gives 50.5 and so 50; a side of 3 at 0.3 gives about 0.9
    // and so 0.
    const double scaled = double(side) * double(scale);
    if (!(scaled >= 1.0) || scaled >= 2147483648.0)
        return 0;
    return int(scaled);
}

}  // namespace

// ----- Bitmap Sample & Hold -----

CInstBitmapSampleAndHold::CInstBitmapSampleAndHold(CSynth* engine, CInstCustom* parent, const CSymbol* symbol,
                                                   BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CInstBitmapSampleAndHold::~CInstBitmapSampleAndHold()
{
    delete m_bitmap;
}

// The copy is made before the old bitmap is deleted, so the source may even be the bitmap held
// here, led back through links. Without a source the copy is null: the trigger then empties the
// component, and both outputs still fire.
void CInstBitmapSampleAndHold::L2R_TriggerId(int callId, short i)
{
    if (i != 1)
        return;
    gdip::Bitmap* source = InputBitmap(this, 0, NewCallId());
    gdip::Bitmap* copy = CopyBitmap(source, gdip::PixelFormat32bppPARGB);
    delete m_bitmap;
    m_bitmap = copy;
    SendFromOutput(this, 0, NewCallId());
    SendFromOutput(this, 1, NewCallId());
}

// Writes a flag byte, then the image field only when the flag is 1. The encoder text is asked at
// saving time. If encoding fails, the flag is still 1 but the byte count is 0, which LoadBinData
// reads as no bitmap.
void CInstBitmapSampleAndHold::SaveBinData(CArchive& ar)
{
    if (!m_bitmap) {
        ar << BYTE(0);
        return;
    }
    const CString encoder = InputText(this, 2, NewCallId());
    if (IsNoEncoder(encoder)) {
        ar << BYTE(0);
        return;
    }
    std::vector<BYTE> bytes;
    EncodeBitmap(m_bitmap, encoder, &bytes);
    ar << BYTE(1);
    WriteImageBytes(ar, bytes);
}

// Must read in the order SaveBinData writes. The held bitmap is replaced only after the whole
// field has been read, so an archive exception leaves it untouched.
void CInstBitmapSampleAndHold::LoadBinData(CArchive& ar, int version)
{
    BYTE flag = 0;
    ar >> flag;
    gdip::Bitmap* loaded = nullptr;
    if (flag != 0) {
        const std::vector<BYTE> bytes = ReadImageBytes(ar);
        if (!bytes.empty())
            loaded = gdip::Bitmap::FromBytes(bytes.data(), bytes.size());
    }
    delete m_bitmap;
    m_bitmap = loaded;
}

// ----- Bitmap Load -----

CInstBitmapLoad::CInstBitmapLoad(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CInstBitmapLoad::~CInstBitmapLoad()
{
    delete m_bitmap;
}

// Input 2 drops the bitmap without firing anything. Input 1 loads, and if the file doesn't exist
// the earlier bitmap stays while both outputs still fire.
void CInstBitmapLoad::L2R_TriggerId(int callId, short i)
{
    if (i == 2) {
        delete m_bitmap;
        m_bitmap = nullptr;
        return;
    }
    if (i != 1)
        return;
    const CString path = InputText(this, 0, NewCallId());
    if (FileExists(path)) {
        // Kept through a BMP encoding in memory, so that the file is not kept open.
        std::unique_ptr<gdip::Bitmap> opened(gdip::Bitmap::FromFile(path));
        EncodeBitmap(opened.get(), "bmp", &m_buffer);
        delete m_bitmap;
        m_bitmap = gdip::Bitmap::FromBytes(m_buffer.data(), m_buffer.size());
    }
    SendFromOutput(this, 0, NewCallId());
    SendFromOutput(this, 1, NewCallId());
}

// ----- Bitmap Save -----

CInstBitmapSave::CInstBitmapSave(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

// Input 3 alone picks the format; the extension in the path is not consulted. The text "none" has
// no special meaning here and falls back to "png". Without a bitmap nothing is written and nothing
// fires.
void CInstBitmapSave::L2R_TriggerId(int callId, short i)
{
    if (i != 2)
        return;
    gdip::Bitmap* bitmap = InputBitmap(this, 0, NewCallId());
    if (!bitmap)
        return;
    const CString path = InputText(this, 1, NewCallId());
    const CString mime = CString("image/") + BitmapEncoderName(InputText(this, 3, NewCallId()));
    gdip::CLSID clsid{};
    FindEncoderByMimeType(mime, &clsid);
    // A failure stays in the bitmap's status; "Finished" fires all the same.
    bitmap->Save(path, &clsid);
    SendFromOutput(this, 0, NewCallId());
}

// ----- Bitmap Resize -----

CInstBitmapResize::CInstBitmapResize(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CInstBitmapResize::~CInstBitmapResize()
{
    delete m_bitmap;
}

// Without a source the earlier result stays and no output fires.
void CInstBitmapResize::L2R_TriggerId(int callId, short i)
{
    if (i != 2)
        return;
    gdip::Bitmap* source = InputBitmap(this, 0, NewCallId());
    const float scale = InputFloat(this, 1, NewCallId());
    if (!source)
        return;
    const int width = ScaledSide(BitmapWidth(source), scale);
    const int height = ScaledSide(BitmapHeight(source), scale);
    delete m_bitmap;
    m_bitmap = new gdip::Bitmap(width, height, gdip::PixelFormat32bppARGB);
    // A width of 0 shows that no image was made, which happens when either side truncates to 0:
    // 100 x 1 at 0.5 asks for 50 x 0. Drawing is then skipped, but the empty result is still
    // announced.
    if (BitmapWidth(m_bitmap) > 0) {
        gdip::Graphics graphics(m_bitmap);
        graphics.DrawImage(source, gdip::RectF(0.0f, 0.0f, float(width), float(height)));
    }
    SendFromOutput(this, 0, NewCallId());
    SendFromOutput(this, 1, NewCallId());
}

// ----- Get Pixel and Set Pixel -----

CInstGetPixel::CInstGetPixel(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

// Every input is asked with the id of the trigger. A position outside the bitmap or a failed read
// gives opaque black and still fires, whereas a missing bitmap keeps the last colour and fires
// nothing.
void CInstGetPixel::L2R_TriggerId(int callId, short i)
{
    if (i != 3)
        return;
    gdip::Bitmap* bitmap = InputBitmap(this, 0, callId);
    if (!bitmap)
        return;
    const int x = InputInt(this, 1, callId);
    const int y = InputInt(this, 2, callId);
    gdip::Color colour(0xFF000000);
    if (x >= 0 && x < BitmapWidth(bitmap) && y >= 0 && y < BitmapHeight(bitmap) &&
        bitmap->GetPixel(x, y, &colour) == gdip::Ok)
        m_colour = colour.GetValue();
    else
        m_colour = 0xFF000000;
    SendFromOutput(this, 0, callId);
}

CInstSetPixel::CInstSetPixel(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

// Writes straight into the bitmap of the component that answered, not into a copy, so everyone who
// shares that bitmap sees the change. No output fires, and a position outside the bitmap is
// ignored before the colour is asked.
void CInstSetPixel::L2R_TriggerId(int callId, short i)
{
    if (i != 4)
        return;
    gdip::Bitmap* bitmap = InputBitmap(this, 0, callId);
    if (!bitmap)
        return;
    const int x = InputInt(this, 1, callId);
    const int y = InputInt(this, 2, callId);
    if (x < 0 || x >= BitmapWidth(bitmap) || y < 0 || y >= BitmapHeight(bitmap))
        return;
    const DWORD* colour = InputColour(this, 3, callId);
    if (!colour)
        return;
    bitmap->SetPixel(x, y, gdip::Color(*colour));
}

// ----- BmpToARGB -----

CInstBmpToARGB::CInstBmpToARGB(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

void CInstBmpToARGB::L2R_TriggerId(int callId, short i)
{
    Split();
}

void CInstBmpToARGB::Evaluate()
{
    Split();
}

// Outputs 0 to 3 map to the arrays; another index answers null, as does an array before the first
// split. The next split replaces the vectors, so a pointer obtained here does not outlive it.
std::vector<int>* CInstBmpToARGB::R2L_GetIntArray(int callId, short i)
{
    return i >= 0 && i < 4 ? m_arrays[i].get() : nullptr;
}

// Works from the size stored in the entry, with negative sides taken as 0. Without an entry the
// earlier arrays stay and nothing fires.
void CInstBmpToARGB::Split()
{
    CZVBitmap* entry = InputZVBitmap(this, 0, NewCallId());
    if (!entry)
        return;
    const int width = entry->m_width > 0 ? entry->m_width : 0;
    const int height = entry->m_height > 0 ? entry->m_height : 0;
    const size_t cells = size_t(width) * size_t(height);
    for (auto& array : m_arrays)
        array = std::make_unique<std::vector<int>>(cells, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            gdip::Color colour(0xFF000000);
            // An unreadable pixel, or an entry without bitmap, counts as opaque black: 255 in the
            // alpha array and 0 in the others.
            if (!entry->m_pBitmap || entry->m_pBitmap->GetPixel(x, y, &colour) != gdip::Ok)
                colour = gdip::Color(0xFF000000);
            const DWORD argb = colour.GetValue();
            const size_t cell = size_t(y) * size_t(width) + size_t(x);
            // The shift runs 24, 16, 8, 0, so 0x80FF4020 is split into 128, 255, 64 and 32.
            for (int k = 0; k < 4; ++k)
                (*m_arrays[k])[cell] = int((argb >> (8 * (3 - k))) & 0xFF);
        }
    }
    // The four arrays share one id, so a receiver that skips repeated ids reacts once to the set.
    // The final trigger needs a new id, since such a receiver (CInstARGBtoBmp is one) would
    // otherwise drop it.
    const int id = NewCallId();
    for (int k = 0; k < 4; ++k)
        SendFromOutput(this, k, id);
    SendFromOutput(this, 4, NewCallId());
}

// ----- ARGBtoBmp -----

CInstARGBtoBmp::CInstARGBtoBmp(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

CInstARGBtoBmp::~CInstARGBtoBmp()
{
    delete m_entry;
}

// Build uses the sizes kept here and does not ask for them itself, so this has to run first.
void CInstARGBtoBmp::ReadSize()
{
    m_width = InputInt(this, 0, NewCallId());
    m_height = InputInt(this, 1, NewCallId());
}

void CInstARGBtoBmp::L2R_TriggerId(int callId, short i)
{
    if (callId == m_lastCallId)
        return;
    // Noted before the input is checked, so a trigger on another input uses up the id as well:
    // input 6 must be reached with a different one to build.
    m_lastCallId = callId;
    ReadSize();
    if (i != 6)
        return;
    Build();
    SendFromOutput(this, 0, callId);
}

// Changed links refresh the sizes only; the entry stays as it is until the next build.
void CInstARGBtoBmp::InputLinksChanged(short i)
{
    ReadSize();
}

// The arrays may be missing or shorter than the bitmap; cells they don't cover count as 0. With
// all four missing, each pixel is transparent black.
void CInstARGBtoBmp::Build()
{
    const std::vector<int>* arrays[4];
    for (int k = 0; k < 4; ++k)
        arrays[k] = InputIntArray(this, 2 + k, NewCallId());
    auto* bitmap = new gdip::Bitmap(m_width, m_height, gdip::PixelFormat32bppARGB);
    if (BitmapWidth(bitmap) == 0) {
        // Refused (a side of 0 or less, or too large): an entry without bitmap.
        delete bitmap;
        bitmap = nullptr;
    } else {
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                const size_t cell = size_t(y) * size_t(m_width) + size_t(x);
                DWORD argb = 0;
                for (int k = 0; k < 4; ++k) {
                    const int value = arrays[k] && cell < arrays[k]->size() ? (*arrays[k])[cell] : 0;
                    // Earlier channels move up 8 bits each time, so alpha ends on top: 128, 255,
                    // 64, 32 gives 0x80FF4020. Only the low byte of a value counts, which makes
                    // 256 a 0 and -1 a 255.
                    argb = (argb << 8) | (DWORD(value) & 0xFF);
                }
                bitmap->SetPixel(x, y, gdip::Color(argb));
            }
        }
    }
    delete m_entry;
    m_entry = new CZVBitmap(bitmap);
}
