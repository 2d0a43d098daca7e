// The module path strip's pictures: cells, previews, tabs, child circles, the shade of the
// window's view, scroll buttons and the scroll animation.
#include <algorithm>
#include <cmath>

#include "gui_base/GdipHelpers.h"
#include "model/module/InstModule.h"
#include "model/resources/ProgramResources.h"
#include "platform/graphics/Brush.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Matrix.h"
#include "platform/graphics/Pen.h"
#include "platform/graphics/Region.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "schematic_window/navigator/NavigatorWnd.h"

namespace {

const gdip::ARGB kStripColour = 0xFFCCCCCC;
const gdip::ARGB kCellColour = 0xFFD3D3D3;
const gdip::ARGB kCurrentCellColour = 0xFFE6E6E6;
const gdip::ARGB kCellFrame = 0xFFA4A4A4;
// The leading byte is the alpha: 0x4B is about 29 percent, so what lies under the frame shows
// through.
const gdip::ARGB kCurrentFrame = 0x4B4078FF;
const gdip::ARGB kTabText = 0xFF404040;
const gdip::ARGB kTabEdge = 0xFFBEBEBE;
// With an alpha of 0x19, about 10 percent, the shade tints the cell without hiding the preview.
const gdip::ARGB kOutsideView = 0x19808080;
const gdip::ARGB kButtonFill = 0xFFE6E6E6;
const gdip::ARGB kButtonEdge = 0xFFC3C3C3;
const gdip::ARGB kMagenta = 0xFFFF00FF;
// The arrows of the scroll buttons (10 x 11, magenta keyed out).
const int kRightArrowBitmapId = 153;
const int kLeftArrowBitmapId = 154;

// Gives null both for a missing resource and for data that does not load as a bitmap, so the
// caller has a single case to test.
std::unique_ptr<gdip::Bitmap> LoadArrow(int id)
{
    const SProgramResource resource = FindProgramResource("BITMAP", id);
    if (!resource.data)
        return nullptr;
    std::unique_ptr<gdip::Bitmap> bitmap(new gdip::Bitmap(resource.data, resource.size));
    return bitmap->GetLastStatus() == gdip::Ok ? std::move(bitmap) : nullptr;
}

gdip::RectF Scaled(const gdip::RectF& r, float s)
{
    return gdip::RectF(r.X * s, r.Y * s, r.Width * s, r.Height * s);
}

}  // namespace

void CNavigatorWnd::SetClientSize(int clientWidth, int clientHeight)
{
    // Negative sizes count as 0. For an empty client area both pictures stay null, which
    // PaintCells, ComposeStrip and ShowScrollFrame test before drawing. The new pictures are blank
    // until the next Render, since nothing is painted here.
    m_nClientWidth = std::max(0, clientWidth);
    m_nClientHeight = std::max(0, clientHeight);
    m_pStripImage.reset();
    m_pCellsImage.reset();
    if (m_nClientWidth > 0 && m_nClientHeight > 0) {
        m_pStripImage.reset(new gdip::Bitmap(m_nClientWidth, m_nClientHeight, gdip::PixelFormat32bppPARGB));
        m_pCellsImage.reset(new gdip::Bitmap(m_nClientWidth, m_nClientHeight, gdip::PixelFormat32bppPARGB));
    }
    Layout(m_nClientWidth, m_nClientHeight);
}

void CNavigatorWnd::Render(bool onlyCurrent)
{
    ++m_repaints;
    ComposeStrip(onlyCurrent);
}

gdip::RectF CNavigatorWnd::GetVisibleRegion(CInstModule* entry) const
{
    if (!m_pModifier)
        return gdip::RectF(0.0f, 0.0f, 0.0f, 0.0f);
    // The grid rectangle is scaled as the preview is, so the result is in pixels relative to the
    // cell's corner; ComposeStrip adds the cell's position.
    return Scaled(m_pModifier->GetVisibleGridRect(), GetPreviewScale(entry));
}

