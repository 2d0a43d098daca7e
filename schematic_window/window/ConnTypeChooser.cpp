/*
 * Shows a pop-up grid of connector types and hands the id of the one clicked to the schematic
 * window. The constructor lays out the names as cells and marks the connector's present type;
 * painting, hovering and hit-testing work from that list. Once shown, the chooser owns itself:
 * CloseOpen deletes it, or a posted task does when its window is destroyed first. m_bOpen,
 * m_bClosed and m_bDeleting keep these paths from deleting it twice, so they must be set before
 * DestroyWindow runs.
 */
#include "schematic_window/window/ConnTypeChooser.h"

#include <algorithm>

#include "engine/AppSettings.h"
#include "gui_base/GdipHelpers.h"
#include "model/InstCustom.h"
#include "model/resources/ProgramResources.h"
#include "platform/Threads.h"
#include "platform/graphics/Brush.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Pen.h"
#include "platform/window/Messages.h"
#include "schematic_window/window/MemDC.h"
#include "schematic_window/window/SchematicWnd.h"
#include "symbols/ConnType.h"
#include "symbols/SymbolLibrary.h"

namespace {

// The program's pictures of a cell's background (21 x 20).
const int kCellBitmapId = 140;
const int kCurrentCellBitmapId = 141;

const gdip::ARGB kClientColour = 0xFFCFCFCF;
const gdip::ARGB kFrameColour = 0xFF575757;
const gdip::ARGB kHotColour = 0xFF5087E1;

// Null when the resource is missing or cannot be decoded; DrawBackground accepts that.
std::unique_ptr<gdip::Bitmap> LoadCellImage(int id)
{
    const SProgramResource resource = FindProgramResource("BITMAP", id);
    if (!resource.data)
        return nullptr;
    std::unique_ptr<gdip::Bitmap> bitmap(new gdip::Bitmap(resource.data, resource.size));
    if (bitmap->GetLastStatus() != gdip::Ok)
        return nullptr;
    return bitmap;
}

void DrawBackground(gdip::Graphics& graphics, gdip::Bitmap* image, int x, int y)
{
    // A missing picture leaves the client colour under the glyph.
    if (image)
        graphics.DrawImage(image, x, y);
}

}  // namespace

// The order of the calls is the layout. Starting from 0, the first six names fill the rows at y 0
// and 20, the stream group lies at 45 and Midi at 70, where Bus and Preset join its row in
// advanced mode.
CConnTypeChooser::CConnTypeChooser(CSchematicWnd* window, const CSchItemRef& item, int connIndex)
    : m_item(item), m_connIndex(connIndex), m_owner(window, window->GetLifeToken())
{
    for (const char* name : {"Template", "Float", "Int", "String", "Trigger", "Boolean"})
        Add(name);
    Break();
    for (const char* name : {"Stream", "Poly", "Mono"})
        Add(name);
    Break();
    Add("Midi");
    if (GetAppSettings().m_advancedMode) {
        for (const char* name : {"Bus", "Preset"})
            Add(name);
        Break();
        for (const char* name : {"View", "Area", "Graph", "Mouse", "Colour", "Pen", "Font", "StringFormat", "Bitmap"})
            Add(name);
    }

    // The present type; a template or stream connector shows its kind rather than the type it
    // took from its links.
    CString current = GetConnectorTypeName(ConnTypeIdToIndex(item.GetConnectorType(connIndex)));
    // Connector indexes run through the inputs first, then the outputs: with 2 inputs, index 3 is
    // output 1. Template is tested before stream, so a connector that is both shows Template.
    if (CInstCustom* component = item.GetItem()) {
        const int inputs = item.GetInputCount();
        const bool input = connIndex < inputs;
        const short k = short(input ? connIndex : connIndex - inputs);
        if (input ? component->IsInputTemplate(k) : component->IsOutputTemplate(k))
            current = "Template";
        else if (input ? component->IsInputStream(k) : component->IsOutputStream(k))
            current = "Stream";
    }
    MakeCurrent(current);
    m_pCellImage = LoadCellImage(kCellBitmapId);
    m_pCurrentCellImage = LoadCellImage(kCurrentCellBitmapId);
}

