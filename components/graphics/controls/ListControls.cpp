/*
 * Lets the user pick one text from a comma-separated list, either in a popup menu opened by a
 * trigger or in a list window placed over a control's Area. The menu's choice is sent to the
 * window as a command and comes back through the registered owner callback to OnMenuSelect. The
 * list window holds the mouse capture, follows the item under the pointer, and on release closes
 * itself before it calls its owner's OnSelect. Both components read their items through ReadItems,
 * while the helpers that draw the current text, test a point and read the font also serve Edit
 * Control.
 */
#include "components/graphics/controls/ListControls.h"

#include <algorithm>
#include <cmath>

#include "components/shared/PinAccess.h"
#include "engine/Synth.h"
#include "gui_base/MouseMsg.h"
#include "gui_base/SchematicWndFace.h"
#include "model/SharedRecords.h"
#include "platform/Archive.h"
#include "platform/MessageBox.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Graphics.h"
#include "platform/window/Window.h"

namespace {

// Item k of the drop list has the menu id 64000 + k, so item 3 is 64003. OpenMenu takes a returned
// id below this as no choice.
constexpr UINT kFirstMenuId = 64000;

void ReadItems(CInstCustom* owner, int k, CStringArray& items)
{
    items.RemoveAll();
    SplitCommaList(InputText(owner, k, owner->NewCallId()), items);
}

// The first match wins: in a list A, B, A the text A gives index 0 even when the third row was
// picked.
int FindItem(const CStringArray& items, const CString& text)
{
    for (int k = 0; k < items.GetSize(); ++k) {
        if (items[k] == text)
            return k;
    }
    return -1;
}

// A Windows colour reference (0x00BBGGRR) from an ARGB word.
COLORREF ColourRef(DWORD argb)
{
    return COLORREF((argb >> 16) & 0xFF) | COLORREF(argb & 0xFF00) | COLORREF(argb & 0xFF) << 16;
}

// Alpha is fixed at 0xFF: an input colour 0x80FF0000 passes through ColourRef as 0x000000FF and is
// drawn here as opaque red.
gdip::Color FromColourRef(COLORREF c)
{
    return gdip::Color(0xFF, BYTE(c & 0xFF), BYTE((c >> 8) & 0xFF), BYTE((c >> 16) & 0xFF));
}

UINT TrackWithWindow(gui::Window* window, gui::Menu& menu, CPoint screenPoint)
{
    return window->TrackPopupMenu(menu, screenPoint);
}

}  // namespace

// ----- shared with Edit Control -----

void ControlFontFace(CInstCustom* owner, CString* face, int* style)
{
    *face = "Arial";
    *style = 0;
    CConnIn* in = owner->GetInput(2);
    if (const gdip::Font* font = in ? in->R2L_GetFont(owner->NewCallId(), 1.0f) : nullptr) {
        *face = font->Family().GetFamilyName();
        // One style only, with bold before italic: a bold italic font gives 1. Open and the edit
        // box take this number, whereas DrawControlText uses the font's full style.
        const int s = font->GetStyle();
        *style = (s & gdip::FontStyleBold) ? 1 : (s & gdip::FontStyleItalic) ? 2 : 0;
    }
}

bool DrawControlText(CInstCustom* owner, int callId, gdip::Graphics* graphics, float offsetX, float offsetY,
                     float scale, const CString& text)
{
    // False means only that there is no Area; an Area too low for any text still returns true.
    const gdip::RectF* area = InputArea(owner, 1, callId);
    if (!area)
        return false;
    const gdip::RectF r = CInstDrawBase::GridToPixels(*area, scale, offsetX, offsetY);
    const gdip::RectF textRect(r.X, r.Y + scale / 8, r.Width, r.Height - scale / 8);
    CConnIn* fontIn = owner->GetInput(2);
    const gdip::Font* given = fontIn ? fontIn->R2L_GetFont(owner->NewCallId(), 1.0f) : nullptr;
    const DWORD* colour = InputColour(owner, 3, owner->NewCallId());
    // The size comes from the Area's height, not from the font input: 32 pixels at scale 16 give
    // an em of 24, and 8 pixels or less leave no room for text.
    const float em = r.Height - scale / 2;
    if (em <= 0)
        return true;
    int style = gdip::FontStyleRegular;
    CString family = "Arial";
    if (given) {
        family = given->Family().GetFamilyName();
        style = given->GetStyle();
    }
    const gdip::FontFamily fontFamily(family);
    const gdip::Font font(&fontFamily, em, style, gdip::UnitPixel);
    gdip::StringFormat format;
    format.SetAlignment(gdip::StringAlignmentNear);
    format.SetLineAlignment(gdip::StringAlignmentCenter);
    const gdip::SolidBrush brush{gdip::Color(colour ? *colour : 0xFF000000)};
    graphics->DrawString(text, -1, &font, textRect, &format, &brush);
    return true;
}

