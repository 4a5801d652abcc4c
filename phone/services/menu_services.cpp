// The menu services.
#include "phone/gui/menu.h"
#include "phone/phone.h"
#include "phone/services/current_phone.h"
#include "platform/gui.h"

using phone::MenuGui;

namespace {

// Creates menus for programs and lets them change a menu through its handle. Both kinds of menu
// are built by CreateMenu, which gives them to the GUI controller and returns the new id. Later
// calls look the handle up again with FindMenu and do nothing, or return 0 or null, when it does
// not name a menu. Changing the cursor or the item count also asks for a repaint; filling in an
// item does not.
phone::GuiController &CurrentGuis() {
    return phone::CurrentPhone().gui_controller();
}

// The menu a program names by its handle; null for a handle of anything else.
MenuGui *FindMenu(void *handle) {
    phone::Gui *gui = CurrentGuis().Find(handle);
    return gui ? gui->AsMenu() : nullptr;
}

int CreateMenu(bool small, const MENU_DESC *desc, const ML_MENU_DESC *multiline,
               const HEADER_DESC *header, int cursor, int count, void *user_pointer,
               const int *to_remove) {
    // One description is enough, and each caller passes null for the other kind. Without either
    // there is nothing to show, and 0 is returned in place of an id.
    if (desc == nullptr && multiline == nullptr)
        return 0;
    phone::GuiController &guis = CurrentGuis();
    auto menu = std::make_unique<phone::ProgramMenu>(
        guis.ActingProcess(), guis, small, desc, multiline, header, count, user_pointer, to_remove);
    // The cursor is set before Add, since the move leaves this pointer empty.
    menu->SetCursor(cursor);
    return guis.Add(std::move(menu));
}

} // namespace

extern "C" {

int fw_create_menu(int small, const MENU_DESC *desc, const HEADER_DESC *header, int cursor,
                   int count, void *user_pointer, const int *to_remove) {
    return CreateMenu(small != 0, desc, nullptr, header, cursor, count, user_pointer, to_remove);
}

int fw_create_multiline_menu(const ML_MENU_DESC *desc, const HEADER_DESC *header, int cursor,
                             int count, void *user_pointer) {
    // A multi-line menu is never small and has no list of items to remove, hence the fixed false
    // and null.
    return CreateMenu(false, nullptr, desc, header, cursor, count, user_pointer, nullptr);
}

int fw_menu_cursor(void *gui) {
    MenuGui *menu = FindMenu(gui);
    // 0 is also the answer for a handle that is not a menu, so it does not prove that the cursor
    // is at 0.
    return menu ? menu->cursor() : 0;
}

void fw_menu_set_cursor(void *gui, int item) {
    if (MenuGui *menu = FindMenu(gui)) {
        menu->SetCursor(item);
        // Requested only after the menu was found and changed; a wrong handle causes no repaint.
        CurrentGuis().RequestPaint();
    }
}

void *fw_menu_user_pointer(void *gui) {
    MenuGui *menu = FindMenu(gui);
    return menu ? menu->user_pointer() : nullptr;
}

void fw_menu_set_item_count(void *gui, int count) {
    if (MenuGui *menu = FindMenu(gui)) {
        menu->SetCount(count);
        CurrentGuis().RequestPaint();
    }
}

void *fw_menu_item_new(void *gui) {
    MenuGui *menu = FindMenu(gui);
    return menu ? menu->NewItem() : nullptr;
}

void *fw_menu_multiline_item_new(void *gui) {
    // Items of both kinds of menu come from the same NewItem call.
    return fw_menu_item_new(gui);
}

WSHDR *fw_menu_string_new(void *gui, int length) {
    MenuGui *menu = FindMenu(gui);
    return menu ? menu->NewString(length) : nullptr;
}

void fw_menu_item_set_icon(void *gui, void *item, const void *icon) {
    if (MenuGui *menu = FindMenu(gui))
        menu->SetItemIcon(item, icon);
}

void fw_menu_item_set_text(void *gui, void *item, WSHDR *text, int n) {
    if (MenuGui *menu = FindMenu(gui))
        menu->SetItemTexts(item, text, nullptr, n);
}

void fw_menu_item_set_texts(void *gui, void *item, WSHDR *first, WSHDR *second, int n) {
    if (MenuGui *menu = FindMenu(gui))
        menu->SetItemTexts(item, first, second, n);
}

} // extern "C"
