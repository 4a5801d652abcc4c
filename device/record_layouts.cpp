// The records the firmware and the programs share, as the phone lays them out, checked where
// pointers are 32 bits wide: the device build compiles this file, so images whose records the
// firmware would misread do not build. The configuration blocks, stored in files, are checked
// where they are defined, in every build, and so is the weather program's 44-byte process record.
#include "core/daemon.h"
#include "net/dnr.h"
#include "platform/platform.h"
#include "weather/connection.h"
#include "weather/parser.h"

#include <stddef.h>

static_assert(sizeof(void *) == 4, "the records below are the phone's, with 32-bit pointers");

// Messages and inter-process records.
static_assert(sizeof(GBS_MSG) == 20);
static_assert(offsetof(GBS_MSG, msg) == 4 && offsetof(GBS_MSG, submess) == 8);
static_assert(offsetof(GBS_MSG, data0) == 12 && offsetof(GBS_MSG, data1) == 16);
static_assert(sizeof(IPC_REQ) == 12);
static_assert(offsetof(IPC_REQ, name_from) == 4 && offsetof(IPC_REQ, data) == 8);
static_assert(offsetof(pelkan::INSTANCE_PAYLOAD, instance_id) == 0);
static_assert(offsetof(pelkan::INSTANCE_PAYLOAD, instance_flag) == 4);

// Wide strings: the header inside a process descriptor.
static_assert(sizeof(WSHDR) == 20);
static_assert(offsetof(WSHDR, marker1) == 4 && offsetof(WSHDR, marker2) == 8);
static_assert(offsetof(WSHDR, maxlen) == 16 && offsetof(WSHDR, unknown) == 18);

// Processes: the 76-byte descriptor, the 40-byte record, the idle screen's GUI at byte 44 of its
// record and the words of the process-queue root.
static_assert(sizeof(CSM_DESC) == 76);
static_assert(offsetof(CSM_DESC, onMessage) == 0 && offsetof(CSM_DESC, onCreate) == 4);
static_assert(offsetof(CSM_DESC, reserved) == 8 && offsetof(CSM_DESC, onClose) == 24);
static_assert(offsetof(CSM_DESC, datasize) == 28 && offsetof(CSM_DESC, statesize) == 32);
static_assert(offsetof(CSM_DESC, states) == 36 && offsetof(CSM_DESC, name) == 40);
static_assert(offsetof(CSM_DESC, iconbar_signature) == 60);
static_assert(offsetof(CSM_DESC, iconbar_hook) == 68 && offsetof(CSM_DESC, owner) == 72);
static_assert(sizeof(CSM_RAM) == 40);
static_assert(offsetof(CSM_RAM, constr) == 8 && offsetof(CSM_RAM, id) == 12);
static_assert(offsetof(CSM_RAM, state) == 16 && offsetof(CSM_RAM, unk1) == 20);
static_assert(offsetof(IDLE_CSM, gui_id) == 44);
static_assert(offsetof(CSM_ROOT, idle_process_id) == 4 && offsetof(CSM_ROOT, csm_q) == 8);

// Timers: the record the program owns, and the resolver's, which is a timer and its request.
static_assert(sizeof(GBSTMR) == 16);
static_assert(sizeof(pelkan::DNR_TMR) == 20 && offsetof(pelkan::DNR_TMR, owner) == 16);

// Files.
static_assert(sizeof(FSTATS) == 40 && offsetof(FSTATS, size) == 4);

// Sockets and the resolver's answer.
static_assert(sizeof(SOCK_ADDR) == 16);
static_assert(offsetof(SOCK_ADDR, port) == 2 && offsetof(SOCK_ADDR, address) == 4);
static_assert(offsetof(DNR_ANSWER, addresses) == 12);

// Screens: a program's own GUI record (its free function at byte 32), and the canvas at byte 24
// of a full-screen GUI's item data.
static_assert(sizeof(GUI) == 52);
static_assert(offsetof(GUI, canvas) == 0 && offsetof(GUI, methods) == 4);
static_assert(offsetof(GUI, item_list_free) == 32);
static_assert(offsetof(GUI_ITEM_DATA, canvas) == 24);

// Sound, date and time.
static_assert(sizeof(PLAYFILE_OPT) == 36);
static_assert(offsetof(PLAYFILE_OPT, unknown1) == 4 && offsetof(PLAYFILE_OPT, volume) == 12);
static_assert(offsetof(PLAYFILE_OPT, unknown4) == 20 && offsetof(PLAYFILE_OPT, unknown5) == 24);
static_assert(offsetof(PLAYFILE_OPT, unknown7) == 32);
static_assert(offsetof(TDate, month) == 4 && offsetof(TDate, day) == 5);
static_assert(offsetof(TTime, min) == 1 && offsetof(TTime, sec) == 2);

// The weather program's fixed buffers and its town record.
static_assert(sizeof(weather::buf) == 16384 && sizeof(weather::req_buf) == 256);
static_assert(sizeof(weather::logbuf) == 1024);
static_assert(sizeof(weather::TOWN_INFO::name) == 40);
