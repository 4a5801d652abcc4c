/*
 * Turns parsed forecast numbers into text with inline pictures, and draws the status log on the
 * wait screen. ShowWeather builds each text in the shared wide string ews, puts it into a control,
 * and opens a dialog with the control queue and the list of pictures its text uses. The dialog's
 * hook edchat_ghook hangs that list in the firmware's anchor on focus and frees it on destruction.
 * edchat_onkey moves itemnum and opens a new dialog instead of changing the open one. ews must be
 * allocated before ShowWeather, and setup_ICONS must have run for pictures to appear.
 */
#include "weather/display.h"

#include "platform/memory.h"
#include "platform/process.h"
#include "platform/text.h"
#include "weather/config.h"
#include "weather/connection.h"
#include "weather/cp1251.h"

#include <stdio.h>
#include <string.h>

namespace weather {

char *S_ICONS[kIcons];
int itemnum;
int wd_id;
WSHDR *ews;
RECT Canvas;
int MAINCSM_ID;

namespace {

// The position is the meaning: 0 to 3 are the cloud pictures by day, 4 to 10 are indexed directly
// by the precipitation code, 11 to 14 are the clouds at night, 15 and 16 are rain and snow at
// night. Inserting a name shifts every later index. Cloudiness 2 and 3 share one picture, by day
// and by night.
const char *const kIconFiles[kIcons] = {
    "1.png", "2.png",  "3.png", "3.png", "4.png", "5.png", "6.png", "7.png", "8.png",
    "0.png", "10.png", "9.png", "a.png", "b.png", "b.png", "c.png", "d.png",
};
// The first of four entries: cloudiness 0 to 3 is added to it.
constexpr int kNightCloudIcons = 11;
constexpr int kNightRainIcon = 15;
constexpr int kNightSnowIcon = 16;

const char *const kTimeOfDay[] = {"ночь"_1251, "утро"_1251, "день"_1251, "вечер"_1251};
const char *const kCloudiness[] = {"Ясно"_1251, "Малооблачно"_1251, "0блачно"_1251,
                                   "Пасмурно"_1251};
const char *const kWindDirection[] = {
    " сев."_1251,  " сев.-вост."_1251, " вост."_1251, " юго-вост."_1251,
    " южный"_1251, " юго-зап."_1251,   " зап."_1251,  " сев.-зап."_1251,
};
// Shown for a value that none of a table's names stands for.
const char kUnknownName[] = "?";
// Starts with a space like the direction names, because ShowWeather puts no space of its own after
// the wind label.
const char kUnknownDirection[] = " ?";

// The table's size is deduced from the array, so a longer table needs no change here. The index
// comes from the answer unchecked: wind direction 8, one past the eight names, gives the unknown
// text instead of a read outside the table.
template <size_t N>
const char *NameOf(const char *const (&names)[N], int index, const char *unknown) {
    return index >= 0 && index < static_cast<int>(N) ? names[index] : unknown;
}

// Windows-1251 to code page 866, for the bytes from 0x80 up; a result below 0x80 is taken as it is.
const uint8_t wintranslation[128] = {
    0x5F, 0x5F, 0x27, 0x5F, 0x22, 0x3A, 0x2B, 0x2B, 0x5F, 0x25, 0x5F, 0x3C, 0x5F, 0x5F, 0x5F, 0x5F,
    0x5F, 0x27, 0x27, 0x22, 0x22, 0x07, 0x2D, 0x2D, 0x5F, 0x54, 0x5F, 0x3E, 0x5F, 0x5F, 0x5F, 0x5F,
    0xFF, 0xF6, 0xF7, 0x5F, 0xFD, 0x83, 0xFE, 0x15, 0xF0, 0x63, 0xF2, 0x3C, 0xBF, 0x2D, 0x52, 0xF4,
    0xF8, 0x2B, 0x49, 0x69, 0xA3, 0xE7, 0x14, 0xFA, 0xF1, 0xFC, 0xF3, 0x3E, 0x5F, 0x5F, 0x5F, 0xF5,
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
};
// Code page 866 to UTF-16, for the bytes from 0x80 up, with look-alikes for its box-drawing
// characters as the phone's font shows them.
const uint16_t dos2unicode[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x002D, 0x002D, 0x002D, 0x00A6, 0x002B, 0x002B, 0x002B, 0x00AC, 0x00AC, 0x002B, 0x00A6, 0x00AC,
    0x002D, 0x002D, 0x002D, 0x00AC, 0x004C, 0x002B, 0x0054, 0x002B, 0x002D, 0x002B, 0x002B, 0x002B,
    0x004C, 0x0433, 0x002B, 0x0054, 0x002B, 0x003D, 0x002B, 0x002B, 0x002B, 0x0054, 0x0054, 0x004C,
    0x004C, 0x002B, 0x0433, 0x002B, 0x002B, 0x002D, 0x002B, 0x00A6, 0x002D, 0x00A6, 0x00A6, 0x002D,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2022, 0x00B7, 0x0076, 0x2116, 0x00A4, 0x00A6, 0x00A0,
};

// Both corners belong to the rectangle, hence the 1 taken from width and height.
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
const SOFTKEYSTAB menu_skt = {menu_sk, 3};

// The rectangle and the text are filled in by ShowWeather before each opening.
HEADER_DESC edchat_hdr = {{0, 0, 0, 0}, nullptr, 0, TEXT_NONE};
// Ties the dialog to its key handler and its event hook. The zero rectangle is replaced by
// ShowWeather, which knows the screen's size.
INPUTDIA_DESC edchat_desc = {
    1, edchat_onkey, edchat_ghook, edchat_locret, 0, &menu_skt, {0, 0, 0, 0}, 11, 100, 101, 0, 0, 2,
};

// A null link stays null, so this also ends a walk over the list.
PICTURE_NODE *NextNode(PICTURE_NODE *node) {
    // The entry is the node's first field: the address of one is the address of the other.
    return reinterpret_cast<PICTURE_NODE *>(node->entry.next);
}

// Appends a piece of text formatted into a buffer of the stack.
template <typename... Values> void AddFormatted(const char *format, Values... values) {
    // A piece longer than 255 bytes is cut. Formats and values are Windows-1251 bytes, which
    // ascii2ws_add converts.
    char text[256];
    snprintf(text, sizeof text, format, values...);
    ascii2ws_add(ews, text);
}

// The control takes the text and length that ews has at this moment, so the caller finishes the
// text first and truncates ews before starting the next one.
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

// No picture for the period and a picture that fails to load end the same way: nothing is
// appended, not even the space, and the text goes on without a gap.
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

// ---- the wait screen

void DrawWait() {
    // logbuf holds at most kLogSize - 1 bytes and a terminator, so the wide string has room for
    // the whole log.
    WSHDR *ws = fw_ws_alloc(kLogSize);
    // The log goes in as a value, so a percent sign in it is not read as a format.
    fw_ws_printf(ws, "%s", logbuf);
    fw_draw_text(ws, 2, 5, fw_screen_width() - 1, fw_screen_height() - 1, 11, 0,
                 fw_palette_color(0), fw_palette_color(23));
    fw_ws_free(ws);
}

// The frame covers the whole screen, so the log has to be drawn after it.
void OnRedraw(GUI *) {
    fw_draw_frame(1, 0, fw_screen_width() - 1, fw_screen_height() - 1, 0, 0, 0, fw_palette_color(0),
                  fw_palette_color(1));
    DrawWait();
}

void onCreate(GUI *gui, fw_malloc_function) {
    gui->state = 1;
}

void onClose(GUI *gui, fw_free_function) {
    gui->state = 0;
}

void onFocus(GUI *gui, fw_malloc_function, fw_free_function) {
    gui->state = 2;
    fw_keep_idle_away();
}

void onUnfocus(GUI *gui, fw_free_function) {
    // Steps back only from the focused state 2: a GUI already set to 0 by onClose is not raised to
    // 1 again.
    if (gui->state == 2)
        gui->state = 1;
}

// Every key event redraws, which also brings up log lines added since the last drawing. Only a
// press of the right soft key returns 1; its release and all other keys return 0.
int OnKey(GUI *, GUI_MSG *msg) {
    fw_redraw_now();
    return msg->gbsmsg->msg == KEY_PRESS && msg->gbsmsg->submess == KEY_SOFT_RIGHT ? 1 : 0;
}

// The GUI record itself was allocated by the process when it started and is given back here. Its
// canvas is the global Canvas, which is not freed.
void onDestroy(GUI *gui, fw_free_function free_function) {
    kill_data(gui, free_function);
}

int method8() {
    return 0;
}

int method9() {
    return 0;
}

} // namespace

// The entries are matched by position, so their order must stay that of GUI_METHODS.
const GUI_METHODS gui_methods = {
    OnRedraw, onCreate,  onClose, onFocus, onUnfocus, OnKey,
    nullptr,  onDestroy, method8, method9, nullptr,
};

void kill_data(void *p, fw_free_function free_function) {
    free_function(p);
}

// The caller owns the result and frees it with fw_free; it is null when memory runs out. A
// two-character folder without the separator and the name "1.png" need 2 + 1 + 5 + 1 = 9 bytes.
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
    // The extra byte copies the name's terminator, which ends the joined text.
    memcpy(end, name, name_length + 1);
    return text;
}