gdip::RectF CNavigatorWnd::GetChildRect(int index) const
{
    // The child of an entry is the next entry on the path, so the last one has none. In a path of
    // 3, indexes 0 and 1 give a rectangle and index 2 an empty one, for which DrawCell leaves out
    // the indicator.
    if (index < 0 || index >= int(m_path.size()) - 1)
        return gdip::RectF(0.0f, 0.0f, 0.0f, 0.0f);
    int x = 0, y = 0, w = 0, h = 0;
    CSchItemRef(m_path[size_t(index) + 1]).GetGridRect(x, y, w, h);
    return Scaled(gdip::RectF(float(x), float(y), float(w), float(h)), GetPreviewScale(m_path[size_t(index)]));
}

void CNavigatorWnd::DrawEntryPreview(gdip::Graphics* graphics, CInstModule* entry, float x, float y, float w,
                                     float h) const
{
    if (!entry)
        return;
    const gdip::RectF extent = GetEntryExtent(entry);
    // DrawCell passes the full cell size, so this equals GetPreviewScale for the entry. The two
    // formulas must stay the same, or the child circle and the view frame would no longer fit the
    // preview. GetEntryExtent has a minimum size, so the divisors are above zero.
    const float s = std::max(std::min(w / extent.Width, h / extent.Height), 0.00001f);
    // The caller's transform is put back afterwards (a host may draw the strip moved).
    gdip::Matrix before;
    graphics->GetTransform(&before);
    graphics->TranslateTransform(x, y);
    {
        CGdipQualityGuard guard(graphics);
        CArrayT<CInstCustom*> none;
        entry->DrawInside(graphics, s, 0.0f, 0.0f, none, none, false, nullptr, nullptr, false, false, false);
    }
    graphics->SetTransform(&before);
}

void CNavigatorWnd::DrawSeparator(gdip::Graphics* graphics, int cellLeft) const
{
    const COLORREF c = gui::GetSysColor(COLOR_3DDKSHADOW);
    // A COLORREF holds red in its lowest byte, then green and blue, so the bytes are taken out one
    // by one for the ARGB colour.
    gdip::Pen pen(gdip::Color(255, BYTE(c), BYTE(c >> 8), BYTE(c >> 16)), 1.0f);
    // The line lies one pixel beyond the cell's right edge, which is why PaintCells draws it after
    // lifting the cell's clip.
    const float x = float(cellLeft + m_nCellWidth + 1);
    graphics->DrawLine(&pen, x, 0.0f, x, float(m_nCellHeight));
}

