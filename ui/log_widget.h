// The log viewer: one download's log full screen, a line per row in its colour on black, with a
// scrollbar; scrolled by line and page, shifted sideways, and the page's lines shown in full in a
// text dialog.
#pragma once

#include "common/log.h"
#include "ui/abstract_gui.h"
#include "ui/screen_records.h"

namespace pelkan {

class LogWidget : public AbstractGUI {
  public:
    // A viewer on `log` (none allowed: it then says "No log..."); the caller calls Create().
    explicit LogWidget(Log *log);
    ~LogWidget() override;

    void onRedraw() override;
    void onCreate() override;
    void onFocus() override;
    void onUnFocus() override;
    void onClose() override;
    int onKey(char key, int msg, short keys) override;

    // Repaints the screen while the viewer has the focus.
    void Redraw();
    void ScrollUp();
    void ScrollDown();
    void PrevPage();
    void NextPage();
    // The log is being destroyed: the viewer keeps nothing of it and says "No log...".
    void LetGo(const void *object);

    // The viewer that is open, or null.
    static LogWidget *Active;

    Log *source;
    Log::LogLine *top;
    Log::LogLine *bottom;
    int line_height;
    int x_offset;
    int page_lines;
    int focused;
    // The numbers `top` and `bottom` had when the viewer took them: a log that is full reuses
    // its oldest records for new lines, and a changed number tells that the line is gone.
    int top_number;
    int bottom_number;

  private:
    // Moves the page to the oldest line still held when its lines were reused meanwhile.
    void KeepToHeldLines();
    // One step of ScrollUp / ScrollDown without the repaint; false when there was no room.
    bool StepUp();
    bool StepDown();
    // Notes the numbers of `top` and `bottom` as they are now.
    void RememberNumbers();
};

// The "View log" text dialog: the lines of a page in full.
class LogInput {
  public:
    void Show(Log::LogLine *top, Log::LogLine *bottom, int page_lines);
    // The keys go to the firmware: either soft key closes the dialog.
    int onKey(GUI *gui, GUI_MSG *msg);
    void gHook(GUI *gui, int cmd);
};

inline constexpr INPUTDIA_ONKEY loginput_onkey = DialogKeyHook<LogInput, &LogInput::onKey>;
inline constexpr INPUTDIA_GHOOK loginput_ghook = DialogEventHook<LogInput, &LogInput::gHook>;

// The log's repaint hook: the open viewer, if any, repaints.
inline void repaint_log_viewer() {
    if (LogWidget::Active)
        LogWidget::Active->Redraw();
}

} // namespace pelkan
