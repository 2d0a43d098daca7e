// CSchematicWnd: the off-screen images, the draw pass, the paint handler and the synchronous
// redraw entry points. Colours are ARGB, 0xAARRGGBB. GUI thread only.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "gui_base/GdipHelpers.h"
#include "platform/graphics/Brush.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Pen.h"
#include "schematic_window/window/SchematicWnd.h"

namespace {

// Smallest width or height that still counts as a rectangle.
const float kEpsilon = 1.1920929e-7f;
// Outside the schematic while the pan cache is shown.
const gdip::ARGB kPanOutside = 0xFFD8D8D8;
// The pan cache is made up to this zoom (pixels per grid square).
const float kPanCacheMaxZoom = 20.0f;

gdip::RectF ToRectF(const CRect& r)
{
    return gdip::RectF(float(r.left), float(r.top), float(r.Width()), float(r.Height()));
}

}  // namespace

// ----- CSchBackBuffer -----

CSchBackBuffer::CSchBackBuffer() = default;
CSchBackBuffer::~CSchBackBuffer() = default;

// Changing the size only drops the images. The next draw makes them at the new size, so a run of
// size changes allocates nothing, and an unchanged size keeps the picture.
void CSchBackBuffer::Resize(int cx, int cy)
{
    if (cx != m_width || cy != m_height)
        Discard();
    m_width = cx;
    m_height = cy;
}

void CSchBackBuffer::Discard()
{
    // The graphics object draws into the bitmap, so it has to go before the bitmap does.
    m_graphics.reset();
    m_cached.reset();
    m_bitmap.reset();
}

// Starts over with a blank bitmap and loses any picture held. With a zero or negative size the
// buffer stays empty, so callers test GetGraphics() afterwards.
void CSchBackBuffer::Create()
{
    Discard();
    if (m_width <= 0 || m_height <= 0)
        return;
    m_bitmap.reset(new gdip::Bitmap(m_width, m_height, gdip::PixelFormat32bppPARGB));
    m_graphics.reset(new gdip::Graphics(m_bitmap.get()));
}

void CSchBackBuffer::EnsureCreated()
{
    if (m_width > 0 && m_height > 0 && !m_bitmap)
        Create();
}

// Returns true only if the picture reached the target. False means the buffer is now blank or,
// without a size, empty: the caller must draw the picture into GetGraphics() again and call once
// more. The retry loops in OnPaint, DrawPass and RedrawNow rest on this.
bool CSchBackBuffer::DrawTo(gdip::Graphics* graphics)
{
    if (!m_bitmap) {
        Create();
        return false;
    }
    // The cached copy is a snapshot in the target device's format. Later drawing into the bitmap
    // does not show in it until DropCachedCopy() is called.
    if (!m_cached)
        m_cached.reset(new gdip::CachedBitmap(m_bitmap.get(), graphics));
    // Drawing a cached bitmap fails once the display's colour format has changed. Create() then
    // drops the copy together with the bitmap, so the next round makes both anew.
    if (m_cached->GetLastStatus() != gdip::Ok || graphics->DrawCachedBitmap(m_cached.get(), 0, 0) != gdip::Ok) {
        Create();
        return false;
    }
    return true;
}

void CSchBackBuffer::DropCachedCopy()
{
    m_cached.reset();
}

// Copies straight from the bitmap, so it shows the latest drawing even when the cached copy is out
// of date. A missing bitmap is created blank here, not filled with a picture.
void CSchBackBuffer::BlitRect(gdip::Graphics* graphics, const CRect* rect)
{
    if (!m_bitmap)
        Create();
    if (!m_bitmap)
        return;
    if (!rect) {
        graphics->DrawImage(m_bitmap.get(), 0, 0);
        return;
    }
    // Source and target use the same coordinates: the buffer matches the client area pixel for
    // pixel, so a part lands where it was cut.
    graphics->DrawImage(m_bitmap.get(), ToRectF(*rect), float(rect->left), float(rect->top), float(rect->Width()),
                        float(rect->Height()), gdip::UnitPixel);
}

// ----- screen -----