void CNavigatorWnd::DrawCell(gdip::Graphics* graphics, CInstModule* entry, int x, const gdip::RectF& child,
                             bool current) const
{
    // The order matters from here on: the background covers what was there, the preview is laid
    // over the title tab, and the child indicator and the frames come last so that the preview
    // does not cover them.
    if (m_nCellWidth < 1 || m_nCellHeight < 1)
        return;
    const float cw = float(m_nCellWidth), ch = float(m_nCellHeight);
    gdip::SolidBrush background{gdip::Color(current ? kCurrentCellColour : kCellColour)};
    graphics->FillRectangle(&background, float(x), 0.0f, cw, ch);
    // The text grows with the cell up to a limit: a height of 100 gives size 7, and from about 158
    // on it stays at 11.
    const float size = std::min(0.07f * ch, 11.0f);
    const CString name = GetTabTitle(entry);
    {
        CGdipQualityGuard guard(graphics);
        // An entry without a name is measured with a placeholder, because the text height is still
        // needed to place the shortcut label.
        const gdip::RectF measured =
            GdipMeasureText(graphics, name.IsEmpty() ? CString("Test") : name, "Arial", size, gdip::FontStyleRegular,
                            1000.0f);
        const float tw = measured.Width, th = measured.Height;
        // In the current cell the tab sits 2 pixels further in from the left and the bottom, which
        // leaves room for the coloured mark along the edge.
        const float x0 = float(x) + (current ? 2.0f : 0.0f);
        const float y0 = ch - th - (current ? 2.0f : 0.0f);
        const float tabWidth = 0.02f * cw + tw + 1.0f;
        const float textLeft = x0 + 0.02f * cw + 1.0f;
        const gdip::RectF tab(x0, y0 - 3.0f, tabWidth, th + 3.0f);
        const float r = th + 3.0f;
        if (!name.IsEmpty()) {
            gdip::LinearGradientBrush shade(tab, gdip::Color(0xFFD8D8D8u), gdip::Color(0xFFE8E8E8u), 270.0f, false);
            // The quarter disc rounds off the tab's right end. Its centre is the tab's bottom
            // right corner and its radius the tab's height, so it continues the rectangle from the
            // top edge down to the base.
            graphics->FillPie(&shade, x0 + tabWidth - r, y0 - 3.0f, 2.0f * r, 2.0f * r, -90.0f, 90.0f);
            graphics->FillRectangle(&shade, tab);
            gdip::Pen edge(gdip::Color(kTabEdge), 1.0f);
            graphics->DrawArc(&edge, x0 + tabWidth - r, y0 - 3.0f, 2.0f * r, 2.0f * r, -90.0f, 90.0f);
            graphics->DrawLine(&edge, x0, y0 - 3.0f, x0 + tabWidth, y0 - 3.0f);
            const gdip::RectF layout(textLeft, y0, tabWidth, th);
            GdipDrawText(graphics, name, "Arial", size, kTabText, gdip::StringAlignmentNear, gdip::StringAlignmentNear,
                         &layout, gdip::FontStyleRegular, true);
        }
        const CString shortcut = GetShortcutLabel(entry);
        // The shortcut shares the title's line but is aligned to the far side of the cell, so it
        // is drawn even when the title is empty.
        if (!shortcut.IsEmpty()) {
            const gdip::RectF layout(textLeft - (current ? 6.0f : 2.0f), y0, 0.98f * cw - 1.0f, th);
            GdipDrawText(graphics, shortcut, "Arial", size, kTabText, gdip::StringAlignmentFar,
                         gdip::StringAlignmentNear, &layout, gdip::FontStyleRegular, true);
        }
    }
    DrawEntryPreview(graphics, entry, float(x), 0.0f, cw, ch);
    // The limit is the float epsilon: the empty rectangle of the last entry draws no indicator.
    if (child.Width > 1.1920929e-7f && child.Height > 1.1920929e-7f)
        DrawChildIndicator(graphics, child, x);
    gdip::Pen frame(gdip::Color(kCellFrame), 1.0f);
    graphics->DrawRectangle(&frame, float(x), 0.0f, cw, ch);
    if (current) {
        gdip::Pen mark(gdip::Color(kCurrentFrame), 2.0f);
        mark.SetAlignment(gdip::PenAlignmentInset);
        graphics->DrawRectangle(&mark, float(x) + 1.0f, 1.0f, cw - 1.0f, ch - 1.0f);
    }
}

void CNavigatorWnd::DrawChildIndicator(gdip::Graphics* graphics, const gdip::RectF& child, int cellLeft) const
{
    // m is the radius. At 0.75 of the longer side the circle encloses even a square child, whose
    // half diagonal is about 0.71 of its side. A child of 20 by 10 at (30, 40) gives m 15, a
    // centre of (40, 45) and a circle box from (25, 30) with side 30.
    const float m = 0.75f * std::max(child.Width, child.Height);
    const float cx = float(cellLeft) + child.X + child.Width / 2.0f, cy = child.Y + child.Height / 2.0f;
    gdip::Pen pen(gdip::Color(0xFFA0A0A0u), 1.0f);
    {
        const gdip::SmoothingMode before = graphics->GetSmoothingMode();
        graphics->SetSmoothingMode(gdip::SmoothingModeHighQuality);
        const float left = float(int(cx - m)), top = float(int(cy - m)), side = float(int(2.0f * m));
        gdip::SolidBrush fill{gdip::Color(0x60FFFFFFu)};
        graphics->FillEllipse(&fill, left, top, side, side);
        graphics->DrawEllipse(&pen, left, top, side, side);
        graphics->SetSmoothingMode(before);
    }
    // The line runs from the circle to the cell's right edge, pointing to the next cell, where the
    // child itself is previewed.
    const float right = float(cellLeft + m_nCellWidth);
    graphics->DrawLine(&pen, cx + m, cy, right, cy);
    // An arrow cap grows with the pen's width, so the last 4 pixels are drawn again with a wider
    // pen to get a visible head on a thin line.
    pen.SetEndCap(gdip::LineCapArrowAnchor);
    pen.SetWidth(4.0f);
    graphics->DrawLine(&pen, right - 4.0f, cy, right, cy);
}

