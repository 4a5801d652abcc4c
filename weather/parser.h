// The forecast answer read by plain substring search: the town and four forecast periods, taken
// from the text of the informer service's XML document without an XML parser.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace weather {

struct TOWN_INFO {
    int32_t index; // 0: the answer held no town
    char name[40]; // Windows-1251, at most 39 bytes and the terminator
    int32_t latitude;
    int32_t longitude;
};

struct WEATH_PERIOD {
    int32_t day;
    int32_t month;
    int32_t hour;
    int16_t tod; // 0 night, 1 morning, 2 day, 3 evening
    int32_t weekday;
    int32_t predict;
    int16_t cloudiness;    // 0 clear, 1 partly cloudy, 2 cloudy, 3 overcast
    int16_t precipitation; // 4 rain, 5 shower, 6 and 7 snow, 8 thunderstorm, 9 no data, 10 none
    int16_t rpower;        // rain, shower or snow: 0 possible, 1 certain
    int16_t spower;        // thunderstorm: 0 possible, 1 certain
    int32_t pressure_min;
    int32_t pressure_max;
    int32_t temperature_min;
    int32_t temperature_max;
    int32_t wind_min;
    int32_t wind_max;
    int16_t wind_direction; // 0 north, clockwise in steps of 45 degrees
    int32_t relwet_min;
    int32_t relwet_max;
    int32_t heat_min;
    int32_t heat_max;
};

constexpr int kPeriods = 4;

extern TOWN_INFO town;
extern WEATH_PERIOD weath[kPeriods];
// How many of `weath` the answer held, from the first: the others are 0 and no forecast.
extern int weath_count;

// Digits make the number and a minus sign anywhere makes it negative; any other character ends
// it. A number too long for 32 bits wraps around.
int read_number(const char *text);
// Decodes the percent-escapes of `src` up to its closing quote into `dest` (room for `size`
// bytes, the terminator included), leaving out every other character; a zero byte ends the text.
void url_decode(char *dest, const char *src, size_t size);
// Fills `found_town` and `found_weath` from the zero-terminated answer; whatever is not found is 0.
// Returns how many periods it found: those whose element begins in the text, from the first.
int ParseAnswer(const char *text, TOWN_INFO *found_town, WEATH_PERIOD *found_weath);

} // namespace weather