CConnTypeChooser::~CConnTypeChooser()
{
    // Set before DestroyWindow, whose OnDestroy and OnCaptureChanged would otherwise delete the
    // object a second time.
    m_bDeleting = true;
    DestroyWindow();
}

// Null without a schematic window or when creation fails. Otherwise the chooser deletes itself on
// closing, so a caller must neither delete the pointer nor use it after that.
CConnTypeChooser* CConnTypeChooser::ShowConnTypeChooser(CSchematicWnd* window, int screenX, int screenY,
                                                        const CSchItemRef& item, int connIndex)
{
    if (!window || !window->IsWindow())
        return nullptr;
    auto* chooser = new CConnTypeChooser(window, item, connIndex);
    const gdip::Size size = chooser->GetSize();
    const gdip::Point at = chooser->PlaceOnScreen(screenX, screenY, gui::GetSystemMetrics(SM_CXSCREEN),
                                                  gui::GetSystemMetrics(SM_CYSCREEN));
    chooser->m_bOpen = true;
    if (!chooser->CreateTakingInput(window, CRect(at.X, at.Y, at.X + size.Width, at.Y + size.Height))) {
        chooser->m_bOpen = false;
        delete chooser;
        return nullptr;
    }
    return chooser;
}

// May delete the object, so a caller must touch no member afterwards. A chooser that was never
// opened is only marked closed.
void CConnTypeChooser::CloseOpen()
{
    m_bClosed = true;
    if (!m_bOpen || m_bDeleting)
        return;
    m_bDeleting = true;
    delete this;
}

// Three cells to a row: x goes 0, 21, 42, then back to 0 with y 20 lower.
void CConnTypeChooser::Add(const char* name)
{
    Entry entry;
    entry.name = name;
    entry.x = m_x;
    entry.y = m_y;
    m_entries.push_back(entry);
    if (m_x < 42) {
        m_x += 21;
    } else {
        m_x = 0;
        m_y += 20;
    }
}

// Leaves a gap of 5 pixels between groups. A part-filled row still needs its own 20, hence 25;
// after a full row Add has already moved down.
void CConnTypeChooser::Break()
{
    if (m_x != 0) {
        m_x = 0;
        m_y += 25;
    } else {
        m_y += 5;
    }
}

// Leaves room beyond the last cell for the hot outline and the frame. The basic list, with its
// last row at 70, is 42 + 24 = 66 wide and 70 + 23 = 93 high.
gdip::Size CConnTypeChooser::GetSize() const
{
    int x = 0, y = 0;
    for (const Entry& entry : m_entries) {
        x = std::max(x, entry.x);
        y = std::max(y, entry.y);
    }
    return gdip::Size(x + 24, y + 23);
}

// Pulls back from the right and bottom edges only: 66 wide on a 1920 screen, x 1900 becomes 1854.
gdip::Point CConnTypeChooser::PlaceOnScreen(int x, int y, int screenWidth, int screenHeight) const
{
    const gdip::Size size = GetSize();
    if (y >= screenHeight - size.Height)
        y = screenHeight - size.Height;
    if (x >= screenWidth - size.Width)
        x = screenWidth - size.Width;
    return gdip::Point(x, y);
}

void CConnTypeChooser::MakeCurrent(const CString& name)
{
    for (Entry& entry : m_entries)
        entry.current = entry.name == name ? 1 : 0;
    m_currentType = name;
}

gdip::Rect CConnTypeChooser::CellRect(const Entry& entry)
{
    return gdip::Rect(entry.x + 1, entry.y + 1, 21, 20);
}

// Cells in a row touch without sharing pixels: x 21 is still the first column, 22 the second.
// Answers -1 between groups and on the border.
int CConnTypeChooser::HitEntry(int x, int y) const
{
    for (size_t k = 0; k < m_entries.size(); ++k) {
        const gdip::Rect r = CellRect(m_entries[k]);
        if (x >= r.X && x < r.GetRight() && y >= r.Y && y < r.GetBottom())
            return int(k);
    }
    return -1;
}

