/*
 * Maps what passes through a View chain so that the components behind can work in their own
 * coordinates. Draws, mouse messages and hit tests go onward through CInstDrawBase, points being
 * mapped by the inverse transform; redraw regions and window area requests go up through input 0,
 * mapped forward. Each message reads the factors, angle or offsets afresh and no transform keeps
 * state. The world transform, the mouse message and the region belong to the caller, so each is
 * changed only for the nested call and put back from a saved copy.
 */
#include "components/graphics/drawing/TransformComponents.h"

#include <cmath>

#include "components/shared/PinAccess.h"
#include "gui_base/MouseMsg.h"
#include "model/links/ConnIn.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Matrix.h"
#include "platform/graphics/Region.h"

namespace {

const double kPi = 3.14159265358979323846;

// Sends the region up through input 0 mapped by the matrix, then gives the caller back the
// region exactly as it came (mapping back by an inverse would lose it where the transform
// collapses it, and rounds elsewhere).
void InvalidateMapped(CInstCustom* owner, int callId, gdip::Region* region, const gdip::Matrix& forward)
{
    CConnIn* in = owner->GetInput(0);
    if (!in)
        return;
    // A null region has nothing to map and is passed up as null.
    if (!region) {
        in->R2L_InvalidateRegion(callId, region);
        return;
    }
    // The region is transformed in place, so the copy must be taken first. With several transforms
    // in a chain each restores its own copy as the calls return, so each caller finds the region
    // it gave.
    const gdip::Region original(*region);
    region->Transform(&forward);
    in->R2L_InvalidateRegion(callId, region);
    *region = original;
}

// The mouse message's grid point mapped for the components behind, passed on, and put back.
template <class Map>
void PassMouseMapped(CInstDrawBase* owner, int callId, CMouseMsg* msg, short i, Map map)
{
    // Saved values are used because undoing the arithmetic could round: subtracting and then
    // adding an offset need not give the same float.
    const float x = msg->m_x, y = msg->m_y;
    // map writes straight into the message through references, and a false result stops the
    // message here. The base class is named explicitly because a plain virtual call would enter
    // the same override again without end.
    if (map(msg->m_x, msg->m_y))
        owner->CInstDrawBase::L2R_MouseEvent(callId, msg, i);
    msg->m_x = x;
    msg->m_y = y;
}

// The point (x, y) in the frame of the components behind a "Rotate" about (ox, oy) by angle
// degrees: turned back by the angle about the origin; the origin itself stays.
void RotateBack(float ox, float oy, float angle, float& x, float& y)
{
    const double dx = double(x) - ox, dy = double(y) - oy;
    const double r = std::sqrt(dx * dx + dy * dy);
    // At the origin there is no direction, and dx / r below would be 0 / 0.
    if (r == 0)
        return;
    // acos only yields angles from 0 to π, so the sign of dy picks the half plane.
    double theta = std::acos(dx / r);
    if (dy < 0)
        theta = -theta;
    // Drawing adds the angle, so going back subtracts it. About (0, 0) with 90 degrees, the point
    // (0, 1) has theta 90, becomes 0 and lands on (1, 0).
    theta -= double(angle) * kPi / 180.0;
    x = float(ox + r * std::cos(theta));
    y = float(oy + r * std::sin(theta));
}

}  // namespace

// ----- Scale -----

namespace {

// The point divided by the factors; false when that has no finite answer (a zero factor
// collapses the drawing, and nothing behind it can be reached).
bool ScaleBack(float sx, float sy, float& x, float& y)
{
    if (sx == 0 || sy == 0)
        return false;
    // With factors 2 and 4 the point (6, 8) becomes (3, 2); negative factors mirror and are
    // accepted. The results stay in locals until both are known to be finite, so a failure leaves
    // x and y untouched.
    const float mx = x / sx, my = y / sy;
    // This catches a factor so small that the quotient overflows, and factors that are not
    // numbers.
    if (!std::isfinite(mx) || !std::isfinite(my))
        return false;
    x = mx;
    y = my;
    return true;
}

}  // namespace