void CNavigatorWnd::DrawScrollButton(gdip::Graphics* graphics, bool left) const
{
    const float w = float(m_nClientWidth), h = float(m_nClientHeight);
    {
        const gdip::SmoothingMode before = graphics->GetSmoothingMode();
        graphics->SetSmoothingMode(gdip::SmoothingModeHighQuality);
        // The left circle starts 2 pixels outside the strip and is cut off there, while the right
        // one ends 1 pixel inside.
        const float x = left ? -2.0f : w - 20.0f;
        gdip::SolidBrush fill{gdip::Color(kButtonFill)};
        gdip::Pen edge(gdip::Color(kButtonEdge), 1.0f);
        graphics->FillEllipse(&fill, x, h - 19.0f, 19.0f, 19.0f);
        graphics->DrawEllipse(&edge, x, h - 19.0f, 19.0f, 19.0f);
        graphics->SetSmoothingMode(before);
    }
    // A missing picture draws nothing.
    std::unique_ptr<gdip::Bitmap> arrow = LoadArrow(left ? kLeftArrowBitmapId : kRightArrowBitmapId);
    if (!arrow)
        return;
    // Pixels of exactly this colour are left out when drawing, so the button's fill shows around
    // the arrow.
    gdip::ImageAttributes keyed;
    keyed.SetColorKey(gdip::Color(kMagenta), gdip::Color(kMagenta));
    const float ax = left ? 2.0f : w - 14.0f;
    graphics->DrawImage(arrow.get(), gdip::RectF(ax, h - 14.0f, 10.0f, 11.0f), 0.0f, 0.0f, 10.0f, 11.0f,
                        gdip::UnitPixel, &keyed);
}

void CNavigatorWnd::PaintCells(gdip::Graphics* target, bool onlyCurrent)
{
    if (!m_pCellsImage)
        return;
    {
        gdip::Graphics g(m_pCellsImage.get());
        gdip::SolidBrush background{gdip::Color(kStripColour)};
        // With onlyCurrent the other cells keep the pixels of the last full paint. Just the
        // current cell's area is cleared, at its place counted from the first visible cell.
        if (onlyCurrent)
            g.FillRectangle(&background, m_nCellWidth * (m_nCurrent - m_nFirstVisible), 0, m_nCellWidth, m_nCellHeight);
        else
            g.FillRectangle(&background, 0, 0, m_nClientWidth, m_nClientHeight);
        const int length = int(m_path.size());
        // The path may end before the strip does, so the count is limited to the entries left from
        // the first visible one.
        const int n = std::min(m_nVisibleCells, length - m_nFirstVisible);
        for (int l = 0; l < n; ++l) {
            const int i = m_nFirstVisible + l;
            if (onlyCurrent && i != m_nCurrent)
                continue;
            const int left = l * m_nCellWidth;
            // The clip keeps a preview or a tab from spilling into the neighbouring cells.
            g.SetClip(gdip::Rect(left, 0, m_nCellWidth, m_nCellHeight));
            DrawCell(&g, m_path[size_t(i)], left, GetChildRect(i), i == m_nCurrent);
            g.ResetClip();
            if (i == length - 1)
                DrawSeparator(&g, left);
        }
        if (m_nFirstVisible > 0)
            DrawScrollButton(&g, true);
        // The count of visible cells includes the one cut off at the right. With 5 counted and 5
        // entries left, the last entry is not fully in view, so the button is shown.
        if (length - m_nFirstVisible >= m_nVisibleCells && length > 0)
            DrawScrollButton(&g, false);
        // These limits are repeated in GetEmptyNote, which returns an empty text when they fail,
        // so both places have to change together.
        if (m_path.size() == 1 && IsEmptyEntry(m_path.front()) && m_nCellHeight > 11 && m_nCellWidth > 54) {
            const gdip::RectF layout(0.0f, 0.0f, float(m_nCellWidth), float(m_nCellHeight));
            GdipDrawText(&g, GetEmptyNote(), "Tahoma", 10.5f, 0xFF808080u, gdip::StringAlignmentCenter,
                         gdip::StringAlignmentCenter, &layout, gdip::FontStyleRegular, false);
        }
    }
    target->DrawImage(m_pCellsImage.get(), 0, 0);
}

