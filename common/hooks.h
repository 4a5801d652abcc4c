// The few calls that go upward by the design: tell the screens that the downloads changed,
// repaint the log viewer, tell the screens that what they show is going away, and close the
// dialog process. The layer that owns each sets its hook; the layers below call it through the
// functions here, which do nothing while the hook is unset (a layer used on its own).
#pragma once

namespace pelkan {

extern void (*downloads_changed_hook)();
extern void (*repaint_log_hook)();
extern void (*object_gone_hook)(const void *object);
extern void (*close_dialog_hook)();

// Something the downloads list shows has changed: the list, when it is shown, redraws itself.
void downloads_changed();
// Asks the log viewer, when it is open, to repaint.
void repaint_log();
// A download or a log is about to be destroyed: a screen that shows it lets go of it (the
// screens keep plain pointers, as the registry lists downloads without owning them).
void object_gone(const void *object);
// A download was added from the dialog with "Close GUI after add" set: the dialog process closes.
void close_dialog();

} // namespace pelkan
