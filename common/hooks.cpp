/*
 * Holds the hook pointers, null from the start, and the functions that test them on each call, so
 * a hook can be set or cleared at run time.
 */
#include "common/hooks.h"

namespace pelkan {

void (*refresh_list_hook)() = nullptr;
void (*save_queue_hook)() = nullptr;
void (*repaint_log_hook)() = nullptr;
void (*object_gone_hook)(const void *object) = nullptr;

void refresh_list() {
    if (refresh_list_hook)
        refresh_list_hook();
}

void save_queue_later() {
    if (save_queue_hook)
        save_queue_hook();
}

void repaint_log() {
    if (repaint_log_hook)
        repaint_log_hook();
}

void object_gone(const void *object) {
    if (object_gone_hook)
        object_gone_hook(object);
}

} // namespace pelkan