// Answers whether a repaint is needed. Outside the pop-up the last hot cell stays; over a gap the
// rectangle becomes empty, which removes the outline.
bool CConnTypeChooser::Hover(int x, int y)
{
    const gdip::Size size = GetSize();
    if (x < 0 || y < 0 || x >= size.Width || y >= size.Height)
        return false;
    const gdip::Rect old = m_hotRect;
    const int hit = HitEntry(x, y);
    m_hotRect = hit >= 0 ? CellRect(m_entries[size_t(hit)]) : gdip::Rect(0, 0, 0, 0);
    return !m_hotRect.Equals(old);
}

bool CConnTypeChooser::Press(int x, int y)
{
    const gdip::Size size = GetSize();
    if (x < 0 || y < 0 || x >= size.Width || y >= size.Height) {
        m_bClosed = true;
        return true;
    }
    const int hit = HitEntry(x, y);
    if (hit < 0)
        return false;
    MakeCurrent(m_entries[size_t(hit)].name);
    m_bClosed = true;
    HandChoice();
    return true;
}

// Works from m_currentType, so MakeCurrent must run first. If the owner is gone, the choice is
// dropped.
void CConnTypeChooser::HandChoice()
{
    // Handed on even when it is the connector's present type.
    const int type = ConnTypeIndexToId(FindConnectorTypeName(m_currentType.c_str()));
    if (CSchematicWnd* window = m_owner.Get())
        window->OnConnTypeChosen(m_item, m_connIndex, type);
}

// These keys close without choosing; even Enter does not take the hot cell.
bool CConnTypeChooser::KeyDown(int vk)
{
    if (vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE)
        m_bClosed = true;
    return m_bClosed;
}

// ---- the pop-up ----------------------------------------------------------------------

void CConnTypeChooser::Paint(gdip::Graphics& graphics)
{
    const gdip::Size size = GetSize();
    CMemDC memory(graphics, CRect(0, 0, size.Width, size.Height), kClientColour);
    gdip::Graphics& g = *memory.Get();
    for (size_t k = 0; k < m_entries.size(); ++k) {
        DrawCell(g, m_entries[k]);
        if (k >= 1 && m_entries[k - 1].current)
            DrawCell(g, m_entries[k - 1]);
    }
    gdip::Pen frame(gdip::Color(kFrameColour), 1.0f);
    g.DrawRectangle(&frame, 0, 0, size.Width - 1, size.Height - 1);
    // Drawn after the cells because the outline's right and bottom lines fall just outside its own
    // cell, on its neighbours' pixels.
    if (!m_hotRect.IsEmptyArea()) {
        gdip::Pen hot(gdip::Color(kHotColour), 1.0f);
        g.DrawRectangle(&hot, m_hotRect.X, m_hotRect.Y, m_hotRect.Width, m_hotRect.Height);
    }
}