bool CSchematicWnd::ShowOnScreen(const CRect& rect, const std::function<void(gdip::Graphics&)>& painter)
{
    if (!IsWindow() || rect.IsRectEmpty())
        return false;
    // The outer painter and rectangle are kept so that a nested call hands them back. The pointer
    // must not outlive this call either, because it points at the local run.
    const std::function<void(gdip::Graphics&)>* outer = m_pScreenPainter;
    const CRect outerRect = m_screenRect;
    bool painted = false;
    const std::function<void(gdip::Graphics&)> run = [&](gdip::Graphics& g) {
        painted = true;
        painter(g);
    };
    m_pScreenPainter = &run;
    m_screenRect = rect;
    // The qualified name picks the base class redraw. CSchematicWnd has its own RedrawRect, which
    // itself calls ShowOnScreen.
    gui::Window::RedrawRect(&rect);
    m_pScreenPainter = outer;
    m_screenRect = outerRect;
    return painted;
}

void CSchematicWnd::OnPaint(gdip::Graphics& g, const CRect& update)
{
    if (m_pScreenPainter) {
        // A synchronous redraw: what else waited to be painted is put back from the frame
        // buffer first, then the redraw's own picture goes on top.
        const bool inside = m_screenRect.left <= update.left && m_screenRect.top <= update.top &&
                            m_screenRect.right >= update.right && m_screenRect.bottom >= update.bottom;
        // The system may merge other invalid areas into this paint, so update can reach beyond
        // m_screenRect, and the painter covers only its own part.
        if (!inside && m_frameBuffer.GetBitmap())
            m_frameBuffer.BlitRect(&g, &update);
        (*m_pScreenPainter)(g);
        return;
    }
    // During a gesture or while m_holder is set, ordinary paints draw nothing, and the picture
    // comes through the painter branch above. m_bRepaintAll overrides this for a single paint.
    if (!m_bRepaintAll && (IsBusy() || !m_holder.IsNull()))
        return;
    m_bRepaintAll = false;
    // A minimised or empty window has no picture to make.
    if (m_frameBuffer.GetWidth() <= 0 || m_frameBuffer.GetHeight() <= 0)
        return;
    // Usually one round is enough. With no buffer yet, round one creates it and fills it through
    // DrawPass, and round two shows it. The limit stops a target that keeps refusing the cached
    // copy from looping forever.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (m_frameBuffer.DrawTo(&g))
            return;
        if (!m_frameBuffer.GetGraphics())
            return;
        DrawPass(m_frameBuffer.GetGraphics(), nullptr);
    }
}

// ----- modes -----

bool CSchematicWnd::IsDragGesture() const
{
    return m_bDragDrop || m_bResizing || m_bLinkDrag || m_bRubberBand || m_bLinkBend || m_bTrackerRubberBand;
}

// Holds back painting: while true, OnPaint skips ordinary paints and the PaintComponent family
// returns early. Tracker gestures and nudges count here although they do not make IsDragGesture()
// true.
bool CSchematicWnd::IsBusy() const
{
    return m_bDragDrop || m_bResizing || m_bLinkDrag || m_bRubberBand || m_bLinkBend || m_bTrackerGesture ||
           m_bTrackerNudge;
}

CRect CSchematicWnd::RoundRect(const gdip::RectF& r) const
{
    // Edges are rounded, not the size, so rectangles that touch before rounding still touch after
    // it. X 10.4 with width 5.3 gives left 10 and right int(16.2) = 16, so 6 pixels wide.
    return CRect(int(r.X + 0.5f), int(r.Y + 0.5f), int(r.X + r.Width + 0.5f), int(r.Y + r.Height + 0.5f));
}

// ----- draw pass -----

