/*
 * Turns the parsed periods into an input dialog for one of them and moves between periods by
 * closing that dialog and opening another. ShowWeather builds each text in the shared wide string
 * `ews`, queues it as a control, and hands the dialog a list of the pictures it used. The key hook
 * changes `itemnum` and calls ShowWeather again; the event hook makes the list visible to text
 * drawing while the dialog has focus and frees it at the end. `ews` must be allocated before
 * ShowWeather runs, and without setup_ICONS the pictures are simply left out.
 */
#include "weather/forecast.h"

#include "platform/memory.h"
#include "platform/process.h"
#include "platform/text.h"
#include "weather/config.h"
#include "weather/connection.h"
#include "weather/cp1251.h"
#include "weather/texts.h"

#include <stdio.h>
#include <string.h>

namespace weather {

char *S_ICONS[kIcons];
int itemnum;
int wd_id;
WSHDR *ews;
int MAINCSM_ID;

namespace {

// The position in this table carries the meaning: 0 to 3 are the cloud pictures for a nonzero
// `tod`, 11 to 14 those for `tod` 0, and 15 and 16 the rain and snow pictures for `tod` 0.
// Reordering it breaks cloud_icon and precipitation_icon.
const char *const kIconFiles[kIcons] = {
    "1.png", "2.png",  "3.png", "3.png", "4.png", "5.png", "6.png", "7.png", "8.png",
    "0.png", "10.png", "9.png", "a.png", "b.png", "b.png", "c.png", "d.png",
};
constexpr int kNightCloudIcons = 11;
constexpr int kNightRainIcon = 15;
constexpr int kNightSnowIcon = 16;

RECT HeaderRect() {
    RECT rc;
    fw_store_rect(&rc, 0, 0, fw_screen_width() - 1, fw_header_height() - 1);
    return rc;
}

const SOFTKEY_DESC menu_sk[] = {
    {0x18, reinterpret_cast<intptr_t>("Options")},
    {0x01, reinterpret_cast<intptr_t>("Close")},
    {0x3D, PICTURE_SOFTKEY_STANDARD},
};
// The count must follow the number of entries in menu_sk.
const SOFTKEYSTAB menu_skt = {menu_sk, 3};

HEADER_DESC edchat_hdr = {{0, 0, 0, 0}, nullptr, 0, TEXT_NONE};
INPUTDIA_DESC edchat_desc = {
    1, edchat_onkey, edchat_ghook, edchat_locret, 0, &menu_skt, {0, 0, 0, 0}, 11, 100, 101, 0, 0, 2,
};

PICTURE_NODE *NextNode(PICTURE_NODE *node) {
    // The entry is the node's first field: the address of one is the address of the other.
    return reinterpret_cast<PICTURE_NODE *>(node->entry.next);
}

// Appends a piece of text formatted into a buffer of the stack.
template <typename... Values> void AddFormatted(const char *format, Values... values) {
    // Longer text is cut to 255 bytes by snprintf and still ends in a zero.
    char text[256];
    snprintf(text, sizeof text, format, values...);
    ascii2ws_add(ews, text);
}

// The length is taken from `ews` at the call, so the text must be complete before it.
void AddControl(void *queue, int alignment, int font, int flags) {
    EDITC_OPTIONS options;
    fw_control_options_prepare(&options);
    fw_control_options_set_alignment(&options, alignment);
    fw_control_options_set_font(&options, font);
    EDITCONTROL control;
    fw_control_prepare(&control);
    fw_control_construct(&control, EDIT_TYPE_VALUE, flags, ews, fw_ws_length(ews));
    fw_control_set_options(&control, &options);
    fw_control_queue_add(queue, &control);
}

// A picture is one character in the text. With no icon, or a file that does not load, nothing is
// added, not even the space.
void AddPicture(PICTURE_NODE **list, int icon, bool space_after) {
    if (icon < 0)
        return;
    int code = AddPicIfNotExist(list, S_ICONS[icon]);
    if (code < 0)
        return;
    fw_ws_append_char(ews, code);
    if (space_after)
        fw_ws_append_char(ews, ' ');
}

} // namespace

// The caller owns the result, which is null when memory runs out. For "0:\ZBin\Weather\" and
// "1.png" the size is 16 + 0 + 5 + 1 = 22 bytes; without the final backslash it is 15 + 1 + 5 + 1,
// again 22.
char *MakeGlobalString(const char *folder, int separator, const char *name) {
    size_t folder_length = strlen(folder);
    bool ends_with_separator = folder_length > 0 && folder[folder_length - 1] == separator;
    size_t name_length = strlen(name);
    char *text = static_cast<char *>(
        fw_malloc(folder_length + (ends_with_separator ? 0 : 1) + name_length + 1));
    if (text == nullptr)
        return nullptr;
    char *end = text;
    memcpy(end, folder, folder_length);
    end += folder_length;
    if (!ends_with_separator)
        *end++ = static_cast<char>(separator);
    memcpy(end, name, name_length + 1);
    return text;
}

// ICON_PATH is read here, so the configuration must be loaded first. Slots already filled are
// kept, so a second call leaks nothing but does not pick up a changed folder either.
void setup_ICONS() {
    for (int i = 0; i < kIcons; ++i)
        if (S_ICONS[i] == nullptr)
            S_ICONS[i] = MakeGlobalString(ICON_PATH, '\\', kIconFiles[i]);
}

void free_ICONS() {
    for (char *&path : S_ICONS) {
        fw_free(path);
        // The null lets setup_ICONS fill the slot again and makes AddPicIfNotExist refuse it
        // instead of reading freed memory.
        path = nullptr;
    }
}

int cloud_icon(const WEATH_PERIOD &period) {
    if (period.cloudiness < 0 || period.cloudiness > 3)
        return -1;
    // Cloudiness 2 gives index 2 ("3.png"), or 11 + 2 = 13 ("b.png") when `tod` is 0.
    return period.tod != 0 ? period.cloudiness : kNightCloudIcons + period.cloudiness;
}

// With a nonzero `tod` the precipitation code is itself the index, so 5 gives "5.png", and the
// range test keeps it inside S_ICONS. With `tod` 0 several codes share one picture: 5 gives 15,
// "c.png".
int precipitation_icon(const WEATH_PERIOD &period) {
    int p = period.precipitation;
    if (period.tod != 0)
        return p >= 0 && p < kIcons ? p : -1;
    if (p == 4 || p == 5 || p == 8)
        return kNightRainIcon;
    if (p == 6 || p == 7)
        return kNightSnowIcon;
    return -1;
}

// Nodes are only appended, so the count of existing nodes gives an unused code: the first picture
// gets 0xE12A, the second 0xE12B. Paths that differ only in letter case count as the same file.
int AddPicIfNotExist(PICTURE_NODE **list, const char *path) {
    if (path == nullptr)
        return -1;
    int count = 0;
    PICTURE_NODE *last = nullptr;
    for (PICTURE_NODE *node = *list; node != nullptr; node = NextNode(node)) {
        if (strcmp_nocase(node->file_name, path) == 0)
            return node->code;
        ++count;
        last = node;
    }
    // Loading comes before any change to the list, so a failed load leaves it as it was.
    IMAGE_RECORD *image = fw_load_picture(path, 0);
    if (image == nullptr)
        return -1;
    auto *node = static_cast<PICTURE_NODE *>(fw_malloc(sizeof(PICTURE_NODE)));
    size_t length = strlen(path);
    node->file_name = static_cast<char *>(fw_malloc(length + 1));
    memcpy(node->file_name, path, length + 1);
    node->code = kFirstPictureCode + count;
    node->entry.next = nullptr;
    node->entry.picture = fw_picture_number(node->code);
    node->entry.image = image;
    if (last == nullptr)
        *list = node;
    else
        last->entry.next = &node->entry;
    return node->code;
}

int ShowWeather() {
    void *queue = fw_control_queue_new(fw_malloc_address(), fw_free_address());
    PICTURE_NODE *list = nullptr;
    // Keeps the index inside the periods that came: 3 with two periods becomes 1, and with none it
    // becomes 0.
    if (itemnum >= weath_count)
        itemnum = weath_count > 0 ? weath_count - 1 : 0;
    if (pbuf == 0) {
        // Not a byte came: refused, timed out or closed before an answer. The town id is not
        // to blame, so the text does not send the user to it.
        fw_ws_truncate(ews, 0);
        AddFormatted("%s", "Не удалось связаться с сервером погоды!"_1251);
        AddControl(queue, 2, 4, 0);
    } else if (town.index == 0 || weath_count == 0) {
        fw_ws_truncate(ews, 0);
        AddFormatted("Информация о погоде в городе с ID %i отсутствует!"_1251, TID);
        AddControl(queue, 2, 4, 0);
    } else {
        // Only the periods that came are shown: one that did not is not a forecast of zeros.
        const WEATH_PERIOD &period = weath[itemnum];
        // `ews` may still hold the previous text, so each control starts by emptying it.
        fw_ws_truncate(ews, 0);
        // Period 0 of 4 on day 5 of month 3 starts as "< 1/4 5.03, ".
        AddFormatted("< %i/%i %i.%02i, %s >", itemnum + 1, weath_count, period.day, period.month,
                     time_of_day_name(period.tod));
        AddControl(queue, 3, 2, EDIT_FLAG_DEFAULT);

        fw_ws_truncate(ews, 0);
        AddPicture(&list, cloud_icon(period), true);
        AddPicture(&list, precipitation_icon(period), false);
        fw_ws_append_char(ews, '\n');
        AddFormatted("%i-%i°C\n%s: %i-%i°\n"_1251, period.temperature_min, period.temperature_max,
                     "Комфорт"_1251, period.heat_min, period.heat_max);
        AddFormatted("%i-%i %s\n", period.pressure_min, period.pressure_max, "мм.рт.ст"_1251);
        AddFormatted("%s\n", cloudiness_name(period.cloudiness));
        ascii2ws_add(ews, precipitation_text(period));
        AddFormatted("%s%s %i-%i %s\n", "Ветер:"_1251, wind_direction_name(period.wind_direction),
                     period.wind_min, period.wind_max, "м/с"_1251);
        AddFormatted("%s: %i-%i%%\n", "Влажность"_1251, period.relwet_min, period.relwet_max);
        AddControl(queue, 1, 1, EDIT_FLAG_DEFAULT);
    }
    int width = fw_screen_width();
    int header = fw_header_height();
    edchat_hdr.rc = HeaderRect();
    edchat_hdr.text = reinterpret_cast<intptr_t>(town.name);
    // The bounds are inclusive: the header ends at row header - 1, and the dialog ends on the last
    // row above the soft key bar.
    fw_store_rect(&edchat_desc.rc, 0, header + 1, width - 1,
                  fw_screen_height() - fw_softkey_bar_height() - 1);
    // From here the list belongs to the dialog, whose event hook reads it back as the user pointer
    // and frees it.
    wd_id = fw_create_input_dialog(&edchat_desc, &edchat_hdr, queue, 1, list);
    return wd_id;
}

int edchat_onkey(GUI *, GUI_MSG *msg) {
    // A key's release is not a new step: only its press, and its repeats while it is held.
    if (msg->gbsmsg->msg == KEY_RELEASE)
        return 0;
    switch (msg->gbsmsg->submess) {
    case KEY_SOFT_LEFT:
    case KEY_SOFT_RIGHT:
        fw_close_process(MAINCSM_ID);
        break;
    case KEY_STAR:
        if (connect_state == CONNECT_PARSED) {
            char text[128];
            snprintf(text, sizeof text, "%s\nID города:%i\nДолгота:%i°\nШирота:%i°"_1251, town.name,
                     town.index, town.longitude, town.latitude);
            fw_message_box(0, text);
        }
        break;
    case KEY_NAV_LEFT:
        if (itemnum > 0)
            --itemnum;
        // The close must come first, because ShowWeather overwrites `wd_id` with the new dialog's
        // id. At either end of the forecast the same period is opened again.
        fw_close_gui(wd_id, 1);
        ShowWeather();
        break;
    case KEY_NAV_RIGHT:
        if (itemnum < weath_count - 1)
            ++itemnum;
        fw_close_gui(wd_id, 1);
        ShowWeather();
        break;
    }
    return 0;
}

void edchat_ghook(GUI *gui, int cmd) {
    auto *list = static_cast<PICTURE_NODE *>(fw_dialog_user_pointer(gui));
    PICTURE_ANCHOR *anchor = fw_picture_anchor();
    if (cmd == GUI_EVENT_FOCUS) {
        // Every list numbers its pictures from kFirstPictureCode, so one code can mean different
        // pictures in two dialogs; the anchor has to point at the focused dialog's list.
        anchor->first = list ? &list->entry : nullptr;
        fw_keep_idle_away();
    } else if (cmd == GUI_EVENT_UNFOCUS) {
        anchor->first = nullptr;
    } else if (cmd == GUI_EVENT_DESTROY) {
        // Text drawing must never find a list that is gone.
        if (list != nullptr && anchor->first == &list->entry)
            anchor->first = nullptr;
        while (list != nullptr) {
            // The link is read before its node is freed.
            PICTURE_NODE *next = NextNode(list);
            if (list->entry.image != nullptr) {
                fw_free(list->entry.image->pixels);
                fw_free(list->entry.image);
            }
            fw_free(list->file_name);
            fw_free(list);
            list = next;
        }
    }
}

void edchat_locret() {}

} // namespace weather
