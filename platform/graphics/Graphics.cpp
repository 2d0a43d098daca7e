/*
 * Draws vector shapes, text and images onto a cairo image surface behind a GDI+ style interface.
 * Public methods check their arguments, build a path in world coordinates and pass it to a few
 * shared routines for stroking, filling or image painting, which set up the cairo context inside a
 * callback given to Draw. World transform, clip, rendering modes and the stack of saved states all
 * live in one Impl; without it a Graphics reports InvalidParameter. The clip is kept in device
 * coordinates and turned into cairo state lazily, so code that replaces it must call ClipChanged
 * afterwards. Failures go through SetStatus, which remembers the last one until it is read.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/graphics/CairoInternal.h"
#include "platform/graphics/GeometryInternal.h"

namespace gdip {

// ---- Impl ----------------------------------------------------------------------------

Graphics::Impl::Impl(cairo_surface_t* surface, std::shared_ptr<ImagePixels> keep)
    : target(cairo_surface_reference(surface)), pixels(std::move(keep))
{
    width = cairo_image_surface_get_width(target);
    height = cairo_image_surface_get_height(target);
    cr = cairo_create(target);
    clip = RegionNode::MakeInfinite();
}

// The context goes before the surface it draws on. The flush completes pending drawing into the
// surface's pixels before this object's reference is dropped, so other holders of the image see
// the finished result.
Graphics::Impl::~Impl()
{
    if (clipMask)
        cairo_surface_destroy(clipMask);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
}

// The remaining smoothing modes, the default one included, give hard edges.
bool Graphics::Impl::Antialias() const
{
    return smoothing == SmoothingModeAntiAlias || smoothing == SmoothingModeHighQuality ||
           smoothing == SmoothingModeAntiAlias8x8;
}

// The test is by exclusion: the two single-bit hints turn smoothing off, and every other hint, the
// system default and ClearType included, counts as antialiased.
bool Graphics::Impl::TextAntialias() const
{
    return textHint != TextRenderingHintSingleBitPerPixel && textHint != TextRenderingHintSingleBitPerPixelGridFit;
}

namespace {

// A single NaN or infinity among the six elements is enough to reject the matrix.
bool Finite(const Matrix& m)
{
    const double* e = m.Elements();
    for (int i = 0; i < 6; i++) {
        if (!std::isfinite(e[i]))
            return false;
    }
    return true;
}

// cairo refuses a matrix that cannot be inverted for good (the context stays broken):
// a world transform that collapses the drawing draws nothing instead.
bool Usable(const Matrix& m)
{
    return Finite(m) && m.IsInvertible();
}

// Checked before a path reaches cairo, where a NaN or infinite coordinate could put the context
// into an error state.
bool FinitePath(const GraphicsPath& path)
{
    for (const PointF& p : path.Points()) {
        if (!std::isfinite(p.X) || !std::isfinite(p.Y))
            return false;
    }
    return true;
}

// The offset is added to the translation elements, so it is in device units and applies after the
// transform: with a scale of 10 and an offset of 0.5, the shift is still half a pixel, not five.
void SetCairoMatrix(cairo_t* cr, const Matrix& m, double offset)
{
    const double* e = m.Elements();
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, e[0], e[1], e[2], e[3], e[4] + offset, e[5] + offset);
    cairo_set_matrix(cr, &cm);
}

}  // namespace

// By default integer coordinates mean pixel centres, while cairo puts them on pixel edges, hence
// the shift of 0.5: a point at (10, 10) under an identity world lands on (10.5, 10.5), the middle
// of its pixel. The two half modes already count from the edge and get no shift. Pass devicePath
// when the path has been transformed already, or the world would be applied twice.
void Graphics::Impl::SetShapeMatrix(bool devicePath)
{
    bool half = pixelOffset == PixelOffsetModeHalf || pixelOffset == PixelOffsetModeHighQuality;
    SetCairoMatrix(cr, devicePath ? Matrix() : world, half ? 0.0 : 0.5);
}

// Used for images, which get no half pixel shift: an image placed at x = 10 must start on the left
// edge of pixel 10, or each of its pixels would straddle two on the target.
void Graphics::Impl::SetWorldMatrix()
{
    SetCairoMatrix(cr, world, 0.0);
}

// Marks the cairo clip as stale; ApplyClip rebuilds it from the region tree the next time it runs.
void Graphics::Impl::ClipChanged()
{
    clipApplied = false;
}

// Looks at the root node alone, so it is cheap but not exhaustive: two shapes that do not meet,
// joined by an intersection node, are not reported here. Graphics::IsClipEmpty does the full test.
bool Graphics::Impl::ClipIsEmpty() const
{
    return clip->kind == RegionNode::Empty;
}

// Brings the cairo clip in line with the region tree, and does nothing when it already is. The
// tree becomes either a series of cairo clips or a mask surface with a clip around its bounds. On
// the rebuilding path the context is left with an identity matrix, so callers set their own matrix
// afterwards.
void Graphics::Impl::ApplyClip()
{
    // A context that cairo put into an error state is replaced, so one bad call does
    // not end all drawing on this Graphics.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        // The new context has no clip and default settings, so the clip must be rebuilt even if it
        // was current on the old one.
        cr = cairo_create(target);
        clipApplied = false;
    }
    if (clipApplied)
        return;
    clipApplied = true;
    cairo_reset_clip(cr);
    // A mask belongs to the clip it was rendered from; clearing the pointer tells later code that
    // the present clip has none.
    if (clipMask) {
        cairo_surface_destroy(clipMask);
        clipMask = nullptr;
    }
    // Clip shapes are stored in device coordinates, so no world transform may act on them here.
    cairo_identity_matrix(cr);
    if (clip->kind == RegionNode::Infinite)
        return;
    if (clip->kind == RegionNode::Empty) {
        cairo_new_path(cr);
        // Clipping to a rectangle without area leaves nothing to paint on, whereas merely
        // resetting the clip would open the whole target.
        cairo_rectangle(cr, 0, 0, 0, 0);
        cairo_clip(cr);
        return;
    }
    // Shapes joined by intersection are cairo clips; anything else is a mask.
    std::vector<const GraphicsPath*> shapes;
    // Walks the tree with an explicit stack. A and (B and C) gives three shapes, and their order
    // does not matter for an intersection. A union or exclusion anywhere, or a leaf that is not a
    // shape, ends the walk and sends the whole tree to the mask. The collected pointers refer into
    // the tree, which must not be replaced meanwhile.
    std::vector<const RegionNode*> todo{clip.get()};
    bool simple = true;
    while (!todo.empty() && simple) {
        const RegionNode* n = todo.back();
        todo.pop_back();
        if (n->kind == RegionNode::Shape) {
            shapes.push_back(&n->path);
        } else if (n->kind == RegionNode::Combined && n->mode == CombineModeIntersect) {
            todo.push_back(n->left.get());
            todo.push_back(n->right.get());
        } else {
            simple = false;
        }
    }
    // Clip edges are hard whatever the smoothing mode; the previous setting is put back at the
    // end.
    cairo_antialias_t aa = cairo_get_antialias(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    if (simple) {
        for (const GraphicsPath* p : shapes) {
            cairo_new_path(cr);
            AppendPath(cr, *p);
            // cairo_clip reads the fill rule at the moment of the call, so each shape's rule has
            // to be set before it. Each call narrows the clip left by the one before, which gives
            // the intersection.
            cairo_set_fill_rule(cr, p->GetFillMode() == FillModeWinding ? CAIRO_FILL_RULE_WINDING
                                                                          : CAIRO_FILL_RULE_EVEN_ODD);
            cairo_clip(cr);
        }
    } else {
        // The mask covers the whole target from its origin. The cairo clip holds just the bounding
        // box of the mask, which limits the area touched; the exact shape remains in clipMask. A
        // mask with no bounds gives a rectangle of zero size, so nothing gets painted.
        clipMask = RenderRegionMask(*clip, width, height, 0, 0);
        if (!MaskPixelBounds(clipMask, &maskL, &maskT, &maskR, &maskB))
            maskL = maskT = maskR = maskB = 0;
        cairo_new_path(cr);
        cairo_rectangle(cr, maskL, maskT, maskR - maskL, maskB - maskT);
        cairo_clip(cr);
    }
    cairo_set_antialias(cr, aa);
    cairo_new_path(cr);
}

std::unique_ptr<Graphics> CreateGraphicsOnSurface(cairo_surface_t* surface)
{
    return std::unique_ptr<Graphics>(new Graphics(std::unique_ptr<Graphics::Impl>(new Graphics::Impl(surface, nullptr))));
}

// ---- construction and state ----------------------------------------------------------

Graphics::Graphics(Image* image)
{
    // On an unusable image m_impl stays null, and later calls report InvalidParameter instead of
    // drawing. A constructor cannot return a status, so the failure is left for GetLastStatus.
    if (!image || !image->Pixels() || !image->Pixels()->Ok()) {
        m_lastStatus = InvalidParameter;
        return;
    }
    m_impl.reset(new Impl(image->Pixels()->surface, image->Pixels()));
}

Graphics::Graphics(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Graphics::~Graphics() = default;

// A success does not erase an earlier failure, so a caller can run many drawing calls and ask once
// at the end. The status is passed through to let callers return it in the same statement.
Status Graphics::SetStatus(Status s) const
{
    if (s != Ok)
        m_lastStatus = s;
    return s;
}

// Reading clears the status: a second call straight after a failure gives Ok.
Status Graphics::GetLastStatus()
{
    Status s = m_lastStatus;
    m_lastStatus = Ok;
    return s;
}

// Needed before the pixels of the surface are read directly, since cairo may hold back drawing
// until a flush.
Status Graphics::Flush()
{
    if (!m_impl)
        return SetStatus(InvalidParameter);
    cairo_surface_flush(m_impl->target);
    return Ok;
}

int Graphics::TargetWidth() const { return m_impl ? m_impl->width : 0; }
int Graphics::TargetHeight() const { return m_impl ? m_impl->height : 0; }

// Returns from the calling method, so it fits just in members that return Status. The do/while
// wrapper makes it a single statement that takes a semicolon.
#define ZV_NEED_IMPL()                            \
    do {                                          \
        if (!m_impl)                              \
            return SetStatus(InvalidParameter);   \
    } while (0)

Status Graphics::SetSmoothingMode(SmoothingMode mode)
{
    ZV_NEED_IMPL();
    // The range test relies on the enumerators having consecutive values, and it also turns away
    // the Invalid mode, which the getter returns when there is no target.
    if (mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias8x8)
        return SetStatus(InvalidParameter);
    m_impl->smoothing = mode;
    return Ok;
}

SmoothingMode Graphics::GetSmoothingMode() const { return m_impl ? m_impl->smoothing : SmoothingModeInvalid; }

Status Graphics::SetTextRenderingHint(TextRenderingHint hint)
{
    ZV_NEED_IMPL();
    if (hint < TextRenderingHintSystemDefault || hint > TextRenderingHintClearTypeGridFit)
        return SetStatus(InvalidParameter);
    m_impl->textHint = hint;
    return Ok;
}

TextRenderingHint Graphics::GetTextRenderingHint() const
{
    return m_impl ? m_impl->textHint : TextRenderingHintSystemDefault;
}

Status Graphics::SetInterpolationMode(InterpolationMode mode)
{
    ZV_NEED_IMPL();
    if (mode < InterpolationModeDefault || mode > InterpolationModeHighQualityBicubic)
        return SetStatus(InvalidParameter);
    m_impl->interpolation = mode;
    return Ok;
}

InterpolationMode Graphics::GetInterpolationMode() const
{
    return m_impl ? m_impl->interpolation : InterpolationModeInvalid;
}

Status Graphics::SetPixelOffsetMode(PixelOffsetMode mode)
{
    ZV_NEED_IMPL();
    if (mode < PixelOffsetModeDefault || mode > PixelOffsetModeHalf)
        return SetStatus(InvalidParameter);
    m_impl->pixelOffset = mode;
    return Ok;
}

PixelOffsetMode Graphics::GetPixelOffsetMode() const
{
    return m_impl ? m_impl->pixelOffset : PixelOffsetModeInvalid;
}

Status Graphics::SetCompositingMode(CompositingMode mode)
{
    ZV_NEED_IMPL();
    if (mode != CompositingModeSourceOver && mode != CompositingModeSourceCopy)
        return SetStatus(InvalidParameter);
    m_impl->compositing = mode;
    return Ok;
}

CompositingMode Graphics::GetCompositingMode() const
{
    return m_impl ? m_impl->compositing : CompositingModeSourceOver;
}

Status Graphics::SetCompositingQuality(CompositingQuality quality)
{
    ZV_NEED_IMPL();
    m_impl->compositingQuality = quality;
    return Ok;
}

CompositingQuality Graphics::GetCompositingQuality() const
{
    return m_impl ? m_impl->compositingQuality : CompositingQualityInvalid;
}

// ---- transform -----------------------------------------------------------------------

Status Graphics::SetTransform(const Matrix* matrix)
{
    ZV_NEED_IMPL();
    // A finite matrix that cannot be inverted is accepted here; the drawing routines test for it
    // and then draw nothing.
    if (!matrix || !Finite(*matrix))
        return SetStatus(InvalidParameter);
    m_impl->world = *matrix;
    return Ok;
}

Status Graphics::GetTransform(Matrix* matrix) const
{
    ZV_NEED_IMPL();
    if (!matrix)
        return SetStatus(InvalidParameter);
    *matrix = m_impl->world;
    return Ok;
}

Status Graphics::ResetTransform()
{
    ZV_NEED_IMPL();
    m_impl->world.Reset();
    return Ok;
}

Status Graphics::MultiplyTransform(const Matrix* matrix, MatrixOrder order)
{
    ZV_NEED_IMPL();
    if (!matrix)
        return SetStatus(InvalidParameter);
    // The product is not tested for overflow at this point. Drawing checks the matrix again
    // through Usable, so a transform that has become infinite draws nothing.
    return SetStatus(m_impl->world.Multiply(matrix, order));
}

Status Graphics::TranslateTransform(REAL dx, REAL dy, MatrixOrder order)
{
    ZV_NEED_IMPL();
    return SetStatus(m_impl->world.Translate(dx, dy, order));
}

Status Graphics::ScaleTransform(REAL sx, REAL sy, MatrixOrder order)
{
    ZV_NEED_IMPL();
    return SetStatus(m_impl->world.Scale(sx, sy, order));
}

Status Graphics::RotateTransform(REAL angle, MatrixOrder order)
{
    ZV_NEED_IMPL();
    return SetStatus(m_impl->world.Rotate(angle, order));
}

// Converts the points in place. World to device applies the transform and device to world its
// inverse: with a scale of 2, (3, 4) becomes (6, 8) one way and (1.5, 2) the other. Going back
// fails when the transform cannot be inverted.
Status Graphics::TransformPoints(CoordinateSpace destSpace, CoordinateSpace srcSpace, PointF* points, int count)
{
    ZV_NEED_IMPL();
    if (!points || count < 0)
        return SetStatus(InvalidParameter);
    // The page is the device here: only world and the other two differ.
    bool srcWorld = srcSpace == CoordinateSpaceWorld, dstWorld = destSpace == CoordinateSpaceWorld;
    // Both spaces are world, or neither is, so the coordinates are already right and the points
    // stay as they are.
    if (srcWorld == dstWorld)
        return Ok;
    Matrix m = m_impl->world;
    if (dstWorld && m.Invert() != Ok)
        return SetStatus(InvalidParameter);
    return m.TransformPoints(points, count);
}

// ---- clip ----------------------------------------------------------------------------

namespace {

// Fixes a region in device space with the transform in force now, so that later changes to the
// world do not move a clip already set. An identity transform shares the node rather than building
// a new one.
std::shared_ptr<const RegionNode> ToDevice(const std::shared_ptr<const RegionNode>& node, const Matrix& world)
{
    return world.IsIdentity() ? node : RegionNode::Transformed(node, world);
}

}  // namespace

// The other overloads that take a shape wrap it in a Region and end up here, so the check of the
// mode and the move to device space happen in one place.
Status Graphics::SetClip(const Region* region, CombineMode mode)
{
    ZV_NEED_IMPL();
    if (!region || mode < CombineModeReplace || mode > CombineModeComplement)
        return SetStatus(InvalidParameter);
    m_impl->clip = RegionNode::Combine(m_impl->clip, ToDevice(region->Root(), m_impl->world), mode);
    m_impl->ClipChanged();
    return Ok;
}

Status Graphics::SetClip(const Graphics* g, CombineMode mode)
{
    ZV_NEED_IMPL();
    if (!g || !g->m_impl || mode < CombineModeReplace || mode > CombineModeComplement)
        return SetStatus(InvalidParameter);
    // Both clips are in device coordinates, so the other one is combined as it stands and neither
    // world transform takes part. The nodes are const, which lets the two objects share them.
    m_impl->clip = RegionNode::Combine(m_impl->clip, g->m_impl->clip, mode);
    m_impl->ClipChanged();
    return Ok;
}

Status Graphics::SetClip(const RectF& rect, CombineMode mode)
{
    Region r(rect);
    return SetClip(&r, mode);
}

Status Graphics::SetClip(const Rect& rect, CombineMode mode)
{
    Region r(rect);
    return SetClip(&r, mode);
}

Status Graphics::SetClip(const GraphicsPath* path, CombineMode mode)
{
    // The null test has to come before the Region is built from the path.
    if (!path)
        return SetStatus(InvalidParameter);
    Region r(path);
    return SetClip(&r, mode);
}

Status Graphics::ResetClip()
{
    ZV_NEED_IMPL();
    m_impl->clip = RegionNode::MakeInfinite();
    m_impl->ClipChanged();
    return Ok;
}

// The shift is given in world units while the clip is in device units. Only the linear part of the
// world counts for a shift: with a scale of 2 and a translation of 30, dx = 3 moves the clip by 6
// pixels, not 36.
Status Graphics::TranslateClip(REAL dx, REAL dy)
{
    ZV_NEED_IMPL();
    PointF v(dx, dy);
    m_impl->world.TransformVectors(&v, 1);
    Matrix m;
    m.Translate(v.X, v.Y);
    m_impl->clip = RegionNode::Transformed(m_impl->clip, m);
    m_impl->ClipChanged();
    return Ok;
}

// Gives the clip in world coordinates, undoing what SetClip did with the transform, but using the
// world as it is now. If the transform changed in between, the result differs from the region that
// was set.
Status Graphics::GetClip(Region* region) const
{
    ZV_NEED_IMPL();
    if (!region)
        return SetStatus(InvalidParameter);
    const std::shared_ptr<const RegionNode>& clip = m_impl->clip;
    // Infinite and empty regions are the same under every transform, so they are returned even
    // when the world has no inverse.
    if (clip->kind == RegionNode::Infinite || clip->kind == RegionNode::Empty || m_impl->world.IsIdentity()) {
        *region = Region(clip);
        return Ok;
    }
    Matrix inv = m_impl->world;
    if (inv.Invert() != Ok) {
        *region = Region(RegionNode::MakeEmpty());
        return Ok;
    }
    *region = Region(RegionNode::Transformed(clip, inv));
    return Ok;
}

// Bounds of the clip alone in world units; unlike GetVisibleClipBounds, it does not take the size
// of the target into account.
Status Graphics::GetClipBounds(RectF* rect) const
{
    ZV_NEED_IMPL();
    if (!rect)
        return SetStatus(InvalidParameter);
    Region r;
    GetClip(&r);
    return r.GetBounds(rect);
}

Status Graphics::GetVisibleClipBounds(RectF* rect) const
{
    ZV_NEED_IMPL();
    if (!rect)
        return SetStatus(InvalidParameter);
    Region device(m_impl->clip);
    // The target rectangle is in device pixels, so the intersection must be made before the region
    // is taken back to world coordinates.
    device.Intersect(RectF(0, 0, REAL(m_impl->width), REAL(m_impl->height)));
    Matrix inv = m_impl->world;
    if (inv.Invert() != Ok) {
        *rect = RectF();
        return Ok;
    }
    device.Transform(&inv);
    return device.GetBounds(rect);
}

// Full test, cut to the target: a clip lying wholly outside the surface counts as empty, as does a
// Graphics without a target.
bool Graphics::IsClipEmpty() const
{
    if (!m_impl)
        return true;
    Region device(m_impl->clip);
    device.Intersect(RectF(0, 0, REAL(m_impl->width), REAL(m_impl->height)));
    return device.IsEmpty();
}

bool Graphics::IsVisible(REAL x, REAL y) const
{
    if (!m_impl)
        return false;
    double dx = x, dy = y;
    m_impl->world.Transform(dx, dy);
    // The right and bottom edges are exclusive: on a target 100 wide, 99.9 is inside and 100 is
    // not. The point is in device space here, as the clip is.
    if (dx < 0 || dy < 0 || dx >= m_impl->width || dy >= m_impl->height)
        return false;
    return RegionContains(*m_impl->clip, dx, dy);
}

bool Graphics::IsVisible(const RectF& rect) const
{
    if (!m_impl)
        return false;
    Region r(rect);
    // The rectangle is transformed as a region and not by its corners alone, so under a rotation
    // the turned shape is tested rather than its bounding box.
    r.Transform(&m_impl->world);
    Region device(m_impl->clip);
    device.Intersect(RectF(0, 0, REAL(m_impl->width), REAL(m_impl->height)));
    device.Intersect(&r);
    return !device.IsEmpty();
}

// ---- save and restore ----------------------------------------------------------------

GraphicsState Graphics::Save()
{
    if (!m_impl) {
        SetStatus(InvalidParameter);
        return 0;
    }
    Impl& g = *m_impl;
    // The values must follow the order of the fields in Saved. The clip is copied as a shared
    // pointer, which is enough because clip changes replace the node and do not edit it.
    Impl::Saved s{g.nextState++, g.world, g.clip, g.smoothing, g.textHint, g.interpolation,
                  g.pixelOffset, g.compositing, g.compositingQuality};
    g.saved.push_back(s);
    return s.id;
}

// Goes back to the state with this id and drops it together with the ones saved after it. After
// saves numbered 5, 6 and 7, restoring 5 removes all three; a later restore of 6 finds nothing,
// changes nothing and still returns Ok.
Status Graphics::Restore(GraphicsState state)
{
    ZV_NEED_IMPL();
    Impl& g = *m_impl;
    // Counts down with an unsigned index: the test comes before the decrement, so the loop ends
    // cleanly at zero and also on an empty stack.
    for (size_t i = g.saved.size(); i-- > 0;) {
        if (g.saved[i].id != state)
            continue;
        const Impl::Saved& s = g.saved[i];
        g.world = s.world;
        g.clip = s.clip;
        g.smoothing = s.smoothing;
        g.textHint = s.textHint;
        g.interpolation = s.interpolation;
        g.pixelOffset = s.pixelOffset;
        g.compositing = s.compositing;
        g.compositingQuality = s.compositingQuality;
        // s refers to an element of this vector, so the fields above have to be copied out before
        // the erase ends its life.
        g.saved.erase(g.saved.begin() + long(i), g.saved.end());
        g.ClipChanged();
        return Ok;
    }
    return Ok;
}

// ---- filling and stroking ------------------------------------------------------------

namespace {

cairo_fill_rule_t FillRule(FillMode mode)
{
    return mode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD;
}

struct Vec {
    double x, y;
};

// For a zero length the direction is arbitrarily set to the right, which avoids a division by zero
// and still gives a cap on a line without extent an orientation.
Vec UnitVector(double dx, double dy)
{
    double len = std::hypot(dx, dy);
    if (len == 0)
        return {1, 0};
    return {dx / len, dy / len};
}

// The shape of a cap at end point e, u pointing out of the line, for pen width w.
void AddCapShape(cairo_t* cr, LineCap cap, Vec e, Vec u, double w)
{
    // Unit normal to the line; together with u it forms the axes in which the corners below are
    // laid out.
    Vec n{-u.y, u.x};
    switch (cap) {
    case LineCapSquare:
        cairo_move_to(cr, e.x + n.x * w / 2, e.y + n.y * w / 2);
        cairo_line_to(cr, e.x + n.x * w / 2 + u.x * w / 2, e.y + n.y * w / 2 + u.y * w / 2);
        cairo_line_to(cr, e.x - n.x * w / 2 + u.x * w / 2, e.y - n.y * w / 2 + u.y * w / 2);
        cairo_line_to(cr, e.x - n.x * w / 2, e.y - n.y * w / 2);
        cairo_close_path(cr);
        break;
    case LineCapRound:
        // Without a new sub-path cairo would join the arc to the previous current point with a
        // straight line.
        cairo_new_sub_path(cr);
        cairo_arc(cr, e.x, e.y, w / 2, 0, 2 * M_PI);
        cairo_close_path(cr);
        break;
    case LineCapTriangle:
        cairo_move_to(cr, e.x + n.x * w / 2, e.y + n.y * w / 2);
        cairo_line_to(cr, e.x + u.x * w / 2, e.y + u.y * w / 2);
        cairo_line_to(cr, e.x - n.x * w / 2, e.y - n.y * w / 2);
        cairo_close_path(cr);
        break;
    case LineCapSquareAnchor:
        cairo_move_to(cr, e.x + (n.x + u.x) * w, e.y + (n.y + u.y) * w);
        cairo_line_to(cr, e.x + (-n.x + u.x) * w, e.y + (-n.y + u.y) * w);
        cairo_line_to(cr, e.x + (-n.x - u.x) * w, e.y + (-n.y - u.y) * w);
        cairo_line_to(cr, e.x + (n.x - u.x) * w, e.y + (n.y - u.y) * w);
        cairo_close_path(cr);
        break;
    case LineCapRoundAnchor:
        cairo_new_sub_path(cr);
        cairo_arc(cr, e.x, e.y, w, 0, 2 * M_PI);
        cairo_close_path(cr);
        break;
    case LineCapDiamondAnchor:
        cairo_move_to(cr, e.x + u.x * w, e.y + u.y * w);
        cairo_line_to(cr, e.x + n.x * w, e.y + n.y * w);
        cairo_line_to(cr, e.x - u.x * w, e.y - u.y * w);
        cairo_line_to(cr, e.x - n.x * w, e.y - n.y * w);
        cairo_close_path(cr);
        break;
    case LineCapArrowAnchor: {
        // Apex on the end point, base 2 widths back, sides at 30 degrees to the line.
        const double back = 2 * w, half = 2 * w / std::sqrt(3.0);
        cairo_move_to(cr, e.x, e.y);
        cairo_line_to(cr, e.x - u.x * back + n.x * half, e.y - u.y * back + n.y * half);
        cairo_line_to(cr, e.x - u.x * back - n.x * half, e.y - u.y * back - n.y * half);
        cairo_close_path(cr);
        break;
    }
    default:
        break;
    }
}

// Tells whether a cap needs no extra shape, either because nothing sticks out of the line or
// because the cairo cap in use already produces it. With a round start and a flat end cairo
// strokes with butt ends, so the round start answers false and is added as a shape.
bool CairoDrawsCap(LineCap cap, cairo_line_cap_t drawn)
{
    switch (cap) {
    case LineCapFlat:
    case LineCapNoAnchor:
    case LineCapCustom:
        return true;
    case LineCapSquare:
        return drawn == CAIRO_LINE_CAP_SQUARE;
    case LineCapRound:
        return drawn == CAIRO_LINE_CAP_ROUND;
    default:
        return false;
    }
}

// The cast is valid for solid brushes alone, so the caller must have checked the type. The caller
// also owns the returned pattern.
cairo_pattern_t* OpaqueCopy(const Brush* brush)
{
    const CairoRgba k = ToCairoRgba(static_cast<const SolidBrush*>(brush)->Argb());
    return cairo_pattern_create_rgba(k.r, k.g, k.b, 1);
}

}  // namespace

// Strokes a path given in world coordinates.
static Status StrokePath(Graphics::Impl& g, const GraphicsPath& worldPath, const Pen* pen)
{
    // Bad arguments are reported before the test for an unusable transform, so a missing pen is an
    // error even where nothing would be drawn.
    if (!pen || !pen->GetBrush())
        return InvalidParameter;
    if (!FinitePath(worldPath) || !std::isfinite(pen->GetWidth()))
        return InvalidParameter;
    if (!Usable(g.world) || worldPath.GetPointCount() == 0)
        return Ok;

    const double* e = g.world.Elements();
    // Square root of the determinant, the mean scale of the transform: 4 across and 1 down gives
    // 2. It decides whether the pen counts as thin and how finely curves are flattened.
    const double scale = std::sqrt(std::fabs(e[0] * e[3] - e[1] * e[2]));
    double width = std::fabs(pen->GetWidth());
    // Thinner than a device pixel: one device pixel wide, drawn in device space.
    const bool deviceSpace = width * scale < 1.0;
    // Works on a copy, since the caller's path is const and may need transforming.
    GraphicsPath path;
    path.AddPath(&worldPath, false);
    if (deviceSpace) {
        path.Transform(&g.world);
        width = 1.0;
    }

    const std::vector<REAL> dashes = pen->DashPattern();
    // cairo has one cap for both ends and for dashes. With dashes it is taken from the dash cap;
    // otherwise it is used for the ends when both are alike. In the remaining cases the line gets
    // butt ends and the caps are added as shapes.
    cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
    if (!dashes.empty()) {
        cap = pen->GetDashCap() == DashCapRound ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT;
    } else if (pen->GetStartCap() == pen->GetEndCap()) {
        if (pen->GetStartCap() == LineCapSquare)
            cap = CAIRO_LINE_CAP_SQUARE;
        else if (pen->GetStartCap() == LineCapRound)
            cap = CAIRO_LINE_CAP_ROUND;
    }
    const bool startShape = !CairoDrawsCap(pen->GetStartCap(), cap);
    const bool endShape = !CairoDrawsCap(pen->GetEndCap(), cap);

    // Caps are drawn at the ends of open figures, on the flattened path so that the
    // direction at each end is known and an arrow can take its line back under it.
    std::vector<PointF> capPoints;
    std::vector<BYTE> capTypes;
    struct CapAt {
        LineCap cap;
        Vec at, out;
    };
    std::vector<CapAt> caps;
    if (startShape || endShape) {
        // A tenth of a device pixel, in the units of the path.
        const REAL flatness = REAL(deviceSpace ? 0.1 : 0.1 / std::max(scale, 1e-6));
        FlattenPoints(path.Points(), path.Types(), flatness, &capPoints, &capTypes);
        size_t start = 0;
        while (start < capPoints.size()) {
            // Finds the range of one figure: it runs up to the next point marked as a start, or to
            // the end of the path.
            size_t end = start + 1;
            while (end < capPoints.size() && (capTypes[end] & PathPointTypePathTypeMask) != PathPointTypeStart)
                end++;
            bool closed = capTypes[end - 1] & PathPointTypeCloseSubpath;
            // Closed figures have no ends, and a single point has no direction, so neither gets
            // caps.
            if (!closed && end - start >= 2) {
                // Directions from the nearest distinct points.
                size_t a = start + 1;
                // Skips points that coincide with the end, since they would give a zero vector. If
                // all points coincide the search stops at the last candidate and UnitVector
                // supplies the direction.
                while (a + 1 < end && capPoints[a].Equals(capPoints[start]))
                    a++;
                size_t z = end - 2;
                while (z > start && capPoints[z].Equals(capPoints[end - 1]))
                    z--;
                // These are references because shorten moves the points in capPoints itself. The
                // caps are recorded first, so an arrow keeps its apex on the original end.
                PointF& p0 = capPoints[start];
                PointF& pn = capPoints[end - 1];
                Vec outStart = UnitVector(p0.X - capPoints[a].X, p0.Y - capPoints[a].Y);
                Vec outEnd = UnitVector(pn.X - capPoints[z].X, pn.Y - capPoints[z].Y);
                if (startShape)
                    caps.push_back({pen->GetStartCap(), {p0.X, p0.Y}, outStart});
                if (endShape)
                    caps.push_back({pen->GetEndCap(), {pn.X, pn.Y}, outEnd});
                // The line stops one width short of an arrow's apex, inside the arrow.
                auto shorten = [&](PointF& p, const PointF& toward, LineCap c) {
                    if (c != LineCapArrowAnchor)
                        return;
                    double len = std::hypot(p.X - toward.X, p.Y - toward.Y);
                    // A last segment no longer than the width is left alone, since taking a width
                    // off it would reach or pass the neighbouring point.
                    if (len <= width)
                        return;
                    double k = width / len;
                    p = PointF(REAL(p.X + (toward.X - p.X) * k), REAL(p.Y + (toward.Y - p.Y) * k));
                };
                if (startShape)
                    shorten(p0, capPoints[a], pen->GetStartCap());
                if (endShape)
                    shorten(pn, capPoints[z], pen->GetEndCap());
            }
            start = end;
        }
    }

    cairo_pattern_t* source = CreateBrushPattern(pen->GetBrush(), true);
    if (!source)
        return InvalidParameter;
    const bool solid = pen->GetBrush()->GetType() == BrushTypeSolidColor;
    const ARGB argb = solid ? static_cast<const SolidBrush*>(pen->GetBrush())->Argb() : 0xFF000000u;
    // Line and cap overlap: a translucent pen draws both opaque in a group and lays the
    // group down once at its alpha, so the overlap is not darker.
    const bool group = !caps.empty() && solid && (argb >> 24) != 255;
    cairo_t* cr = g.cr;
    g.Draw([&] {
        g.SetShapeMatrix(deviceSpace);
        cairo_set_antialias(cr, g.Antialias() ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        // cairo measures the width in the units of the current matrix, so it is world units in the
        // normal case and one pixel for the thin pen.
        cairo_set_line_width(cr, width);
        cairo_set_line_cap(cr, cap);
        switch (pen->GetLineJoin()) {
        case LineJoinBevel: cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL); break;
        case LineJoinRound: cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND); break;
        default: cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER); break;
        }
        cairo_set_miter_limit(cr, pen->GetMiterLimit());
        if (!dashes.empty()) {
            std::vector<double> d;
            // Dash lengths count in pen widths: a pattern of 3 and 1 with width 4 gives 12 on and
            // 4 off. For a thin pen the width is 1 by now, so the same pattern is in pixels.
            for (REAL v : dashes)
                d.push_back(v * width);
            cairo_set_dash(cr, d.data(), int(d.size()), pen->GetDashOffset() * width);
        } else {
            // The context keeps its dash setting between calls, so a solid line has to switch off
            // what an earlier pen left behind.
            cairo_set_dash(cr, nullptr, 0, 0);
        }
        // Called a second time for a group, because making the clip uses up the first path. The
        // flattened points are used when there are caps, since they hold the shortened ends;
        // otherwise the original curves are kept.
        auto appendLine = [&] {
            cairo_new_path(cr);
            if (caps.empty()) {
                AppendPath(cr, path);
            } else {
                GraphicsPath flat(capPoints.data(), capTypes.data(), int(capPoints.size()));
                AppendPath(cr, flat);
            }
        };
        if (group) {
            // A group is as large as the clip: it is bounded by what is drawn (the stroke and
            // the caps, which reach at most two widths beyond it), so that a short translucent
            // line does not make a layer the size of the whole target.
            appendLine();
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            // The extents depend on the line width, cap, join and dashes, so those must be set
            // before this point.
            cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
            const double grow = 2.0 * width + 1.0;
            // Saved so that the restore at the end lifts the temporary clip and the drawing that
            // follows is not confined to this rectangle.
            cairo_save(cr);
            cairo_new_path(cr);
            cairo_rectangle(cr, x0 - grow, y0 - grow, x1 - x0 + 2.0 * grow, y1 - y0 + 2.0 * grow);
            cairo_clip(cr);
            cairo_push_group(cr);
            cairo_pattern_t* opaque = OpaqueCopy(pen->GetBrush());
            cairo_set_source(cr, opaque);
            // The context holds its own reference on the source, so this one can be given up at
            // once.
            cairo_pattern_destroy(opaque);
        } else {
            cairo_set_source(cr, source);
        }
        appendLine();
        cairo_stroke(cr);
        if (!caps.empty()) {
            cairo_set_dash(cr, nullptr, 0, 0);
            // With the even-odd rule two round caps overlapping on a short line would cancel each
            // other and leave a hole.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
            for (const CapAt& c : caps)
                AddCapShape(cr, c.cap, c.at, c.out, width);
            cairo_fill(cr);
        }
        if (group) {
            // The finished group becomes the source and is painted once; a pen alpha of 128 gives
            // 128 / 255, about 0.5, over line and caps alike.
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, (argb >> 24) / 255.0);
            cairo_restore(cr);
        }
    });
    cairo_pattern_destroy(source);
    return Ok;
}

// Fills a path given in world coordinates. As in StrokePath, bad arguments are errors, while an
// empty path or a collapsed transform draws nothing and returns Ok.
static Status FillWorldPath(Graphics::Impl& g, const GraphicsPath& path, const Brush* brush)
{
    if (!brush)
        return InvalidParameter;
    if (!FinitePath(path))
        return InvalidParameter;
    if (!Usable(g.world) || path.GetPointCount() == 0)
        return Ok;
    cairo_pattern_t* source = CreateBrushPattern(brush, true);
    if (!source)
        return InvalidParameter;
    cairo_t* cr = g.cr;
    g.Draw([&] {
        g.SetShapeMatrix();
        cairo_set_antialias(cr, g.Antialias() ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        // The rule comes from the path, so it decides whether overlapping figures leave holes, and
        // it must be set before the fill.
        cairo_set_fill_rule(cr, FillRule(path.GetFillMode()));
        cairo_set_source(cr, source);
        cairo_new_path(cr);
        AppendPath(cr, path);
        cairo_fill(cr);
    });
    cairo_pattern_destroy(source);
    return Ok;
}

// Clearing replaces pixels, alpha included, so the compositing mode is switched to copy for the
// length of the Draw call and then put back. Blending a transparent colour over the target would
// change nothing.
Status Graphics::Clear(const Color& color)
{
    ZV_NEED_IMPL();
    Impl& g = *m_impl;
    CompositingMode saved = g.compositing;
    g.compositing = CompositingModeSourceCopy;
    const CairoRgba k = ToCairoRgba(color.GetValue());
    g.Draw([&] {
        cairo_identity_matrix(g.cr);
        cairo_set_source_rgba(g.cr, k.r, k.g, k.b, k.a);
        cairo_paint(g.cr);
    });
    g.compositing = saved;
    return Ok;
}

Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2)
{
    ZV_NEED_IMPL();
    GraphicsPath p;
    p.AddLine(x1, y1, x2, y2);
    return SetStatus(StrokePath(*m_impl, p, pen));
}

Status Graphics::DrawLines(const Pen* pen, const PointF* points, int count)
{
    ZV_NEED_IMPL();
    // A line needs two points, so a count of 1 is an error and not an empty drawing.
    if (!points || count < 2)
        return SetStatus(InvalidParameter);
    GraphicsPath p;
    p.AddLines(points, count);
    return SetStatus(StrokePath(*m_impl, p, pen));
}

Status Graphics::DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height)
{
    ZV_NEED_IMPL();
    GraphicsPath p;
    p.AddRectangle(RectF(x, y, width, height));
    return SetStatus(StrokePath(*m_impl, p, pen));
}

Status Graphics::DrawRectangles(const Pen* pen, const RectF* rects, int count)
{
    ZV_NEED_IMPL();
    // A count of zero is allowed: it leaves the path empty, and StrokePath then returns Ok without
    // drawing.
    if (!rects || count < 0)
        return SetStatus(InvalidParameter);
    GraphicsPath p;
    p.AddRectangles(rects, count);
    return SetStatus(StrokePath(*m_impl, p, pen));
}

Status Graphics::DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height)
{
    ZV_NEED_IMPL();
    GraphicsPath p;
    p.AddEllipse(x, y, width, height);
    return SetStatus(StrokePath(*m_impl, p, pen));
}

Status Graphics::DrawArc(const Pen* pen, REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle)
{
    ZV_NEED_IMPL();
    GraphicsPath p;
    if (p.AddArc(x, y, width, height, startAngle, sweepAngle) != Ok)
        return SetStatus(InvalidParameter);
    return SetStatus(StrokePath(*m_impl, p, pen));
}

Status Graphics::DrawPie(const Pen* pen, REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle)
{
    ZV_NEED_IMPL();
    GraphicsPath p;
    p.AddPie(x, y, width, height, startAngle, sweepAngle);
    return SetStatus(StrokePath(*m_impl, p, pen));
}

Status Graphics::DrawPolygon(const Pen* pen, const PointF* points, int count)
{
    ZV_NEED_IMPL();
    GraphicsPath p;
    // Pointer and count are not tested here. The path is left to judge them, and any failure it
    // reports becomes InvalidParameter; the curve and Bezier methods work the same way.
    if (p.AddPolygon(points, count) != Ok)
        return SetStatus(InvalidParameter);
    return SetStatus(StrokePath(*m_impl, p, pen));
}

Status Graphics::DrawCurve(const Pen* pen, const PointF* points, int count, REAL tension)
{
    ZV_NEED_IMPL();
    GraphicsPath p;
    if (p.AddCurve(points, count, tension) != Ok)
        return SetStatus(InvalidParameter);
    return SetStatus(StrokePath(*m_impl, p, pen));
}

Status Graphics::DrawClosedCurve(const Pen* pen, const PointF* points, int count, REAL tension)
{
    ZV_NEED_IMPL();
    GraphicsPath p;
    if (p.AddClosedCurve(points, count, tension) != Ok)
        return SetStatus(InvalidParameter);
    return SetStatus(StrokePath(*m_impl, p, pen));
}

Status Graphics::DrawBezier(const Pen* pen, const PointF& p1, const PointF& p2, const PointF& p3, const PointF& p4)
{
    ZV_NEED_IMPL();
    GraphicsPath p;
    p.AddBezier(p1, p2, p3, p4);
    return SetStatus(StrokePath(*m_impl, p, pen));
}

Status Graphics::DrawBeziers(const Pen* pen, const PointF* points, int count)
{
    ZV_NEED_IMPL();
    GraphicsPath p;
    if (p.AddBeziers(points, count) != Ok)
        return SetStatus(InvalidParameter);
    return SetStatus(StrokePath(*m_impl, p, pen));
}

Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* path)
{
    ZV_NEED_IMPL();
    if (!path)
        return SetStatus(InvalidParameter);
    return SetStatus(StrokePath(*m_impl, *path, pen));
}

Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height)
{
    ZV_NEED_IMPL();
    GraphicsPath p;
    p.AddRectangle(RectF(x, y, width, height));
    return SetStatus(FillWorldPath(*m_impl, p, brush));
}

Status Graphics::FillRectangles(const Brush* brush, const RectF* rects, int count)
{
    ZV_NEED_IMPL();
    if (!rects || count < 0)
        return SetStatus(InvalidParameter);
    // Winding keeps areas shared by several rectangles filled. With the even-odd rule, two
    // overlapping rectangles would leave their common part empty.
    GraphicsPath p(FillModeWinding);
    p.AddRectangles(rects, count);
    return SetStatus(FillWorldPath(*m_impl, p, brush));
}

Status Graphics::FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height)
{
    ZV_NEED_IMPL();
    GraphicsPath p;
    p.AddEllipse(x, y, width, height);
    return SetStatus(FillWorldPath(*m_impl, p, brush));
}

Status Graphics::FillPie(const Brush* brush, REAL x, REAL y, REAL width, REAL height, REAL startAngle,
                         REAL sweepAngle)
{
    ZV_NEED_IMPL();
    GraphicsPath p;
    p.AddPie(x, y, width, height, startAngle, sweepAngle);
    return SetStatus(FillWorldPath(*m_impl, p, brush));
}

Status Graphics::FillPolygon(const Brush* brush, const PointF* points, int count, FillMode mode)
{
    ZV_NEED_IMPL();
    // The mode travels inside the path, and FillWorldPath reads it back when it chooses the cairo
    // rule.
    GraphicsPath p(mode);
    if (p.AddPolygon(points, count) != Ok)
        return SetStatus(InvalidParameter);
    return SetStatus(FillWorldPath(*m_impl, p, brush));
}

Status Graphics::FillClosedCurve(const Brush* brush, const PointF* points, int count, FillMode mode, REAL tension)
{
    ZV_NEED_IMPL();
    GraphicsPath p(mode);
    if (p.AddClosedCurve(points, count, tension) != Ok)
        return SetStatus(InvalidParameter);
    return SetStatus(FillWorldPath(*m_impl, p, brush));
}

Status Graphics::FillPath(const Brush* brush, const GraphicsPath* path)
{
    ZV_NEED_IMPL();
    if (!path)
        return SetStatus(InvalidParameter);
    return SetStatus(FillWorldPath(*m_impl, *path, brush));
}

Status Graphics::FillRegion(const Brush* brush, const Region* region)
{
    ZV_NEED_IMPL();
    if (!brush || !region)
        return SetStatus(InvalidParameter);
    // Filling a region is painting through it as a clip.
    Impl& g = *m_impl;
    // The current clip is kept by its shared pointer and put back below. ClipChanged is needed
    // after both changes, the second time so that later drawing does not stay confined to the
    // region.
    std::shared_ptr<const RegionNode> saved = g.clip;
    // The region is in world coordinates and the clip in device coordinates, so it is transformed
    // before the two are intersected.
    g.clip = RegionNode::Combine(g.clip, ToDevice(region->Root(), g.world), CombineModeIntersect);
    g.ClipChanged();
    cairo_pattern_t* source = CreateBrushPattern(brush, true);
    if (source && Usable(g.world)) {
        g.Draw([&] {
            // The matrix is set for the sake of the brush: the paint itself covers the whole clip,
            // but a pattern is placed by the matrix in force when it becomes the source.
            g.SetShapeMatrix();
            cairo_set_source(g.cr, source);
            cairo_paint(g.cr);
        });
    }
    if (source)
        cairo_pattern_destroy(source);
    g.clip = saved;
    g.ClipChanged();
    return source ? Ok : SetStatus(InvalidParameter);
}

// ---- text ----------------------------------------------------------------------------

Status Graphics::DrawString(const char* text, int length, const Font* font, const RectF& layoutRect,
                            const StringFormat* format, const Brush* brush)
{
    ZV_NEED_IMPL();
    // The flag after the rectangle tells a layout box from a bare origin; the overload taking a
    // point passes true with a box of zero size.
    return SetStatus(DrawText(*m_impl, text, length, font, layoutRect, false, format, brush));
}

Status Graphics::DrawString(const char* text, int length, const Font* font, const PointF& origin,
                            const StringFormat* format, const Brush* brush)
{
    ZV_NEED_IMPL();
    return SetStatus(DrawText(*m_impl, text, length, font, RectF(origin.X, origin.Y, 0, 0), true, format, brush));
}

Status Graphics::MeasureString(const char* text, int length, const Font* font, const RectF& layoutRect,
                               const StringFormat* format, RectF* boundingBox, int* codepointsFitted,
                               int* linesFilled) const
{
    ZV_NEED_IMPL();
    return SetStatus(MeasureText(*m_impl, text, length, font, layoutRect, false, format, boundingBox,
                                 codepointsFitted, linesFilled));
}

Status Graphics::MeasureString(const char* text, int length, const Font* font, const PointF& origin,
                               const StringFormat* format, RectF* boundingBox) const
{
    ZV_NEED_IMPL();
    return SetStatus(MeasureText(*m_impl, text, length, font, RectF(origin.X, origin.Y, 0, 0), true, format,
                                 boundingBox, nullptr, nullptr));
}

Status Graphics::MeasureString(const char* text, int length, const Font* font, const SizeF& layoutSize,
                               const StringFormat* format, SizeF* size, int* codepointsFitted,
                               int* linesFilled) const
{
    ZV_NEED_IMPL();
    if (!size)
        return SetStatus(InvalidParameter);
    RectF box;
    // The box starts at the origin because the caller wants a size and gave no position.
    Status s = MeasureText(*m_impl, text, length, font, RectF(0, 0, layoutSize.Width, layoutSize.Height), false,
                           format, &box, codepointsFitted, linesFilled);
    *size = SizeF(box.Width, box.Height);
    // The size has been written by now even if measuring failed, so callers should look at the
    // status before using it.
    return SetStatus(s);
}

// ---- images --------------------------------------------------------------------------

namespace {

// Paints the src part of an image, in pixels, into dst, in world units. A negative destination
// width or height mirrors the image: with dst at x = 100 and width -50, a source from 0 to 50
// covers 50 to 100 with its left edge at 100.
Status PaintImage(Graphics::Impl& g, const std::shared_ptr<ImagePixels>& pixels, RectF dst, RectF src,
                  const ImageAttributes* attributes)
{
    if (!pixels || !pixels->Ok())
        return InvalidParameter;
    if (!std::isfinite(dst.X) || !std::isfinite(dst.Y) || !std::isfinite(dst.Width) || !std::isfinite(dst.Height) ||
        !std::isfinite(src.X) || !std::isfinite(src.Y) || !std::isfinite(src.Width) || !std::isfinite(src.Height))
        return InvalidParameter;
    if (src.Width <= 0 || src.Height <= 0 || dst.Width == 0 || dst.Height == 0)
        return Ok;
    // A source rectangle reaching outside the image paints only its inside part.
    const double kx = dst.Width / src.Width, ky = dst.Height / src.Height;
    double sl = std::max<double>(src.X, 0), st = std::max<double>(src.Y, 0);
    double sr = std::min<double>(src.GetRight(), pixels->width), sb = std::min<double>(src.GetBottom(), pixels->height);
    if (sr <= sl || sb <= st)
        return Ok;
    RectF d(REAL(dst.X + (sl - src.X) * kx), REAL(dst.Y + (st - src.Y) * ky), REAL((sr - sl) * kx),
            REAL((sb - st) * ky));
    RectF s(REAL(sl), REAL(st), REAL(sr - sl), REAL(sb - st));
    if (!Usable(g.world))
        return Ok;

    // Stands for the image itself or for a changed copy, and has to stay alive until the drawing
    // below is done.
    std::shared_ptr<ImagePixels> source = pixels;
    if (attributes && (attributes->HasMatrix() || attributes->HasColorKey())) {
        // Only the pixels needed are copied, widened to whole ones: a source from 2.5 to 5.5
        // copies pixels 2 to 5, and s.X then becomes 0.5 within the copy. Working on a copy leaves
        // the shared image unchanged.
        int x0 = int(std::floor(s.X)), y0 = int(std::floor(s.Y));
        int x1 = int(std::ceil(s.GetRight())), y1 = int(std::ceil(s.GetBottom()));
        source = pixels->Copy(x0, y0, x1 - x0, y1 - y0);
        if (!source->Ok())
            return OutOfMemory;
        // The key goes first, so that it is compared with the image's original colours and not
        // with those the matrix produces.
        if (attributes->HasColorKey())
            ApplyColorKey(*source, attributes->KeyLow(), attributes->KeyHigh());
        if (attributes->HasMatrix())
            ApplyColorMatrix(*source, attributes->Matrix(), attributes->Flags());
        s.X -= REAL(x0);
        s.Y -= REAL(y0);
    } else if (pixels->surface == g.target) {
        source = pixels->Copy(0, 0, pixels->width, pixels->height);  // drawing an image into itself
    }

    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source->surface);
    const double sx = s.Width / d.Width, sy = s.Height / d.Height;
    cairo_matrix_t pm;
    // A cairo pattern matrix maps from user space to the image, the reverse of the drawing
    // direction. For 10 pixels drawn 40 wide at x = 100, sx is 0.25 and the offset -25, so x = 120
    // reads pixel position 5.
    cairo_matrix_init(&pm, sx, 0, 0, sy, s.X - d.X * sx, s.Y - d.Y * sy);
    cairo_pattern_set_matrix(pattern, &pm);
    // Repeating the edge pixels keeps the filter from mixing in transparency from beyond the
    // image, which would give scaled images soft, faded borders.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    const double* e = g.world.Elements();
    // Unscaled and landing on whole pixels, each source pixel meets exactly one target pixel, so
    // the nearest filter gives an exact copy without the cost of interpolation. A fractional
    // position such as 10.5 rules this out.
    const bool oneToOne = sx == 1 && sy == 1 && e[0] == 1 && e[1] == 0 && e[2] == 0 && e[3] == 1 &&
                          std::floor(e[4] + d.X) == e[4] + d.X && std::floor(e[5] + d.Y) == e[5] + d.Y &&
                          s.X == std::floor(s.X) && s.Y == std::floor(s.Y);
    cairo_filter_t filter = CAIRO_FILTER_BILINEAR;
    if (oneToOne || g.interpolation == InterpolationModeNearestNeighbor)
        filter = CAIRO_FILTER_NEAREST;
    else if (g.interpolation == InterpolationModeHighQuality || g.interpolation == InterpolationModeBicubic ||
             g.interpolation == InterpolationModeHighQualityBilinear ||
             g.interpolation == InterpolationModeHighQualityBicubic)
        filter = CAIRO_FILTER_GOOD;
    cairo_pattern_set_filter(pattern, filter);
    g.Draw([&] {
        g.SetWorldMatrix();
        cairo_set_antialias(g.cr, g.Antialias() ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        cairo_set_source(g.cr, pattern);
        cairo_new_path(g.cr);
        cairo_rectangle(g.cr, d.X, d.Y, d.Width, d.Height);
        cairo_fill(g.cr);
    });
    cairo_pattern_destroy(pattern);
    return Ok;
}

}  // namespace

Status Graphics::DrawImage(Image* image, REAL x, REAL y)
{
    ZV_NEED_IMPL();
    if (!image)
        return SetStatus(InvalidParameter);
    // One image pixel is one world unit; the resolution of the image plays no part.
    REAL w = REAL(image->GetWidth()), h = REAL(image->GetHeight());
    return SetStatus(PaintImage(*m_impl, image->Pixels(), RectF(x, y, w, h), RectF(0, 0, w, h), nullptr));
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height)
{
    ZV_NEED_IMPL();
    if (!image)
        return SetStatus(InvalidParameter);
    REAL w = REAL(image->GetWidth()), h = REAL(image->GetHeight());
    return SetStatus(PaintImage(*m_impl, image->Pixels(), RectF(x, y, width, height), RectF(0, 0, w, h), nullptr));
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight,
                           Unit srcUnit)
{
    ZV_NEED_IMPL();
    // Source rectangles are in pixels, and the three units accepted are all treated as that; any
    // other would need a conversion and is refused.
    if (!image || (srcUnit != UnitPixel && srcUnit != UnitWorld && srcUnit != UnitDisplay))
        return SetStatus(InvalidParameter);
    // The destination takes the size of the source rectangle, so this form copies a part without
    // scaling it, apart from the world transform.
    return SetStatus(PaintImage(*m_impl, image->Pixels(), RectF(x, y, srcwidth, srcheight),
                                RectF(srcx, srcy, srcwidth, srcheight), nullptr));
}

Status Graphics::DrawImage(Image* image, const RectF& destRect, REAL srcx, REAL srcy, REAL srcwidth,
                           REAL srcheight, Unit srcUnit, const ImageAttributes* attributes)
{
    ZV_NEED_IMPL();
    if (!image || (srcUnit != UnitPixel && srcUnit != UnitWorld && srcUnit != UnitDisplay))
        return SetStatus(InvalidParameter);
    return SetStatus(PaintImage(*m_impl, image->Pixels(), destRect, RectF(srcx, srcy, srcwidth, srcheight),
                                attributes));
}

Status Graphics::DrawCachedBitmap(CachedBitmap* cached, int x, int y)
{
    ZV_NEED_IMPL();
    if (!cached || !cached->Pixels() || !cached->Pixels()->Ok())
        return SetStatus(InvalidParameter);
    const double* e = m_impl->world.Elements();
    // A cached bitmap may be moved but not scaled, rotated or sheared: any world whose linear part
    // is not exactly the identity gives WrongState, while a translation is accepted.
    if (e[0] != 1 || e[1] != 0 || e[2] != 0 || e[3] != 1)
        return SetStatus(WrongState);
    const ImagePixels& p = *cached->Pixels();
    return SetStatus(PaintImage(*m_impl, cached->Pixels(), RectF(REAL(x), REAL(y), REAL(p.width), REAL(p.height)),
                                RectF(0, 0, REAL(p.width), REAL(p.height)), nullptr));
}

}  // namespace gdip