void CConnTypeChooser::DrawCell(gdip::Graphics& graphics, const Entry& entry)
{
    gdip::Bitmap* background = entry.current ? m_pCurrentCellImage.get() : m_pCellImage.get();
    const int x = entry.x, y = entry.y;
    DrawBackground(graphics, background, x + 1, y + 1);
    const int index = FindConnectorTypeName(entry.name.c_str());
    if (GetConnectorTypeName(index) != entry.name)
        return;  // not a type of the table: the cell stays empty

    gdip::Bitmap cell(21, 20, gdip::PixelFormat32bppARGB);
    // Called twice, since the grey pass overwrites the pixels. The Graphics ends with the lambda,
    // so its drawing is finished before GetPixel reads the result.
    auto paintColour = [&] {
        gdip::Graphics cg(&cell);
        CGdipQualityGuard guard(&cg);
        cg.Clear(gdip::Color(0u));
        DrawBackground(cg, background, 0, 0);
        DrawTypeGlyph(&cg, index, 2.0f, 2.0f, 16.0f, 16.0f);
    };
    paintColour();
    if (!entry.current) {
        // Grey, translucent, on a white disc.
        for (int py = 0; py < 20; ++py) {
            for (int px = 0; px < 21; ++px) {
                gdip::Color c;
                cell.GetPixel(px, py, &c);
                // Weighted brightness: R 200, G 100, B 50 gives 59 + 60 + 5.5, cut to 124. The
                // alpha 0x82, about half, replaces the pixel's own.
                const BYTE g = BYTE(int(0.59 * c.GetG() + 0.3 * c.GetR() + 0.11 * c.GetB()) & 0xFF);
                cell.SetPixel(px, py, gdip::Color(0x82, g, g, g));
            }
        }
        CGdipQualityGuard guard(&graphics);
        gdip::SolidBrush white{gdip::Color(0xFFFFFFFFu)};
        graphics.FillEllipse(&white, x + 3, y + 3, 16, 16);
    }
    graphics.DrawImage(&cell, x + 1, y + 1);
    // A faint copy in colour over it.
    paintColour();
    // The 0.3 scales alpha alone, so the coloured picture covers the one beneath at 30 percent.
    gdip::ColorMatrix faint = {{{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 0.3f, 0}, {0, 0, 0, 0, 1}}};
    gdip::ImageAttributes attributes;
    attributes.SetColorMatrix(&faint);
    graphics.DrawImage(&cell, gdip::Rect(x + 1, y + 1, 21, 20), 0, 0, 21, 20, gdip::UnitPixel, &attributes);
}

void CConnTypeChooser::OnPaint(gdip::Graphics& g, const CRect&)
{
    Paint(g);
}

void CConnTypeChooser::OnMouseMove(UINT, CPoint point)
{
    if (Hover(point.x, point.y))
        RedrawRect();
}

void CConnTypeChooser::OnLButtonDown(UINT, CPoint point)
{
    if (m_bClosed)
        return;
    // With the mouse captured, presses outside arrive too, with negative or too large coordinates;
    // they close the chooser without a choice.
    const gdip::Size size = GetSize();
    const bool inside = point.x >= 0 && point.y >= 0 && point.x < size.Width && point.y < size.Height;
    const int hit = inside ? HitEntry(point.x, point.y) : -1;
    if (inside && hit < 0)
        return;  // between the cells: it stays open
    if (hit >= 0) {
        // The choice shows, the pop-up goes (giving the mouse and the keyboard back), then
        // the window gets the type.
        MakeCurrent(m_entries[size_t(hit)].name);
        RedrawRect();
        // Set before DestroyWindow so that the capture and destroy handlers leave the object
        // alone: HandChoice still needs its members, and CloseOpen deletes it at the end.
        m_bClosed = true;
        const CLifeToken::CWatch alive = m_life.Watch();
        DestroyWindow();
        HandChoice();
        // The owner's handler can run code that deletes the chooser; calling CloseOpen then would
        // use freed memory.
        if (!alive)
            return;
    }
    CloseOpen();
}

void CConnTypeChooser::OnKeyDown(UINT vk, UINT, UINT)
{
    if (!m_bClosed && KeyDown(int(vk)))
        CloseOpen();
}

void CConnTypeChooser::OnCaptureChanged(gui::Window*)
{
    // Open only while it holds the mouse: a capture taken away (another program's grab, the
    // chooser hidden) closes it choosing nothing.
    if (m_bOpen && !m_bClosed && !m_bDeleting)
        CloseOpen();
}

void CConnTypeChooser::OnDestroy()
{
    // The window went without the chooser closing (its owner's window went first): the
    // object follows once the toolkit is done with the window.
    if (!m_bOpen || m_bDeleting || m_bClosed)
        return;
    // With both flags set, a CloseOpen before the posted task runs returns without deleting.
    m_bClosed = true;
    m_bDeleting = true;
    PostToGui([this] { delete this; });
}