void CSchematicWnd::DrawPass(gdip::Graphics* graphics, const CRect* clip)
{
    const CRect client = ClientRect();
    if (m_bPanCacheActive) {
        gdip::SolidBrush outside{gdip::Color(kPanOutside)};
        graphics->FillRectangle(&outside, ToRectF(client));
        if (!m_pPanCache)
            return;
        float ox = 0.0f, oy = 0.0f;
        m_modifier.GetScrollOrigin(ox, oy);
        gdip::RectF part(ox, oy, float(client.Width()), float(client.Height()));
        const gdip::RectF bounds(0.0f, 0.0f, float(m_pPanCache->GetWidth()), float(m_pPanCache->GetHeight()));
        // Cloning outside the bitmap would fail, so the part is cut to its bounds. With a cache
        // 2570 wide, scroll origin 2000 and a client 800 wide, 570 pixels are copied and the other
        // 230 keep the outside colour.
        if (part.Intersect(bounds) && !part.IsEmptyArea()) {
            std::unique_ptr<gdip::Bitmap> piece(m_pPanCache->Clone(part, gdip::PixelFormat32bppPARGB));
            if (piece)
                graphics->DrawImage(piece.get(), 0.0f, 0.0f);
        }
        return;
    }

    if (IsDragGesture()) {
        // The background is not made here, so it must already hold a picture when the gesture
        // starts.
        m_backgroundBuffer.BlitRect(graphics, clip ? clip : &client);
    } else {
        // The first DrawTo on an empty buffer creates it and returns false, the body fills it, and
        // the second copies it. Later passes reuse it until someone discards it.
        for (int attempt = 0; attempt < 3 && !m_backgroundBuffer.DrawTo(graphics); ++attempt) {
            if (!m_backgroundBuffer.GetGraphics())
                break;
            m_modifier.DrawBackgroundAndModule(m_backgroundBuffer.GetGraphics(), ToRectF(client), false);
        }
    }

    if (m_bRubberBand)
        m_modifier.DrawItemsPreview(graphics, m_selectionSnapshot);
    // Selection and overlays go over the background, not into it, so they can change without the
    // background being made anew.
    m_modifier.DrawSelectionOverlay(graphics, ToRectF(clip ? *clip : client), true, m_bRubberBand, !m_bDragDrop);
    DrawOverlays(graphics);
}

void CSchematicWnd::DrawOverlays(gdip::Graphics* graphics)
{
    const float zoom = m_modifier.GetZoom();
    const gdip::RectF& button = m_operationHighlight;
    // An empty rectangle means there is no button to highlight.
    if (button.Width > kEpsilon && button.Height > kEpsilon) {
        CGdipQualityGuard quality(graphics);
        gdip::SolidBrush fill{gdip::Color(0x32404040)};
        gdip::Pen outline(gdip::Color(0xFFBEBEBE), zoom / 8.0f);
        GdipRoundRectFill(graphics, &fill, button.X, button.Y, button.Width, button.Height, zoom / 4.0f);
        GdipRoundRectOutline(graphics, &outline, button.X, button.Y, button.Width, button.Height, zoom / 4.0f);
    }
    for (const CSchHoverCapture* ring : {&m_connectorRing, &m_targetRing}) {
        if (!ring->IsActive() || ring->GetRect().Width <= kEpsilon || ring->GetRect().Height <= kEpsilon)
            continue;
        gdip::RectF r = ring->GetRect();
        // The pen is centred on the ellipse, so the rectangle grows first to keep the ring clear
        // of it. At zoom 16 it grows by 4 and the pen is 4 wide, which leaves a gap of 2 pixels at
        // the sides.
        r.Inflate(zoom / 4.0f, zoom / 4.0f);
        gdip::Pen pen(gdip::Color(0x64FFFFFF), zoom / 4.0f);
        graphics->DrawEllipse(&pen, r);
    }
    if ((m_bRubberBand || m_bTrackerRubberBand) && !m_rubberBand.IsRectEmpty()) {
        gdip::Pen pen(gdip::Color(0x64000000), 1.3f);
        // GDI+ measures dashes in pen widths. At zoom 16 the dash is 8 * 1.3 = 10.4 pixels and the
        // gap 4 * 1.3 = 5.2.
        const float dashes[2] = {zoom / 2.0f, zoom / 4.0f};
        pen.SetDashPattern(dashes, 2);
        CRect band = m_rubberBand;
        band.NormalizeRect();
        graphics->DrawRectangle(&pen, float(band.left), float(band.top), float(band.Width()), float(band.Height()));
    }
    if (!m_linkHover.IsNull())
        DrawLinkHover(graphics);
    if (!m_captionHover.IsNull()) {
        const CString caption = m_captionHover.GetCaption();
        const bool ctrl = gui::GetKeyState(VK_CONTROL) < 0;
        // An empty caption has nothing to frame, so its box appears only while Ctrl is down, with
        // a faint fill to make it visible.
        if (!caption.IsEmpty() || ctrl) {
            CGdipQualityGuard quality(graphics);
            const gdip::RectF box = m_modifier.SchematicRectToClient(m_captionHover.GetCaptionBox(this, zoom));
            const float radius = box.Height / 5.0f;
            if (caption.IsEmpty()) {
                gdip::SolidBrush fill{gdip::Color(0x20FFFFFF)};
                GdipRoundRectFill(graphics, &fill, box.X, box.Y, box.Width, box.Height, radius);
            }
            gdip::Pen pen(gdip::Color(0x40404040), 0.15f * zoom);
            GdipRoundRectOutline(graphics, &pen, box.X, box.Y, box.Width, box.Height, radius);
        }
    }
    DrawGestureLines(graphics);
}

