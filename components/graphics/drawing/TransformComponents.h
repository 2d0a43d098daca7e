// The transforms of a View chain: what lies behind them is drawn scaled, rotated or moved, and
// everything that travels through them is mapped to match:
//
//   "Scale" (162)      Float "sx", "sy"                  about the origin of the surface
//   "Rotate" (107)     Float "ox", "oy", "angle"         about (ox, oy), degrees clockwise
//   "Translate" (84)   Float "x", "y"                    by (x, y)
//
//   message               what a transform does
//   L2R_Draw              appends its transform to the world transform, passes the draw on and
//                         puts the world transform back
//   L2R_MouseEvent        maps the message's grid point by the inverse transform, passes it on
//   L2R_HitTest           and puts the point back exactly as it came
//   R2L_InvalidateRegion  maps the region (grid squares) by the transform on its way up and
//                         hands the caller back the region it gave
//   R2L_GetWndArea        ("Translate") asks with the point moved forward
//
// So the components behind see the mouse in their own untransformed squares and a redraw they
// ask for lands where they were drawn. Values are read with new call ids on every message.
//
// "Scale" by 0 collapses the drawing; a point cannot be mapped back into a collapsed drawing,
// so mouse messages and hit tests stop there (not handled, no hit).
//
// Threads: drawing, mouse and hit tests on the GUI thread; redraw requests on the thread that
// delivers the trigger behind them, without state.
#pragma once

#include "components/graphics/InstDrawBase.h"

class CInstScale : public CInstDrawBase {
public:
    CInstScale(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                  CInstCustom* context, gdip::RectF* clip) override;
    void L2R_MouseEvent(int callId, CMouseMsg* msg, short i) override;
    bool L2R_HitTest(int flag, int callId, float x, float y, short i) override;
    void R2L_InvalidateRegion(int callId, gdip::Region* region, short i) override;
};

// A mouse point exactly at the origin goes on unchanged (the pivot maps to itself).
class CInstRotate : public CInstDrawBase {
public:
    CInstRotate(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                  CInstCustom* context, gdip::RectF* clip) override;
    void L2R_MouseEvent(int callId, CMouseMsg* msg, short i) override;
    bool L2R_HitTest(int flag, int callId, float x, float y, short i) override;
    void R2L_InvalidateRegion(int callId, gdip::Region* region, short i) override;
};

// The clip rectangle of a draw goes on moved back by the offset (null stays null).
class CInstTranslate : public CInstDrawBase {
public:
    CInstTranslate(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);
    void L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                  CInstCustom* context, gdip::RectF* clip) override;
    void L2R_MouseEvent(int callId, CMouseMsg* msg, short i) override;
    bool L2R_HitTest(int flag, int callId, float x, float y, short i) override;
    void R2L_InvalidateRegion(int callId, gdip::Region* region, short i) override;
    // Asks up the chain with (x + dx, y + dy, width, height); the values take the answer only
    // when it is true, and stay as they came otherwise.
    bool R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height, short i) override;
};