// Only null entries are filled, so a second call leaks nothing and tries again where an allocation
// failed.
void setup_ICONS() {
    for (int i = 0; i < kIcons; ++i)
        if (S_ICONS[i] == nullptr)
            S_ICONS[i] = MakeGlobalString(ICON_PATH, '\\', kIconFiles[i]);
}

void free_ICONS() {
    for (char *&path : S_ICONS) {
        fw_free(path);
        // Null marks the entry as empty for setup_ICONS and makes AddPicIfNotExist report no
        // picture instead of using a freed path.
        path = nullptr;
    }
}

int strcmp_nocase(const char *a, const char *b) {
    // Only the Latin letters a to z are folded; bytes from 0x80 up must match exactly.
    auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    for (;; ++a, ++b) {
        int difference =
            fold(static_cast<unsigned char>(*a)) - fold(static_cast<unsigned char>(*b));
        // One terminator test is enough: if just one text ends here, its zero byte already makes a
        // difference. "1.png" against "10.png" gives '.' - '0' = -2.
        if (difference != 0 || *a == '\0')
            return difference;
    }
}

// Goes through both tables. The byte 0xC0 becomes 0x80 in code page 866 and then U+0410; the
// degree sign 0xB0 becomes 0xF8 and then U+00B0. Bytes below 0x80 are appended unchanged.
void ascii2ws_add(WSHDR *ws, const char *text) {
    for (; *text; ++text) {
        auto byte = static_cast<unsigned char>(*text);
        if (byte < 0x80) {
            fw_ws_append_char(ws, byte);
            continue;
        }
        uint8_t dos = wintranslation[byte - 0x80];
        fw_ws_append_char(ws, dos < 0x80 ? dos : dos2unicode[dos - 0x80]);
    }
}

