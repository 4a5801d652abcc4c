/*
 * Plays PCM WAV files against the phone's clock. Play has ReadWavInfo check the head and find the
 * samples, has ReadWavSound load them only when there is a loudspeaker, and starts a kernel timer
 * for the sound's length. That timer alone ends a playback: Finished drops it from the map and
 * sends the caller's message, so programs see the same course with or without a loudspeaker.
 */
#include "phone/apps/sound_player.h"

#include "phone/fs/file_system.h"
#include "phone/kernel/clock.h"
#include "phone/kernel/kernel.h"
#include "phone/kernel/trace.h"
#include "phone/text/charset.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace phone {

namespace {

// The chunks before the sound data are small; a file that hides its format further away is not
// a sound file the phone reads.
constexpr std::streamoff kLongestHead = 1 << 16;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Put together byte by byte, since WAV numbers are little-endian whatever the host's order is and
// may lie at any address.
uint32_t Word32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Word16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

} // namespace

// Rounded up, so that the end is not announced before the last sample is due. Mono 16-bit sound at
// 8000 Hz takes 16000 bytes a second, so 16001 bytes last longer than kTicksPerSecond. A WavInfo
// not filled in gives 0 instead of a division by zero.
uint64_t WavInfo::ticks() const {
    uint64_t bytes_per_second = static_cast<uint64_t>(sample_rate) * channels *
                                static_cast<uint64_t>((bits_per_sample + 7) / 8);
    if (bytes_per_second == 0)
        return 0;
    return (data_bytes * kTicksPerSecond + bytes_per_second - 1) / bytes_per_second;
}

// Walks the chunks until the sound data is found, skipping those it does not know. On failure
// `why` is set, but `info` may already hold part of the format.
bool ReadWavInfo(const std::string &host_path, WavInfo &info, std::string &why) {
    struct stat status {};
    if (host_path.empty() || ::stat(host_path.c_str(), &status) != 0) {
        why = "no such file";
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        why = "not a file";
        return false;
    }
    std::ifstream in(host_path, std::ios::binary);
    unsigned char riff[12];
    if (!in.read(reinterpret_cast<char *>(riff), sizeof riff) ||
        std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        why = "not a RIFF/WAVE file";
        return false;
    }
    bool have_format = false;
    for (;;) {
        unsigned char chunk[8];
        if (in.tellg() > kLongestHead || !in.read(reinterpret_cast<char *>(chunk), sizeof chunk)) {
            why = have_format ? "no data chunk" : "no fmt chunk";
            return false;
        }
        uint32_t size = Word32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // Zeroed because the common form has only 16 bytes; at most 40 are read, enough to
            // reach the sub-format at offset 24.
            unsigned char format[40] = {};
            if (size < 16 || !in.read(reinterpret_cast<char *>(format),
                                      std::min<std::streamsize>(size, sizeof format))) {
                why = "broken fmt chunk";
                return false;
            }
            uint16_t tag = Word16(format);
            // The extensible form names its real format in the first word of its sub-format.
            if (tag == kFormatExtensible && size >= 40)
                tag = Word16(format + 24);
            if (tag != kFormatPcm) {
                why = "not PCM (format " + std::to_string(tag) + ")";
                return false;
            }
            info.channels = Word16(format + 2);
            info.sample_rate = static_cast<int>(Word32(format + 4));
            info.bits_per_sample = Word16(format + 14);
            // A rate too large for int has turned negative in the cast and fails the lower bound.
            // ReadWavSound relies on these limits: a sample is one or two bytes, and there is at
            // least one channel.
            if (info.channels < 1 || info.channels > 2 || info.sample_rate < 1000 ||
                info.sample_rate > 192000 ||
                (info.bits_per_sample != 8 && info.bits_per_sample != 16)) {
                why = "unsupported PCM (" + std::to_string(info.channels) + " channels, " +
                      std::to_string(info.sample_rate) + " Hz, " +
                      std::to_string(info.bits_per_sample) + " bits)";
                return false;
            }
            have_format = true;
            // Skips what was not read of the chunk, and the padding byte after an odd length: size
            // 50 leaves 10 bytes to skip, size 17 leaves 1, size 16 none.
            in.seekg(static_cast<std::streamoff>(size + (size & 1)) -
                         std::min<std::streamoff>(size, sizeof format),
                     std::ios::cur);
            continue;
        }
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_format) {
                why = "no fmt chunk";
                return false;
            }
            // A length past the end of the file is cut to what the file holds.
            std::streamoff here = in.tellg();
            // With 1000 bytes left in the file, a stated length of 5000 becomes 1000.
            std::streamoff rest = static_cast<std::streamoff>(status.st_size) - here;
            info.data_bytes = static_cast<uint64_t>(std::min<std::streamoff>(size, rest));
            info.data_offset = static_cast<uint64_t>(here);
            return true;
        }
        in.seekg(static_cast<std::streamoff>(size) + (size & 1), std::ios::cur);
    }
}

