#include "ui/log_widget.h"

#include "common/lang_pack.h"
#include "common/text_helpers.h"
#include "platform/platform.h"
#include "ui/placing.h"
#include "ui/screen_records.h"

#include <stdio.h>
#include <string.h>

namespace pelkan {

LogWidget *LogWidget::Active = nullptr;

namespace {

// Red, green, blue, and the firmware's opacity.
const uint8_t clLOGWIDGETBG[4] = {0, 0, 0, 100};
const uint8_t clLOGWIDGETTEXT[4] = {255, 255, 255, 100};
const uint8_t clLOGWIDGETSCROLLBAR[4] = {255, 255, 255, 100};

constexpr int LOG_FONT = 11;
// The width of the sideways shift of one key press, in pixels.
constexpr int SHIFT_STEP = 50;

// Whether the line has a following / preceding line: numbers grow along the circle everywhere
// but at the step from the last line back to the first.
bool HasNext(const Log::LogLine *line) {
    return line->next->number > line->number;
}
bool HasPrev(const Log::LogLine *line) {
    return line->prev->number < line->number;
}

// The row that stands where lines were dropped, after the lines kept at a log's start: a new
// text of how many.
WSHDR *DroppedRow(const Log::LogLine *line) {
    char text[64];
    snprintf(text, sizeof text, lang_text(LANG_LOG_LINES_DROPPED), Log::DroppedAfter(line));
    WSHDR *ws = fw_ws_alloc(static_cast<int>(strlen(text)) + 2);
    ascii2ws(ws, text);
    return ws;
}

// The last line of the page that starts at `top` and has `rows` rows, a row for each line and
// one where lines were dropped; the log's last line when it ends sooner.
Log::LogLine *PageEnd(Log::LogLine *top, int rows) {
    Log::LogLine *bottom = top;
    int used = 1;
    while (HasNext(bottom)) {
        int more = (Log::DroppedAfter(bottom) > 0 ? 1 : 0) + 1;
        if (used + more > rows)
            break;
        used += more;
        bottom = bottom->next;
    }
    return bottom;
}

} // namespace

// The page starts as the first line alone; the first onRedraw stretches it to the height of the
// screen.
LogWidget::LogWidget(Log *log)
    : source(log), top(nullptr), bottom(nullptr), line_height(fw_font_height(LOG_FONT) + 2),
      x_offset(0), page_lines(0), focused(0), top_number(0), bottom_number(0) {
    Active = this;
    if (log) {
        fw_lock_scheduler();
        top = bottom = log->lines.First();
        fw_unlock_scheduler();
    }
    // Rounds down to whole rows: 200 pixels at 13 a row give 15 rows and leave 5 pixels over.
    page_lines = (canvas.y2 - canvas.y) / line_height;
    // A screen lower than one row still shows one.
    if (page_lines < 1)
        page_lines = 1;
    RememberNumbers();
}

// A newer viewer may have taken `Active` over by now, and its entry must survive the end of this
// one.
LogWidget::~LogWidget() {
    if (Active == this)
        Active = nullptr;
}

// Has to follow each change of `top` or `bottom`: with stale numbers KeepToHeldLines would take an
// ordinary scroll for a reused record and throw the page back to the oldest line.
void LogWidget::RememberNumbers() {
    top_number = top ? top->number : 0;
    bottom_number = bottom ? bottom->number : 0;
}

void LogWidget::KeepToHeldLines() {
    if (source == nullptr || top == nullptr)
        return;
    fw_lock_scheduler();
    // Records are reused oldest first after the kept ones, and a reused record gets a newer
    // number than any other: a page whose numbers changed starts again at the oldest of the
    // lines that are reused.
    if (top->number != top_number || bottom->number != bottom_number) {
        top = bottom = source->FirstReusable();
        RememberNumbers();
    }
    fw_unlock_scheduler();
}

// The address is compared and never followed, so the end of another download's log changes nothing
// here. Once `source` is null, scrolling and the enter key do nothing.
void LogWidget::LetGo(const void *object) {
    if (object == nullptr || object != source)
        return;
    source = nullptr;
    top = bottom = nullptr;
    RememberNumbers();
    Redraw();
}

void LogWidget::onRedraw() {
    fw_draw_rect(canvas.x, canvas.y, canvas.x2, canvas.y2, 0, nullptr, clLOGWIDGETBG);
    KeepToHeldLines();
    if (source == nullptr || top == nullptr) {
        WSHDR *ws = fw_ws_alloc(32);
        ascii2ws(ws, "No log...");
        fw_draw_text(ws, canvas.x, canvas.y, canvas.x2, canvas.y2, LOG_FONT, 0, clLOGWIDGETTEXT,
                     nullptr);
        fw_ws_free(ws);
        return;
    }
    // Lines that arrived since the last paint fill the page from below, until it is full.
    fw_lock_scheduler();
    bottom = PageEnd(top, page_lines);
    RememberNumbers();
    // Where the page stands among the lines held, by their places: the numbers jump where lines
    // were dropped, and the thumb shows what there is to scroll through.
    long long top_place = 0;
    long long bottom_place = 0;
    long long last_place = 0;
    for (Log::LogLine *line = source->lines.First();; line = line->next, ++last_place) {
        if (line == top)
            top_place = last_place;
        if (line == bottom)
            bottom_place = last_place;
        if (!HasNext(line))
            break;
    }
    fw_unlock_scheduler();

    int y = canvas.y;
    for (Log::LogLine *line = top;; line = line->next) {
        fw_draw_text_line(line->text, canvas.x, y, canvas.x2 - 6, y + line_height, x_offset + 1,
                          LOG_FONT, 0, fw_palette_color(line->color), nullptr);
        y += line_height;
        if (line == bottom)
            break;
        if (Log::DroppedAfter(line) > 0) {
            WSHDR *row = DroppedRow(line);
            fw_draw_text_line(row, canvas.x, y, canvas.x2 - 6, y + line_height, x_offset + 1,
                              LOG_FONT, 0, clLOGWIDGETTEXT, nullptr);
            fw_ws_free(row);
            y += line_height;
        }
    }
    fw_draw_line(canvas.x2 - 2, canvas.y + 1, canvas.x2 - 2, canvas.y2 - 1, 0,
                 clLOGWIDGETSCROLLBAR);
    long long total = last_place;
    if (total == 0)
        return;
    long long h = canvas.y2 - canvas.y - 2;
    int thumb_top = canvas.y + static_cast<int>(h * top_place / total) + 2;
    int thumb_bottom = canvas.y + static_cast<int>(h * bottom_place / total) - 1;
    fw_draw_rect(canvas.x2 - 3, thumb_top, canvas.x2 - 1, thumb_bottom, 0, nullptr,
                 clLOGWIDGETSCROLLBAR);
}

void LogWidget::onCreate() {}

void LogWidget::onFocus() {
    focused = 1;
}

void LogWidget::onUnFocus() {
    focused = 0;
}

// Needs a viewer made with `new`; nothing may touch the object after this call.
void LogWidget::onClose() {
    delete this;
}

// Returns 1 for the right soft key and the red key, 0 for the rest. Holding 2, 8, up or down turns
// a whole page where a short press moves one line; 4 and 6 turn a page either way.
int LogWidget::onKey(char key, int msg, short) {
    if (msg != KEY_PRESS && msg != KEY_LONG_PRESS)
        return 0;
    bool held = msg == KEY_LONG_PRESS;
    switch (static_cast<unsigned char>(key)) {
    case KEY_SOFT_RIGHT:
    case KEY_RED:
        return 1;
    case KEY_ENTER:
        KeepToHeldLines();
        if (source && top)
            (new LogInput())->Show(top, bottom, page_lines);
        break;
    case KEY_DIGIT_0 + 2:
    case KEY_NAV_UP:
        held ? PrevPage() : ScrollUp();
        break;
    case KEY_DIGIT_0 + 8:
    case KEY_NAV_DOWN:
        held ? NextPage() : ScrollDown();
        break;
    case KEY_DIGIT_0 + 4:
        PrevPage();
        break;
    case KEY_DIGIT_0 + 6:
        NextPage();
        break;
    case KEY_NAV_LEFT:
        // Stops at the left edge: from 100 the presses give 50, then 0, and 0 stays 0.
        x_offset = x_offset > SHIFT_STEP ? x_offset - SHIFT_STEP : 0;
        if (focused)
            fw_repaint();
        break;
    case KEY_NAV_RIGHT:
        x_offset += SHIFT_STEP;
        if (focused)
            fw_repaint();
        break;
    default:
        break;
    }
    return 0;
}

void LogWidget::Redraw() {
    if (focused)
        fw_repaint();
}

// Both ends move or neither does, so the number of rows on the page stays the same.
bool LogWidget::StepUp() {
    if (!HasPrev(top))
        return false;
    top = top->prev;
    bottom = bottom->prev;
    RememberNumbers();
    return true;
}

bool LogWidget::StepDown() {
    // The lock keeps the log from adding or reusing a line between the test and the move.
    fw_lock_scheduler();
    bool room = HasNext(bottom);
    if (room) {
        top = top->next;
        bottom = bottom->next;
        RememberNumbers();
    }
    fw_unlock_scheduler();
    return room;
}

void LogWidget::ScrollUp() {
    KeepToHeldLines();
    if (source == nullptr || top == nullptr)
        return;
    if (StepUp())
        Redraw();
}

void LogWidget::ScrollDown() {
    KeepToHeldLines();
    if (source == nullptr || top == nullptr)
        return;
    if (StepDown())
        Redraw();
}

void LogWidget::PrevPage() {
    KeepToHeldLines();
    if (source == nullptr || top == nullptr)
        return;
    for (int i = 0; i < page_lines; ++i)
        StepUp();
    Redraw();
}

void LogWidget::NextPage() {
    KeepToHeldLines();
    if (source == nullptr || top == nullptr)
        return;
    for (int i = 0; i < page_lines; ++i)
        StepDown();
    Redraw();
}

// ---- the text dialog of a page

namespace {

constinit DialogRecords loginput_records(loginput_onkey, loginput_ghook);

} // namespace

void LogInput::Show(Log::LogLine *top, Log::LogLine *bottom, int page_lines) {
    void *queue = fw_control_queue_new(fw_malloc_address(), fw_free_address());
    fw_lock_scheduler();
    bottom = PageEnd(top, page_lines);
    fw_unlock_scheduler();
    // The page's lines, and a line where lines were dropped between them.
    int length = 0;
    for (Log::LogLine *line = top;; line = line->next) {
        length += fw_ws_length(line->text) + 1;
        if (line == bottom)
            break;
        if (Log::DroppedAfter(line) > 0)
            length += 64;
    }
    WSHDR *ws = fw_ws_alloc(length);
    for (Log::LogLine *line = top;; line = line->next) {
        fw_ws_append(ws, line->text);
        if (line == bottom)
            break;
        if (Log::DroppedAfter(line) > 0) {
            WSHDR *row = DroppedRow(line);
            fw_ws_append(ws, row);
            fw_ws_insert_char(ws, '\n', fw_ws_length(ws) + 1);
            fw_ws_free(row);
        }
    }
    EDITCONTROL control;
    EDITC_OPTIONS options;
    fw_control_prepare(&control);
    fw_control_options_prepare(&options);
    fw_control_options_set_font(&options, 1);
    fw_control_construct(&control, EDIT_TYPE_TEXT, EDIT_FLAG_DEFAULT, ws, length);
    fw_control_set_options(&control, &options);
    fw_control_queue_add(queue, &control);
    fw_ws_free(ws);
    DialogRecords &records = loginput_records;
    patch_header(&records.header, nullptr, text_word(lang_text(LANG_VIEW_LOG)));
    patch_input(&records.desc);
    records.softkeys.keys[0].label = text_word(kOkLabel);
    fw_create_input_dialog(&records.desc, &records.header, queue, DIALOG_FREES_QUEUE, this);
}

int LogInput::onKey(GUI *, GUI_MSG *) {
    return 0;
}

void LogInput::gHook(GUI *gui, int cmd) {
    // The right soft key would become the editor's "Clear" over the text: it keeps the table's
    // record instead, so that either soft key leaves the dialog and nothing is erased.
    if (cmd == GUI_EVENT_REDRAW)
        fw_dialog_set_softkey(gui, &loginput_records.softkeys.keys[1], SOFTKEY_POSITION_RIGHT);
    if (cmd == GUI_EVENT_DESTROY)
        delete this;
}

} // namespace pelkan
