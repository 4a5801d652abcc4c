// The weather program's texts: the names its forecast shows (the time of day, the sky, the
// wind, what falls), and its Windows-1251 texts as the phone's wide characters.
#pragma once

#include "platform/text.h"
#include "weather/parser.h"

namespace weather {

// The name of a period's time of day, cloudiness and wind direction; "?" (" ?" for the wind,
// which follows a word) for a value that no name stands for.
const char *time_of_day_name(int tod);
const char *cloudiness_name(int cloudiness);
const char *wind_direction_name(int direction);
// The line that says what falls, ending in a line feed.
const char *precipitation_text(const WEATH_PERIOD &period);

// Compares with a-z folded to A-Z: the difference of the first unequal folded bytes, 0 if equal.
int strcmp_nocase(const char *a, const char *b);
// Appends 8-bit Windows-1251 text to a wide string.
void ascii2ws_add(WSHDR *ws, const char *text);

} // namespace weather
