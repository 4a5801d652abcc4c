// The sound player: plays WAV files the phone can read (RIFF/WAVE, PCM). There is no loudspeaker
// here, so playing means checking the file, noting it in the trace and, once the sound's length
// has passed on the phone's clock, sending the message the caller asked for.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace phone {

class FileSystem;
class Kernel;
class Trace;

struct WavInfo {
    int channels = 0;
    int sample_rate = 0;
    int bits_per_sample = 0;
    uint64_t data_bytes = 0;
    // Length of the sound in phone ticks.
    uint64_t ticks() const;
};

// Reads the head of a WAV file at a host path; false with the reason when the phone cannot play
// it.
bool ReadWavInfo(const std::string &host_path, WavInfo &info, std::string &why);

class SoundPlayer {
  public:
    SoundPlayer(Kernel &kernel, FileSystem &files, Trace &trace)
        : kernel_(kernel), files_(files), trace_(trace) {}
    ~SoundPlayer();

    // Plays the 8-bit phone path; returns the playback id (never 0), or 0 with the reason traced.
    // When the sound has finished, `done_message` goes to `receiver`: the interface task (every
    // process) or a process id; the helper task has no mailbox, so it gets nothing.
    int Play(const std::string &phone_path, int volume, int receiver, int done_message);
    int playing() const { return static_cast<int>(playbacks_.size()); }

  private:
    struct Playback {
        GBSTMR timer; // first: the kernel hands this address back
        SoundPlayer *owner;
        int id;
        int receiver;
        int done_message;
    };
    static void Finished(GBSTMR *timer);

    Kernel &kernel_;
    FileSystem &files_;
    Trace &trace_;
    std::map<int, std::unique_ptr<Playback>> playbacks_;
    int next_id_ = 1;
};

} // namespace phone