// Any time of day other than 0 counts as day. Cloudiness 2 gives index 2 by day and 11 + 2 = 13 at
// night.
int cloud_icon(const WEATH_PERIOD &period) {
    if (period.cloudiness < 0 || period.cloudiness > 3)
        return -1;
    return period.tod != 0 ? period.cloudiness : kNightCloudIcons + period.cloudiness;
}

// By day the code is itself the index, checked against the table because it comes from the answer.
// At night there are just two pictures: 4, 5 and 8 share the rain one, 6 and 7 the snow one, and
// the rest have none.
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

// Returns constant text that must not be freed. A certainty other than 0 or 1 gives the no-data
// line, even when the kind of precipitation is known.
const char *precipitation_text(const WEATH_PERIOD &period) {
    const char *const no_data = "Нет данных\n"_1251;
    int certain = period.rpower;
    switch (period.precipitation) {
    case 4:
        return certain == 0 ? "Возможен дождь\n"_1251 : certain == 1 ? "Дождь\n"_1251 : no_data;
    case 5:
        return certain == 0 ? "Возможен ливень\n"_1251 : certain == 1 ? "Ливень\n"_1251 : no_data;
    case 6:
    case 7:
        return certain == 0 ? "Возможен снег\n"_1251 : certain == 1 ? "Снег\n"_1251 : no_data;
    case 8:
        // A thunderstorm has its own certainty value; the other kinds use rpower.
        certain = period.spower;
        return certain == 0 ? "Возможна гроза\n"_1251 : certain == 1 ? "Гроза\n"_1251 : no_data;
    case 10:
        return "Без осадков\n"_1251;
    default:
        return no_data;
    }
}

// A node's code is fixed by its position, so nodes are added only at the end and none is removed
// while the dialog lives. The first picture gets 0xE12A, the second 0xE12B, and a file already
// listed gives its old code again without being loaded twice.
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
    // Loading comes before the node is made, so a failed load leaves the list as it was.
    IMAGE_RECORD *image = fw_load_picture(path, 0);
    if (image == nullptr)
        return -1;
    auto *node = static_cast<PICTURE_NODE *>(fw_malloc(sizeof(PICTURE_NODE)));
    size_t length = strlen(path);
    // The node keeps its own copy of the path, so it does not depend on S_ICONS, whose texts
    // free_ICONS releases.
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