void CSchematicWnd::DrawLinkHover(gdip::Graphics* graphics)
{
    CGdipQualityGuard quality(graphics);
    const float zoom = m_modifier.GetZoom();
    float ox = 0.0f, oy = 0.0f;
    m_modifier.GetScrollOrigin(ox, oy);
    m_linkHover.DrawAt(graphics, ox, oy, zoom);

    // The colour of the link's source output; its brightness picks the marks' colour.
    const CSchLinkCandidate ends = m_linkHover.GetLinkCandidate();
    const gdip::ARGB colour = ends.m_from.GetOutputGlyphColour(ends.m_fromIndex);
    const float r = float((colour >> 16) & 0xFF), g = float((colour >> 8) & 0xFF), b = float(colour & 0xFF);
    // The weights add up to 1, so the result runs from 0 to 255. Pure yellow gives about 227 and
    // gets dark marks; pure blue gives about 28 and gets white ones.
    const float brightness = 0.59f * g + 0.3f * r + 0.11f * b;
    const gdip::ARGB mark = brightness > 128.0f ? 0xFF606060 : 0xFFFFFFFF;
    // Link points include the scroll offset, which has to come off before drawing in the client
    // area.
    auto toClient = [&](const gdip::PointF& p) { return gdip::PointF(p.X - ox, p.Y - oy); };

    // Shift wins over Ctrl, but only for a link with bend points. Without them Shift falls through
    // to the other two cases.
    if (gui::GetKeyState(VK_SHIFT) < 0 && m_linkHover.HasBendPoints()) {
        gdip::Pen pen(gdip::Color((colour & 0x00FFFFFF) | 0x40000000), zoom / 4.0f);
        pen.SetDashStyle(gdip::DashStyleDash);
        graphics->DrawLine(&pen, toClient(m_linkHover.GetStartPoint(zoom)), toClient(m_linkHover.GetEndPoint(zoom)));
    } else if (gui::GetKeyState(VK_CONTROL) < 0) {
        const gdip::PointF s = ToSchematic(m_currentPoint);
        // Starting at the pointer gives the mark a defined place whether or not HitSegment writes
        // to foot.
        gdip::PointF foot = s;
        m_linkHover.HitSegment(s.X, s.Y, zoom / 8.0f + 4.0f, zoom, &foot);
        const gdip::PointF c = toClient(foot);
        const float radius = 0.625f * zoom;
        gdip::SolidBrush fill{gdip::Color(colour)};
        graphics->FillEllipse(&fill, c.X - radius, c.Y - radius, 2 * radius, 2 * radius);
        graphics->FillEllipse(&fill, c.X - radius, c.Y - radius, 2 * radius, 2 * radius);
        gdip::Pen outline(gdip::Color(colour), 0.375f * zoom);
        graphics->DrawEllipse(&outline, c.X - radius, c.Y - radius, 2 * radius, 2 * radius);
        // The inset is 0.25 * zoom, so the cross tips lie about 0.35 * zoom from the centre,
        // inside the outline's inner edge at 0.625 - 0.1875 = 0.4375 * zoom.
        const float inset = radius - 0.375f * zoom;
        gdip::Pen cross(gdip::Color(mark), zoom / 5.0f);
        graphics->DrawLine(&cross, c.X - inset, c.Y - inset, c.X + inset, c.Y + inset);
        graphics->DrawLine(&cross, c.X - inset, c.Y + inset, c.X + inset, c.Y - inset);
    } else {
        const float side = 0.375f * zoom;
        gdip::SolidBrush fill{gdip::Color(mark)};
        for (const gdip::PointF& p : m_linkHover.GetBendPoints(zoom)) {
            const gdip::PointF c = toClient(p);
            graphics->FillRectangle(&fill, c.X - side / 2.0f, c.Y - side / 2.0f, side, side);
        }
    }
}

