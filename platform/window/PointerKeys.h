// Keyboard layout and pointer services beyond the window base's input state (Window.h):
// which key types a character, and whether the pointer can be moved by the program.
//
// Threads: any thread for VkKeyScan; the pointer services on the GUI thread.
#pragma once

#include "platform/window/Messages.h"

namespace gui {

// The key that types the character on the US layout: the virtual-key code in the low byte,
// 1 in the high byte when Shift is needed (upper-case letters, shifted punctuation); digits,
// lower-case letters, space and unshifted punctuation have 0 there. -1 for a character no
// key types. Tab, Enter and Backspace are their keys.
SHORT VkKeyScan(char ch);

// Whether SetCursorPos can move the pointer: true on X11, false under Wayland, where the
// compositor alone places the pointer (a pinned drag then lets the pointer travel).
bool CanWarpPointer();

// Whether another client of the display could grab the pointer now (it tries on a
// connection of its own and lets go at once): false while this program holds a pointer grab.
// For tests and diagnostics; false without an X display.
bool PointerFreeForOthers();

}  // namespace gui
