/*
 * Each upward call goes through a single global function pointer, so setting a hook replaces the
 * previous one, and the hook runs before the caller continues.
 */
#include "common/hooks.h"

namespace pelkan {

void (*downloads_changed_hook)() = nullptr;
void (*repaint_log_hook)() = nullptr;
void (*object_gone_hook)(const void *object) = nullptr;
void (*close_dialog_hook)() = nullptr;

void downloads_changed() {
    if (downloads_changed_hook)
        downloads_changed_hook();
}

void repaint_log() {
    if (repaint_log_hook)
        repaint_log_hook();
}

// Log's destructor calls this first, so its lines are still intact until the hook returns.
void object_gone(const void *object) {
    if (object_gone_hook)
        object_gone_hook(object);
}

void close_dialog() {
    if (close_dialog_hook)
        close_dialog_hook();
}

} // namespace pelkan
