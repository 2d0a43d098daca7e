// The key bindings of the text views: which key, with which of Ctrl, Shift and Alt held, sends
// which command (TextEditorCommands.h). One table; a view translates every key-down through it
// before the key reaches anything else, and a key it binds types no character.
//
// Arrows, Home, End, Page Up and Page Down move the cursor, with Shift extending the selection;
// Ctrl moves by words (Left, Right), to the text's ends (Home, End) or scrolls (Up, Down).
// The editing keys: Delete, Backspace, Insert (overwrite), Ctrl+X and Shift+Delete (cut),
// Ctrl+C and Ctrl+Insert (copy), Ctrl+V and Shift+Insert (paste), Ctrl+Z, Ctrl+Y, Ctrl+A.
// Line tags: Ctrl+F2 toggles the plain tag, F2 and Shift+F2 go to the next and previous
// tagged line, Ctrl+Shift+F2 clears them; Ctrl+Shift+digit toggles that numbered tag and
// Ctrl+digit goes to it.
//
// Tab and Esc are bound to nothing: the edit windows that host a view take them to end an
// edit. Characters (letters, digits, blanks, Enter) are typed, not bound.
#pragma once

#include "platform/Types.h"

// Modifier bits of a binding (held keys must match exactly).
const BYTE KEY_SHIFT = 0x04;
const BYTE KEY_CONTROL = 0x08;
const BYTE KEY_ALT = 0x10;

struct STextViewKey {
    UINT vk;         // virtual-key code
    BYTE modifiers;  // KEY_... bits
    UINT command;
};

// The command bound to the key with exactly these modifiers held; 0 for none.
UINT FindTextViewCommand(UINT vk, BYTE modifiers);
// The whole table, in its order.
const STextViewKey* GetTextViewKeys(int* count);