// A dialog that is still open must be closed first, since wd_id is overwritten with the new id.
int ShowWeather() {
    void *queue = fw_control_queue_new(fw_malloc_address(), fw_free_address());
    PICTURE_NODE *list = nullptr;
    // ParseAnswer leaves the index 0 when the answer names no town. The message then shows the
    // configured TID, and the picture list stays null.
    if (town.index == 0) {
        fw_ws_truncate(ews, 0);
        AddFormatted("Информация о погоде в городе с ID %i отсутствует!"_1251, TID);
        AddControl(queue, 2, 4, 0);
    } else {
        // itemnum must be 0 to 3 here; edchat_onkey keeps it in that range.
        const WEATH_PERIOD &period = weath[itemnum];
        fw_ws_truncate(ews, 0);
        // For itemnum 0, day 5 and month 3 the line starts "< 1/4 5.03": the period is counted
        // from 1 and the month is padded to two digits.
        AddFormatted("< %i/4 %i.%02i, %s >", itemnum + 1, period.day, period.month,
                     NameOf(kTimeOfDay, period.tod, kUnknownName));
        AddControl(queue, 3, 2, EDIT_FLAG_DEFAULT);

        fw_ws_truncate(ews, 0);
        // The pictures are ordinary characters of the text, so they must be appended where they
        // are to appear, before the temperatures.
        AddPicture(&list, cloud_icon(period), true);
        AddPicture(&list, precipitation_icon(period), false);
        fw_ws_append_char(ews, '\n');
        AddFormatted("%i-%i°C\n%s: %i-%i°\n"_1251, period.temperature_min, period.temperature_max,
                     "Комфорт"_1251, period.heat_min, period.heat_max);
        AddFormatted("%i-%i %s\n", period.pressure_min, period.pressure_max, "мм.рт.ст"_1251);
        AddFormatted("%s\n", NameOf(kCloudiness, period.cloudiness, kUnknownName));
        ascii2ws_add(ews, precipitation_text(period));
        AddFormatted("%s%s %i-%i %s\n", "Ветер:"_1251,
                     NameOf(kWindDirection, period.wind_direction, kUnknownDirection),
                     period.wind_min, period.wind_max, "м/с"_1251);
        AddFormatted("%s: %i-%i%%\n", "Влажность"_1251, period.relwet_min, period.relwet_max);
        AddControl(queue, 1, 1, EDIT_FLAG_DEFAULT);
    }
    int width = fw_screen_width();
    int header = fw_header_height();
    edchat_hdr.rc = HeaderRect();
    edchat_hdr.text = reinterpret_cast<intptr_t>(town.name);
    // Leaves out the header and the soft key bar. With a height of 176 and both bars 20 high, the
    // dialog covers rows 21 to 155.
    fw_store_rect(&edchat_desc.rc, 0, header + 1, width - 1,
                  fw_screen_height() - fw_softkey_bar_height() - 1);
    // The list is handed over with the dialog: edchat_ghook frees it, so nothing here may free or
    // keep it.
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
        // The town's details are shown only in the state that follows a parsed answer.
        if (connect_state == 3) {
            char text[128];
            // With a name of 39 bytes and three numbers of 11 characters the text takes 102 bytes
            // and a terminator, so it fits whole.
            snprintf(text, sizeof text, "%s\nID города:%i\nДолгота:%i°\nШирота:%i°"_1251, town.name,
                     town.index, town.longitude, town.latitude);
            fw_message_box(0, text);
        }
        break;
    // At the first period itemnum stays as it is, and the same period is opened again. The old
    // dialog is closed first because ShowWeather replaces wd_id.
    case KEY_NAV_LEFT:
        if (itemnum > 0)
            --itemnum;
        fw_close_gui(wd_id, 1);
        ShowWeather();
        break;
    case KEY_NAV_RIGHT:
        if (itemnum < kPeriods - 1)
            ++itemnum;
        fw_close_gui(wd_id, 1);
        ShowWeather();
        break;
    }
    return 0;
}

// The anchor is shared, so this dialog's list hangs in it only between focus and its loss. A
// dialog without pictures sets it to null.
void edchat_ghook(GUI *gui, int cmd) {
    auto *list = static_cast<PICTURE_NODE *>(fw_dialog_user_pointer(gui));
    PICTURE_ANCHOR *anchor = fw_picture_anchor();
    if (cmd == GUI_EVENT_FOCUS) {
        anchor->first = list ? &list->entry : nullptr;
        fw_keep_idle_away();
    } else if (cmd == GUI_EVENT_UNFOCUS) {
        anchor->first = nullptr;
    } else if (cmd == GUI_EVENT_DESTROY) {
        // Text drawing must never find a list that is gone.
        if (list != nullptr && anchor->first == &list->entry)
            anchor->first = nullptr;
        while (list != nullptr) {
            // The link is read before the node that holds it is freed.
            PICTURE_NODE *next = NextNode(list);
            if (list->entry.image != nullptr) {
                // The pixels go before the image record, which holds the only pointer to them used
                // here.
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
