/*
 * Fills gradients and adjusts clipping, smoothing or repetition for a chain of View components,
 * all from within L2R_Draw. The gradients and the clip turn their Area into pixels with PixelArea,
 * act on the Graphics and hand the call on through PassDrawOn. The gradients paint before passing
 * on, so whatever the chain draws behind them lands on top. Clip and Smooth wrap the pass between
 * saving and restoring Graphics state, while Loop repeats the pass and publishes its counter
 * through m_current.
 */
#include "components/graphics/drawing/FillStateComponents.h"

#include "components/shared/PinAccess.h"
#include "model/links/ConnIn.h"
#include "model/links/ConnOut.h"
#include "platform/graphics/Brush.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/GraphicsPath.h"
#include "platform/graphics/Region.h"

namespace {

// The Area of input 1 in pixels; false without one (or without a surface to draw on).
bool PixelArea(CInstCustom* owner, int callId, gdip::Graphics* graphics, float scale, float offsetX, float offsetY,
               gdip::RectF* pixels)
{
    const gdip::RectF* area = InputArea(owner, 1, callId);
    // On false, pixels is left unwritten, so callers must test the result before using their
    // rectangle.
    if (!area || !graphics)
        return false;
    *pixels = CInstDrawBase::GridToPixels(*area, scale, offsetX, offsetY);
    return true;
}

// The text of input k in lower case.
CString LowerText(CInstCustom* owner, int k, int callId)
{
    CString text = InputText(owner, k, callId);
    text.MakeLower();
    return text;
}

// Tells an unlinked input from one that is linked and delivers 0, which the float value alone
// cannot show.
bool Linked(CInstCustom* owner, int k)
{
    const CConnIn* in = owner->GetInput(k);
    return in && in->GetLinkCount() > 0;
}

// The gradients' brushes reach one pixel beyond the figure on every side, so that its edge
// pixels take the colours just inside the boundary.
gdip::RectF Grown(const gdip::RectF& r)
{
    // A figure at (10, 20) sized 100 by 50 gives (9, 19) sized 102 by 52. An Area of zero size
    // still yields a brush rectangle of 2 by 2 pixels.
    return gdip::RectF(r.X - 1, r.Y - 1, r.Width + 2, r.Height + 2);
}

gdip::CombineMode ClipMode(int mode)
{
    // Every integer selects some mode: -5 intersects just as 0 does, and 9 reaches the default
    // just as 4 does.
    if (mode <= 0)
        return gdip::CombineModeIntersect;
    switch (mode) {
    case 1:
        return gdip::CombineModeUnion;
    case 2:
        return gdip::CombineModeComplement;
    case 3:
        return gdip::CombineModeExclude;
    default:
        return gdip::CombineModeXor;
    }
}

}  // namespace

// ----- Radial Gradient -----

CInstRadialGradient::CInstRadialGradient(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDrawBase(engine, parent, symbol, x, y)
{
}

void CInstRadialGradient::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                                   short i, CInstCustom* context, gdip::RectF* clip)
{
    gdip::RectF r;
    if (PixelArea(this, callId, graphics, scale, offsetX, offsetY, &r)) {
        const bool rectangle = LowerText(this, 2, callId).Find("rect") >= 0;
        const DWORD* centreColour = InputColour(this, 3, callId);
        const DWORD* boundaryColour = InputColour(this, 4, callId);
        // One link is enough to move the centre; both coordinates are then taken from the inputs,
        // the unlinked one included.
        const bool centred = Linked(this, 5) || Linked(this, 6);
        // Same mapping as for the Area, from grid squares to pixels: 10 squares at scale 16 with
        // an offset of 30 give 10 * 16 - 30 = 130.
        const gdip::PointF centre(InputFloat(this, 5, callId) * scale - offsetX,
                                  InputFloat(this, 6, callId) * scale - offsetY);
        const float focusX = InputFloat(this, 7, callId);
        const float focusY = InputFloat(this, 8, callId);
        if (centreColour && boundaryColour) {
            gdip::GraphicsPath path(gdip::FillModeAlternate);
            if (rectangle)
                path.AddRectangle(Grown(r));
            else
                path.AddEllipse(Grown(r));
            path.CloseAllFigures();
            gdip::PathGradientBrush brush(&path);
            const gdip::Color surround(*boundaryColour);
            // GDI+ takes the count by pointer because it writes back how many colours it used. A
            // single colour applies to the whole boundary.
            int count = 1;
            brush.SetSurroundColors(&surround, &count);
            brush.SetCenterColor(gdip::Color(*centreColour));
            brush.SetFocusScales(focusX, focusY);
            // Without this call the brush keeps the default centre it derived from the path.
            if (centred)
                brush.SetCenterPoint(centre);
            // The fill uses the ungrown rectangle, and its shape must match the path above: a path
            // gradient paints nothing outside its own path, so a rectangle filled through an
            // elliptical path would lose its corners.
            if (rectangle)
                graphics->FillRectangle(&brush, r);
            else
                graphics->FillEllipse(&brush, r);
        }
    }
    // Stands outside both conditions so that a missing Area, surface or colour costs only this
    // fill and not the rest of the chain.
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
}

