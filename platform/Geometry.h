// Integer points, sizes and rectangles in pixels, with the framework's semantics:
// a rectangle is left, top, right, bottom with right and bottom outside it, so
// (0, 0, 10, 10) covers pixels 0 to 9 and PtInRect((10, 5)) is false.
#pragma once

#include <algorithm>

#include "platform/Types.h"

// An extent or a displacement; the parts may be negative, as when two points are subtracted.
struct CSize {
    int cx = 0, cy = 0;
    CSize() = default;
    CSize(int x, int y) : cx(x), cy(y) {}
    bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
    bool operator!=(const CSize& o) const { return !(*this == o); }
};

// A position. Adding or subtracting a CSize moves it, and the difference of two points is a CSize,
// not a point.
struct CPoint {
    int x = 0, y = 0;
    CPoint() = default;
    CPoint(int px, int py) : x(px), y(py) {}
    void Offset(int dx, int dy) { x += dx; y += dy; }
    bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const CPoint& o) const { return !(*this == o); }
    CPoint operator+(const CSize& s) const { return CPoint(x + s.cx, y + s.cy); }
    CPoint operator-(const CSize& s) const { return CPoint(x - s.cx, y - s.cy); }
    CSize operator-(const CPoint& o) const { return CSize(x - o.x, y - o.y); }
    CPoint& operator+=(const CSize& s) { x += s.cx; y += s.cy; return *this; }
    CPoint& operator-=(const CSize& s) { x -= s.cx; y -= s.cy; return *this; }
};

// The edges are stored as given, in any order; nothing here normalises them unless NormalizeRect
// is called.
struct CRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    CRect() = default;
    CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    CRect(CPoint topLeft, CSize size)
        : left(topLeft.x), top(topLeft.y), right(topLeft.x + size.cx), bottom(topLeft.y + size.cy) {}

    // Needs no + 1, as the right edge is outside: 0 to 10 is 10 wide. Negative when the edges are
    // swapped.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // Integer division drops the half towards zero: edges 0 and 5 give 2, edges -3 and 0 give -1.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

    // Empty when it has no area (also when not normalised).
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    // Stricter than empty: (5, 5, 5, 5) is empty but not null.
    bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // With swapped edges no point can pass both tests, so the answer is false.
    bool PtInRect(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }

    void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
    void OffsetRect(CPoint p) { OffsetRect(p.x, p.y); }
    // Moves both opposite edges, so the width grows by twice dx: (10, 10, 20, 20) by 2 and 3
    // becomes (8, 7, 22, 23). Negative amounts shrink it.
    void InflateRect(int dx, int dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
    // Not clamped: taking 3 from each side of a width of 4 leaves -2, which IsRectEmpty reports as
    // empty.
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    void NormalizeRect()
    {
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
    }
    // Both set the empty rectangle (0, 0, 0, 0) and answer false when nothing is left.
    bool IntersectRect(const CRect& a, const CRect& b)
    {
        // The inner edges of the two. Rectangles that merely touch, such as 0 to 10 and 10 to 20,
        // give left equal to right and count as empty. The four values are computed before SetRect
        // stores them, so a or b may be this rectangle.
        SetRect(std::max(a.left, b.left), std::max(a.top, b.top),
                std::min(a.right, b.right), std::min(a.bottom, b.bottom));
        if (IsRectEmpty()) {
            SetRectEmpty();
            return false;
        }
        return true;
    }
    // An empty operand does not widen the union.
    bool UnionRect(const CRect& a, const CRect& b)
    {
        if (a.IsRectEmpty()) {
            *this = b;
        } else if (b.IsRectEmpty()) {
            *this = a;
        } else {
            // The smallest rectangle around both, including any gap between them: (0, 0, 1, 1) and
            // (9, 9, 10, 10) give (0, 0, 10, 10).
            SetRect(std::min(a.left, b.left), std::min(a.top, b.top),
                    std::max(a.right, b.right), std::max(a.bottom, b.bottom));
        }
        // Reached as empty when both operands were; the copied edges are then cleared.
        if (IsRectEmpty()) {
            SetRectEmpty();
            return false;
        }
        return true;
    }
    // Compares edges, not areas, so two empty rectangles at different places are unequal.
    bool operator==(const CRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const CRect& o) const { return !(*this == o); }
};
