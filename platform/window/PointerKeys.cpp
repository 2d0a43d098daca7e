// The US keyboard layout for VkKeyScan, and the pointer-warp test.
#include "platform/window/PointerKeys.h"

#include <wx/event.h>

#include <cstdlib>
#include <cstring>

#include "platform/window/Messages.h"
#include "platform/window/WindowInternal.h"

namespace gui {

namespace {

// Punctuation: the unshifted and the shifted character of each key.
struct PunctuationKey {
    char plain;
    char shifted;
    int vk;
};

const PunctuationKey kPunctuation[] = {
    {';', ':', VK_OEM_1},  {'=', '+', VK_OEM_PLUS},   {',', '<', VK_OEM_COMMA}, {'-', '_', VK_OEM_MINUS},
    {'.', '>', VK_OEM_PERIOD}, {'/', '?', VK_OEM_2}, {'`', '~', VK_OEM_3},     {'[', '{', VK_OEM_4},
    {'\\', '|', VK_OEM_5}, {']', '}', VK_OEM_6},      {'\'', '"', VK_OEM_7},
};

// The shifted digit row, from '0' to '9'.
const char kShiftedDigits[] = ")!@#$%^&*(";

}  // namespace

SHORT VkKeyScan(char ch)
{
    const int c = static_cast<unsigned char>(ch);
    const int shift = 0x100;
    if (c >= 'a' && c <= 'z')
        return SHORT(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z')
        return SHORT(shift | c);
    if (c >= '0' && c <= '9')
        return SHORT(c);
    if (const char* at = c ? std::strchr(kShiftedDigits, c) : nullptr)
        return SHORT(shift | ('0' + int(at - kShiftedDigits)));
    switch (c) {
    case ' ': return VK_SPACE;
    case '\t': return VK_TAB;
    case '\r':
    case '\n': return VK_RETURN;
    case '\b': return VK_BACK;
    case 0x1B: return VK_ESCAPE;
    default: break;
    }
    for (const PunctuationKey& key : kPunctuation) {
        if (c == static_cast<unsigned char>(key.plain))
            return SHORT(key.vk);
        if (c == static_cast<unsigned char>(key.shifted))
            return SHORT(shift | key.vk);
    }
    return -1;
}

void NoteKeyEvent(wxEvent& e)
{
    const wxEventType type = e.GetEventType();
    if (type != wxEVT_KEY_DOWN && type != wxEVT_KEY_UP)
        return;
    // Our canvases note their own keys (they tell a first press from a repeat).
    if (dynamic_cast<Canvas*>(e.GetEventObject()))
        return;
    auto& key = static_cast<wxKeyEvent&>(e);
    const bool down = type == wxEVT_KEY_DOWN;
    const int vk = VirtualKeyOf(key);
    NoteKey(vk, down);
    if (down)
        NoteModifiers(key.ShiftDown(), key.RawControlDown(), key.AltDown());
}

bool CanWarpPointer()
{
    // GTK picks the Wayland backend when a Wayland display is there (unless told otherwise).
    const char* backend = std::getenv("GDK_BACKEND");
    if (backend && std::strncmp(backend, "x11", 3) == 0)
        return true;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return !(wayland && *wayland);
}

}  // namespace gui