bool InsideControlArea(CInstCustom* owner, float x, float y)
{
    const gdip::RectF* area = InputArea(owner, 1, owner->NewCallId());
    // All four edges count as inside, and the point must be in the same units as the Area.
    return area && x >= area->X && x <= area->X + area->Width && y >= area->Y && y <= area->Y + area->Height;
}

// ----- Drop List Control -----

CInstDropListControl::MenuTracker CInstDropListControl::s_trackMenu = TrackWithWindow;

CInstDropListControl::CInstDropListControl(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x,
                                           BYTE y)
    : CInstCustom(engine, parent, symbol, x, y)
{
}

void CInstDropListControl::Parse()
{
    ReadItems(this, 3, m_items);
    const int check = InputInt(this, 5, NewCallId());
    // The selection follows input 5 and is not kept from before: with three items 2 stays 2, while
    // 3 or -1 becomes 0. An empty list also gives 0, which is why R2L_GetString tests the range
    // again.
    m_selected = check >= 0 && check < m_items.GetSize() ? check : 0;
}

void CInstDropListControl::Evaluate()
{
    Parse();
}

void CInstDropListControl::L2R_TriggerId(int callId, short i)
{
    switch (i) {
    case 3:
        Parse();
        break;
    case 4:
        // A "Trigger Thread" chain may open the list: the menu is a window, shown by the GUI
        // thread while the chain waits for the choice, as a dialog is.
        RunModalOnGui([this] { OpenMenu(); });
        break;
    case 5:
        // Unlike Parse, an index outside the list leaves the selection alone here, and so does an
        // input without a link. Nothing fires.
        if (CConnIn* in = GetInput(5); in && in->GetLinkCount() > 0) {
            const int check = in->GetInt(NewCallId());
            if (check >= 0 && check < m_items.GetSize())
                m_selected = check;
        }
        break;
    default:
        break;
    }
}

CString CInstDropListControl::R2L_GetString(int callId, short i, CInstCustom* context)
{
    if (i == 0 && m_selected >= 0 && m_selected < m_items.GetSize())
        return m_items[m_selected];
    return CString();
}

int CInstDropListControl::R2L_GetInt(int callId, short i)
{
    if (i == 1)
        return m_selected;
    if (i == 2)
        return int(m_items.GetSize());
    return 0;
}

void CInstDropListControl::LoadBinData(CArchive& ar, int version)
{
    ar >> m_selected;
}

void CInstDropListControl::SaveBinData(CArchive& ar)
{
    ar << m_selected;
}

void CInstDropListControl::OpenMenu()
{
    CSynth* engine = GetTopLevel();
    CSchematicWndFace* face = engine ? engine->m_pSchematicWnd : nullptr;
    gui::Window* window = face ? face->GetEditParent() : nullptr;
    if (!face || !window)
        return;
    // The point is converted in place to window coordinates by R2L_GetWndArea; sx and sy only fill
    // its size arguments.
    float x = InputFloat(this, 1, NewCallId());
    float y = InputFloat(this, 2, NewCallId());
    float sx = 1.0f, sy = 1.0f;
    CConnIn* view = GetInput(0);
    if (!view || !view->R2L_GetWndArea(NewCallId(), &x, &y, &sx, &sy))
        return;
    // Matches no item, so nothing is ticked when input 5 has no link.
    int check = -1;
    if (CConnIn* in = GetInput(5); in && in->GetLinkCount() > 0)
        check = in->GetInt(NewCallId());
    // Read again right before the menu is built, so that the ids and m_items agree when the choice
    // comes back as an index.
    Parse();

    gui::Menu menu;
    auto* popup = new gui::Menu;
    for (int k = 0; k < m_items.GetSize(); ++k) {
        const bool checked = k == check;
        if (checked)
            popup->AppendCheckItem(kFirstMenuId + UINT(k), m_items[k]);
        else
            popup->AppendItem(kFirstMenuId + UINT(k), m_items[k]);
        if (checked)
            popup->CheckItem(kFirstMenuId + UINT(k), true);
    }
    menu.AppendPopup(popup, "Dummy");

    // Registered before the menu is shown, because the command sent after the choice is routed
    // through this callback.
    face->SetPopupMenuOwner([](CInstCustom* owner, int index) {
        static_cast<CInstDropListControl*>(owner)->OnMenuSelect(index);
    }, this);
    CPoint point(int(std::trunc(x + 0.5f)), int(std::trunc(y + 0.5f)));
    window->ClientToScreen(&point);
    // The component may be deleted while the menu is open. The watch outlives it and tells, and no
    // member may be touched after the call until it has been tested.
    const CLifeToken::CWatch alive = m_life.Watch();
    const UINT id = s_trackMenu(window, *menu.GetSubMenu(0), point);
    if (!alive)
        return;
    // The choice comes back as the window's menu command, which hands it to the owner.
    if (id >= kFirstMenuId)
        window->SendMessage(WM_COMMAND, id);
}

