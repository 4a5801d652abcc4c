/*
 * Sounds and vibration run independently here. A sound passes a row of checks, then its symbolic
 * path is expanded, split into folder and file, and handed to the phone's player as two wide
 * strings. A vibration is switched on together with a timer, whose callback switches it off.
 */
#include "common/notify.h"

#include "common/config.h"
#include "common/paths.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/notify.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/timers.h"

#include <string.h>

namespace pelkan {

GBSTMR VibraTimer;

namespace {

constexpr int kVibraTicks = 72; // a third of a second
constexpr int kPlayFlags = 0x10;
// The player's wide strings hold 128 characters; a longer part gets a string of its own size.
constexpr int kSoundNameLength = 128;

// The explicit length lets the front part of a longer text be converted, though no terminator
// follows it. The caller frees the result with fw_ws_free.
WSHDR *wide_copy(const char *text, size_t length) {
    int room = length < kSoundNameLength ? kSoundNameLength : static_cast<int>(length);
    WSHDR *ws = fw_ws_alloc(room);
    fw_str_to_ws(ws, text, static_cast<int>(length));
    return ws;
}

} // namespace

int IsMediaActive() {
    // A null state and an empty one both count as not playing.
    const char *state = fw_media_player_state();
    return state != nullptr && *state != 0 ? 1 : 0;
}

void Play_Sound(const char *path) {
    if (fw_is_calling())
        return;
    if (IsMediaActive() == 1)
        return;
    if (CFG_SOUNDS_VOLUME == 0)
        return;
    char *full_path = getSymbolicPath(path);
    FSTATS stats;
    unsigned int err;
    if (fw_file_stats(full_path, &stats, &err) == -1) {
        fw_free(full_path);
        return;
    }
    // The folder part keeps its last backslash: 4:\Sounds\a.wav splits into 10 characters of
    // folder and a.wav.
    const char *slash = strrchr(full_path, '\\');
    const char *file_name = slash ? slash + 1 : full_path;
    size_t folder_length = static_cast<size_t>(file_name - full_path);
    WSHDR *folder = wide_copy(full_path, folder_length);
    WSHDR *file = wide_copy(file_name, strlen(file_name));

    PLAYFILE_OPT options;
    memset(&options, 0, sizeof options);
    options.repeat_count = 1;
    options.volume = static_cast<uint32_t>(CFG_SOUNDS_VOLUME);
    options.unknown4 = 1;
    options.unknown5 = 1;
    options.unknown7 = 2;
    fw_play_file(kPlayFlags, folder, file, fw_current_task(), MSG_PLAYER_DONE, &options);

    fw_ws_free(folder);
    fw_ws_free(file);
    fw_free(full_path);
}

void StartVibra() {
    int power = CFG_VIBRA_POWER;
    // With power 0 the timer is not started either.
    if (power == 0)
        return;
    fw_set_vibration(power);
    fw_start_timer(&VibraTimer, kVibraTicks, StopVibra);
}

void StopVibra(GBSTMR *) {
    fw_set_vibration(0);
}

} // namespace pelkan
