// Sound, vibration, the phone's state, date and time, and short messages to the user.
#pragma once

#include "text.h"
#include "types.h"

// The sound player's options (0x4A): a 36-byte record.
struct PLAYFILE_OPT {
    uint16_t repeat_count; // 1: once
    uint16_t unknown0;
    uint32_t unknown1;
    uint32_t unknown2;
    uint32_t volume; // 0 to 6
    uint32_t unknown3;
    uint32_t unknown4; // 1
    uint32_t unknown5; // 1
    uint32_t unknown6;
    uint32_t unknown7; // 2
};

struct TDate {
    uint32_t year;
    uint8_t month;
    uint8_t day;
    uint16_t reserved;
};

struct TTime {
    uint8_t hour;
    uint8_t min;
    uint8_t sec;
    uint8_t millisec;
};

#ifdef __cplusplus
extern "C" {
#endif

// 0x4A: plays the WAV file folder + file (the folder ends with a backslash): RIFF/WAVE, PCM, 8 or
// 16 bits, one or two channels. When it has finished the player sends message `msg`, with the
// playback id as sub-message, to `receiver`: the interface task (every process) or a process id
// (the helper task has no mailbox and gets nothing). Returns a playback id, or 0 when the file is
// not a sound the phone can play.
int fw_play_file(int flags, const WSHDR *folder, const WSHDR *file, int receiver, int msg,
                 const PLAYFILE_OPT *options);
// 0x7C: sets the vibration motor's power, 0 (off) to 100; values outside are taken as the
// nearest end.
void fw_set_vibration(int power);
// 0x6E: non-zero while a voice call is in progress.
int fw_is_calling(void);
// 0x81FB: the address of the byte that is non-zero while the media player plays.
const char *fw_media_player_state(void);
// 0xB4: the phone's current date and time (local time); either pointer may be null. The phone
// gives whole seconds: millisec is 0.
void fw_get_date_time(TDate *date, TTime *time);
// 0x4E: shows a short message box with an 8-bit text; `error` MESSAGE_AS_ERROR shows it as an
// error.
#define MESSAGE_PLAIN 0
#define MESSAGE_AS_ERROR 1
void fw_show_message(int error, const char *text);
// 0x1F0: adds a line of 8-bit text to the firmware's trace, the record of what programs did that
// a developer reads afterwards; nothing is shown to the user.
void fw_trace_line(const char *text);

#ifdef __cplusplus
}
#endif
