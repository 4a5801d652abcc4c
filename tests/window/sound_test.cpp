// The loudspeaker: the sound player decodes what it plays and the window's output queues it at the
// volume asked, mixed with what plays already. SDL's dummy audio driver stands in for a sound card;
// the device is never started, so the test takes the mix itself.
#include "phone/window/sdl_sound.h"
#include "tests/support/phone_fixture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// A PCM WAV file of the samples (8-bit ones are stored unsigned, as the format has them).
void WriteWav(const std::string &path, int channels, int rate, int bits,
              const std::vector<int> &samples) {
    std::string data;
    for (int sample : samples) {
        if (bits == 8) {
            data.push_back(static_cast<char>(sample + 128));
        } else {
            data.push_back(static_cast<char>(sample & 0xFF));
            data.push_back(static_cast<char>((sample >> 8) & 0xFF));
        }
    }
    auto word32 = [](uint32_t value) {
        return std::string{static_cast<char>(value), static_cast<char>(value >> 8),
                           static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
    };
    auto word16 = [](uint16_t value) {
        return std::string{static_cast<char>(value), static_cast<char>(value >> 8)};
    };
    int block = channels * bits / 8;
    std::string format = word16(1) + word16(static_cast<uint16_t>(channels)) +
                         word32(static_cast<uint32_t>(rate)) +
                         word32(static_cast<uint32_t>(rate * block)) +
                         word16(static_cast<uint16_t>(block)) + word16(static_cast<uint16_t>(bits));
    std::string file = "WAVE" + std::string("fmt ") + word32(16) + format + "data" +
                       word32(static_cast<uint32_t>(data.size())) + data;
    std::ofstream(path, std::ios::binary)
        << "RIFF" << word32(static_cast<uint32_t>(file.size())) << file;
}

class SoundTest : public testing_support::PhoneTest {
  protected:
    SoundTest() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string why;
        loudspeaker_ = phone::SdlSound::Open(why);
        if (!loudspeaker_)
            ADD_FAILURE() << "no audio device: " << why;
        else
            phone().apps().sound_player().SetOutput(loudspeaker_.get());
    }
    ~SoundTest() override { phone().apps().sound_player().SetOutput(nullptr); }

    // Plays a WAV file made of the samples through the phone's service, as a program does.
    int Play(const std::string &name, int channels, int rate, int bits,
             const std::vector<int> &samples, int volume) {
        WriteWav(phone().files().HostPath("4:\\") + "/" + name, channels, rate, bits, samples);
        return phone().apps().sound_player().Play("4:\\" + name, volume, MMI_TASK_ID, 1);
    }
    // The next `frames` frames the device would play, as samples.
    std::vector<int> Mixed(size_t frames) {
        std::vector<int16_t> out(frames * static_cast<size_t>(loudspeaker_->channels()));
        loudspeaker_->Mix(reinterpret_cast<uint8_t *>(out.data()),
                          static_cast<int>(out.size() * sizeof(int16_t)));
        return std::vector<int>(out.begin(), out.end());
    }

    std::unique_ptr<phone::SdlSound> loudspeaker_;
};

TEST_F(SoundTest, TheSamplesPlayAtTheVolumeAsked) {
    ASSERT_TRUE(loudspeaker_);
    ASSERT_EQ(loudspeaker_->channels(), 2);
    int rate = loudspeaker_->sample_rate();
    // Already in the device's format: what comes out is the file, scaled by the volume in sixths.
    const std::vector<int> samples = {12000, -12000, 30000, -30000, 6, -6, 0, 32767};
    struct Case {
        int volume;
        std::vector<int> heard;
    } cases[] = {
        {6, samples},
        {3, {6000, -6000, 15000, -15000, 3, -3, 0, 16383}},
        {1, {2000, -2000, 5000, -5000, 1, -1, 0, 5461}},
        {9, samples}, // past the loudest is the loudest
    };
    for (const Case &c : cases) {
        EXPECT_NE(Play("tone.wav", 2, rate, 16, samples, c.volume), 0);
        std::vector<int> heard = Mixed(6);
        EXPECT_EQ(std::vector<int>(heard.begin(), heard.begin() + 8), c.heard) << c.volume;
        EXPECT_EQ(std::vector<int>(heard.begin() + 8, heard.end()), std::vector<int>(4, 0))
            << "after the sound, silence";
        EXPECT_EQ(loudspeaker_->voices(), 0);
    }
    // Volume 0 is a sound nobody hears, though it still plays its length on the phone.
    EXPECT_NE(Play("tone.wav", 2, rate, 16, samples, 0), 0);
    EXPECT_EQ(loudspeaker_->voices(), 0);
    EXPECT_EQ(phone().apps().sound_player().playing(), 5);
}

TEST_F(SoundTest, OtherFormatsAreConvertedAndSoundsThatOverlapAreMixed) {
    ASSERT_TRUE(loudspeaker_);
    int rate = loudspeaker_->sample_rate();
    // A second of an 8-bit mono square wave at half the device's rate: a second of stereo.
    std::vector<int> square(static_cast<size_t>(rate / 2));
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 50) % 2 ? 100 : -100;
    ASSERT_NE(Play("square.wav", 1, rate / 2, 8, square, 6), 0);
    EXPECT_EQ(loudspeaker_->voices(), 1);
    std::vector<int> heard = Mixed(static_cast<size_t>(rate) + 4096);
    size_t last = 0, loud = 0;
    for (size_t i = 0; i < heard.size(); i += 2) {
        EXPECT_EQ(heard[i], heard[i + 1]) << "the one channel on both sides, at frame " << i / 2;
        if (heard[i] != 0)
            last = i / 2;
        if (std::abs(heard[i]) > 20000)
            ++loud;
    }
    // Resampling smooths the edges; the length and the level stay.
    EXPECT_NEAR(static_cast<double>(last), rate, rate * 0.01);
    EXPECT_GT(loud, static_cast<size_t>(rate) * 8 / 10);
    EXPECT_EQ(loudspeaker_->voices(), 0);

    // Two sounds at once add up, and their sum stops at the loudest sample there is.
    const std::vector<int> a = {10000, -10000, 30000, -30000};
    const std::vector<int> b = {5000, 5000, 30000, -30000, 7, 7};
    ASSERT_NE(Play("a.wav", 2, rate, 16, a, 6), 0);
    ASSERT_NE(Play("b.wav", 2, rate, 16, b, 6), 0);
    EXPECT_EQ(Mixed(4), (std::vector<int>{15000, -5000, 32767, -32768, 7, 7, 0, 0}));
}

TEST_F(SoundTest, AFileThePhoneCannotPlayQueuesNothing) {
    ASSERT_TRUE(loudspeaker_);
    std::ofstream(phone().files().HostPath("4:\\") + "/noise.wav") << "RIFF....WAVEjunk";
    EXPECT_EQ(phone().apps().sound_player().Play("4:\\noise.wav", 6, MMI_TASK_ID, 1), 0);
    EXPECT_EQ(phone().apps().sound_player().Play("4:\\missing.wav", 6, MMI_TASK_ID, 1), 0);
    EXPECT_EQ(loudspeaker_->voices(), 0);
    EXPECT_EQ(phone().trace().Lines("sound").size(), 2u);
}

} // namespace
