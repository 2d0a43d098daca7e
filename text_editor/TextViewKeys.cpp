/*
 * Turns a key and its held modifiers into a command id by searching one constant table from the
 * top. GetTextViewKeys hands out that same table, so a list of bindings made from it agrees with
 * what the lookup finds. Nothing is sent from here: acting on the id is left to the caller.
 */
#include "text_editor/TextViewKeys.h"

#include "platform/window/Messages.h"
#include "text_editor/TextEditorCommands.h"

namespace {

const BYTE S = KEY_SHIFT;
const BYTE C = KEY_CONTROL;

// Two keys may share a command, as Ctrl+C and Ctrl+Insert do, but a key and modifier pair needs a
// single row, since a second one would never be reached. Letters and digits stand as characters
// because their virtual-key codes equal the ASCII capitals and digits.
const STextViewKey kKeys[] = {
    {VK_LEFT, 0, ID_EDIT_CHAR_LEFT},
    {VK_LEFT, S, ID_EDIT_EXT_CHAR_LEFT},
    {VK_RIGHT, 0, ID_EDIT_CHAR_RIGHT},
    {VK_RIGHT, S, ID_EDIT_EXT_CHAR_RIGHT},
    {VK_LEFT, C, ID_EDIT_WORD_LEFT},
    {VK_LEFT, C | S, ID_EDIT_EXT_WORD_LEFT},
    {VK_RIGHT, C, ID_EDIT_WORD_RIGHT},
    {VK_RIGHT, C | S, ID_EDIT_EXT_WORD_RIGHT},
    {VK_UP, 0, ID_EDIT_LINE_UP},
    {VK_UP, S, ID_EDIT_EXT_LINE_UP},
    {VK_DOWN, 0, ID_EDIT_LINE_DOWN},
    {VK_DOWN, S, ID_EDIT_EXT_LINE_DOWN},
    {VK_UP, C, ID_EDIT_SCROLL_UP},
    {VK_DOWN, C, ID_EDIT_SCROLL_DOWN},
    {VK_PRIOR, 0, ID_EDIT_PAGE_UP},
    {VK_PRIOR, S, ID_EDIT_EXT_PAGE_UP},
    {VK_NEXT, 0, ID_EDIT_PAGE_DOWN},
    {VK_NEXT, S, ID_EDIT_EXT_PAGE_DOWN},
    {VK_END, 0, ID_EDIT_LINE_END},
    {VK_END, S, ID_EDIT_EXT_LINE_END},
    {VK_HOME, 0, ID_EDIT_HOME},
    {VK_HOME, S, ID_EDIT_EXT_HOME},
    {VK_HOME, C, ID_EDIT_TEXT_BEGIN},
    {VK_HOME, C | S, ID_EDIT_EXT_TEXT_BEGIN},
    {VK_END, C, ID_EDIT_TEXT_END},
    {VK_END, C | S, ID_EDIT_EXT_TEXT_END},
    {'A', C, ID_EDIT_SELECT_ALL},

    {'C', C, ID_EDIT_COPY},
    {VK_INSERT, C, ID_EDIT_COPY},
    {'X', C, ID_EDIT_CUT},
    {VK_DELETE, S, ID_EDIT_CUT},
    {'V', C, ID_EDIT_PASTE},
    {VK_INSERT, S, ID_EDIT_PASTE},
    {VK_DELETE, 0, ID_EDIT_DELETE},
    {VK_BACK, 0, ID_EDIT_DELETE_BACK},
    {VK_BACK, S, ID_EDIT_DELETE_BACK},
    {VK_INSERT, 0, ID_EDIT_SWITCH_OVRMODE},
    {'Z', C, ID_EDIT_UNDO},
    {'Y', C, ID_EDIT_REDO},

    {VK_F2, C, ID_EDIT_TOGGLE_LINE_TAG},
    {VK_F2, 0, ID_EDIT_NEXT_LINE_TAG},
    {VK_F2, S, ID_EDIT_PREV_LINE_TAG},
    {VK_F2, C | S, ID_EDIT_CLEAR_LINE_TAGS},
    {'0', C | S, ID_EDIT_TOGGLE_TAG0 + 0},
    {'1', C | S, ID_EDIT_TOGGLE_TAG0 + 1},
    {'2', C | S, ID_EDIT_TOGGLE_TAG0 + 2},
    {'3', C | S, ID_EDIT_TOGGLE_TAG0 + 3},
    {'4', C | S, ID_EDIT_TOGGLE_TAG0 + 4},
    {'5', C | S, ID_EDIT_TOGGLE_TAG0 + 5},
    {'6', C | S, ID_EDIT_TOGGLE_TAG0 + 6},
    {'7', C | S, ID_EDIT_TOGGLE_TAG0 + 7},
    {'8', C | S, ID_EDIT_TOGGLE_TAG0 + 8},
    {'9', C | S, ID_EDIT_TOGGLE_TAG0 + 9},
    {'0', C, ID_EDIT_GO_TAG0 + 0},
    {'1', C, ID_EDIT_GO_TAG0 + 1},
    {'2', C, ID_EDIT_GO_TAG0 + 2},
    {'3', C, ID_EDIT_GO_TAG0 + 3},
    {'4', C, ID_EDIT_GO_TAG0 + 4},
    {'5', C, ID_EDIT_GO_TAG0 + 5},
    {'6', C, ID_EDIT_GO_TAG0 + 6},
    {'7', C, ID_EDIT_GO_TAG0 + 7},
    {'8', C, ID_EDIT_GO_TAG0 + 8},
    {'9', C, ID_EDIT_GO_TAG0 + 9},
};

}  // namespace

UINT FindTextViewCommand(UINT vk, BYTE modifiers)
{
    for (const STextViewKey& k : kKeys) {
        // Modifiers are compared whole: Ctrl+Shift+Z arrives as 0x0C, the row for Z holds 0x08, so
        // nothing is found. No row has KEY_ALT, so a key with that bit set finds none either.
        if (k.vk == vk && k.modifiers == modifiers)
            return k.command;
    }
    return 0;
}

// The table has no closing row, so a caller that walks it needs the count; null is accepted by one
// that does not.
const STextViewKey* GetTextViewKeys(int* count)
{
    if (count)
        *count = int(sizeof(kKeys) / sizeof(kKeys[0]));
    return kKeys;
}