void CInstDropListControl::OnMenuSelect(int index)
{
    if (index < 0 || index >= m_items.GetSize())
        return;
    // Stored before the outputs fire, since a listener may ask for the string or the index during
    // the send.
    m_selected = index;
    SendFromOutput(this, 0, NewCallId());
    SendFromOutput(this, 1, NewCallId());
    if (CSynth* engine = GetTopLevel(); engine && engine->m_pSchematicWnd)
        engine->m_pSchematicWnd->DrawPendingNow();
}

// ----- CZVGuiPopupList -----

CZVGuiPopupList::~CZVGuiPopupList()
{
    if (gui::Window::GetCapture() == this)
        gui::Window::ReleaseCapture();
}

void CZVGuiPopupList::SelectItem(const CString& text)
{
    const int found = FindItem(m_items, text);
    if (found < 0) {
        m_hotItem = -1;
        return;
    }
    m_hotItem = found;
    const int count = int(m_items.GetSize());
    // Puts the item in the middle row, then keeps the last page full: with 20 items and 8 rows,
    // item 10 gives first row 6, and item 19 gives 15, cut to 12.
    m_firstVisible = std::max(0, m_hotItem - m_visibleRows / 2);
    if (count > m_visibleRows)
        m_firstVisible = std::min(m_firstVisible, count - m_visibleRows);
}

// Places the window so that the hot item's row lies exactly over the control; a is the number of
// rows above it. With 20 items and 8 rows, item 10 has a = 4 and first row 6; item 1 has a = 1;
// item 18 has first row 12 and a = 6. With no hot item the middle row covers the control.
CRect CZVGuiPopupList::Place(const CRect& screenRect)
{
    const int count = int(m_items.GetSize());
    m_visibleRows = std::min(m_rowsSetting, count);
    int a = m_visibleRows / 2;
    if (m_hotItem >= 0) {
        if (m_hotItem < a) {
            a = m_hotItem;
        } else {
            m_firstVisible = std::min(count - m_visibleRows, m_hotItem - a);
            if (count - m_hotItem - 1 < m_visibleRows - a - 1)
                a = m_hotItem - count + m_visibleRows;
        }
    }
    const int width = std::max(m_width, screenRect.Width());
    // Two pixels more than the rows, for the frame.
    const int height = m_visibleRows * m_itemHeight + 2;
    const int top = screenRect.top - a * m_itemHeight;
    m_windowRect = CRect(screenRect.left, top, screenRect.left + width, top + height);
    return m_windowRect;
}