void CNavigatorWnd::ComposeStrip(bool onlyCurrent)
{
    if (!m_pStripImage)
        return;
    gdip::Graphics g(m_pStripImage.get());
    // PaintCells copies the unshaded cells onto the strip first. Keeping them in a picture of
    // their own stops the translucent shade from building up with each repaint.
    PaintCells(&g, onlyCurrent);
    if (m_path.empty() || !m_pModifier || m_nCurrent < 0 || m_nCurrent >= int(m_path.size()))
        return;
    // The part of the current module the schematic window shows, over its cell.
    const gdip::RectF cell(float(m_nCellWidth * (m_nCurrent - m_nFirstVisible)), 0.0f, float(m_nCellWidth),
                           float(m_nCellHeight));
    gdip::RectF region = GetVisibleRegion(m_path[size_t(m_nCurrent)]);
    region.Offset(cell.X, cell.Y);
    // Taking the visible region out of the clip lets one fill shade just the rest of the cell. The
    // clip is then set back to the full cell, so the frame can be drawn around the region but not
    // beyond the cell.
    g.SetClip(cell);
    g.ExcludeClip(region);
    gdip::SolidBrush shade{gdip::Color(kOutsideView)};
    g.FillRectangle(&shade, cell);
    g.SetClip(cell);
    gdip::Pen pen(gdip::Color(kCurrentFrame), 1.0f);
    pen.SetAlignment(gdip::PenAlignmentInset);
    g.DrawRectangle(&pen, region);
    g.ResetClip();
}

void CNavigatorWnd::ShowScrollFrame(gdip::Bitmap& picture, int x)
{
    ++m_scrollFrames;
    if (!m_pStripImage)
        return;
    gdip::Graphics g(m_pStripImage.get());
    g.DrawImage(&picture, x, 0);
}

void CNavigatorWnd::ScrollOneCell(bool back)
{
    ++m_scrolls;
    if (m_nCellWidth >= 1 && m_nCellHeight >= 1 && m_nClientHeight >= 1) {
        // The picture is one cell wider than the visible count, because during the move a cell
        // leaves on one side while another enters on the other.
        gdip::Bitmap picture(m_nCellWidth * (m_nVisibleCells + 1), m_nClientHeight, gdip::PixelFormat32bppPARGB);
        {
            gdip::Graphics g(&picture);
            g.Clear(gdip::Color(kStripColour));
            const int length = int(m_path.size());
            const int n = std::min(m_nVisibleCells, length - m_nFirstVisible);
            // The loop runs one past n to include the entering cell. Scrolling back, the indexes
            // start one earlier, so the entering cell is at the picture's left end; before the
            // first entry that place keeps the strip colour.
            for (int v = 0; v <= n; ++v) {
                const int i = m_nFirstVisible + v - (back ? 1 : 0);
                if (i < 0)
                    continue;
                if (i >= length)
                    break;
                DrawCell(&g, m_path[size_t(i)], v * m_nCellWidth, GetChildRect(i), i == m_nCurrent);
                if (i == length - 1)
                    DrawSeparator(&g, v * m_nCellWidth);
            }
        }
        LayoutStrip(0, 1);
        // Larger cells move in larger steps: 120 by 100 gives 2 pixels and 60 frames, while 60 by
        // 50 would round down to 0 and is raised to 1, without which the loops would not end.
        const int step = std::max(1, m_nCellWidth * m_nCellHeight / 6000);
        if (!back) {
            // The last frame stops short of the final position, at -118 for a width of 120 and a
            // step of 2. The callers in this class repaint the strip afterwards with Refresh.
            for (int moved = 0; moved < m_nCellWidth; moved += step) {
                ShowScrollFrame(picture, -moved);
                LayoutStrip(-moved, 0);
            }
        } else {
            for (int moved = 0; m_nCellWidth - moved > 0; moved += step) {
                ShowScrollFrame(picture, -m_nCellWidth + moved);
                LayoutStrip(moved, 0);
            }
        }
    }
    // The index moves even when the cells are too small to animate; the loops in SelectIndex rely
    // on this to end. It is not limited here, so callers follow up with KeepInside.
    m_nFirstVisible += back ? -1 : 1;
}
