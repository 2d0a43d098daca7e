// The components that turn a bitmap into another bitmap, a file, pixel values or colour arrays
// (the value forms and encoder names are in BitmapForms.h):
//
//   "Bitmap Sample & Hold" (281)  a copy of the input's bitmap, kept in the record
//   "Bitmap Load" (276)           a bitmap read from a file
//   "Bitmap Save" (274)           writes the input's bitmap to a file
//   "Bitmap Resize" (275)         the input's bitmap drawn at a scale
//   "Get Pixel" (375)             the colour of one pixel
//   "Set Pixel" (376)             writes one pixel of the upstream bitmap
//   "BmpToARGB" (176)             alpha, red, green and blue arrays of a store entry
//   "ARGBtoBmp" (175)             a bitmap built from alpha, red, green and blue arrays
//
// Apart from ARGBtoBmp none of them remembers call ids: every trigger is acted on.
//
// Threads: GUI thread only; no lock.
#pragma once

#include <memory>
#include <vector>

#include "model/InstCustom.h"

class CZVBitmap;

// "Bitmap Sample & Hold": a trigger on input 1 replaces the held copy by a 32bpp premultiplied
// copy of the input's bitmap (none when the input answers none) and fires outputs 0 and 1.
//
// Record, after the common one: u8 flag (1: an image follows; 0: no copy, or "Enc" "none"), for
// flag 1 an s32 byte count and the copy encoded as "Enc" names (PNG for another text). Read
// back as decoded; a byte count the record cannot hold fails the load with the archive error.
class CInstBitmapSampleAndHold : public CInstCustom {
public:
    CInstBitmapSampleAndHold(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstBitmapSampleAndHold() override;

    void L2R_TriggerId(int callId, short i) override;
    gdip::Bitmap* R2L_GetBitmap(int callId, short i) override { return m_bitmap; }
    void SaveBinData(CArchive& ar) override;
    void LoadBinData(CArchive& ar, int version) override;

private:
    gdip::Bitmap* m_bitmap = nullptr;  // owned
};

// "Bitmap Load": "Load" (input 1) reads "Path"; an existing file is decoded and kept through a
// BMP encoding in memory (so that the file is not kept open); a missing file keeps the bitmap
// held. Outputs 0 and 1 fire either way. "Clear" (input 2) deletes the bitmap, firing nothing.
// A new link does not trigger it.
class CInstBitmapLoad : public CInstCustom {
public:
    CInstBitmapLoad(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstBitmapLoad() override;

    void L2R_TriggerId(int callId, short i) override;
    gdip::Bitmap* R2L_GetBitmap(int callId, short i) override { return m_bitmap; }
    bool TriggerOnLink(short i) override { return false; }

private:
    gdip::Bitmap* m_bitmap = nullptr;  // owned
    std::vector<BYTE> m_buffer;        // the BMP encoding of the last file loaded
};

// "Bitmap Save": "Save" (input 2) writes the input's bitmap to "Path" with the encoder "Enc"
// names (PNG for another text, whatever the path's extension) and fires "Finished", also when
// writing failed. Without a bitmap nothing is written and nothing fires.
class CInstBitmapSave : public CInstCustom {
public:
    CInstBitmapSave(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void L2R_TriggerId(int callId, short i) override;
};

// "Bitmap Resize": "Resize" (input 2) draws the input's bitmap into a new 32bpp ARGB bitmap of
// its size times "Scale" (each side truncated toward zero) and fires outputs 0 and 1. A side of
// 0 or less gives a bitmap without image (size 0); without an input bitmap nothing changes.
class CInstBitmapResize : public CInstCustom {
public:
    CInstBitmapResize(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstBitmapResize() override;

    void L2R_TriggerId(int callId, short i) override;
    gdip::Bitmap* R2L_GetBitmap(int callId, short i) override { return m_bitmap; }

private:
    gdip::Bitmap* m_bitmap = nullptr;  // owned
};

// "Get Pixel": "Get" (input 3) reads the straight ARGB colour of pixel (x, y) of the input's
// bitmap (opaque black outside it) and fires output 0 with the incoming call id; without a
// bitmap the colour stays and nothing fires. Inputs are asked with the incoming call id.
class CInstGetPixel : public CInstCustom {
public:
    CInstGetPixel(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void L2R_TriggerId(int callId, short i) override;
    DWORD* R2L_GetColor(int callId, short i) override { return &m_colour; }

private:
    DWORD m_colour = 0xFF000000;  // ARGB, the last colour read
};

// "Set Pixel": "Set" (input 4) writes the "Colour" input into pixel (x, y) of the input's
// bitmap itself (the upstream component's bitmap changes for every later reader). No bitmap, a
// pixel outside it or no colour does nothing. Nothing fires.
class CInstSetPixel : public CInstCustom {
public:
    CInstSetPixel(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void L2R_TriggerId(int callId, short i) override;
};

// "BmpToARGB": on any trigger and on Evaluate, splits the input's store entry into four Int
// arrays of width x height cells (pixel (x, y) at cell y x width + x; 0 to 255 each) answered
// on outputs 0 to 3 (alpha, red, green, blue), then fires outputs 0 to 3 with one new call id
// and output 4 with another. Without an entry the arrays stay and nothing fires. A new link
// does not trigger it.
class CInstBmpToARGB : public CInstCustom {
public:
    CInstBmpToARGB(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void L2R_TriggerId(int callId, short i) override;
    void Evaluate() override;
    std::vector<int>* R2L_GetIntArray(int callId, short i) override;
    bool TriggerOnLink(short i) override { return false; }

private:
    void Split();

    std::unique_ptr<std::vector<int>> m_arrays[4];  // alpha, red, green, blue; null at first
};

// "ARGBtoBmp": each call id is handled once. A trigger reads "w" and "h"; one on input 6 also
// builds a w x h 32bpp ARGB bitmap whose pixel (x, y) takes the low eight bits of cell
// y x w + x of the A, R, G and B arrays (0 where an array is missing or short), held in an
// entry of its own (not in the store) answered to R2L_GetZVBitmap, and fires output 0 with the
// incoming call id. A side of 0 or less, or a size the drawing layer refuses, gives an entry
// without bitmap (size 0). A new link does not trigger it.
class CInstARGBtoBmp : public CInstCustom {
public:
    CInstARGBtoBmp(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstARGBtoBmp() override;

    void L2R_TriggerId(int callId, short i) override;
    void InputLinksChanged(short i) override;
    CZVBitmap* R2L_GetZVBitmap(int callId, short i) override { return m_entry; }
    bool TriggerOnLink(short i) override { return false; }

    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    void ReadSize();
    void Build();

    CZVBitmap* m_entry = nullptr;  // owned, not in any store
    int m_lastCallId = -1;
    int m_width = 0;  // the last "w" and "h" read
    int m_height = 0;
};