void CZVGuiPopupList::Open(gui::Window* parent, const CRect& rect, const CString& face, int style)
{
    if (IsWindow() || !parent || !parent->IsWindow())
        return;
    CRect screen = rect;
    parent->ClientToScreen(&screen);

    // A font whose line is as high as the control: its em scaled from the family's line height.
    const int height = std::max(1, rect.bottom - rect.top);
    const gdip::FontFamily family(face);
    const int fontStyle = (style == 1 ? gdip::FontStyleBold : 0) | (style == 2 ? gdip::FontStyleItalic : 0);
    const gdip::Font probe(&family, float(height), fontStyle, gdip::UnitPixel);
    const float line = probe.GetHeight(96.0f);
    // Text height grows in proportion to the em: if a control 20 pixels high gets a line of 23 at
    // em 20, the em becomes 400 / 23, about 17.4.
    const float em = line > 0 ? float(height) * float(height) / line : float(height);
    m_font = std::make_unique<gdip::Font>(&family, em, fontStyle, gdip::UnitPixel);

    const int count = int(m_items.GetSize());
    m_visibleRows = std::min(m_rowsSetting, count);
    // Measuring needs a Graphics before the window exists, so a one-pixel bitmap lends one.
    gdip::Bitmap scratch(1, 1);
    gdip::Graphics measure(&scratch);
    float widest = 0, tallest = 0;
    for (int k = 0; k < count; ++k) {
        gdip::RectF box;
        measure.MeasureString(m_items[k], -1, m_font.get(), gdip::PointF(0, 0), &box);
        widest = std::max(widest, box.Width);
        tallest = std::max(tallest, box.Height);
    }
    // At least 1, because PointerMovedTo divides by it.
    m_itemHeight = count > 0 ? std::max(1, int(std::ceil(tallest))) : height;
    // Four pixels of margin for the text, and 8 more for the arrow strip that OnPaint uses when
    // the list is longer than its rows.
    m_width = int(std::ceil(widest)) + 4 + (count > m_visibleRows ? 8 : 0);
    const CRect placed = Place(screen);
    if (!Create(parent, placed))
        return;
    MoveWindow(placed, false);
    // Shown before it takes the mouse: a hidden window cannot hold it.
    ShowWindow(true);
    SetCapture();
    Repaint();
}

CString CZVGuiPopupList::GetHotText() const
{
    return m_hotItem >= 0 && m_hotItem < m_items.GetSize() ? m_items[m_hotItem] : CString();
}

void CZVGuiPopupList::Repaint()
{
    if (IsWindow())
        RedrawRect(nullptr);
}

// Takes a screen point, as m_windowRect is in screen coordinates. Inside the window it picks the
// hot item; above or below, it clears it and sets the scrolling that OnTimer carries out.
void CZVGuiPopupList::PointerMovedTo(CPoint p)
{
    const CRect& w = m_windowRect;
    const int count = int(m_items.GetSize());
    if (p.x >= w.left && p.x < w.right && p.y >= w.top && p.y < w.bottom) {
        if (!m_pointerInside && IsWindow())
            KillTimer(kScrollTimer);
        m_pointerInside = 1;
        if (m_itemHeight != 0) {
            // The frame under the last row counts as the last row: never an item past the
            // visible rows or the list.
            int row = (p.y - w.top) / m_itemHeight;
            row = std::min(row, std::max(0, m_visibleRows - 1));
            // An empty list gives -1 here, which is no hot item.
            int hot = std::min(m_firstVisible + row, count - 1);
            if (hot != m_hotItem) {
                m_hotItem = hot;
                Repaint();
            }
        }
        return;
    }
    if (m_hotItem != -1) {
        m_hotItem = -1;
        Repaint();
    }
    if (p.x >= w.left && p.x <= w.right) {
        // The timer starts only on the move that leaves the window: setting it again at each move
        // would restart its interval and delay the scrolling.
        if (m_pointerInside && IsWindow())
            SetTimer(kScrollTimer, kScrollMs);
        // One item per tick for each 50 pixels from the window's top: 180 below it gives 3, 120
        // above it gives -2. The division cuts towards zero, so 30 above would give 0 and is made
        // -1. Left or right of the window, the step and the timer stay as they were.
        m_scrollStep = (p.y - w.top) / 50;
        if (p.y < w.top && m_scrollStep == 0)
            m_scrollStep = -1;
    }
    m_pointerInside = 0;
}

void CZVGuiPopupList::OnTimer(UINT_PTR id)
{
    const int count = int(m_items.GetSize());
    // Keeps the first row between 0 and the start of the last full page: with 20 items and 8 rows,
    // 11 plus a step of 3 stops at 12.
    int first = std::max(0, m_firstVisible + m_scrollStep);
    if (count > m_visibleRows)
        first = std::min(first, count - m_visibleRows);
    else
        first = 0;
    m_firstVisible = first;
    if (m_scrollStep != 0)
        Repaint();
}

void CZVGuiPopupList::Close()
{
    // Releasing the capture reports to OnCaptureChanged, which would call Close again in the
    // middle of this one without the flag.
    m_closing = true;
    if (gui::Window::GetCapture() == this)
        gui::Window::ReleaseCapture();
    if (IsWindow())
        KillTimer(kScrollTimer);
    m_font.reset();
    DestroyWindow();
    m_closing = false;
}

