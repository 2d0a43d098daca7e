// Key state, cursor, pointer position, system metrics and thread timers.
#include <wx/app.h>
#include <wx/defs.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <atomic>
#include <map>
#include <memory>

#include "platform/Threads.h"
#include "platform/window/PointerKeys.h"
#include "platform/window/WindowInternal.h"

namespace gui {

namespace {

// wx key codes and the virtual keys they are (one row per key).
struct KeyRow {
    int wx;
    int vk;
};

// Read both ways, and the first matching row wins: VirtualKeyOf searches the wx column, WxKeyOf
// the vk column. Several wx keys may share one virtual key, so the row order decides what WxKeyOf
// answers: VK_RETURN gives WXK_RETURN because that row stands before WXK_NUMPAD_ENTER.
const KeyRow kKeys[] = {
    {WXK_BACK, VK_BACK}, {WXK_TAB, VK_TAB}, {WXK_RETURN, VK_RETURN}, {WXK_ESCAPE, VK_ESCAPE},
    {WXK_SPACE, VK_SPACE}, {WXK_DELETE, VK_DELETE}, {WXK_SHIFT, VK_SHIFT}, {WXK_CONTROL, VK_CONTROL},
    {WXK_ALT, VK_MENU}, {WXK_PAUSE, VK_PAUSE}, {WXK_CAPITAL, VK_CAPITAL}, {WXK_CLEAR, VK_CLEAR},
    {WXK_PAGEUP, VK_PRIOR}, {WXK_PAGEDOWN, VK_NEXT}, {WXK_END, VK_END}, {WXK_HOME, VK_HOME},
    {WXK_LEFT, VK_LEFT}, {WXK_UP, VK_UP}, {WXK_RIGHT, VK_RIGHT}, {WXK_DOWN, VK_DOWN},
    {WXK_SELECT, VK_SELECT}, {WXK_PRINT, VK_PRINT}, {WXK_SNAPSHOT, VK_SNAPSHOT}, {WXK_INSERT, VK_INSERT},
    {WXK_HELP, VK_HELP}, {WXK_CANCEL, VK_CANCEL},
    {WXK_NUMPAD0, VK_NUMPAD0}, {WXK_NUMPAD1, VK_NUMPAD0 + 1}, {WXK_NUMPAD2, VK_NUMPAD0 + 2},
    {WXK_NUMPAD3, VK_NUMPAD0 + 3}, {WXK_NUMPAD4, VK_NUMPAD0 + 4}, {WXK_NUMPAD5, VK_NUMPAD0 + 5},
    {WXK_NUMPAD6, VK_NUMPAD0 + 6}, {WXK_NUMPAD7, VK_NUMPAD0 + 7}, {WXK_NUMPAD8, VK_NUMPAD0 + 8},
    {WXK_NUMPAD9, VK_NUMPAD0 + 9},
    {WXK_MULTIPLY, VK_MULTIPLY}, {WXK_NUMPAD_MULTIPLY, VK_MULTIPLY}, {WXK_ADD, VK_ADD}, {WXK_NUMPAD_ADD, VK_ADD},
    {WXK_SEPARATOR, VK_SEPARATOR}, {WXK_NUMPAD_SEPARATOR, VK_SEPARATOR}, {WXK_SUBTRACT, VK_SUBTRACT},
    {WXK_NUMPAD_SUBTRACT, VK_SUBTRACT}, {WXK_DECIMAL, VK_DECIMAL}, {WXK_NUMPAD_DECIMAL, VK_DECIMAL},
    {WXK_DIVIDE, VK_DIVIDE}, {WXK_NUMPAD_DIVIDE, VK_DIVIDE},
    {WXK_NUMPAD_ENTER, VK_RETURN}, {WXK_NUMPAD_SPACE, VK_SPACE}, {WXK_NUMPAD_TAB, VK_TAB},
    {WXK_NUMPAD_HOME, VK_HOME}, {WXK_NUMPAD_END, VK_END}, {WXK_NUMPAD_LEFT, VK_LEFT}, {WXK_NUMPAD_UP, VK_UP},
    {WXK_NUMPAD_RIGHT, VK_RIGHT}, {WXK_NUMPAD_DOWN, VK_DOWN}, {WXK_NUMPAD_PAGEUP, VK_PRIOR},
    {WXK_NUMPAD_PAGEDOWN, VK_NEXT}, {WXK_NUMPAD_INSERT, VK_INSERT}, {WXK_NUMPAD_DELETE, VK_DELETE},
    {WXK_NUMPAD_BEGIN, VK_CLEAR}, {WXK_NUMPAD_EQUAL, VK_OEM_PLUS},
    {WXK_NUMLOCK, VK_NUMLOCK}, {WXK_SCROLL, VK_SCROLL},
    {WXK_WINDOWS_LEFT, VK_LWIN}, {WXK_WINDOWS_RIGHT, VK_RWIN}, {WXK_WINDOWS_MENU, VK_APPS},
    {';', VK_OEM_1}, {':', VK_OEM_1}, {'=', VK_OEM_PLUS}, {'+', VK_OEM_PLUS}, {',', VK_OEM_COMMA},
    {'<', VK_OEM_COMMA}, {'-', VK_OEM_MINUS}, {'_', VK_OEM_MINUS}, {'.', VK_OEM_PERIOD}, {'>', VK_OEM_PERIOD},
    {'/', VK_OEM_2}, {'?', VK_OEM_2}, {'`', VK_OEM_3}, {'~', VK_OEM_3}, {'[', VK_OEM_4}, {'{', VK_OEM_4},
    {'\\', VK_OEM_5}, {'|', VK_OEM_5}, {']', VK_OEM_6}, {'}', VK_OEM_6}, {'\'', VK_OEM_7}, {'"', VK_OEM_7},
    // Shifted digits of the US layout, in case the toolkit reports the shifted symbol.
    {'!', '1'}, {'@', '2'}, {'#', '3'}, {'$', '4'}, {'%', '5'}, {'^', '6'}, {'&', '7'}, {'*', '8'},
    {'(', '9'}, {')', '0'},
};

// Per virtual key: bit 7 down, bit 0 toggled. Written on the GUI thread, read anywhere.
std::atomic<uint8_t> g_keys[256];

// Held weakly: once the last owner of the window's self pointer is gone, lock() gives null and
// SetCursor finds no window here.
std::weak_ptr<Window*> g_mouseWindow;
int g_cursorShape = IDC_ARROW;
// The pointer is visible while this is 0 or more.
int g_cursorCount = 0;

// Starts at 1, since 0 is SetThreadTimer's answer for failure.
std::atomic<UINT_PTR> g_nextTimer{1};

// A thread timer's tick: proc(id), run as events are.
std::function<void()> ThreadTimerTick(UINT_PTR id, std::function<void(UINT_PTR)> proc)
{
    return [id, proc] { RunDispatched([&] { proc(id); }); };
}

// GUI thread only (made and killed through posted work from elsewhere).
std::map<UINT_PTR, std::unique_ptr<LoopTimer>> g_threadTimers;

void RunOnGui(std::function<void()> work)
{
    // On the GUI thread the work is done before this returns; from another thread it is only
    // queued, and the caller goes on at once.
    if (IsGuiThread())
        work();
    else
        PostToGui(std::move(work));
}

}  // namespace

int VirtualKeyOf(const wxKeyEvent& e)
{
    int k = e.GetKeyCode();
    // Virtual keys of letters are the capitals, so 'c' and 'C' both give 'C'.
    if (k >= 'a' && k <= 'z')
        return k - 'a' + 'A';
    if ((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9'))
        return k;
    // Both ranges run in step: F5 is WXK_F1 + 4 and becomes VK_F1 + 4.
    if (k >= WXK_F1 && k <= WXK_F24)
        return VK_F1 + (k - WXK_F1);
    for (const KeyRow& row : kKeys) {
        if (row.wx == k)
            return row.vk;
    }
    // No known key. NoteKey ignores 0, so the result can be passed on unchecked.
    return 0;
}

int WxKeyOf(int vk)
{
    // Only capitals are letters here: the codes of small letters are other virtual keys, 'a'
    // (0x61) being VK_NUMPAD0 + 1.
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return vk;
    if (vk >= VK_F1 && vk <= VK_F24)
        return WXK_F1 + (vk - VK_F1);
    for (const KeyRow& row : kKeys) {
        if (row.vk == vk)
            return row.wx;
    }
    return 0;
}

// Moves one key between up and down. From 0, a press stores 0x81, a repeat leaves 0x81, the
// release stores 0x01, and the next press stores 0x80, toggled off again. Codes outside 1 to 255
// are ignored.
void NoteKey(int vk, bool down)
{
    if (vk <= 0 || vk > 255)
        return;
    // The load and the store are separate steps, so a second writing thread could lose a change;
    // readers on other threads see either the old or the new byte.
    uint8_t old = g_keys[vk].load();
    uint8_t toggled = old & 1;
    if (down && !(old & 0x80))
        toggled ^= 1;  // each press, not each repeat, toggles
    g_keys[vk].store(uint8_t((down ? 0x80 : 0) | toggled));
}

void NoteModifiers(bool shift, bool control, bool alt)
{
    // Modifier state comes with every event; a change seen here counts as a press or release.
    if (shift != KeyIsDown(VK_SHIFT))
        NoteKey(VK_SHIFT, shift);
    if (control != KeyIsDown(VK_CONTROL))
        NoteKey(VK_CONTROL, control);
    if (alt != KeyIsDown(VK_MENU))
        NoteKey(VK_MENU, alt);
}

// Buttons live in the same table as keys, so each press flips a toggle bit for them too.
void NoteButtons(bool left, bool middle, bool right)
{
    if (left != KeyIsDown(VK_LBUTTON))
        NoteKey(VK_LBUTTON, left);
    if (middle != KeyIsDown(VK_MBUTTON))
        NoteKey(VK_MBUTTON, middle);
    if (right != KeyIsDown(VK_RBUTTON))
        NoteKey(VK_RBUTTON, right);
}

bool KeyIsDown(int vk)
{
    return vk > 0 && vk <= 255 && (g_keys[vk].load() & 0x80);
}

// Releases every key but keeps the toggles: 0x81 becomes 0x01. A key still held counts as a new
// press, and toggles, when it is next noted as down.
void ClearKeyState()
{
    for (auto& k : g_keys)
        k.store(uint8_t(k.load() & 1));
}

SHORT GetKeyState(int vk)
{
    if (vk <= 0 || vk > 255)
        return 0;
    uint8_t k = g_keys[vk].load();
    // A stored 0x81 becomes 0x8001, which is negative as a SHORT: callers can test the sign for
    // down and bit 0 for toggled.
    return SHORT(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

SHORT GetAsyncKeyState(int vk)
{
    // Answers from the same noted state as GetKeyState, without the toggle bit; the keyboard
    // itself is not asked.
    return SHORT(GetKeyState(vk) & 0x8000);
}

wxCursor CursorFor(int idc)
{
    switch (idc) {
    case IDC_IBEAM: return wxCursor(wxCURSOR_IBEAM);
    case IDC_WAIT: return wxCursor(wxCURSOR_WAIT);
    case IDC_CROSS: return wxCursor(wxCURSOR_CROSS);
    case IDC_SIZENWSE: return wxCursor(wxCURSOR_SIZENWSE);
    case IDC_SIZENESW: return wxCursor(wxCURSOR_SIZENESW);
    case IDC_SIZEWE: return wxCursor(wxCURSOR_SIZEWE);
    case IDC_SIZENS: return wxCursor(wxCURSOR_SIZENS);
    case IDC_SIZEALL: return wxCursor(wxCURSOR_SIZING);
    case IDC_NO: return wxCursor(wxCURSOR_NO_ENTRY);
    case IDC_HAND: return wxCursor(wxCURSOR_HAND);
    case IDC_APPSTARTING: return wxCursor(wxCURSOR_ARROWWAIT);
    case IDC_HELP: return wxCursor(wxCURSOR_QUESTION_ARROW);
    default: return wxCursor(wxCURSOR_ARROW);
    }
}

void NoteMouseWindow(Window* w)
{
    g_mouseWindow = w ? std::weak_ptr<Window*>(w->Impl()->self) : std::weak_ptr<Window*>();
}

void ApplyCursor(Window* w, int idc)
{
    // Noted even when there is no window or canvas to show it, so that the next SetCursor returns
    // the right previous shape.
    g_cursorShape = idc;
    if (w && w->Impl()->canvas)
        w->Impl()->canvas->SetCursor(CursorFor(idc));
}

void ForgetWindow(Window* w)
{
    if (auto held = g_mouseWindow.lock()) {
        // Only the remembered window is cleared: the end of any other one must leave the window
        // under the pointer known.
        if (*held == w)
            g_mouseWindow.reset();
    }
}

// Calls nest. From 0, two hiding calls lead to -2, and it takes two showing calls to reach 0 and
// bring the pointer back. The toolkit is told only when the count crosses between -1 and 0.
int ShowCursor(bool show)
{
    const bool wasShown = g_cursorCount >= 0;
    g_cursorCount += show ? 1 : -1;
    const bool shown = g_cursorCount >= 0;
    if (wasShown != shown && wxTheApp)
        wxSetCursor(shown ? wxNullCursor : wxCursor(wxCURSOR_BLANK));
    return g_cursorCount;
}

int SetCursor(int idc)
{
    int previous = g_cursorShape;
    // The window holding the capture comes before the one last noted under the pointer. With
    // neither, ApplyCursor gets null and just records the shape.
    Window* target = Window::GetCapture();
    if (!target) {
        if (auto held = g_mouseWindow.lock())
            target = *held;
    }
    ApplyCursor(target, idc);
    return previous;
}

bool GetCursorPos(CPoint* point)
{
    if (!point || !wxTheApp)
        return false;
    wxPoint p = wxGetMousePosition();
    *point = CPoint(p.x, p.y);
    return true;
}

bool SetCursorPos(int x, int y)
{
    if (!wxTheApp || !CanWarpPointer())
        return false;
    // Warping goes through a window of the program: any shown one will do.
    wxWindow* anchor = wxTheApp->GetTopWindow();
    if (!anchor || !anchor->IsShownOnScreen())
        return false;
    // WarpPointer takes coordinates relative to its window, so the screen position is converted
    // first.
    wxPoint c = anchor->ScreenToClient(wxPoint(x, y));
    anchor->WarpPointer(c.x, c.y);
    return true;
}

int GetSystemMetrics(int index)
{
    if (!wxTheApp)
        return 0;
    // The toolkit answers -1 for a metric it does not know; that, and 0, gives way to the
    // fallback.
    auto metric = [](wxSystemMetric m, int fallback) {
        int v = wxSystemSettings::GetMetric(m);
        return v > 0 ? v : fallback;
    };
    switch (index) {
    case SM_CXSCREEN: return metric(wxSYS_SCREEN_X, 0);
    case SM_CYSCREEN: return metric(wxSYS_SCREEN_Y, 0);
    case SM_CXVSCROLL: return metric(wxSYS_VSCROLL_X, 16);
    case SM_CYHSCROLL: return metric(wxSYS_HSCROLL_Y, 16);
    case SM_CYCAPTION: return metric(wxSYS_CAPTION_Y, 24);
    case SM_CXBORDER: return metric(wxSYS_BORDER_X, 1);
    case SM_CYBORDER: return metric(wxSYS_BORDER_Y, 1);
    case SM_CXDLGFRAME:
    case SM_CXFRAME: return metric(wxSYS_FRAMESIZE_X, 3);
    case SM_CYDLGFRAME:
    case SM_CYFRAME: return metric(wxSYS_FRAMESIZE_Y, 3);
    case SM_CYMENU: return metric(wxSYS_MENU_Y, 20);
    case SM_CXMIN: return metric(wxSYS_WINDOWMIN_X, 100);
    case SM_CYMIN: return metric(wxSYS_WINDOWMIN_Y, 30);
    case SM_CXDOUBLECLK: return metric(wxSYS_DCLICK_X, 4);
    case SM_CYDOUBLECLK: return metric(wxSYS_DCLICK_Y, 4);
    case SM_CXMINIMIZED: return metric(wxSYS_ICON_X, 160);
    // No metric of its own exists for this height: it is put together from the caption and a frame
    // edge above and below, with the fallbacks 24 + 2 * 3 = 30.
    case SM_CYMINIMIZED: return metric(wxSYS_CAPTION_Y, 24) + 2 * metric(wxSYS_FRAMESIZE_Y, 3);
    default: return 0;
    }
}

COLORREF GetSysColor(int index)
{
    // The fallback serves before the toolkit runs and when it has no such colour. An index outside
    // the four cases is black.
    wxSystemColour which;
    COLORREF fallback;
    switch (index) {
    case COLOR_WINDOW: which = wxSYS_COLOUR_WINDOW; fallback = 0xFFFFFF; break;
    case COLOR_WINDOWTEXT: which = wxSYS_COLOUR_WINDOWTEXT; fallback = 0x000000; break;
    case COLOR_BTNFACE: which = wxSYS_COLOUR_BTNFACE; fallback = 0xF0F0F0; break;
    case COLOR_3DDKSHADOW: which = wxSYS_COLOUR_3DDKSHADOW; fallback = 0x696969; break;
    default: return 0x000000;
    }
    if (!wxTheApp)
        return fallback;
    wxColour c = wxSystemSettings::GetColour(which);
    if (!c.IsOk())
        return fallback;
    // Red goes in the lowest byte: red 0x10, green 0x20, blue 0x30 make 0x302010. The fallbacks
    // above are greys, the same in either byte order.
    return COLORREF(c.Red()) | COLORREF(c.Green()) << 8 | COLORREF(c.Blue()) << 16;
}

UINT_PTR SetThreadTimer(UINT elapseMs, std::function<void(UINT_PTR)> proc)
{
    if (!proc)
        return 0;
    // Taken on the calling thread, so that the id can be returned before the timer exists when the
    // rest is posted to the GUI thread.
    const UINT_PTR id = g_nextTimer++;
    const UINT ms = std::max<UINT>(1, elapseMs);
    RunOnGui([id, ms, proc] {
        std::unique_ptr<LoopTimer>& t = g_threadTimers[id];
        t.reset(new LoopTimer(ThreadTimerTick(id, proc)));
        t->Start(ms);
    });
    return id;
}

bool KillThreadTimer(UINT_PTR id)
{
    // Refuses only ids that were never handed out. For a timer already killed the answer is still
    // true, and the erase finds nothing to do.
    if (id == 0 || id >= g_nextTimer.load())
        return false;
    RunOnGui([id] {
        // Also the timer whose proc is running: that tick runs to its end.
        g_threadTimers.erase(id);
    });
    return true;
}

// The thread timers still running when the toolkit closes (App.cpp).
void StopThreadTimers()
{
    // Destroying a LoopTimer stops it, so emptying the map is enough. The map is touched directly,
    // not through RunOnGui, so this must be called on the GUI thread.
    g_threadTimers.clear();
}

}  // namespace gui
