// CGuiShape: one draggable handle of the editors that "Slider" and "ADSR Ctrl" draw on their
// bodies: a rounded rectangle placed by fractions of the editor's size and, when bound, tied
// to a live value of its owner that it mirrors and that a drag writes.
//
// Units: x and y are fractions of the editor's width and height (the centre); w and h are grid
// squares, or fractions of the editor's width and height while the relative flags are set.
// The editor's size (view width, view height) is given in grid squares with each call; points
// (px, py) are grid squares from the editor's top-left corner; scale is pixels per grid
// square. Limits, live minimums, colour and the relative flags are the fields of the base
// (CDrawPrimitive, model/SharedRecords.h) with their initial values and setters.
//
// Threads: GUI thread (the owner's drawing and mouse handling).
#pragma once

#include "model/SharedRecords.h"
#include "platform/graphics/GdipTypes.h"

namespace gdip {
class Graphics;
class Pen;
}  // namespace gdip

class CGuiShape : public CDrawPrimitive {
public:
    // kind: which handle this is (its owner tells them apart); boundX, boundY: the owner's
    // values the coordinates mirror, or null; a bound coordinate starts at its value.
    CGuiShape(int kind, float x, float y, float w, float h, float* boundX, float* boundY);

    // The rounded rectangle in the colour, its corner one grid square, at the bound position.
    virtual void Draw(gdip::Graphics* graphics, float scale, float viewWidth, float viewHeight);
    // The closed rectangle of the handle (edges hit) at the bound position.
    bool HitTest(float px, float py, float viewWidth, float viewHeight) override;
    // Each bound coordinate follows the point: its fraction of the view, refreshed minimum
    // (live minimum when set), clamped to [min, min + range], written to the bound value.
    // A coordinate without a bound value stays.
    virtual void MoveTo(float px, float py, float viewWidth, float viewHeight);

    int GetKind() const { return m_kind; }
    // The size in grid squares in a view of that size.
    float Width(float viewWidth) const { return m_bRelativeWidth ? m_w * viewWidth : m_w; }
    float Height(float viewHeight) const { return m_bRelativeHeight ? m_h * viewHeight : m_h; }

    float m_w;
    float m_h;
    float* m_pBoundX;  // not owned: a field of the editor component
    float* m_pBoundY;
    int m_kind;

private:
    void RefreshFromBound();
};