void CZVGuiPopupList::ButtonReleased()
{
    // The window goes before the owner is told, so whatever its outputs set off runs without the
    // list open. Close leaves m_pointerInside and m_hotItem alone, and OnSelect still reads the
    // choice from them. A release outside closes without a choice.
    Close();
    if (m_pointerInside && m_pOwner)
        m_pOwner->OnSelect();
}

void CZVGuiPopupList::OnCaptureChanged(gui::Window* newOwner)
{
    // Losing the mouse to another window cancels the list; OnSelect is not called.
    if (newOwner != this && !m_closing && IsWindow())
        Close();
}

void CZVGuiPopupList::OnMouseMove(UINT flags, CPoint point)
{
    ClientToScreen(&point);
    PointerMovedTo(point);
}

void CZVGuiPopupList::OnLButtonUp(UINT flags, CPoint point)
{
    ClientToScreen(&point);
    // The release point is taken first, so the choice is the item under the pointer now and not
    // that of the last move.
    PointerMovedTo(point);
    ButtonReleased();
}

void CZVGuiPopupList::OnPaint(gdip::Graphics& g, const CRect& update)
{
    const CRect client = GetClientRect();
    const int count = int(m_items.GetSize());
    const gdip::SolidBrush back(FromColourRef(m_backColour));
    g.FillRectangle(&back, 0, 0, client.Width(), client.Height());
    if (m_font && m_itemHeight > 0) {
        const gdip::SolidBrush highlight(FromColourRef(m_highlightColour));
        const gdip::SolidBrush text(FromColourRef(m_textColour));
        const gdip::SolidBrush highlightText(FromColourRef(m_highlightTextColour));
        for (int i = 0; i < m_visibleRows && m_firstVisible + i < count; ++i) {
            const int item = m_firstVisible + i;
            const bool hot = item == m_hotItem;
            g.FillRectangle(hot ? &highlight : &back, 0, i * m_itemHeight, client.Width(), m_itemHeight);
            g.DrawString(m_items[item], -1, m_font.get(), gdip::PointF(2.0f, float(i * m_itemHeight)),
                         hot ? &highlightText : &text);
        }
        if (count > m_visibleRows) {
            // The scroll arrows: small black triangles at the right edge.
            const gdip::SolidBrush black(gdip::Color(0xFF000000));
            const float right = float(client.Width()) - 8.0f;
            // An arrow appears only where items are hidden: up when some lie above the first row,
            // down when some lie below the last.
            if (m_firstVisible > 0) {
                const gdip::PointF up[3] = {{right + 1, 6}, {right + 7, 6}, {right + 4, 2}};
                g.FillPolygon(&black, up, 3);
            }
            if (m_firstVisible + m_visibleRows < count) {
                const float b = float(client.Height()) - 8.0f;
                const gdip::PointF down[3] = {{right + 1, b + 2}, {right + 7, b + 2}, {right + 4, b + 6}};
                g.FillPolygon(&black, down, 3);
            }
        }
    }
    // Drawn last so that the row fills do not cover it; the half-pixel offset centres the line on
    // the border pixels.
    const gdip::Pen frame(FromColourRef(gui::GetSysColor(COLOR_3DDKSHADOW)), 1.0f);
    g.DrawRectangle(&frame, 0.5f, 0.5f, float(client.Width()) - 1.0f, float(client.Height()) - 1.0f);
}

// ----- Popup List Control -----

CInstPopupListControl::CInstPopupListControl(CSynth* engine, CInstCustom* parent, const CSymbol* symbol, BYTE x,
                                             BYTE y)
    : CInstDrawBase(engine, parent, symbol, x, y)
{
}

void CInstPopupListControl::Evaluate()
{
    // The items are not in the record, so they are read here as a trigger on input 5 would read
    // them.
    L2R_TriggerId(1, 5);
}

void CInstPopupListControl::L2R_TriggerId(int callId, short i)
{
    if (i == 5) {
        ReadItems(this, 5, m_items);
        m_list.m_items.Copy(m_items);
        // A text that is still in the new list is kept; otherwise the first item replaces it, or
        // an empty text when there are no items. No output fires.
        if (FindItem(m_items, m_currentText) < 0)
            m_currentText = m_items.GetSize() > 0 ? m_items[0] : CString();
    } else if (i == 7) {
        if (CConnIn* in = GetInput(7); in && in->GetLinkCount() > 0) {
            const int index = in->GetInt(NewCallId());
            if (index >= 0 && index < m_items.GetSize()) {
                m_list.m_hotItem = index;
                m_currentText = m_items[index];
            }
        }
    }
}

