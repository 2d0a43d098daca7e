// The schematic window's command tables: the ids of its context-menu commands, the context
// menu (menu 172, built here: the program carries no menu resources), the one-line hints of
// the commands and operation buttons, and the status bar a front end may attach.
//
// Threads: GUI thread only.
#pragma once

#include <memory>

#include "platform/String.h"
#include "platform/Types.h"

namespace gui {
class Menu;
}

enum : UINT {
    kSchContextMenuId = 172,
    // The sub-menus of the context menu, by position.
    kSchMenuBackground = 0,
    kSchMenuComponent = 1,
    kSchMenuModule = 2,
    kSchMenuSelection = 3,
    kSchMenuLink = 4,
    kSchMenuReceiverOrder = 5,

    // Commands of the link and order sub-menus.
    kCmdLinkDelete = 32843,
    kCmdLinkDeletePoint = 32844,
    kCmdLinkStraighten = 32845,
    kCmdLinkAddPoint = 32846,
    kCmdOrderTop = 32880,
    kCmdOrderBottom = 32881,
    kCmdOrderUp = 32882,
    kCmdOrderDown = 32883,

    // Commands of the item and background sub-menus, carried out by the front end that owns
    // the window (they reach it through its command routing).
    kCmdDelete = 32781,
    kCmdSetName = 32795,
    kCmdMoveIntoModule = 32797,
    kCmdMakeModule = 32802,
    kCmdLinkSelected = 32800,
    kCmdToggleEditPanel = 32830,
    kCmdToggleShowInParent = 32831,
    kCmdProperties = 32888,
    kCmdResetView = 32850,
    kCmdParentModule = 32851,

    // The idle text of the status bar.
    kIdleTextId = 57345,

    // Components' own popup menus use the ids from here on.
    kComponentMenuFirstId = 64000,
};

// The text of a string id of the window's tables: a command hint ("hint\ntooltip" form) or the
// idle text; empty for an unknown id.
CString SchCommandString(UINT id);
// The hint id of an operation button's code (0 to 14); 0 for other codes.
UINT SchOperationHintId(int code);
// Menu 172 with its six sub-menus; null for another id.
std::unique_ptr<gui::Menu> LoadSchContextMenu(UINT menuId);

// A status bar of the front end: pane 0 shows the window's texts, pane 3 its CPU meter. The
// player attaches none.
class CSchStatusBarFace {
public:
    virtual ~CSchStatusBarFace() = default;
    virtual void SetPaneText(int pane, const CString& text) = 0;
};
