// The components that join bitmaps and View chains:
//
//   "Bitmap Draw" (106)   a bitmap painted into the View at an alpha level
//   "Bitmap Draw" (372)   a bitmap painted into the View through a colour matrix
//   "Bitmap Area" (172)   a part of a bitmap painted into the View, through a colour matrix
//   "Bitmap Draw" (278)   a copy of a bitmap that the View chain behind it paints into
//
// The three View-chain members hold no state: on L2R_Draw they read their inputs, paint and
// pass the draw on with the arguments received, also when they painted nothing. Destination
// Areas are in grid squares and are converted to pixels (CInstDrawBase::GridToPixels) in a
// copy; "Src" of "Bitmap Area" is in pixels of the bitmap as it stands. The bitmap is asked
// as a bitmap first and then as a store entry (its stored size taken as the bitmap's size).
//
// Threads: GUI thread (painting and the triggers that draw into bitmaps); no lock.
#pragma once

#include "components/graphics/InstDrawBase.h"

// "Bitmap Draw": inputs 0 View, 1 Area "Area", 2 Bitmap "Bitmap", 3 Int "Alpha"; output 0 View.
// Without an Area the destination is at pixel (0, 0), the bitmap's size times scale / "Default
// Zoom" (at the default zoom one bitmap pixel per screen pixel). "Alpha" unlinked is 255
// (opaque); another value scales the alpha by alpha / 255 through a colour matrix. Opaque at the
// default zoom into a destination of the bitmap's own size it is copied unscaled.
class CInstBitmapDraw : public CInstDrawBase {
public:
    CInstBitmapDraw(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                  CInstCustom* context, gdip::RectF* clip) override;
};

// "Bitmap Draw" through a matrix: inputs 0 View, 1 Area "Area", 2 Bitmap "Bitmap", 3
// ColourMatrix "CM"; output 0 View. The destination as type 106's; the whole bitmap is painted
// into it through the matrix, or unchanged when "CM" answers none.
class CInstBitmapDrawMatrix : public CInstDrawBase {
public:
    CInstBitmapDrawMatrix(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                  CInstCustom* context, gdip::RectF* clip) override;
};

// "Bitmap Area": inputs 0 View, 1 Bitmap "Bmp", 2 Area "Src" (bitmap pixels), 3 Area "Dest",
// 4 ColourMatrix "Matrix"; output 0 View. The "Src" rectangle of the bitmap is painted into
// "Dest", through the matrix when there is one. Without "Src" or "Dest" nothing is painted.
class CInstBitmapArea : public CInstDrawBase {
public:
    CInstBitmapArea(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                  CInstCustom* context, gdip::RectF* clip) override;
};

// "Bitmap Draw" on a bitmap: inputs 0 Bitmap, 1 Float "Step", 2 Trigger "Draw"; outputs 0
// Bitmap "Modified bitmap", 1 View "View for drawing to bitmap", 2 Trigger "Done". A trigger on
// any input copies the input's bitmap (32bpp premultiplied), lets the View chain behind output
// 1 paint over the copy at "Step" pixels per grid square ("Default Zoom" when "Step" is
// unlinked; high-quality smoothing, anti-aliased text), then fires outputs 0 and 2. Without an
// input bitmap nothing happens and the copy held stays. Saves nothing.
class CInstDrawOnBitmap : public CInstCustom {
public:
    CInstDrawOnBitmap(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    ~CInstDrawOnBitmap() override;

    void L2R_TriggerId(int callId, short i) override;
    gdip::Bitmap* R2L_GetBitmap(int callId, short i) override { return m_bitmap; }

private:
    gdip::Bitmap* m_bitmap = nullptr;  // owned
};