// ----- redraw entry points -----

void CSchematicWnd::RedrawNow()
{
    const CRect client = ClientRect();
    if (m_bPanCacheActive) {
        // The pan picture comes from the pan cache, so the background buffer is left alone.
        RedrawRect(client);
        return;
    }
    // A minimised window has no picture to make: return rather than retry forever.
    if (m_frameBuffer.GetWidth() <= 0 || m_frameBuffer.GetHeight() <= 0)
        return;
    // Both buffers go, so background and frame are made from the current state, not from an
    // earlier picture.
    m_frameBuffer.Discard();
    m_backgroundBuffer.Discard();
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_frameBuffer.EnsureCreated();
        if (!m_frameBuffer.GetGraphics())
            return;
        DrawPass(m_frameBuffer.GetGraphics(), nullptr);
        bool shown = false;
        // False means no paint arrived, so another round would not help. If a paint came but
        // DrawTo failed, shown stays false and the frame, now blank, is drawn again.
        if (!ShowOnScreen(client, [&](gdip::Graphics& g) { shown = m_frameBuffer.DrawTo(&g); }))
            return;
        if (shown)
            return;
    }
}

// Does the same work as RedrawNow without touching the screen: the frame is ready for the next
// paint or for a RedrawRect.
void CSchematicWnd::RebuildBackBuffer()
{
    if (m_frameBuffer.GetWidth() <= 0 || m_frameBuffer.GetHeight() <= 0)
        return;
    m_frameBuffer.Discard();
    m_backgroundBuffer.Discard();
    m_frameBuffer.EnsureCreated();
    if (m_frameBuffer.GetGraphics())
        DrawPass(m_frameBuffer.GetGraphics(), nullptr);
}

// Updates one part of an existing frame and shows it. Without a frame buffer it does nothing,
// because the next full paint draws everything anyway.
void CSchematicWnd::RedrawRect(const CRect& rect)
{
    gdip::Graphics* frame = m_frameBuffer.GetGraphics();
    if (!frame)
        return;
    frame->SetClip(gdip::Rect(rect.left, rect.top, rect.Width(), rect.Height()));
    DrawPass(frame, &rect);
    // A clip left in place would cut every later full pass down to this rectangle.
    frame->ResetClip();
    m_frameBuffer.DropCachedCopy();
    // Copying from the bitmap spares making a full-size cached copy for a small part. The next
    // DrawTo makes one.
    ShowOnScreen(rect, [&](gdip::Graphics& g) { m_frameBuffer.BlitRect(&g, &rect); });
}

void CSchematicWnd::GetSelectionClientRect(CRect& rect, bool withLinks)
{
    if (!m_modifier.HasSelection()) {
        rect.SetRectEmpty();
        return;
    }
    rect = RoundRect(m_modifier.SchematicRectToClient(m_modifier.GetSelectionOutline(withLinks)));
}

// Covers the place the selection has now. After a move, the old place needs its own redraw.
void CSchematicWnd::RedrawSelection()
{
    CRect rect;
    GetSelectionClientRect(rect, true);
    if (!rect.IsRectEmpty())
        RedrawRect(rect);
}

void CSchematicWnd::RedrawCaptionBox()
{
    if (m_captionHover.IsNull())
        return;
    const float zoom = m_modifier.GetZoom();
    gdip::RectF box = m_modifier.SchematicRectToClient(m_captionHover.GetCaptionBox(this, zoom));
    box.Inflate(zoom, zoom);
    RedrawRect(RoundRect(box));
}

