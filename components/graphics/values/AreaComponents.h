// The Area and view-geometry components. An Area is the rectangle value of the View world:
// {x, y, width, height} in grid squares, answered to R2L_GetArea as a pointer to a RectF
// that the answering component owns (valid until its next answer or its destruction).
//
//   "Float to Area" (54)          Float x, y, w, h          -> Area
//   "Area To Float" (130)         Area                      -> Float X, Y, Width, Height
//   "Area Union" (133)            Area A, Area B            -> Area enclosing both
//   "Area Sample and Hold" (129)  Area, Trigger             -> the Area taken at the trigger
//   "Pixel to Grid" (425, 424)    Area or Float in pixels   -> the same in grid squares
//   "Grid to Pixel" (423, 422)    Area or Float in squares  -> the same in pixels
//   "View Size" (421)             View                      -> Float view width, height
//   "View Area" (420)             View                      -> Area of the view
//
// None of them draws: they are values, not View-chain members. "View Size" and "View Area"
// use their View input only to ask R2L_GetViewArea of the chain's root.
//
// Inputs are asked with the call id of the request or trigger being handled; a Float input
// is the sum of its links.
//
// Pixels here are those of the "Default Zoom" setting (pixels per grid square, read at each
// request), never the zoom of the window that shows the panel: a design sized in pixels keeps
// its size in squares whatever the user's zoom.
//
// Threads: GUI thread, and whatever thread delivers a trigger (MIDI input, a trigger
// thread); no locks, state written by single stores.
#pragma once

#include "components/shared/InstOfKind.h"
#include "components/shared/SwitchAndHoldBases.h"
#include "model/InstCustom.h"
#include "platform/graphics/GdipTypes.h"

// "Float to Area": R2L_GetArea reads the four Float inputs into its Area. Every trigger is
// passed on through output 0, repeats included.
class CInstFloatToArea : public CInstCustom {
public:
    CInstFloatToArea(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    gdip::RectF* R2L_GetArea(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;

private:
    gdip::RectF m_area;
};

// "Area To Float": splits the Area of input 0. It keeps a copy of the last Area it read, and
// answers that copy while the source answers none (a source that went away).
class CInstAreaToFloat : public CInstCustom {
public:
    CInstAreaToFloat(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    // Output 0 x, 1 y, 2 width, 3 height (grid squares); any other 0.
    float R2L_GetFloat(int callId, short i) override;
    // Any trigger: the Area is read, then the call id goes on through outputs 0 to 3 in order.
    void L2R_TriggerId(int callId, short i) override;

private:
    // Copies the Area of input 0 when it answers one.
    void ReadArea(int callId);

    gdip::RectF m_area;
};

// "Area Union": the smallest rectangle enclosing the Areas of both inputs. With only one of
// them answering, that source's own Area object is answered; with none, null. A trigger
// whose call id equals the last one passed on is dropped.
class CInstAreaUnion : public CInstCustom {
public:
    CInstAreaUnion(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    gdip::RectF* R2L_GetArea(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;

private:
    gdip::RectF m_area;
    int m_passedCallId = -1;
};

// "Area Sample and Hold": a trigger at input 1 copies the Area of input 0 (the old one stays
// when there is none) and goes on through output 0; messages at input 0 are ignored, repeated
// call ids are not dropped (CInstSampleAndHold, components/shared/SwitchAndHoldBases.h).
// R2L_GetArea answers the held Area without asking input 0. No record of its own.
class CInstAreaSampleAndHold : public CInstSampleAndHold<gdip::RectF> {
public:
    using CInstSampleAndHold::CInstSampleAndHold;

    gdip::RectF* R2L_GetArea(int callId, short i) override { return &m_held; }
};

// The pixel-grid converters of Areas: R2L_GetArea answers the input's Area with every value
// converted, and the zero Area (never null) when the input answers none. A trigger whose call
// id equals the last one passed on is dropped.
class CInstZoomAreaConverter : public CInstCustom {
public:
    // toPixels: grid squares to pixels; else pixels to grid squares.
    CInstZoomAreaConverter(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                           bool toPixels);

    gdip::RectF* R2L_GetArea(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;

private:
    gdip::RectF m_area;
    int m_passedCallId = -2;
    bool m_toPixels;
};

// The pixel-grid converters of Floats: the sum of the input converted. A trigger whose call
// id equals the last one passed on is dropped.
class CInstZoomFloatConverter : public CInstCustom {
public:
    // toPixels: grid squares to pixels; else pixels to grid squares.
    CInstZoomFloatConverter(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y,
                            bool toPixels);

    float R2L_GetFloat(int callId, short i) override;
    void L2R_TriggerId(int callId, short i) override;

private:
    int m_passedCallId = -2;
    bool m_toPixels;
};

// The factory's classes: "Pixel to Grid" of an Area (425) and of a Float (424), "Grid to
// Pixel" of an Area (423) and of a Float (422).
using CInstPixelToGridArea = CInstOfKind<CInstZoomAreaConverter, false>;
using CInstPixelToGridFloat = CInstOfKind<CInstZoomFloatConverter, false>;
using CInstGridToPixelArea = CInstOfKind<CInstZoomAreaConverter, true>;
using CInstGridToPixelFloat = CInstOfKind<CInstZoomFloatConverter, true>;

// "View Size": the width (output 0) and height (output 1) in grid squares of the View at
// input 0, 0 for both without one. When the view changes, each output sends a trigger with a
// new call id of its own, output 0 first.
class CInstViewSize : public CInstCustom {
public:
    CInstViewSize(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    float R2L_GetFloat(int callId, short i) override;
    void L2R_ViewAreaChanged(int callId, short i) override;
};

// "View Area": the Area of the View at input 0 as its root answers it (the root's own object;
// a GUI object's is (0, 0, width, height) in grid squares), or null. When the view changes,
// output 0 sends a trigger with a new call id.
class CInstViewArea : public CInstCustom {
public:
    CInstViewArea(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y);

    gdip::RectF* R2L_GetArea(int callId, short i) override;
    void L2R_ViewAreaChanged(int callId, short i) override;
};

