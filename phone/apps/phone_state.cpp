/*
 * Converts between the phone's date fields and seconds since 1970, and tells the phone's time.
 * After SetTime, Now adds the time passed on the phone's clock to the set start; without it, Now
 * reads the host's local time. Both readings must come from the same clock.
 */
#include "phone/apps/phone_state.h"

#include "phone/kernel/clock.h"

#include <cstdio>
#include <ctime>

namespace phone {

namespace {

DateTime FromTm(const std::tm &tm) {
    DateTime out;
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    out.weekday = tm.tm_wday;
    return out;
}

std::tm ToTm(const DateTime &time) {
    std::tm tm{};
    tm.tm_year = time.year - 1900;
    tm.tm_mon = time.month - 1;
    tm.tm_mday = time.day;
    tm.tm_hour = time.hour;
    tm.tm_min = time.minute;
    tm.tm_sec = time.second;
    return tm;
}

} // namespace

bool ParseDateTime(const std::string &date, const std::string &time, DateTime &out) {
    DateTime parsed;
    char tail = 0;
    if (std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &parsed.year, &parsed.month, &parsed.day,
                    &tail) != 3)
        return false;
    // The trailing %c catches leftovers: "12:30:45" fills three fields, "12:30:45x" four. "12:30"
    // fills two and is read again without seconds, where "12:30:" is refused for its extra colon.
    int fields = std::sscanf(time.c_str(), "%2d:%2d:%2d%c", &parsed.hour, &parsed.minute,
                             &parsed.second, &tail);
    if (fields != 3) {
        parsed.second = 0;
        if (std::sscanf(time.c_str(), "%2d:%2d%c", &parsed.hour, &parsed.minute, &tail) != 2)
            return false;
    }
    if (parsed.year < 1970 || parsed.year > 9999 || parsed.hour > 23 || parsed.minute > 59 ||
        parsed.second > 59 || parsed.hour < 0 || parsed.minute < 0 || parsed.second < 0)
        return false;
    // A date that timegm would move (31 April, 30 February) is not a date.
    std::tm tm = ToTm(parsed);
    time_t seconds = timegm(&tm);
    // This also checks the month and day, which have no range test above: month 13 comes back as
    // January. `out` is written only after every check has passed.
    std::tm back{};
    if (seconds == static_cast<time_t>(-1) || gmtime_r(&seconds, &back) == nullptr ||
        back.tm_mday != parsed.day || back.tm_mon != parsed.month - 1)
        return false;
    out = FromTm(back);
    return true;
}

void PhoneState::SetTime(const DateTime &start, uint64_t clock_now) {
    std::tm tm = ToTm(start);
    set_time_ = SetTimeBase{static_cast<int64_t>(timegm(&tm)), clock_now};
}

DateTime PhoneState::Now(const Clock &clock) const {
    std::tm tm{};
    if (set_time_) {
        // Whole seconds only: a part of a second is dropped. The sum is split with gmtime_r
        // because the start was counted as UTC; local time would shift it by the host's zone.
        uint64_t elapsed = clock.Now() - set_time_->clock_at_set;
        time_t seconds = static_cast<time_t>(set_time_->seconds +
                                             static_cast<int64_t>(elapsed / kTicksPerSecond));
        gmtime_r(&seconds, &tm);
    } else {
        time_t seconds = std::time(nullptr);
        localtime_r(&seconds, &tm);
    }
    return FromTm(tm);
}

} // namespace phone
