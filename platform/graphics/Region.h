// Regions of the drawing model: areas built from rectangles and paths with the combine
// modes, kept exactly (as a tree of shapes) so that transforms stay exact; a rotated
// rectangle is a rotated rectangle, not its bounds. Regions are rasterised only where
// pixels are asked for (clipping, bounds of combined shapes, emptiness).
#pragma once

#include <memory>

#include "platform/graphics/GdipTypes.h"

namespace gdip {

class Graphics;
class GraphicsPath;
class Matrix;
struct RegionNode;

class Region {
public:
    // Infinite.
    Region();
    explicit Region(const RectF& rect);
    explicit Region(const Rect& rect);
    explicit Region(const GraphicsPath* path);
    Region(const Region& other) = default;
    Region& operator=(const Region& other) = default;
    ~Region();
    Region* Clone() const { return new Region(*this); }

    Status MakeInfinite();
    Status MakeEmpty();

    Status Intersect(const RectF& rect);
    Status Intersect(const GraphicsPath* path);
    Status Intersect(const Region* region);
    Status Union(const RectF& rect);
    Status Union(const GraphicsPath* path);
    Status Union(const Region* region);
    Status Xor(const RectF& rect);
    Status Xor(const GraphicsPath* path);
    Status Xor(const Region* region);
    Status Exclude(const RectF& rect);
    Status Exclude(const GraphicsPath* path);
    Status Exclude(const Region* region);
    // This region becomes the part of the other that lies outside it.
    Status Complement(const RectF& rect);
    Status Complement(const GraphicsPath* path);
    Status Complement(const Region* region);
    // The combine modes by number (Replace takes the other region).
    Status Combine(const Region* region, CombineMode mode);

    Status Translate(REAL dx, REAL dy);
    Status Transform(const Matrix* matrix);

    // Smallest rectangle holding the region: exact for shapes and unions of them, to the
    // pixel for other combinations. An infinite region answers
    // (-4194304, -4194304, 8388608, 8388608); an empty one (0, 0, 0, 0).
    Status GetBounds(RectF* rect, const Graphics* g = nullptr) const;
    bool IsEmpty(const Graphics* g = nullptr) const;
    bool IsInfinite(const Graphics* g = nullptr) const;
    bool IsVisible(REAL x, REAL y, const Graphics* g = nullptr) const;
    bool IsVisible(const PointF& p, const Graphics* g = nullptr) const { return IsVisible(p.X, p.Y, g); }
    Status GetLastStatus() { Status s = m_lastStatus; m_lastStatus = Ok; return s; }

    const std::shared_ptr<const RegionNode>& Root() const { return m_root; }
    explicit Region(std::shared_ptr<const RegionNode> root);

private:
    Status CombinePath(const GraphicsPath* path, CombineMode mode);
    Status SetStatus(Status s) { if (s != Ok) m_lastStatus = s; return s; }

    std::shared_ptr<const RegionNode> m_root;
    Status m_lastStatus = Ok;
};

}  // namespace gdip
