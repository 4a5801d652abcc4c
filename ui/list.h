// The downloads list: a two-line menu with one item per download, newest first, and its options
// menu.
#pragma once

#include "platform/gui.h"
#include "ui/screen_records.h"

namespace pelkan {

class Download;

class List {
  public:
    List();
    ~List();
    void Show();
    int onKey(void *gui, GUI_MSG *msg);
    void gHook(void *gui, int cmd);
    void ItemHandler(void *gui, int n);

    // The size texts of an item's second line.
    static void wsprintf_bytes(WSHDR *ws, unsigned int n);
    static void wsprintf_bytes(WSHDR *ws, unsigned int loaded, unsigned int total);

    static List *Active;

    int gui_id; // 0 while the list is not shown
};

class ListOptions {
  public:
    ListOptions();
    void Show(Download *d);
    void gHook(void *gui, int cmd);

    int gui_id;
    Download *download;
};

int list_keyhook(void *gui, GUI_MSG *msg);
void list_ghook(void *gui, int cmd);
void list_itemhndl(void *gui, int n, void *);
inline constexpr MENU_GHOOK list_options_ghook = MenuEventHook<ListOptions, &ListOptions::gHook>;

void list_options_new_download(GUI *gui);
void list_options_start_selected(GUI *gui);
void list_options_stop_selected(GUI *gui);
void list_options_info_selected(GUI *gui);
void list_options_traffic_selected(GUI *gui);
void list_options_delete_selected(GUI *gui);
void list_options_delete_successfull(GUI *gui);
void list_options_edit_config(GUI *gui);
void list_options_show_about(GUI *gui);

// Takes a download off the list for good: out of the registry at once, and, once its connection
// is closed, out of memory.
void discard_download(Download *d);

} // namespace pelkan
