// Inside of menus: the model items and their wx counterparts.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/window/Window.h"

class wxMenu;
class wxMenuBar;
class wxMenuItem;

namespace gui {

struct Menu::Item {
    enum Kind { Command, Separator, Popup };
    Kind kind = Command;
    UINT id = 0;
    CString text;
    bool checked = false;
    bool enabled = true;
    bool checkable = false;  // made with a tick place, or shown with one once it was ticked
    std::unique_ptr<Menu> popup;
    wxMenuItem* native = nullptr;  // while the built menu shows
};

struct Menu::Data {
    std::vector<Item> items;
    Menu* parent = nullptr;
    // The frame whose menu bar shows this menu (root only), that bar, and the command id
    // of each toolkit id in it (the toolkit takes ids below 0x7FFF only).
    FrameWindow* frame = nullptr;
    wxMenuBar* bar = nullptr;
    std::map<int, UINT> commandOf;
};

// wx menus built from the model, with toolkit ids from 6000 up (clear of the toolkit's
// stock ids) noted in commandOf; remember: the items keep their native counterparts.
wxMenu* BuildNativeMenu(Menu& menu, bool remember, std::map<int, UINT>* commandOf);
wxMenuBar* BuildNativeMenuBar(Menu& menu);
// Asks the window (and the one with the focus) for the state of every command, and shows it.
void UpdateMenuState(Menu& menu, Window& owner);

}  // namespace gui
