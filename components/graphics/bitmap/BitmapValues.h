// The components that hold bitmaps as values (the value forms and encoder names are in
// BitmapForms.h):
//
//   "Bitmap" (105)         a picture file kept in the document's bitmap store; answers the
//                          store entry and its bitmap, and the size on outputs 1 and 2
//   "Bitmap Array" (269)   an array of bitmaps loaded from files, one index at a time
//   "Bitmap Array" (280)   an array of copies of its Bitmap input, set one index at a time
//   "Bitmap Get At" (270)  a copy of one entry of a bitmap array
//   "Bitmap Create" (282)  a new bitmap that the View chain behind output 1 paints into
//   "Bitmap Size" (226)    the width and height of the input's bitmap
//
// Every trigger and request is acted on, a repeated call id included; inputs are asked with a
// new call id per request unless said otherwise.
//
// Threads: GUI thread only; no lock.
#pragma once

#include <vector>

#include "model/InstCustom.h"

class CBitmapStore;
class CZVBitmap;

// "Bitmap": a trigger on "Load" loads the file named by "Path" through the document's bitmap
// store (the file loaded twice is one shared entry, one more use per load) and fires outputs 0,
// 1 and 2 when the file exists; a missing file leaves the component without bitmap and fires
// nothing. The entry held before keeps its use, so that it keeps its place in the store.
//
// Record, after the common one: u8 flag (read from version 79 on); flag 1: s32 store position
// (-1 without bitmap); flag 0, or versions up to 78: s32 byte count and that many PNG bytes.
// A byte count the record cannot hold fails the load with the archive error.
class CInstBitmap : public CInstCustom {
public:
    CInstBitmap(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstBitmap() override;

    void L2R_TriggerId(int callId, short i) override;
    gdip::Bitmap* R2L_GetBitmap(int callId, short i) override;
    CZVBitmap* R2L_GetZVBitmap(int callId, short i) override { return m_entry; }
    int R2L_GetInt(int callId, short i) override;
    void SaveBinData(CArchive& ar) override;
    void LoadBinData(CArchive& ar, int version) override;

    CZVBitmap* Entry() const { return m_entry; }

private:
    CBitmapStore& Store();
    // Holds the entry (null allowed), remembering the store that counts its use.
    void Hold(CZVBitmap* entry);

    CZVBitmap* m_entry = nullptr;
    CBitmapStore* m_store = nullptr;  // the store m_entry was taken from
};

// The array and record both "Bitmap Array" components share. "Clear" (input 4) deletes every
// bitmap and fires nothing.
//
// Record, after the common one: s32 entry count, then per entry u8 flag (1: an image follows,
// 0: none, for a null entry or "Enc" "none") and for flag 1 an s32 byte count and the image
// encoded as "Enc" names (another text than the five encoder names gives PNG). Reading keeps
// only the stored images, in order and without gaps, in their stored pixel format. Counts the
// record cannot hold fail the load with the archive error.
class CInstBitmapArrayBase : public CInstCustom {
public:
    CInstBitmapArrayBase(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstBitmapArrayBase() override;

    std::vector<gdip::Bitmap*>* R2L_GetBitmapArray(int callId, short i) override { return &m_bitmaps; }
    void SaveBinData(CArchive& ar) override;
    void LoadBinData(CArchive& ar, int version) override;

    const std::vector<gdip::Bitmap*>& Bitmaps() const { return m_bitmaps; }

protected:
    static const short kEncInput = 3;
    static const short kClearInput = 4;

    void Clear();
    // Whether an index is one the array takes: not below 0, and inside the array or growing
    // it to at most kMaxArrayElements entries (components/shared/ArrayBound.h).
    bool Takes(int index) const;
    // Deletes the bitmap at the index and puts that one there (null allowed), growing the
    // array with null entries as far as the index. An index the array does not take is
    // ignored (the bitmap is then deleted); answers whether it was stored.
    bool Put(int index, gdip::Bitmap* bitmap);

    std::vector<gdip::Bitmap*> m_bitmaps;  // owned; entries may be null
};

// "Bitmap Array" from files: "Load" (input 2) reads "Path" and "Index"; an existing file is
// decoded, passed through a PNG encoding (so that the file is not kept open) and stored at the
// index; then outputs 0 and 1 fire whether or not the file existed. An index the array does not
// take (below 0, or beyond the bound) changes nothing and fires nothing.
class CInstBitmapArray : public CInstBitmapArrayBase {
public:
    using CInstBitmapArrayBase::CInstBitmapArrayBase;

    void L2R_TriggerId(int callId, short i) override;

private:
    std::vector<BYTE> m_scratch;  // the PNG encoding of the last file loaded
};

// "Bitmap Array" from a Bitmap input: "Set" (input 2) stores at "Index" a 32bpp premultiplied
// copy of the input's bitmap (null when it answers none) and fires outputs 0 and 1. An index the
// array does not take (below 0, or beyond the bound) changes nothing and fires nothing.
class CInstBitmapCollection : public CInstBitmapArrayBase {
public:
    using CInstBitmapArrayBase::CInstBitmapArrayBase;

    void L2R_TriggerId(int callId, short i) override;
};

// "Bitmap Get At": "Get" (input 2) copies the entry at "Index" of the input's array, in the
// entry's own pixel format, and fires outputs 0 and 1 with the incoming call id. No array, an
// index outside it or a null entry changes nothing and fires nothing. Evaluate (after creation
// or load) extracts again and fires with new call ids. Saves nothing.
class CInstBitmapGetAt : public CInstCustom {
public:
    CInstBitmapGetAt(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstBitmapGetAt() override;

    void L2R_TriggerId(int callId, short i) override;
    void Evaluate() override;
    gdip::Bitmap* R2L_GetBitmap(int callId, short i) override { return m_bitmap; }
    int R2L_GetInt(int callId, short i) override;

private:
    // Answers whether a copy was taken.
    bool Extract(int arrayCallId, int indexCallId);

    gdip::Bitmap* m_bitmap = nullptr;  // owned
};

// "Bitmap Create": "Create" (input 3) makes a new blank W x H 32bpp ARGB bitmap, lets the View
// chain behind output 1 paint into it at Step pixels per grid square (high-quality smoothing,
// anti-aliased text), then fires outputs 0 and 2. W or H of 0 or less gives a bitmap without
// image (size 0), drawn to and fired all the same. Saves nothing.
class CInstBitmapCreate : public CInstCustom {
public:
    CInstBitmapCreate(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstBitmapCreate() override;

    void L2R_TriggerId(int callId, short i) override;
    gdip::Bitmap* R2L_GetBitmap(int callId, short i) override { return m_bitmap; }

private:
    gdip::Bitmap* m_bitmap = nullptr;  // owned
};

// "Bitmap Size": outputs 0 and 1 answer the width and height of the input's bitmap, asked as a
// bitmap first and then as a store entry (its stored size); 0 without either. Every trigger
// goes on through outputs 0 and 1 with its call id.
class CInstBitmapSize : public CInstCustom {
public:
    CInstBitmapSize(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void L2R_TriggerId(int callId, short i) override;
    int R2L_GetInt(int callId, short i) override;
};