CInstScale::CInstScale(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDrawBase(engine, parent, symbol, x, y)
{
}

void CInstScale::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                          CInstCustom* context, gdip::RectF* clip)
{
    // The factors are read before the surface is tested, so they are asked even in a draw without
    // one.
    const float sx = InputFloat(this, 1, NewCallId());
    const float sy = InputFloat(this, 2, NewCallId());
    if (!graphics) {
        PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
        return;
    }
    gdip::Matrix saved;
    graphics->GetTransform(&saved);
    // Appending applies the scaling after the world transform already set, which makes the
    // surface's origin the fixed point. Prepended, it would scale about the origin of the current
    // local frame.
    graphics->ScaleTransform(sx, sy, gdip::MatrixOrderAppend);
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
    // The saved matrix is put back instead of dividing by the factors, which a factor of 0 would
    // make impossible.
    graphics->SetTransform(&saved);
}

void CInstScale::L2R_MouseEvent(int callId, CMouseMsg* msg, short i)
{
    const float sx = InputFloat(this, 1, NewCallId());
    const float sy = InputFloat(this, 2, NewCallId());
    PassMouseMapped(this, callId, msg, i, [&](float& x, float& y) { return ScaleBack(sx, sy, x, y); });
}

bool CInstScale::L2R_HitTest(int flag, int callId, float x, float y, short i)
{
    const float sx = InputFloat(this, 1, NewCallId());
    const float sy = InputFloat(this, 2, NewCallId());
    // x and y are this method's own copies, so nothing has to be put back. When the point cannot
    // be mapped, the components behind are not asked.
    return ScaleBack(sx, sy, x, y) && CInstDrawBase::L2R_HitTest(flag, callId, x, y, i);
}

void CInstScale::R2L_InvalidateRegion(int callId, gdip::Region* region, short i)
{
    gdip::Matrix forward;
    // The region is in grid squares, so neither the draw's scale nor its offsets take part. With
    // factor 3 a region from 2 to 4 becomes 6 to 12.
    forward.Scale(InputFloat(this, 1, NewCallId()), InputFloat(this, 2, NewCallId()));
    InvalidateMapped(this, callId, region, forward);
}

// ----- Rotate -----

CInstRotate::CInstRotate(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDrawBase(engine, parent, symbol, x, y)
{
}

void CInstRotate::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale, short i,
                           CInstCustom* context, gdip::RectF* clip)
{
    const float ox = InputFloat(this, 1, NewCallId());
    const float oy = InputFloat(this, 2, NewCallId());
    const float angle = InputFloat(this, 3, NewCallId());
    if (!graphics) {
        PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
        return;
    }
    gdip::Matrix saved;
    graphics->GetTransform(&saved);
    // The pivot on the surface: the origin's pixel through the world transform, less the
    // offsets.
    gdip::PointF pivot(ox * scale, oy * scale);
    // The world transform may already hold the work of transforms earlier in the chain, so the
    // pivot has to go through it too. With an identity transform, ox = 5, scale 10 and offsetX 20
    // the pivot's x is 50 − 20 = 30.
    saved.TransformPoints(&pivot);
    pivot.X -= offsetX;
    pivot.Y -= offsetY;
    // RotateTransform turns about the origin, so the pivot is moved there, the turn made and the
    // pivot moved back. With append the steps act in the order written.
    graphics->TranslateTransform(-pivot.X, -pivot.Y, gdip::MatrixOrderAppend);
    graphics->RotateTransform(angle, gdip::MatrixOrderAppend);
    graphics->TranslateTransform(pivot.X, pivot.Y, gdip::MatrixOrderAppend);
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
    graphics->SetTransform(&saved);
}

void CInstRotate::L2R_MouseEvent(int callId, CMouseMsg* msg, short i)
{
    const float ox = InputFloat(this, 1, NewCallId());
    const float oy = InputFloat(this, 2, NewCallId());
    const float angle = InputFloat(this, 3, NewCallId());
    // A turn can be undone for any angle, so the map reports true and the message goes on in each
    // case.
    PassMouseMapped(this, callId, msg, i, [&](float& x, float& y) {
        RotateBack(ox, oy, angle, x, y);
        return true;
    });
}

bool CInstRotate::L2R_HitTest(int flag, int callId, float x, float y, short i)
{
    const float ox = InputFloat(this, 1, NewCallId());
    const float oy = InputFloat(this, 2, NewCallId());
    const float angle = InputFloat(this, 3, NewCallId());
    // Works on the by-value parameters, so the caller's point is not affected.
    RotateBack(ox, oy, angle, x, y);
    return CInstDrawBase::L2R_HitTest(flag, callId, x, y, i);
}

