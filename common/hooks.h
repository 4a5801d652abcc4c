// The few calls that go upward by the design: redraw the downloads list, save the queue file,
// repaint the log viewer, and tell the screens that what they show is going away. The layer that
// owns each sets its hook; the layers below call it through the functions here, which do nothing
// while the hook is unset (a layer used on its own).
#pragma once

namespace pelkan {

extern void (*refresh_list_hook)();
extern void (*save_queue_hook)();
extern void (*repaint_log_hook)();
extern void (*object_gone_hook)(const void *object);

// Asks the downloads list, when it is shown, to redraw itself.
void refresh_list();
// Queues a save of the queue file to the helper task.
void save_queue_later();
// Asks the log viewer, when it is open, to repaint.
void repaint_log();
// A download or a log is about to be destroyed: a screen that shows it lets go of it (the
// screens keep plain pointers, as the registry lists downloads without owning them).
void object_gone(const void *object);

} // namespace pelkan
