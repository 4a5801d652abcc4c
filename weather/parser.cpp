#include "weather/parser.h"

#include <string.h>

namespace weather {

TOWN_INFO town;
WEATH_PERIOD weath[kPeriods];
int weath_count;

namespace {

// The value of the attribute whose name was found at `match`: its text starts after the
// opening quote that follows the name. An attribute name that ends the answer has no value.
const char *ValueText(const char *match, const char *name) {
    // In tod="2" the name tod= ends at the quote, so the value starts one character later, at the
    // 2.
    const char *after = match + strlen(name);
    return *after == '\0' ? nullptr : after + 1;
}

int32_t Attribute(const char *from, const char *name) {
    const char *match = strstr(from, name);
    const char *value = match ? ValueText(match, name) : nullptr;
    return value ? read_number(value) : 0;
}

// The second value of an element: `second` searched from where `first` was found.
int32_t SecondAttribute(const char *from, const char *first, const char *second) {
    // min= and max= occur in several elements, so the search starts at the element's own first
    // attribute. For PRESSURE max="750" min="748" it finds 748.
    const char *match = strstr(from, first);
    return match ? Attribute(match, second) : 0;
}

// Only capital A to F count as letters; any other character gives 0.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// The paired names include the element and its first attribute, so they depend on the order inside
// each element: max comes first for pressure, temperature and humidity, min first for wind and
// heat.
void ParsePeriod(const char *start, WEATH_PERIOD &period) {
    period.day = Attribute(start, "day=");
    period.month = Attribute(start, "month=");
    period.hour = Attribute(start, "hour=");
    period.tod = static_cast<int16_t>(Attribute(start, "tod="));
    period.predict = Attribute(start, "predict=");
    period.weekday = Attribute(start, "weekday=");
    period.cloudiness = static_cast<int16_t>(Attribute(start, "cloudiness="));
    period.precipitation = static_cast<int16_t>(Attribute(start, "precipitation="));
    period.rpower = static_cast<int16_t>(Attribute(start, "rpower="));
    period.spower = static_cast<int16_t>(Attribute(start, "spower="));
    period.pressure_max = Attribute(start, "PRESSURE max=");
    period.pressure_min = SecondAttribute(start, "PRESSURE max=", "min=");
    period.temperature_max = Attribute(start, "TEMPERATURE max=");
    period.temperature_min = SecondAttribute(start, "TEMPERATURE max=", "min=");
    period.wind_min = Attribute(start, "WIND min=");
    period.wind_max = SecondAttribute(start, "WIND min=", "max=");
    period.wind_direction = static_cast<int16_t>(Attribute(start, "direction="));
    period.relwet_max = Attribute(start, "RELWET max=");
    period.relwet_min = SecondAttribute(start, "RELWET max=", "min=");
    period.heat_min = Attribute(start, "HEAT min=");
    period.heat_max = SecondAttribute(start, "HEAT min=", "max=");
}

} // namespace

int read_number(const char *text) {
    // Unsigned arithmetic wraps where a signed one would overflow.
    uint32_t value = 0;
    bool negative = false;
    for (; *text; ++text) {
        if (*text >= '0' && *text <= '9')
            value = value * 10u + static_cast<uint32_t>(*text - '0');
        else if (*text == '-')
            negative = true;
        else
            break;
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
}

void url_decode(char *dest, const char *src, size_t size) {
    if (size == 0)
        return;
    size_t to = 0;
    while (*src != '\0' && *src != '"') {
        if (*src != '%') {
            ++src;
            continue;
        }
        // An escape that the end of the value cuts short is left out.
        if (src[1] == '\0' || src[1] == '"' || src[2] == '\0' || src[2] == '"')
            break;
        // For %CC both digits are 12, and 12 * 16 + 12 gives the byte 204.
        int byte = HexDigit(src[1]) << 4 | HexDigit(src[2]);
        // One place is kept for the terminator: with a size of 40 at most 39 bytes are stored.
        if (byte == 0 || to + 1 >= size)
            break;
        dest[to++] = static_cast<char>(byte);
        src += 3;
    }
    dest[to] = '\0';
}

int ParseAnswer(const char *text, TOWN_INFO *found_town, WEATH_PERIOD *found_weath) {
    memset(found_town, 0, sizeof *found_town);
    memset(found_weath, 0, sizeof(WEATH_PERIOD) * kPeriods);
    found_town->latitude = Attribute(text, "latitude=");
    found_town->longitude = Attribute(text, "longitude=");
    found_town->index = Attribute(text, "index=");
    if (const char *match = strstr(text, "sname="))
        if (const char *value = ValueText(match, "sname="))
            url_decode(found_town->name, value, sizeof found_town->name);
    const char *from = text;
    int found = 0;
    for (; found < kPeriods; ++found) {
        const char *match = strstr(from, " <FORE");
        if (match == nullptr)
            break;
        ParsePeriod(match, found_weath[found]);
        from = match + 1;
    }
    return found;
}

} // namespace weather
