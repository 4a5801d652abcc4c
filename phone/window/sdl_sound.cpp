#include "phone/window/sdl_sound.h"
#include "phone/window/sdl_library.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace phone {

namespace {
constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kFramesPerCallback = 1024;
constexpr int kLoudest = 6;
constexpr int kSilenceFrames = 4096; // more than the resampler keeps back, in device frames

// The sound libraries below SDL write every step of a failed search for a device to standard
// error (eight lines from alsa-lib when the machine has no sound card), while SDL reports the
// failure itself and phonesim says it once. So standard error goes nowhere while the device is
// looked for. Only the window's thread runs then: the phone starts after the sound.
class StandardErrorHeld {
  public:
    StandardErrorHeld() : saved_(::dup(STDERR_FILENO)) {
        int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && nowhere >= 0)
            ::dup2(nowhere, STDERR_FILENO);
        if (nowhere >= 0)
            ::close(nowhere);
    }
    ~StandardErrorHeld() {
        if (saved_ < 0)
            return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    StandardErrorHeld(const StandardErrorHeld &) = delete;
    StandardErrorHeld &operator=(const StandardErrorHeld &) = delete;

  private:
    int saved_;
};

} // namespace

std::unique_ptr<SdlSound> SdlSound::Open(std::string &why) {
    if (OpenSdl(why) == nullptr)
        return nullptr;
    StandardErrorHeld quiet;
    if (Sdl().InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = Sdl().GetError();
        return nullptr;
    }
    std::unique_ptr<SdlSound> sound(new SdlSound());
    SDL_AudioSpec wanted{};
    wanted.freq = kRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = kChannels;
    wanted.samples = kFramesPerCallback;
    wanted.callback = Callback;
    wanted.userdata = sound.get();
    // No changes allowed: SDL converts to what the hardware takes, so the mix stays this simple.
    sound->device_ = Sdl().OpenAudioDevice(nullptr, 0, &wanted, &sound->spec_, 0);
    if (sound->device_ == 0) {
        why = Sdl().GetError();
        Sdl().QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    sound->sums_.resize(static_cast<size_t>(sound->spec_.samples) * sound->spec_.channels);
    return sound;
}

SdlSound::~SdlSound() {
    if (device_ != 0) {
        Sdl().CloseAudioDevice(device_);
        Sdl().QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlSound::Start() {
    Sdl().PauseAudioDevice(device_, 0);
}

void SdlSound::Play(const Sound &sound, int volume) {
    if (volume <= 0 || sound.samples.empty())
        return;
    SDL_AudioStream *stream =
        Sdl().NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(sound.channels), sound.sample_rate,
                             AUDIO_S16SYS, spec_.channels, spec_.freq);
    if (stream == nullptr)
        return;
    // The resampler keeps back its last stretch even when flushed: silence after the sound
    // pushes all of it out, and the sound is cut back to its own length.
    size_t frames = sound.samples.size() / static_cast<size_t>(sound.channels);
    size_t padding = (static_cast<size_t>(kSilenceFrames) * static_cast<size_t>(sound.sample_rate) /
                          static_cast<size_t>(spec_.freq) +
                      1) *
                     static_cast<size_t>(sound.channels);
    std::vector<int16_t> silence(padding, 0);
    Voice voice;
    if (Sdl().AudioStreamPut(stream, sound.samples.data(),
                             static_cast<int>(sound.samples.size() * sizeof(int16_t))) == 0 &&
        Sdl().AudioStreamPut(stream, silence.data(),
                             static_cast<int>(silence.size() * sizeof(int16_t))) == 0 &&
        Sdl().AudioStreamFlush(stream) == 0) {
        voice.samples.resize(static_cast<size_t>(Sdl().AudioStreamAvailable(stream)) /
                             sizeof(int16_t));
        int got = Sdl().AudioStreamGet(stream, voice.samples.data(),
                                       static_cast<int>(voice.samples.size() * sizeof(int16_t)));
        size_t length = (frames * static_cast<size_t>(spec_.freq) +
                         static_cast<size_t>(sound.sample_rate) - 1) /
                        static_cast<size_t>(sound.sample_rate) * spec_.channels;
        voice.samples.resize(
            std::min(length, static_cast<size_t>(std::max(got, 0)) / sizeof(int16_t)));
    }
    Sdl().FreeAudioStream(stream);
    int level = std::min(volume, kLoudest);
    for (int16_t &sample : voice.samples)
        sample = static_cast<int16_t>(sample * level / kLoudest);
    if (voice.samples.empty())
        return;
    Sdl().LockAudioDevice(device_);
    voices_.push_back(std::move(voice));
    Sdl().UnlockAudioDevice(device_);
}

void SdlSound::Callback(void *self, uint8_t *stream, int length) {
    // SDL holds the device's lock around the callback.
    static_cast<SdlSound *>(self)->MixLocked(stream, length);
}

void SdlSound::Mix(uint8_t *stream, int length) {
    Sdl().LockAudioDevice(device_);
    MixLocked(stream, length);
    Sdl().UnlockAudioDevice(device_);
}

int SdlSound::voices() {
    Sdl().LockAudioDevice(device_);
    int count = static_cast<int>(voices_.size());
    Sdl().UnlockAudioDevice(device_);
    return count;
}

// The caller holds the device's lock. The length is in bytes: 4096 bytes are 2048 samples, or 1024
// stereo frames.
void SdlSound::MixLocked(uint8_t *stream, int length) {
    size_t count = static_cast<size_t>(length) / sizeof(int16_t);
    if (sums_.size() < count)
        sums_.resize(count);
    std::fill_n(sums_.begin(), count, 0);
    for (Voice &voice : voices_) {
        // A voice's position never passes its end, so the subtraction cannot wrap. Where a voice
        // runs out, the zeros already in the sums remain as silence.
        size_t take = std::min(count, voice.samples.size() - voice.next);
        for (size_t i = 0; i < take; ++i)
            sums_[i] += voice.samples[voice.next + i];
        voice.next += take;
    }
    std::erase_if(voices_, [](const Voice &voice) { return voice.next == voice.samples.size(); });
    for (size_t i = 0; i < count; ++i) {
        // The sums are 32 bits wide, so two samples of 30000 reach 60000 and are cut to 32767 only
        // here, after every voice is in.
        int16_t sample = static_cast<int16_t>(std::clamp(sums_[i], -32768, 32767));
        std::memcpy(stream + i * sizeof sample, &sample, sizeof sample);
    }
}

} // namespace phone
