// Processes, messages, tasks and the scheduler lock.
#pragma once

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

// 0x107: creates a process from a descriptor (copied by the caller, kept by the firmware until the
// close handler returns). Returns the new id. The create handler runs once creation has returned,
// before the process receives any message, so the id is known to it.
int fw_create_process(const CSM_DESC *descriptor, void *scratch, int flags);
// 0x1FC: asks the firmware to close the process with that id; its close handler runs at the next
// step of the interface task. Unknown ids are ignored.
void fw_close_process(int id);
// 0x108: the record of the process with that id, or null.
CSM_RAM *fw_find_process(int id);
// 0x8106: the process-queue root.
CSM_ROOT *fw_process_root(void);
// 0x100: queues a message for the task `task`. To the interface task 0x4209 it reaches every
// process, in the order messages were sent; to a process id, that process only.
void fw_send_message(int task, int msg, int submess, void *data0, void *data1);
// 0x145: the id of the task that is running: 0x4209 or the helper task.
int fw_current_task(void);
// 0x171: queues `job(first, second)` to run in the helper task after the jobs already queued.
typedef void (*fw_helper_job)(void *first, void *second);
void fw_run_in_helper(fw_helper_job job, void *first, void *second);
// 0x146 / 0x147: the scheduler lock. It nests; nothing is preempted while it is held.
void fw_lock_scheduler(void);
void fw_unlock_scheduler(void);

#ifdef __cplusplus
}
#endif