void CSchematicWnd::BlinkSelection()
{
    const std::vector<CSchItemRef>& selection = m_modifier.GetSelection();
    if (selection.empty())
        return;
    // RedrawRect needs an existing frame, and this also brings the rest of the picture up to date
    // before the highlight goes in.
    RebuildBackBuffer();
    // A copy, not a reference: it identifies the item after the pause, when the selection is
    // looked at again.
    CSchItemRef first = selection.front();
    first.m_bHighlight = 1;
    m_modifier.GetSelection().front() = first;
    RedrawSelection();
    // This blocks the GUI thread, so the highlight must already be on the screen, which the
    // synchronous redraw above sees to.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    if (!m_modifier.GetSelection().empty() && m_modifier.GetSelection().front() == first)
        m_modifier.GetSelection().front().m_bHighlight = 0;
    RedrawNow();
}

CRect CSchematicWnd::ItemClientRect(const CSchItemRef& item, bool grown) const
{
    const float zoom = m_modifier.GetZoom();
    gdip::RectF r = item.GetRect(zoom);
    if (grown) {
        r.Inflate(zoom / 4.0f, zoom / 4.0f);
        // Extra room goes below only. At zoom 16 an item of 100 by 40 becomes 108 by 56: 4 pixels
        // on each side and 8 more at the bottom.
        r.Height += zoom / 2.0f;
    }
    return RoundRect(m_modifier.SchematicRectToClient(r));
}

// Renders an area once into a temporary picture, then puts it into the frame and on the screen.
// The callback should cover the whole area, since pixels it leaves transparent let the old picture
// show through.
void CSchematicWnd::PaintArea(const CRect& area,
                              const std::function<void(gdip::Graphics*, const gdip::RectF&)>& render)
{
    if (area.IsRectEmpty())
        return;
    gdip::Bitmap picture(area.Width(), area.Height(), gdip::PixelFormat32bppPARGB);
    {
        gdip::Graphics g(&picture);
        // Shifts the origin so that the callback can draw in client coordinates: the point
        // (area.left, area.top) lands on pixel (0, 0).
        g.TranslateTransform(-float(area.left), -float(area.top));
        render(&g, ToRectF(area));
    }
    // The area changed (a value drawn there moved): the frame buffer takes the new picture,
    // so that a later repaint from it (an uncovered window) does not bring the old one back,
    // and the background is made anew at the next draw pass. While a drag gesture runs the
    // background stays: it is the picture the gesture's frames are composed over.
    if (gdip::Graphics* frame = m_frameBuffer.GetGraphics()) {
        frame->DrawImage(&picture, float(area.left), float(area.top));
        m_frameBuffer.DropCachedCopy();
    }
    if (!IsDragGesture())
        m_backgroundBuffer.Discard();
    ShowOnScreen(area, [&](gdip::Graphics& g) { g.DrawImage(&picture, float(area.left), float(area.top)); });
}

void CSchematicWnd::PaintComponent(CInstCustom* component)
{
    PaintComponent(CSchItemRef(component));
}

void CSchematicWnd::PaintComponent(const CSchItemRef& item)
{
    // A request that comes at such a time is dropped, not queued.
    if (item.IsNull() || IsBusy() || m_bPanning || m_bSuppressComponentPaint)
        return;
    PaintArea(ItemClientRect(item, true), [&](gdip::Graphics* g, const gdip::RectF& r) {
        m_modifier.PaintComponentArea(g, r, item);
    });
}

void CSchematicWnd::PaintComponentRect(CInstCustom* component, int left, int top, int right, int bottom)
{
    const CRect rect(left, top, right, bottom);
    if (!component) {
        // Without a component the rectangle gets a normal draw pass, and the checks for gestures
        // and panning do not apply.
        RedrawRect(rect);
        return;
    }
    PaintComponentRect(CSchItemRef(component), rect);
}

