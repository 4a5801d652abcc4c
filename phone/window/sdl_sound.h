// The window's loudspeaker: the sound player's samples through SDL audio, each sound converted to
// the device's format when it starts and mixed with whatever else plays.
#pragma once

#include "phone/apps/sound_player.h"

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace phone {

class SdlSound final : public SoundOutput {
  public:
    // Opens the default audio device, silent until Start; null with the reason when there is
    // none.
    static std::unique_ptr<SdlSound> Open(std::string &why);
    ~SdlSound() override;
    SdlSound(const SdlSound &) = delete;
    SdlSound &operator=(const SdlSound &) = delete;

    void Start();
    // Called on the phone's thread.
    void Play(const Sound &sound, int volume) override;

    // Fills `length` bytes in the device's format with what plays next, as the device asks for
    // them (tests ask directly, with the device not started).
    void Mix(uint8_t *stream, int length);
    int sample_rate() const { return spec_.freq; }
    int channels() const { return spec_.channels; }
    // Sounds that have not played to their end.
    int voices();

  private:
    struct Voice {
        std::vector<int16_t> samples; // in the device's format, the volume applied
        size_t next = 0;
    };
    SdlSound() = default;
    static void Callback(void *self, uint8_t *stream, int length);
    void MixLocked(uint8_t *stream, int length);

    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec spec_{};
    std::vector<Voice> voices_; // under the device's lock
    std::vector<int32_t> sums_; // the callback's scratch, so that it allocates nothing
};

} // namespace phone
