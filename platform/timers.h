// Timers. The program owns the 16-byte record; the firmware keeps its state beside it. Periods are
// in ticks, 216 to the second. Callbacks run in the interface task and get the record's address.
#pragma once

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*fw_timer_callback)(GBSTMR *timer);

// 0x4D: starts (or restarts) a one-shot timer of `ticks` ticks.
void fw_start_timer(GBSTMR *timer, int ticks, fw_timer_callback callback);
// 0x144: stops a running timer; the record may be started again.
void fw_stop_timer(GBSTMR *timer);
// 0x18C: stops the timer and forgets the record.
void fw_delete_timer(GBSTMR *timer);
// 0x1A6: 1 while the timer runs, else 0.
int fw_timer_running(GBSTMR *timer);

#ifdef __cplusplus
}
#endif
