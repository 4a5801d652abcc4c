// Records that the firmware and the programs share. In-memory records keep the firmware's field
// order; pointers are as wide as the host's, so on the host only records stored in files are
// checked by size. device/record_layouts.cpp checks every size and offset the phone states, where
// pointers are 32 bits wide.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The interface task: process handlers, GUI callbacks, key input and timer callbacks run here.
#define MMI_TASK_ID 0x4209
// The helper task: runs the jobs queued with the helper-job service, first in, first out.
#define HELPER_TASK_ID 0x4407

// Message codes that the firmware delivers.
#define MSG_IPC 0xDEB0
#define MSG_NETWORK_EVENT 0xDEAE
#define MSG_RECONFIGURE 0xDEAF
#define MSG_GUI_DESTROYED 0x640E
// Sent by the sound player to the task that started a sound when it has finished.
#define MSG_PLAYER_DONE 0x70BC

// A firmware message. The data words carry either a pointer or a plain number.
struct GBS_MSG {
    int pid_from;
    int msg;
    int submess;
    void *data0;
    void *data1;
};

// The firmware's wide string: wsbody[0] holds the length, wsbody[1..length] the characters.
struct WSHDR {
    uint16_t *wsbody;
    uint32_t marker1; // 0x55AACCCC
    uint32_t marker2; // 0x3333AA55
    uint32_t reserved;
    uint16_t maxlen;
    uint16_t unknown;
};

#define WSHDR_MARKER1 0x55AACCCCu
#define WSHDR_MARKER2 0x3333AA55u

struct CSM_RAM;

// A process descriptor: the handlers and sizes from which the firmware creates a process.
struct CSM_DESC {
    int (*onMessage)(CSM_RAM *, GBS_MSG *);
    void (*onCreate)(CSM_RAM *);
    uintptr_t reserved[4];
    void (*onClose)(CSM_RAM *);
    int datasize;
    int statesize;
    const int *states;
    WSHDR name;                // the process name shown by the task manager
    char iconbar_signature[8]; // "IconBar" when the process offers an icon-bar hook
    void (*iconbar_hook)(short *);
    void *owner; // back-pointer to the program's process object
};

// The process record that the firmware allocates for a running process (40 bytes on the phone);
// a process asks for a longer one (CSM_DESC.datasize) to keep its own words after it.
struct CSM_RAM {
    CSM_RAM *next;
    CSM_RAM *prev;
    const CSM_DESC *constr;
    int id;
    int state; // 0 running; the program sets -3 to ask the firmware to close the process
    int unk1;
    int unk2;
    void *gui_ll_first; // the process's GUIs, as the firmware keeps them
    void *gui_ll_last;
    int unk3;
};

// The idle screen's process record (CSM_ROOT.idle_process_id names the process): the GUI it shows
// is the word at byte 44 on the phone.
struct IDLE_CSM {
    CSM_RAM csm;
    int reserved;
    int gui_id;
};

#define CSM_STATE_CLOSE -3

// The process queue, reached through the process-queue root.
struct CSM_QUEUE {
    CSM_RAM *first;
    CSM_RAM *last;
    // The process handling a message; a new process is placed directly above it (none: on top).
    CSM_RAM *current_msg_processing_csm;
};

struct CSM_ROOT {
    int reserved;
    int idle_process_id; // the idle screen's process
    CSM_QUEUE *csm_q;
};

// Inter-process record, passed by pointer as the first data word of message 0xDEB0.
struct IPC_REQ {
    const char *name_to;
    const char *name_from;
    void *data;
};

// A timer record that the program owns; the firmware keeps its state beside it.
struct GBSTMR {
    int param0;
    int param1;
    int param2;
    int param3;
};

#define TICKS_PER_SECOND 216