bool ReadWavSound(const std::string &host_path, const WavInfo &info, Sound &sound) {
    int sample_bytes = info.bits_per_sample / 8;
    // Whole frames only: a last frame cut short is not a sound.
    uint64_t frame_bytes = static_cast<uint64_t>(sample_bytes) * info.channels;
    // 16-bit stereo has frames of 4 bytes, so 4003 bytes of data are cut to 4000, which makes 2000
    // samples.
    uint64_t bytes = frame_bytes == 0 ? 0 : info.data_bytes - info.data_bytes % frame_bytes;
    std::vector<unsigned char> data(bytes);
    std::ifstream in(host_path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(info.data_offset));
    // A file that has become shorter since its head was read fails here, before `sound` is
    // changed.
    if (!in || !in.read(reinterpret_cast<char *>(data.data()), static_cast<std::streamsize>(bytes)))
        return false;
    sound.channels = info.channels;
    sound.sample_rate = info.sample_rate;
    sound.samples.resize(bytes / static_cast<uint64_t>(sample_bytes));
    // For 8-bit data, byte 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
    for (size_t i = 0; i < sound.samples.size(); ++i)
        // 8-bit samples are unsigned around 128; 16-bit ones signed, little-endian.
        sound.samples[i] = sample_bytes == 1 ? static_cast<int16_t>((data[i] - 128) * 256)
                                             : static_cast<int16_t>(Word16(data.data() + 2 * i));
    return true;
}

// The kernel was given the addresses of timers inside the playbacks, which are freed next; one
// left running would call Finished on freed memory.
SoundPlayer::~SoundPlayer() {
    for (auto &entry : playbacks_)
        kernel_.StopTimer(&entry.second->timer);
}

int SoundPlayer::Play(const std::string &phone_path, int volume, int receiver, int done_message) {
    std::string shown = CharsetToUtf8(phone_path);
    WavInfo info;
    std::string why;
    std::string host = files_.HostPath(phone_path);
    if (!ReadWavInfo(host, info, why)) {
        trace_.Add("sound", "refused " + shown + ": " + why);
        return 0;
    }
    int id = next_id_++;
    if (next_id_ <= 0)
        next_id_ = 1;
    trace_.Add("sound", "play " + shown + " volume " + std::to_string(volume));
    Sound sound;
    // If the samples cannot be read, the playback still runs its time in silence and its message
    // is still sent. The trace above shows the volume as asked, before it is clamped.
    if (output_ && ReadWavSound(host, info, sound))
        output_->Play(sound, std::clamp(volume, 0, 6));
    // Allocated on its own, so that the timer's address stays the same while other playbacks come
    // and go in the map.
    auto playback = std::make_unique<Playback>();
    playback->timer = GBSTMR{};
    playback->owner = this;
    playback->id = id;
    playback->receiver = receiver;
    playback->done_message = done_message;
    kernel_.StartTimer(&playback->timer, info.ticks(), Finished);
    playbacks_[id] = std::move(playback);
    return id;
}

void SoundPlayer::Finished(GBSTMR *timer) {
    auto *playback = reinterpret_cast<Playback *>(timer);
    SoundPlayer *self = playback->owner;
    // Copied out first: the erase below frees the playback, and the timer with it.
    int id = playback->id;
    int receiver = playback->receiver;
    int message = playback->done_message;
    self->playbacks_.erase(id);
    Kernel &kernel = self->kernel_;
    // A process may have closed while the sound played, so it is looked up now, not when Play was
    // called.
    if (receiver == MMI_TASK_ID || (receiver != HELPER_TASK_ID && kernel.FindProcess(receiver)))
        kernel.SendMessage(receiver, message, id, nullptr, nullptr);
}

} // namespace phone
