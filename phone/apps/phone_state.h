// What the user (or a script, or a test) sets on the phone besides its drives: a voice call in
// progress, the media player playing, the date and time; and what the firmware did last that has
// no screen yet: the vibration motor's power and the last short message.
#pragma once

#include "phone/memory/program_memory.h"

#include <cstdint>
#include <optional>
#include <string>

namespace phone {

class Clock;

struct DateTime {
    int year = 2000;
    int month = 1; // 1 to 12
    int day = 1;   // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 0; // 0 Sunday to 6 Saturday
};

// Reads "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS"; false when it is not a real date and time.
bool ParseDateTime(const std::string &date, const std::string &time, DateTime &out);

class PhoneState {
  public:
    bool calling() const { return calling_; }
    void SetCalling(bool on) { calling_ = on; }
    // The byte whose address service 0x81FB gives: non-zero while the media player plays.
    const char *media_player_byte() const { return &media_playing_; }
    bool media_playing() const { return media_playing_ != 0; }
    void SetMediaPlaying(bool on) { media_playing_ = on ? 1 : 0; }

    // From now on the phone's time starts at `start` and runs with the phone's clock (so a virtual
    // clock gives the same times on every run).
    void SetTime(const DateTime &start, uint64_t clock_now);
    // Back to the host's local time.
    void UseHostTime() { set_time_.reset(); }
    DateTime Now(const Clock &clock) const;

    int vibration_power() const { return vibration_power_; }
    void SetVibrationPower(int power) { vibration_power_ = power; }
    const std::string &last_message() const { return last_message_; }
    bool last_message_is_error() const { return last_message_is_error_; }
    void SetLastMessage(std::string text, bool error) {
        last_message_ = std::move(text);
        last_message_is_error_ = error;
    }

  private:
    struct SetTimeBase {
        int64_t seconds; // since 1970, counted as if the phone's time were UTC
        uint64_t clock_at_set;
    };
    bool calling_ = false;
    // Programs read it through the address they are given.
    ProgramRecord<char> media_playing_record_;
    char &media_playing_ = *media_playing_record_;
    std::optional<SetTimeBase> set_time_;
    int vibration_power_ = 0;
    std::string last_message_;
    bool last_message_is_error_ = false;
};

} // namespace phone