// ----- Linear Gradient -----

CInstLinearGradient::CInstLinearGradient(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDrawBase(engine, parent, symbol, x, y)
{
}

void CInstLinearGradient::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                                   short i, CInstCustom* context, gdip::RectF* clip)
{
    gdip::RectF r;
    if (PixelArea(this, callId, graphics, scale, offsetX, offsetY, &r)) {
        const bool ellipse = LowerText(this, 2, callId).Find("ell") >= 0;
        const DWORD* colour1 = InputColour(this, 3, callId);
        const DWORD* colour2 = InputColour(this, 4, callId);
        const float angle = InputFloat(this, 5, callId);
        if (colour1 && colour2) {
            // The last argument, false, keeps the angle from being scaled along with the brush's
            // transform.
            gdip::LinearGradientBrush brush(Grown(r), gdip::Color(*colour1), gdip::Color(*colour2), angle, false);
            brush.SetWrapMode(gdip::WrapModeTile);
            if (ellipse)
                graphics->FillEllipse(&brush, r);
            else
                graphics->FillRectangle(&brush, r);
        }
    }
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
}

// ----- Clip -----

CInstClip::CInstClip(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDrawBase(engine, parent, symbol, x, y)
{
}

void CInstClip::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                         CInstCustom* context, gdip::RectF* clip)
{
    gdip::RectF r;
    const bool clipped = PixelArea(this, callId, graphics, scale, offsetX, offsetY, &r);
    const int mode = InputInt(this, 2, callId);
    if (!clipped) {
        PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
        return;
    }
    // The clip has to be copied before SetClip changes it, since this copy is the only record of
    // what to put back.
    gdip::Region saved;
    graphics->GetClip(&saved);
    const gdip::Region area(r);
    // The Area is combined with the clip already in force, so nested Clip components add up: two
    // intersecting ones leave only the overlap of both Areas.
    graphics->SetClip(&area, ClipMode(mode));
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
    // Replace is needed whatever the mode was, because combining again could not bring back parts
    // that the first combination removed.
    graphics->SetClip(&saved, gdip::CombineModeReplace);
}

// ----- Smooth -----

CInstSmooth::CInstSmooth(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDrawBase(engine, parent, symbol, x, y)
{
}

void CInstSmooth::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                           CInstCustom* context, gdip::RectF* clip)
{
    // Without a surface there is no state to save or set, yet the draw call still travels on.
    if (!graphics) {
        PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
        return;
    }
    // Both settings are read before either is changed, and go back after the pass so that later
    // drawing on the same Graphics is unaffected.
    const gdip::SmoothingMode smoothing = graphics->GetSmoothingMode();
    const gdip::TextRenderingHint hint = graphics->GetTextRenderingHint();
    if (InputBoolean(this, 1, callId)) {
        graphics->SetSmoothingMode(gdip::SmoothingModeAntiAlias);
        graphics->SetTextRenderingHint(gdip::TextRenderingHintAntiAlias);
    } else {
        graphics->SetSmoothingMode(gdip::SmoothingModeNone);
        graphics->SetTextRenderingHint(gdip::TextRenderingHintSystemDefault);
    }
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
    graphics->SetSmoothingMode(smoothing);
    graphics->SetTextRenderingHint(hint);
}

// ----- Loop -----

CInstLoop::CInstLoop(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDrawBase(engine, parent, symbol, x, y)
{
}

void CInstLoop::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                         CInstCustom* context, gdip::RectF* clip)
{
    const float start = InputFloat(this, 1, NewCallId());
    const float step = InputFloat(this, 2, NewCallId());
    const float end = InputFloat(this, 3, NewCallId());
    // Written as a negation so that a NaN Start or End also stops here. In that case the draw is
    // not passed on at all.
    if (!(start < end))
        return;
    int passes = 0;
    // Start 0, Step 0.25 and End 1 give passes at 0, 0.25, 0.5 and 0.75; End itself is left out.
    // The value is accumulated, so rounding in a step such as 0.1 can shift the last pass.
    for (float v = start; v < end; v += step) {
        // Must be set before the trigger goes out, because receivers may ask R2L_GetFloat for the
        // value while handling it.
        m_current = v;
        SendFromOutput(this, 1, NewCallId());
        PassDrawOn(callId, graphics, offsetX, offsetY, scale, nullptr, clip);
        // Ends the loop when Step cannot reach End: with Step 0 the same value is drawn 1001
        // times. It also cuts short long runs, such as 0 to 2 in steps of 0.001.
        if (++passes >= kMaxPasses)
            break;
    }
}

float CInstLoop::R2L_GetFloat(int callId, short i)
{
    // After the loop this stays at the value of the last pass, 0.75 in the example above, until
    // the next draw that gets past the range check.
    return m_current;
}
