// The log viewer, as far as the log needs it: the viewer that is open, asked to repaint when a
// line arrives.
#pragma once

namespace pelkan {

// FIXME: placeholder until the log viewer is built; the viewer replaces this class with its own
// (keeping `Active` and `Redraw`). Until then no viewer is ever open.
class LogWidget {
  public:
    // The viewer that is open, or null.
    static inline LogWidget *Active = nullptr;
    // Repaints the viewer's screen when it has the focus.
    void Redraw() {}
};

// The log's repaint hook: the open viewer, if any, repaints.
inline void repaint_log_viewer() {
    if (LogWidget::Active)
        LogWidget::Active->Redraw();
}

} // namespace pelkan
