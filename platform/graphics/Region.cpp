/*
 * Represents a region as a tree of RegionNode objects, whose leaves are infinite, empty or a path
 * and whose inner nodes combine two subtrees. Nodes are shared as const, so an operation on a
 * Region swaps m_root for another node and leaves other holders of the old tree unaffected. Point
 * tests walk the tree directly, while bounds and emptiness start from an outer box and, where that
 * can't decide, from a rendered A8 mask. Outer, RenderInto, RegionNode::Combine and RegionContains
 * each interpret CombineMode and must agree, with the left subtree as the existing region and the
 * right one as the operand.
 */
#include <algorithm>
#include <cmath>

#include "platform/graphics/CairoInternal.h"

namespace gdip {

namespace {

// What an infinite region answers for its bounds.
const RectF kInfiniteBounds(-4194304.0f, -4194304.0f, 8388608.0f, 8388608.0f);
// Combined regions larger than this are bounded by their outer box, not rasterised.
const double kMaxRasterSide = 4096;

// Outer limits of a region. The edges mean nothing when infinite is set, so test that first. When
// exact is false, the region may cover less than the box. The default value stands for an empty
// region.
struct Box {
    bool infinite = false;
    bool empty = true;
    bool exact = true;
    double l = 0, t = 0, r = 0, b = 0;
};

Box Outer(const RegionNode& n)
{
    Box box;
    switch (n.kind) {
    case RegionNode::Infinite:
        box.infinite = true;
        box.empty = false;
        return box;
    case RegionNode::Empty:
        return box;
    case RegionNode::Shape: {
        RectF rb;
        n.path.GetBounds(&rb);
        // Emptiness here goes by the number of points, not by the area.
        box.empty = n.path.GetPointCount() == 0;
        box.l = rb.X;
        box.t = rb.Y;
        // Added in double because a float sum can lose the width: 16777216 + 1 is 16777216 in
        // float.
        box.r = double(rb.X) + rb.Width;
        box.b = double(rb.Y) + rb.Height;
        return box;
    }
    case RegionNode::Combined:
        break;
    }
    Box a = Outer(*n.left), b = Outer(*n.right);
    // An empty operand is skipped because its zero edges would drag the result to the origin: an
    // empty box and one spanning 10 to 20 must give 10 to 20, not 0 to 20.
    auto unite = [](const Box& x, const Box& y) {
        if (x.empty)
            return y;
        if (y.empty)
            return x;
        Box u;
        u.empty = false;
        u.infinite = x.infinite || y.infinite;
        u.exact = x.exact && y.exact;
        u.l = std::min(x.l, y.l);
        u.t = std::min(x.t, y.t);
        u.r = std::max(x.r, y.r);
        u.b = std::max(x.b, y.b);
        return u;
    };
    switch (n.mode) {
    case CombineModeReplace:
        return b;
    case CombineModeUnion:
        return unite(a, b);
    case CombineModeXor:
        box = unite(a, b);
        // Overlapping parts cancel out, so the result may be smaller than the united box; two
        // equal shapes leave nothing at all.
        box.exact = false;
        return box;
    case CombineModeIntersect:
        if (a.empty || b.empty)
            return Box();
        // Intersecting with everything changes nothing, so the other box is passed on together
        // with its exact flag.
        if (a.infinite)
            return b;
        if (b.infinite)
            return a;
        box.empty = false;
        // Shapes can miss each other even where their boxes overlap, so the overlap is only an
        // outer limit. Spans 0 to 10 and 5 to 20 give 5 to 10.
        box.exact = false;
        box.l = std::max(a.l, b.l);
        box.t = std::max(a.t, b.t);
        box.r = std::min(a.r, b.r);
        box.b = std::min(a.b, b.b);
        // Boxes that merely touch share no area and count as empty.
        if (box.r <= box.l || box.b <= box.t)
            return Box();
        return box;
    case CombineModeExclude:
        // Taking something away can't enlarge a, so its box still holds as a limit but may now be
        // too large. An infinite a stays infinite.
        a.exact = false;
        return a;
    case CombineModeComplement:
        b.exact = false;
        return b;
    }
    return box;
}

// Draws the node as opaque pixels, with region point (ox, oy) at the top left pixel of the mask.
// The target must start out transparent, since an empty node draws nothing and a shape only adds
// pixels.
void RenderInto(cairo_t* cr, const RegionNode& n, int w, int h, double ox, double oy)
{
    switch (n.kind) {
    case RegionNode::Infinite:
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_paint(cr);
        return;
    case RegionNode::Empty:
        return;
    case RegionNode::Shape:
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        // Without antialiasing a pixel is either fully covered or clear, so the operators below
        // act as plain set operations.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_fill_rule(cr, n.path.GetFillMode() == FillModeWinding ? CAIRO_FILL_RULE_WINDING
                                                                         : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_identity_matrix(cr);
        cairo_translate(cr, -ox, -oy);
        cairo_new_path(cr);
        AppendPath(cr, n.path);
        cairo_fill(cr);
        return;
    case RegionNode::Combined:
        break;
    }
    RenderInto(cr, *n.left, w, h, ox, oy);
    // The right subtree needs a mask of its own, because the operators combine two finished
    // results. It has the same size and origin, so the pixels line up.
    cairo_surface_t* other = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* ocr = cairo_create(other);
    RenderInto(ocr, *n.right, w, h, ox, oy);
    cairo_destroy(ocr);
    cairo_operator_t op = CAIRO_OPERATOR_SOURCE;
    // The destination is the left mask and the source is the right one. DEST_OUT keeps left pixels
    // that the right mask doesn't cover, and OUT keeps right pixels that the left doesn't cover.
    // Where both are covered, XOR, DEST_OUT and OUT all leave the pixel clear.
    switch (n.mode) {
    case CombineModeIntersect: op = CAIRO_OPERATOR_DEST_IN; break;
    case CombineModeUnion: op = CAIRO_OPERATOR_OVER; break;
    case CombineModeXor: op = CAIRO_OPERATOR_XOR; break;
    case CombineModeExclude: op = CAIRO_OPERATOR_DEST_OUT; break;
    case CombineModeComplement: op = CAIRO_OPERATOR_OUT; break;
    case CombineModeReplace: op = CAIRO_OPERATOR_SOURCE; break;
    }
    // Drawing a shape leaves its translation on cr; without this reset the right mask would be
    // painted shifted by (-ox, -oy).
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, op);
    cairo_set_source_surface(cr, other, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(other);
}

// Pixel bounds of the covered part of an A8 mask; false when nothing is covered.
bool MaskCoverage(cairo_surface_t* mask, int* l, int* t, int* r, int* b)
{
    // Cairo must finish pending drawing before the pixels are read directly.
    cairo_surface_flush(mask);
    const int w = cairo_image_surface_get_width(mask), h = cairo_image_surface_get_height(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    const unsigned char* data = cairo_image_surface_get_data(mask);
    *l = w;
    *t = h;
    *r = -1;
    *b = -1;
    // The limits start out reversed, so the first covered pixel sets all four. Rows are stepped by
    // stride, which can be larger than the width.
    for (int y = 0; y < h; y++) {
        const unsigned char* row = data + size_t(y) * stride;
        for (int x = 0; x < w; x++) {
            if (row[x]) {
                *l = std::min(*l, x);
                *r = std::max(*r, x);
                *t = std::min(*t, y);
                *b = std::max(*b, y);
            }
        }
    }
    // If r is still -1, no pixel was covered and the outputs are not usable. Otherwise r and b are
    // moved one past the last pixel, so a single covered pixel at (3, 4) gives 3, 4, 4, 5 and a
    // width of 1.
    if (*r < 0)
        return false;
    (*r)++;
    (*b)++;
    return true;
}

}  // namespace

bool MaskPixelBounds(cairo_surface_t* mask, int* l, int* t, int* r, int* b)
{
    return MaskCoverage(mask, l, t, r, b);
}

// ---- nodes ---------------------------------------------------------------------------

std::shared_ptr<const RegionNode> RegionNode::MakeInfinite()
{
    // One node serves all callers, which works because it is handed out as const. No kind is set
    // here, so this depends on the default kind of a RegionNode.
    static const std::shared_ptr<const RegionNode> node = std::make_shared<RegionNode>();
    return node;
}

std::shared_ptr<const RegionNode> RegionNode::MakeEmpty()
{
    static const std::shared_ptr<const RegionNode> node = [] {
        auto n = std::make_shared<RegionNode>();
        n->kind = Empty;
        return std::shared_ptr<const RegionNode>(n);
    }();
    return node;
}

std::shared_ptr<const RegionNode> RegionNode::MakeShape(const GraphicsPath& path)
{
    auto n = std::make_shared<RegionNode>();
    n->kind = Shape;
    n->path.AddPath(&path, false);
    // The fill mode is set separately, as it decides which parts of overlapping figures are
    // inside.
    n->path.SetFillMode(path.GetFillMode());
    return n;
}

// Settles cases with an infinite or empty operand at once, by returning an operand or a shared
// node, which keeps the tree small. What remains becomes a Combined node that points to a and b
// without copying them.
std::shared_ptr<const RegionNode> RegionNode::Combine(const std::shared_ptr<const RegionNode>& a,
                                                      const std::shared_ptr<const RegionNode>& b, CombineMode mode)
{
    const bool aInf = a->kind == Infinite, bInf = b->kind == Infinite;
    const bool aEmpty = a->kind == Empty, bEmpty = b->kind == Empty;
    switch (mode) {
    case CombineModeReplace:
        return b;
    case CombineModeIntersect:
        if (aEmpty || bEmpty)
            return MakeEmpty();
        if (aInf)
            return b;
        if (bInf)
            return a;
        break;
    case CombineModeUnion:
        if (aInf || bInf)
            return MakeInfinite();
        if (aEmpty)
            return b;
        if (bEmpty)
            return a;
        break;
    case CombineModeXor:
        if (aEmpty)
            return b;
        if (bEmpty)
            return a;
        if (aInf && bInf)
            return MakeEmpty();
        // Everything except a shape has no simpler node, so an infinite operand and a shape stay
        // combined.
        break;
    case CombineModeExclude:
        // Nothing is left when there was nothing to begin with or when everything is taken away.
        // Complement below is the same rule with the operands swapped.
        if (aEmpty || bInf)
            return MakeEmpty();
        if (bEmpty)
            return a;
        break;
    case CombineModeComplement:
        if (bEmpty || aInf)
            return MakeEmpty();
        if (aEmpty)
            return b;
        break;
    }
    auto n = std::make_shared<RegionNode>();
    n->kind = Combined;
    n->mode = mode;
    n->left = a;
    n->right = b;
    return n;
}

std::shared_ptr<const RegionNode> RegionNode::Transformed(const std::shared_ptr<const RegionNode>& n,
                                                          const Matrix& m)
{
    switch (n->kind) {
    case Infinite:
    case Empty:
        return n;
    case Shape: {
        // The node may belong to several trees, so a copy is transformed and the original stays as
        // it was.
        auto c = std::make_shared<RegionNode>(*n);
        c->path.Transform(&m);
        return c;
    }
    case Combined:
        break;
    }
    auto c = std::make_shared<RegionNode>();
    c->kind = Combined;
    c->mode = n->mode;
    // Both subtrees are rebuilt down to their shapes; infinite and empty leaves are reused as they
    // are.
    c->left = Transformed(n->left, m);
    c->right = Transformed(n->right, m);
    return c;
}

// The caller owns the returned surface and must destroy it. Sizes below 1 are raised to 1, so the
// mask has at least one pixel.
cairo_surface_t* RenderRegionMask(const RegionNode& node, int w, int h, double ox, double oy)
{
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(w, 1), std::max(h, 1));
    cairo_t* cr = cairo_create(mask);
    RenderInto(cr, node, std::max(w, 1), std::max(h, 1), ox, oy);
    cairo_destroy(cr);
    cairo_surface_flush(mask);
    return mask;
}

// Returns false for an infinite region, whose edges must then be ignored. An empty region returns
// true with all edges at zero.
bool RegionOuterBounds(const RegionNode& node, double* l, double* t, double* r, double* b, bool* exact)
{
    Box box = Outer(node);
    *l = box.l;
    *t = box.t;
    *r = box.r;
    *b = box.b;
    *exact = box.exact;
    return !box.infinite;
}

bool RegionContains(const RegionNode& n, double x, double y)
{
    switch (n.kind) {
    case RegionNode::Infinite:
        return true;
    case RegionNode::Empty:
        return false;
    case RegionNode::Shape:
        return n.path.IsVisible(REAL(x), REAL(y));
    case RegionNode::Combined:
        break;
    }
    // Works out the point's membership in both subtrees and joins them by the mode, so no mask is
    // rendered.
    bool a = RegionContains(*n.left, x, y), b = RegionContains(*n.right, x, y);
    switch (n.mode) {
    case CombineModeReplace: return b;
    case CombineModeIntersect: return a && b;
    case CombineModeUnion: return a || b;
    case CombineModeXor: return a != b;
    case CombineModeExclude: return a && !b;
    case CombineModeComplement: return b && !a;
    }
    return false;
}

// ---- Region --------------------------------------------------------------------------

Region::Region() : m_root(RegionNode::MakeInfinite()) {}

// The root must not be null, since the other methods dereference it unchecked.
Region::Region(std::shared_ptr<const RegionNode> root) : m_root(std::move(root)) {}

Region::Region(const RectF& rect)
{
    GraphicsPath p;
    p.AddRectangle(rect);
    m_root = RegionNode::MakeShape(p);
}

Region::Region(const Rect& rect) : Region(RectF(rect)) {}

Region::Region(const GraphicsPath* path)
{
    if (!path) {
        // A null path still gets a valid root, so the object can be used as an empty region after
        // the error.
        m_root = RegionNode::MakeEmpty();
        m_lastStatus = InvalidParameter;
        return;
    }
    m_root = RegionNode::MakeShape(*path);
}

Region::~Region() = default;

Status Region::MakeInfinite()
{
    m_root = RegionNode::MakeInfinite();
    return Ok;
}

Status Region::MakeEmpty()
{
    m_root = RegionNode::MakeEmpty();
    return Ok;
}

Status Region::CombinePath(const GraphicsPath* path, CombineMode mode)
{
    if (!path)
        return SetStatus(InvalidParameter);
    m_root = RegionNode::Combine(m_root, RegionNode::MakeShape(*path), mode);
    return Ok;
}

Status Region::Combine(const Region* region, CombineMode mode)
{
    if (!region || mode < CombineModeReplace || mode > CombineModeComplement)
        return SetStatus(InvalidParameter);
    // The region may be this object itself; both children then share the old root, and Xor with
    // itself covers nothing.
    m_root = RegionNode::Combine(m_root, region->m_root, mode);
    return Ok;
}

// Defines three overloads for each operation. The rectangle version goes through a temporary path,
// so it ends up as a Shape node like the path version.
#define ZV_REGION_OPS(Name, Mode)                                               \
    Status Region::Name(const RectF& rect)                                      \
    {                                                                           \
        GraphicsPath p;                                                         \
        p.AddRectangle(rect);                                                   \
        return CombinePath(&p, Mode);                                           \
    }                                                                           \
    Status Region::Name(const GraphicsPath* path) { return CombinePath(path, Mode); } \
    Status Region::Name(const Region* region) { return Combine(region, Mode); }

ZV_REGION_OPS(Intersect, CombineModeIntersect)
ZV_REGION_OPS(Union, CombineModeUnion)
ZV_REGION_OPS(Xor, CombineModeXor)
ZV_REGION_OPS(Exclude, CombineModeExclude)
ZV_REGION_OPS(Complement, CombineModeComplement)

#undef ZV_REGION_OPS

Status Region::Translate(REAL dx, REAL dy)
{
    Matrix m;
    m.Translate(dx, dy);
    return Transform(&m);
}

Status Region::Transform(const Matrix* matrix)
{
    if (!matrix)
        return SetStatus(InvalidParameter);
    m_root = RegionNode::Transformed(m_root, *matrix);
    return Ok;
}

Status Region::GetBounds(RectF* rect, const Graphics*) const
{
    if (!rect)
        return InvalidParameter;
    Box box = Outer(*m_root);
    // Tested before the edges are used, because an infinite box has no meaningful ones.
    if (box.infinite) {
        *rect = kInfiniteBounds;
        return Ok;
    }
    if (box.empty) {
        *rect = RectF();
        return Ok;
    }
    // The box is the answer when it is exact, or when either side is over the raster limit: a
    // combination 5000 units wide gets its outer box, which may be larger than what it covers.
    if (box.exact || box.r - box.l > kMaxRasterSide || box.b - box.t > kMaxRasterSide) {
        *rect = RectF(REAL(box.l), REAL(box.t), REAL(box.r - box.l), REAL(box.b - box.t));
        return Ok;
    }
    // A combination: the pixels it covers decide.
    double ox = std::floor(box.l), oy = std::floor(box.t);
    // The mask starts on a whole unit and has one spare pixel on each axis. For edges 2.3 and 7.6,
    // ox is 2 and w is 8 - 2 + 1 = 7. Bounds measured this way therefore fall on whole units.
    int w = int(std::ceil(box.r) - ox) + 1, h = int(std::ceil(box.b) - oy) + 1;
    cairo_surface_t* mask = RenderRegionMask(*m_root, w, h, ox, oy);
    int l, t, r, b;
    if (MaskCoverage(mask, &l, &t, &r, &b))
        *rect = RectF(REAL(ox + l), REAL(oy + t), REAL(r - l), REAL(b - t));
    else
        *rect = RectF();
    cairo_surface_destroy(mask);
    return Ok;
}

bool Region::IsEmpty(const Graphics*) const
{
    RectF r;
    GetBounds(&r);
    if (m_root->kind == RegionNode::Infinite)
        return false;
    // This already settles combinations whose mask came out blank, since GetBounds gives them a
    // zero rectangle.
    if (r.Width <= 0 || r.Height <= 0)
        return true;
    Box box = Outer(*m_root);
    // Regions too large to render are taken as not empty once their bounds have an area.
    if (box.infinite || box.r - box.l > kMaxRasterSide || box.b - box.t > kMaxRasterSide)
        return false;
    double ox = std::floor(box.l), oy = std::floor(box.t);
    int w = int(std::ceil(box.r) - ox) + 1, h = int(std::ceil(box.b) - oy) + 1;
    // A single shape gets its bounds without rendering, so it is drawn here; one that fills no
    // pixel of the mask counts as empty.
    cairo_surface_t* mask = RenderRegionMask(*m_root, w, h, ox, oy);
    int l, t, rr, b;
    bool covered = MaskCoverage(mask, &l, &t, &rr, &b);
    cairo_surface_destroy(mask);
    return !covered;
}

bool Region::IsInfinite(const Graphics*) const
{
    // Only the root's kind counts. A union with an infinite region gives an Infinite node and
    // answers true, while an infinite region with a shape excluded is Combined and answers false,
    // even though GetBounds reports the infinite bounds for it.
    return m_root->kind == RegionNode::Infinite;
}

bool Region::IsVisible(REAL x, REAL y, const Graphics*) const
{
    return RegionContains(*m_root, x, y);
}

}  // namespace gdip
