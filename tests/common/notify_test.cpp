/*
 * Checks the vibration pulse and the sound that mark a finished download by reading what the
 * emulated phone traced. StartVibra switches the motor on and leaves VibraTimer to switch it off,
 * so the kernel clock must be run forward before the end of the pulse can be seen. Volume, power
 * and the program folder come from the global config_block, which the fixture resets around a
 * test.
 */
#include "common/config.h"
#include "common/notify.h"
#include "platform/platform.h"
#include "tests/support/phone_fixture.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace pelkan;

// The shortest sound the phone plays: 8-bit mono PCM, a tenth of a second.
std::string Wav() {
    // WAV numbers are stored low byte first: 800 is hex 320 and becomes the bytes 20 03 00 00.
    auto word32 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    auto word16 = [](uint16_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    const uint32_t samples = 800;
    // The RIFF size leaves out its own first 8 bytes, so the 44-byte header adds 36. At 8000
    // one-byte samples a second, 800 samples last the tenth of a second. Unsigned 8-bit sound has
    // its middle at hex 80, so the data is silence.
    return "RIFF" + word32(36 + samples) + "WAVE" + "fmt " + word32(16) + word16(1) + word16(1) +
           word32(8000) + word32(8000) + word16(1) + word16(8) + "data" + word32(samples) +
           std::string(samples, '\x80');
}

class NotifyTest : public testing_support::PhoneTest {
  protected:
    NotifyTest() { config_block = default_config_block; }
    ~NotifyTest() override {
        // VibraTimer is global and may still be running when a test ends. This body runs before
        // the base destructor, so the timer is deleted while the phone still exists.
        fw_delete_timer(&VibraTimer);
        config_block = default_config_block;
    }

    // Vibration lines since `from`, with their ticks made relative to `start`.
    std::vector<std::string> Vibration(size_t from, uint64_t start) {
        std::vector<std::string> lines;
        auto all = phone().trace().Lines("vibration");
        for (size_t i = from; i < all.size(); ++i) {
            std::string line = all[i];
            size_t at = line.find(" at tick ");
            // The searched text is 9 characters long, so the tick starts at at + 9. With start
            // 500, "vibration 10 at tick 500" becomes "vibration 10 +0"; a line without a tick is
            // kept whole.
            if (at != std::string::npos)
                line = line.substr(0, at) + " +" +
                       std::to_string(std::stoull(line.substr(at + 9)) - start);
            lines.push_back(line);
        }
        return lines;
    }
    // The pulse and the sound of a finished download, as the download gives them.
    void Notify(const char *sound) {
        StartVibra();
        Play_Sound(sound);
        // A second is enough for the timer to end the pulse, which comes 72 ticks after the start.
        kernel().RunUntil(kernel().clock().Now() + TICKS_PER_SECOND);
    }
};

// Sound and pulse are decided separately: volume 0, a call or a playing media player silences only
// the sound, and power 0 drops only the pulse.
TEST_F(NotifyTest, APulseAndASoundUnlessTheSettingsOrThePhoneSayOtherwise) {
    WriteHostFile(HostFile(4, "ZBin/Pelkan/Sounds/complete.wav"), Wav());
    const std::string played = "play 4:\\ZBin\\Pelkan\\Sounds\\complete.wav volume ";
    struct Case {
        const char *name;
        int volume, power;
        bool calling, media;
        std::vector<std::string> sound, vibration;
    } cases[] = {
        {"defaults", 6, 10, false, false, {played + "6"}, {"vibration 10 +0", "vibration 0 +72"}},
        {"volume as configured",
         3,
         100,
         false,
         false,
         {played + "3"},
         {"vibration 100 +0", "vibration 0 +72"}},
        {"volume 0", 0, 10, false, false, {}, {"vibration 10 +0", "vibration 0 +72"}},
        {"no vibration", 6, 0, false, false, {played + "6"}, {}},
        {"voice call", 6, 10, true, false, {}, {"vibration 10 +0", "vibration 0 +72"}},
        {"media player", 6, 10, false, true, {}, {"vibration 10 +0", "vibration 0 +72"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CFG_SOUNDS_VOLUME = c.volume;
        CFG_VIBRA_POWER = c.power;
        phone().state().SetCalling(c.calling);
        phone().state().SetMediaPlaying(c.media);
        EXPECT_EQ(IsMediaActive(), c.media ? 1 : 0);
        // Cleared after the phone's state is set, so only the notification is traced. The clock
        // runs on from case to case, hence a new start for each.
        phone().trace().Clear();
        uint64_t start = kernel().clock().Now();
        Notify("$sounds\\complete.wav");
        EXPECT_EQ(phone().trace().Lines("sound"), c.sound);
        EXPECT_EQ(Vibration(0, start), c.vibration);
        EXPECT_EQ(fw_timer_running(&VibraTimer), 0);
    }
}

TEST_F(NotifyTest, AMissingSoundIsSkippedAndItsFolderIsMade) {
    uint64_t start = kernel().clock().Now();
    Notify("$sounds\\error.wav");
    EXPECT_TRUE(phone().trace().Lines("sound").empty());
    EXPECT_EQ(Vibration(0, start),
              (std::vector<std::string>{"vibration 10 +0", "vibration 0 +72"}));
    // The test puts nothing in this folder, so it is made on the way to looking for the sound.
    EXPECT_TRUE(std::filesystem::is_directory(HostFile(4, "ZBin/Pelkan/Sounds")));
}

TEST_F(NotifyTest, AFolderLongerThanThePlayersUsualStringIsPlayedWhole) {
    std::string root = "4:\\" + std::string(123, 'p') + "\\";
    // Zeroed first, so that the 127 characters of the new root are followed by a terminator. The
    // full path then has 127 + 19 = 146 characters.
    std::memset(CFG_PELKAN_FOLDER, 0, sizeof CFG_PELKAN_FOLDER);
    std::memcpy(CFG_PELKAN_FOLDER, root.data(), root.size());
    WriteHostFile(HostFile(4, std::string(123, 'p') + "/Sounds/complete.wav"), Wav());
    Play_Sound("$sounds\\complete.wav");
    EXPECT_EQ(phone().trace().Lines("sound"),
              (std::vector<std::string>{"play " + root + "Sounds\\complete.wav volume 6"}));
}

TEST_F(NotifyTest, StoppingByHandSwitchesTheMotorOff) {
    StartVibra();
    EXPECT_EQ(phone().state().vibration_power(), 10);
    // The clock has not been run since StartVibra, so it is this call and not the timer that
    // brings the power to 0.
    StopVibra();
    EXPECT_EQ(phone().state().vibration_power(), 0);
}

} // namespace