void CInstRotate::R2L_InvalidateRegion(int callId, gdip::Region* region, short i)
{
    const float ox = InputFloat(this, 1, NewCallId());
    const float oy = InputFloat(this, 2, NewCallId());
    const float angle = InputFloat(this, 3, NewCallId());
    gdip::Matrix forward;
    // The same turn as in the draw, in grid squares and without offsets. About (2, 0) by 90
    // degrees the point (3, 0) goes to (1, 0), (0, 1) and then (2, 1), which RotateBack takes back
    // to (3, 0).
    forward.Translate(-ox, -oy, gdip::MatrixOrderAppend);
    forward.Rotate(angle, gdip::MatrixOrderAppend);
    forward.Translate(ox, oy, gdip::MatrixOrderAppend);
    InvalidateMapped(this, callId, region, forward);
}

// ----- Translate -----

CInstTranslate::CInstTranslate(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x, BYTE y)
    : CInstDrawBase(engine, parent, symbol, x, y)
{
}

void CInstTranslate::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY, float scale,
                              short i, CInstCustom* context, gdip::RectF* clip)
{
    const float dx = InputFloat(this, 1, NewCallId());
    const float dy = InputFloat(this, 2, NewCallId());
    // The clip goes on in the frame of the components behind.
    gdip::RectF moved;
    // Points at the local copy when there is a clip, so the caller's rectangle is not changed. The
    // copy lives only as long as this draw.
    gdip::RectF* clipBehind = nullptr;
    if (clip) {
        // The clip is in pixels, so the offset is scaled first: with dx = 3 and scale 10, a clip
        // at X = 100 goes on at 70. The size stays, since a move does not change it.
        moved = gdip::RectF(clip->X - dx * scale, clip->Y - dy * scale, clip->Width, clip->Height);
        clipBehind = &moved;
    }
    if (!graphics) {
        PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clipBehind);
        return;
    }
    gdip::Matrix saved;
    graphics->GetTransform(&saved);
    // The move in the current local coordinates: the offset through the linear part of the
    // world transform.
    gdip::PointF d(dx * scale, dy * scale);
    // TransformVectors leaves out the translation of the world transform; TransformPoints would
    // add that shift a second time. Under a world transform that doubles, an offset of 30 pixels
    // becomes 60, which is right for a step appended after it.
    saved.TransformVectors(&d);
    graphics->TranslateTransform(d.X, d.Y, gdip::MatrixOrderAppend);
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clipBehind);
    graphics->SetTransform(&saved);
}

void CInstTranslate::L2R_MouseEvent(int callId, CMouseMsg* msg, short i)
{
    const float dx = InputFloat(this, 1, NewCallId());
    const float dy = InputFloat(this, 2, NewCallId());
    // A move can be undone for any offset, so the message goes on in each case.
    PassMouseMapped(this, callId, msg, i, [&](float& x, float& y) {
        x -= dx;
        y -= dy;
        return true;
    });
}

bool CInstTranslate::L2R_HitTest(int flag, int callId, float x, float y, short i)
{
    const float dx = InputFloat(this, 1, NewCallId());
    const float dy = InputFloat(this, 2, NewCallId());
    return CInstDrawBase::L2R_HitTest(flag, callId, x - dx, y - dy, i);
}

void CInstTranslate::R2L_InvalidateRegion(int callId, gdip::Region* region, short i)
{
    gdip::Matrix forward;
    // The offsets are used as they are, in grid squares, because the region is in grid squares
    // too.
    forward.Translate(InputFloat(this, 1, NewCallId()), InputFloat(this, 2, NewCallId()));
    InvalidateMapped(this, callId, region, forward);
}

bool CInstTranslate::R2L_GetWndArea(int callId, float* x, float* y, float* width, float* height, short i)
{
    const float dx = InputFloat(this, 1, NewCallId());
    const float dy = InputFloat(this, 2, NewCallId());
    CConnIn* in = GetInput(0);
    if (!in)
        return false;
    // The pointers carry the question as well as the answer, so they must not be null. Asking
    // through locals keeps the caller's values intact if the answer is false.
    float ax = *x + dx, ay = *y + dy, aw = *width, ah = *height;
    // Offsets add up along the chain: x = 1 through moves of 2 and 3 is asked as 6. The answer
    // goes back as received, without the offset taken off again.
    if (!in->R2L_GetWndArea(callId, &ax, &ay, &aw, &ah))
        return false;
    *x = ax;
    *y = ay;
    *width = aw;
    *height = ah;
    return true;
}
