// The View-chain components that fill with gradients or change the drawing state for the rest
// of the chain (see InstDrawBase.h for the chain):
//
//   "Radial Gradient" (447)  Area "area", String "shape", Colour "centre", Colour "bndry",
//                            Float "cen x", "cen y", "H focus", "V focus"
//   "Linear Gradient" (446)  Area "area", String "shape", Colour "col1", Colour "col2",
//                            Float "angle" (degrees clockwise from horizontal)
//   "Clip" (428)             Area "Area", Int "Mode"
//   "Smooth" (224)           Boolean "on"
//   "Loop" (116)             Float "Start", "Step", "End"; output 1 Float "Current value"
//
// The gradients fill their Area and pass the draw on; a missing Area or colour skips the fill,
// never the pass. "Clip", "Smooth" change the Graphics' clip, smoothing mode and text hint for
// what lies behind them and put back exactly what they found once the chain returns. "Loop"
// draws the chain behind it several times.
//
// Threads: GUI thread (drawing).
#pragma once

#include "components/graphics/InstDrawBase.h"

// The Area filled with colours running from the centre colour at a centre point (the middle of
// the figure unless "cen x" or "cen y" is linked; grid squares) out to the boundary colour at
// the edge of the figure, one pixel outside the Area. The centre colour fills the focus: the
// figure scaled about the centre by "H focus" and "V focus" (0 when unlinked: a point). The
// figure is a rectangle when the lower-cased shape text contains "rect", else an ellipse.
class CInstRadialGradient : public CInstDrawBase {
public:
    CInstRadialGradient(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                  CInstCustom* context, gdip::RectF* clip) override;
};

// The Area filled with colour 1 turning into colour 2 along the direction "angle" (degrees
// clockwise from horizontal) across the Area grown by one pixel on every side, repeated
// beyond it. An ellipse when the lower-cased shape text contains "ell", else a rectangle.
class CInstLinearGradient : public CInstDrawBase {
public:
    CInstLinearGradient(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                  CInstCustom* context, gdip::RectF* clip) override;
};

// The Area combined into the clip of what lies behind: Mode 1 Union, 2 Complement, 3 Exclude,
// 4 and above Xor, 0 and below Intersect. Without an Area the draw goes on unclipped. The clip
// rectangle argument goes on unchanged.
class CInstClip : public CInstDrawBase {
public:
    CInstClip(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                  CInstCustom* context, gdip::RectF* clip) override;
};

// Anti-aliased shapes and text behind it while "on" is true, aliased shapes and the system's
// text hint while it is false.
class CInstSmooth : public CInstDrawBase {
public:
    CInstSmooth(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                  CInstCustom* context, gdip::RectF* clip) override;
};

// Draws the chain behind it once for every value v = Start, Start + Step, ... below End, at
// most kMaxPasses times (so a Step of 0 or less gives exactly that many): before each pass the
// value becomes the current value on output 1 and a trigger with a new call id goes out there,
// so that what lies behind reads it. The passes carry the draw's arguments but no draw context.
// Nothing is drawn behind it unless Start < End. Start, Step and End are read with new call
// ids of their own.
class CInstLoop : public CInstDrawBase {
public:
    static const int kMaxPasses = 1001;

    CInstLoop(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                  CInstCustom* context, gdip::RectF* clip) override;
    // Output 1: the current value (0 until the first pass).
    float R2L_GetFloat(int callId, short i) override;

private:
    float m_current = 0.0f;
};