CString CInstPopupListControl::R2L_GetString(int callId, short i, CInstCustom* context)
{
    return i == 1 ? m_currentText : CString();
}

int CInstPopupListControl::R2L_GetInt(int callId, short i)
{
    // A text that is not in the list reads as 0, the same as the first item.
    return i == 2 ? std::max(0, FindItem(m_items, m_currentText)) : 0;
}

void CInstPopupListControl::L2R_Draw(int callId, gdip::Graphics* graphics, float offsetX, float offsetY,
                                     float scale, short i, CInstCustom* context, gdip::RectF* clip)
{
    // Without an Area nothing of our own is drawn, but what follows on the chain still is.
    DrawControlText(this, callId, graphics, offsetX, offsetY, scale, m_currentText);
    PassDrawOn(callId, graphics, offsetX, offsetY, scale, context, clip);
}

void CInstPopupListControl::L2R_MouseEvent(int callId, CMouseMsg* msg, short i)
{
    CSynth* engine = GetTopLevel();
    if (msg->m_kind == kMouseLeftDown && engine && !engine->m_pMouseCapture &&
        InsideControlArea(this, msg->m_x, msg->m_y)) {
        msg->m_bHandled = 1;
        OpenList();
        if (CConnIn* view = GetInput(0))
            view->R2L_SetCapture(NewCallId());
        return;
    }
    CInstDrawBase::L2R_MouseEvent(callId, msg, i);
}

bool CInstPopupListControl::L2R_HitTest(int flag, int callId, float x, float y, short i)
{
    return CInstDrawBase::L2R_HitTest(flag, callId, x, y, i) || InsideControlArea(this, x, y);
}

void CInstPopupListControl::CopyValueFrom(CInstCustom* other)
{
    // Only the text is taken over, and nothing fires; the items stay those of this component's own
    // input.
    if (auto* o = dynamic_cast<CInstPopupListControl*>(other))
        m_currentText = o->m_currentText;
}

void CInstPopupListControl::LoadBinData(CArchive& ar, int version)
{
    ar >> m_currentText;
}

void CInstPopupListControl::SaveBinData(CArchive& ar)
{
    ar << m_currentText;
}

void CInstPopupListControl::OpenList()
{
    CSynth* engine = GetTopLevel();
    CSchematicWndFace* face = engine ? engine->m_pSchematicWnd : nullptr;
    gui::Window* window = face ? face->GetEditParent() : nullptr;
    const gdip::RectF* area = InputArea(this, 1, NewCallId());
    if (!face || !window || !area || m_list.IsWindow())
        return;
    float x = area->X, y = area->Y, w = area->Width, h = area->Height;
    CConnIn* view = GetInput(0);
    if (!view || !view->R2L_GetWndArea(NewCallId(), &x, &y, &w, &h))
        return;
    CString face_;
    int style = 0;
    ControlFontFace(this, &face_, &style);
    const DWORD* text = InputColour(this, 3, NewCallId());
    const DWORD* back = InputColour(this, 4, NewCallId());
    m_list.m_textColour = text ? ColourRef(*text) : 0x000000;
    m_list.m_backColour = back ? ColourRef(*back) : 0xFFFFFF;
    // A linked row count is raised to at least 1; without a link the list shows up to 8 rows.
    if (CConnIn* in = GetInput(6); in && in->GetLinkCount() > 0)
        m_list.m_rowsSetting = std::max(1, in->GetInt(NewCallId()));
    else
        m_list.m_rowsSetting = 8;
    // Slightly wider and lower than the Area: x = 10 and w = 100 give 10 to 111, y = 20 and h = 16
    // give 21 to 35. Open takes the font size from this height.
    const CRect rect(int(std::trunc(x)), int(std::trunc(y + 1.5f)), int(std::trunc(x + w + 1)),
                     int(std::trunc(y + h - 0.5f)));
    // Must come before Open, which places the window by the hot item.
    m_list.SelectItem(m_currentText);
    m_list.Open(window, rect, face_, style);
}

void CInstPopupListControl::OnSelect()
{
    // Both outputs are answered from m_currentText, so it is set before either fires.
    m_currentText = m_list.GetHotText();
    SendFromOutput(this, 1, NewCallId());
    SendFromOutput(this, 2, NewCallId());
    if (CSynth* engine = GetTopLevel()) {
        if (engine->m_pSchematicWnd)
            engine->m_pSchematicWnd->RefreshNavigator(true);
        engine->RequestRedraw(nullptr, false, 0, 0, 0, 0, true);
    }
}
