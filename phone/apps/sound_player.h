// The sound player: plays WAV files the phone can read (RIFF/WAVE, PCM): it checks the file, notes
// it in the trace, hands the samples to the loudspeaker when the phone has one (a window's sound
// output) and, once the sound's length has passed on the phone's clock, sends the message the
// caller asked for.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace phone {

class FileSystem;
class Kernel;
class Trace;

struct WavInfo {
    int channels = 0;
    int sample_rate = 0;
    int bits_per_sample = 0;
    uint64_t data_bytes = 0;
    uint64_t data_offset = 0; // where the samples start in the file
    // Length of the sound in phone ticks.
    uint64_t ticks() const;
};

// Reads the head of a WAV file at a host path; false with the reason when the phone cannot play
// it.
bool ReadWavInfo(const std::string &host_path, WavInfo &info, std::string &why);

// A sound as a loudspeaker takes it: signed 16-bit samples, the channels interleaved.
struct Sound {
    int channels = 0;
    int sample_rate = 0;
    std::vector<int16_t> samples;
};

// Reads the samples of a file whose head ReadWavInfo read into `info`; false when the file can no
// longer be read.
bool ReadWavSound(const std::string &host_path, const WavInfo &info, Sound &sound);

// Where sounds are heard.
class SoundOutput {
  public:
    virtual ~SoundOutput() = default;
    // Starts the sound now, over whatever plays already, at the phone's volume: 0 (silent) to 6.
    virtual void Play(const Sound &sound, int volume) = 0;
};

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
    // The loudspeaker, which outlives the phone; none (headless) plays nothing.
    void SetOutput(SoundOutput *output) { output_ = output; }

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
    SoundOutput *output_ = nullptr;
};

} // namespace phone