void CSchematicWnd::PaintComponentRect(const CSchItemRef& item, const CRect& rect)
{
    if (item.IsNull() || IsBusy() || m_bPanning || m_bSuppressComponentPaint)
        return;
    // At least one pixel, so a change at the edge is covered at low zoom too: zoom 16 gives 2, and
    // zoom 3 rounds to 0 and is raised to 1.
    const int margin = std::max(1, int(std::lround(m_modifier.GetZoom() / 8.0f)));
    CRect grown = rect;
    grown.InflateRect(margin, margin);
    CRect area;
    // Keeps the painting within the item's own rectangle, even when the caller's rectangle or the
    // margin reaches past it.
    if (!area.IntersectRect(grown, ItemClientRect(item, false)))
        return;
    PaintArea(area, [&](gdip::Graphics* g, const gdip::RectF& r) { m_modifier.PaintComponentArea(g, r, item); });
}

void CSchematicWnd::RedrawComponent(CInstCustom* component, int mode)
{
    RedrawComponent(CSchItemRef(component), mode != 0);
}

void CSchematicWnd::RedrawComponent(const CSchItemRef& item, bool wide)
{
    if (item.IsNull())
        return;
    const float zoom = m_modifier.GetZoom();
    const gdip::RectF body = item.GetRect(zoom);
    // Only the left and right sides are redrawn, not the middle. At zoom 16, a body from x 100 to
    // 180 gives the strips 96 to 136 and 144 to 184.
    gdip::RectF in(body.X - zoom / 4.0f, body.Y - zoom / 4.0f, 2.5f * zoom, body.Height + zoom / 2.0f);
    gdip::RectF out(body.X + body.Width + zoom / 4.0f - 2.5f * zoom, in.Y, 2.5f * zoom, in.Height);
    const std::vector<CSchItemRef>& selection = m_modifier.GetSelection();
    if (selection.size() == 1 && selection.front() == item) {
        gdip::RectF::Union(in, in, m_modifier.GetInputLabelsBounds(item));
        gdip::RectF::Union(out, out, m_modifier.GetOutputLabelsBounds(item));
    }
    if (wide) {
        const float right = in.X + in.Width;
        // The right edge stays put and the strip grows left to 25 grid squares, stopping at 0. At
        // zoom 16 with right at 136, 136 - 400 is negative, so the strip runs from 0 to 136.
        in.X = std::max(0.0f, right - 25.0f * zoom);
        in.Width = right - in.X;
        float ox = 0.0f, oy = 0.0f;
        m_modifier.GetScrollOrigin(ox, oy);
        const float clientRight = ox + float(ClientRect().Width());
        // Grows to 25 grid squares or to the client's right edge, whichever is nearer. The outer
        // max keeps the earlier width when that edge is closer or already passed.
        out.Width = std::max(out.Width, std::min(25.0f * zoom, clientRight - out.X));
    }
    for (const gdip::RectF& strip : {in, out}) {
        PaintArea(RoundRect(m_modifier.SchematicRectToClient(strip)),
                  [&](gdip::Graphics* g, const gdip::RectF& r) { m_modifier.RedrawArea(g, r, true); });
    }
}

// ----- pan cache -----

void CSchematicWnd::BeginPanCache()
{
    const float zoom = m_modifier.GetZoom();
    m_modifier.GetScrollOrigin(m_panOriginX, m_panOriginY);
    // The cache grows with the square of the zoom: at 20 it is 5140 pixels a side, over 100 MB at
    // 4 bytes a pixel. Above that no cache is made, and panning uses the normal draw pass.
    if (zoom > kPanCacheMaxZoom)
        return;
    const int side = int(257.0f * zoom);
    if (side <= 0)
        return;
    m_pPanCache.reset(new gdip::Bitmap(side, side, gdip::PixelFormat32bppPARGB));
    {
        gdip::Graphics g(m_pPanCache.get());
        g.SetSmoothingMode(gdip::SmoothingModeHighSpeed);
        m_modifier.DrawWholeSchematic(&g, true);
    }
    // Set last, so the early returns leave the flag as it was and DrawPass switches over only once
    // the picture is complete.
    m_bPanCacheActive = true;
}

// Nothing is redrawn here: the frame buffer keeps the last pan picture until the caller asks for a
// redraw.
void CSchematicWnd::EndPanCache()
{
    m_bPanCacheActive = false;
    if (m_modifier.GetZoom() <= kPanCacheMaxZoom)
        m_pPanCache.reset();
}
