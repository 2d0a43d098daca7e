/*
 * Keeps menus as a tree of items of its own and builds the toolkit's menus from it. The tree holds
 * the state: changes are written there first, and check marks, enabling and labels are passed on
 * to the native items only while the menu's bar is the one its frame shows. BuildNativeMenuBar
 * sets up the links the later calls rely on: the root's bar, each command's native item, and the
 * map from native ids back to command ids. UpdateMenuState refreshes the tree by asking the owner
 * and the focus window about each command.
 */
#include <wx/frame.h>
#include <wx/menu.h>

#include "platform/window/MenuInternal.h"
#include "platform/window/WindowInternal.h"

namespace gui {

namespace {

// Climbs the parent links that AppendPopup sets; a menu never appended to another is its own root.
const Menu* Root(const Menu* m)
{
    while (m->GetData()->parent)
        m = m->GetData()->parent;
    return m;
}

// Whether the native items of this menu tree are on show in their frame's bar.
bool NativeShown(const Menu* m)
{
    const Menu::Data* root = Root(m)->GetData();
    if (!root->frame || !root->bar)
        return false;
    // The frame may carry another bar by now, or none. The native pointers in the items are used
    // only if this comparison holds, as they belong to the bar they were built with.
    auto* frame = dynamic_cast<wxFrame*>(root->frame->Impl()->top);
    return frame && frame->GetMenuBar() == root->bar;
}

// Searches depth first in item order, so of several commands with the same id the first one is
// found. Submenus and separators never match by id; *owner is set only on success.
Menu::Item* Find(Menu* m, UINT id, Menu** owner)
{
    for (Menu::Item& item : m->GetData()->items) {
        if (item.kind == Menu::Item::Command && item.id == id) {
            *owner = m;
            return &item;
        }
        if (item.kind == Menu::Item::Popup) {
            if (Menu::Item* found = Find(item.popup.get(), id, owner))
                return found;
        }
    }
    return nullptr;
}

// Clears the links in the whole tree, so that no item still points into an earlier bar.
void ForgetNatives(Menu& m)
{
    for (Menu::Item& item : m.GetData()->items) {
        item.native = nullptr;
        if (item.popup)
            ForgetNatives(*item.popup);
    }
}

void AskState(Menu& menu, Window& owner, Window* focus)
{
    const bool shown = NativeShown(&menu);
    for (Menu::Item& item : menu.GetData()->items) {
        if (item.kind == Menu::Item::Popup) {
            AskState(*item.popup, owner, focus);
            continue;
        }
        if (item.kind != Menu::Item::Command)
            continue;
        // One object goes to both windows, starting from the item's present state. The focus
        // window is asked second and sees the owner's answer, so what it sets wins; if neither
        // changes anything the state stays as it was.
        CommandUI ui;
        ui.id = item.id;
        ui.enabled = item.enabled;
        ui.checked = item.checked;
        owner.OnUpdateCommandUI(ui);
        if (focus && focus != &owner)
            focus->OnUpdateCommandUI(ui);
        item.enabled = ui.enabled;
        if (ui.checked)
            item.checkable = true;
        item.checked = ui.checked;
        if (shown && item.native) {
            item.native->Enable(item.enabled);
            if (item.native->IsCheckable())
                item.native->Check(item.checked);
        }
    }
}

}  // namespace

// Builds the native copy of one menu, submenus included. The recursion shares commandOf, whose
// size gives the next id: the first command gets 6000, the second 6001, in whatever submenu it
// sits. Two items with one command id thus get separate native ids that map to the same command.
wxMenu* BuildNativeMenu(Menu& menu, bool remember, std::map<int, UINT>* commandOf)
{
    const int kFirstId = 6000;
    auto* native = new wxMenu;
    for (Menu::Item& item : menu.GetData()->items) {
        wxMenuItem* made = nullptr;
        switch (item.kind) {
        case Menu::Item::Separator:
            native->AppendSeparator();
            break;
        case Menu::Item::Popup:
            native->AppendSubMenu(BuildNativeMenu(*item.popup, remember, commandOf), ToWx(item.text));
            break;
        case Menu::Item::Command: {
            int nativeId = kFirstId + int(commandOf->size());
            (*commandOf)[nativeId] = item.id;
            made = native->Append(nativeId, ToWx(item.text), wxEmptyString,
                                  item.checkable ? wxITEM_CHECK : wxITEM_NORMAL);
            if (item.checkable)
                made->Check(item.checked);
            made->Enable(item.enabled);
            break;
        }
        }
        // Stays null for separators and submenus. With remember false, links from an earlier build
        // are dropped as well.
        item.native = remember ? made : nullptr;
    }
    return native;
}

wxMenuBar* BuildNativeMenuBar(Menu& menu)
{
    ForgetNatives(menu);
    auto* bar = new wxMenuBar;
    // Emptied first, so that the native ids start again at 6000 and no entry of the previous bar
    // remains.
    menu.GetData()->commandOf.clear();
    for (Menu::Item& item : menu.GetData()->items) {
        // Only submenus get a place on the bar; commands and separators directly in this menu are
        // passed over.
        if (item.kind == Menu::Item::Popup)
            bar->Append(BuildNativeMenu(*item.popup, true, &menu.GetData()->commandOf), ToWx(item.text));
    }
    menu.GetData()->bar = bar;
    return bar;
}

void UpdateMenuState(Menu& menu, Window& owner)
{
    AskState(menu, owner, Window::GetFocus());
}

// ---- Menu ----------------------------------------------------------------------------

Menu::Menu() : m_data(new Data) {}

Menu::~Menu() = default;

void Menu::AppendItem(UINT id, const CString& text)
{
    Item item;
    item.id = id;
    item.text = text;
    m_data->items.push_back(std::move(item));
}

void Menu::AppendCheckItem(UINT id, const CString& text)
{
    Item item;
    item.id = id;
    item.text = text;
    item.checkable = true;
    m_data->items.push_back(std::move(item));
}

void Menu::AppendSeparator()
{
    Item item;
    item.kind = Item::Separator;
    m_data->items.push_back(std::move(item));
}

// Takes ownership of popup: the caller must neither delete it nor append it a second time.
void Menu::AppendPopup(Menu* popup, const CString& text)
{
    if (!popup)
        return;
    Item item;
    item.kind = Item::Popup;
    item.id = UINT(-1);
    item.text = text;
    item.popup.reset(popup);
    // The child points back to this object, which is how Root reaches the frame and bar from any
    // submenu.
    popup->m_data->parent = this;
    m_data->items.push_back(std::move(item));
}

bool Menu::InsertItem(int position, UINT id, const CString& text)
{
    // A position equal to the count is allowed and appends; DeleteItem, which needs an existing
    // item, refuses it.
    if (position < 0 || position > int(m_data->items.size()))
        return false;
    Item item;
    item.id = id;
    item.text = text;
    m_data->items.insert(m_data->items.begin() + position, std::move(item));
    return true;
}

bool Menu::DeleteItem(int position)
{
    if (position < 0 || position >= int(m_data->items.size()))
        return false;
    m_data->items.erase(m_data->items.begin() + position);
    return true;
}

int Menu::GetItemCount() const
{
    return int(m_data->items.size());
}

UINT Menu::GetItemID(int position) const
{
    if (position < 0 || position >= int(m_data->items.size()))
        return 0;
    const Item& item = m_data->items[size_t(position)];
    // A submenu answers UINT(-1), set in AppendPopup; 0 stands for a separator or a position out
    // of range.
    return item.kind == Item::Separator ? 0 : item.id;
}

CString Menu::GetItemText(int position) const
{
    if (position < 0 || position >= int(m_data->items.size()))
        return CString();
    return m_data->items[size_t(position)].text;
}

Menu* Menu::GetSubMenu(int position) const
{
    if (position < 0 || position >= int(m_data->items.size()))
        return nullptr;
    return m_data->items[size_t(position)].popup.get();
}

// The result says whether the command was found, not what its mark was before.
bool Menu::CheckItem(UINT id, bool checked)
{
    Menu* owner = nullptr;
    Item* item = Find(this, id, &owner);
    if (!item)
        return false;
    item->checked = checked;
    // Worked out before checkable is set below, which would hide the change. Unchecking leaves an
    // item checkable, so the bar needs rebuilding for it at most on its first check.
    const bool becameCheckable = checked && !item->checkable;
    if (checked)
        item->checkable = true;
    if (NativeShown(this)) {
        if (becameCheckable) {
            // A plain item has no place for a tick in the toolkit: the bar is built again.
            if (FrameWindow* frame = Root(this)->GetData()->frame)
                frame->DrawMenuBar();
        } else if (item->native && item->native->IsCheckable()) {
            item->native->Check(checked);
        }
    }
    return true;
}

bool Menu::EnableItem(UINT id, bool enabled)
{
    Menu* owner = nullptr;
    Item* item = Find(this, id, &owner);
    if (!item)
        return false;
    item->enabled = enabled;
    // The tree already has the new state; a bar built later takes it from there.
    if (item->native && NativeShown(this))
        item->native->Enable(enabled);
    return true;
}

bool Menu::IsChecked(UINT id) const
{
    Menu* owner = nullptr;
    Item* item = Find(const_cast<Menu*>(this), id, &owner);
    return item && item->checked;
}

bool Menu::IsEnabled(UINT id) const
{
    Menu* owner = nullptr;
    Item* item = Find(const_cast<Menu*>(this), id, &owner);
    return item && item->enabled;
}

bool Menu::SetItemText(UINT id, const CString& text)
{
    Menu* owner = nullptr;
    Item* item = Find(this, id, &owner);
    if (!item)
        return false;
    item->text = text;
    if (item->native && NativeShown(this))
        item->native->SetItemLabel(ToWx(text));
    return true;
}

}  // namespace gui
