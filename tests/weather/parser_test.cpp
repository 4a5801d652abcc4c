// The weather program's reading of an answer: its two conversions and the substring search that
// takes the town and four periods out of the text.
#include "weather/parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using weather::ParseAnswer;
using weather::TOWN_INFO;
using weather::WEATH_PERIOD;

TEST(WeatherReadNumber, ReadsDigitsWithAMinusSignAnywhere) {
    struct Case {
        const char *text;
        int expected;
    } cases[] = {
        {"27612\"", 27612},
        {"-5\"", -5},
        {"1-2\"", -12}, // a minus sign inside still makes the number negative
        {"\"5\"", 0},   // a value that starts with a quote
        {"", 0},
        {"-", 0},
        {"12a3", 12},
        {"007", 7},
        // Too long for 32 bits: it wraps around instead of overflowing.
        {"99999999999", static_cast<int>(99999999999LL % 4294967296LL)},
        {"4294967295", -1},
        {"-2147483648", static_cast<int>(0x80000000u)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(weather::read_number(c.text), c.expected) << '"' << c.text << '"';
}

TEST(WeatherUrlDecode, KeepsOnlyThePercentEscapesUpToTheQuote) {
    struct Case {
        const char *source;
        size_t room;
        std::string expected;
    } cases[] = {
        {"%CC%EE%F1%EA%E2%E0\" latitude=\"55\"", 40, "\xCC\xEE\xF1\xEA\xE2\xE0"},
        {"M%CCo%EEscow\"", 40, "\xCC\xEE"}, // plain letters are left out
        {"%CC%cc%EE\"", 40, "\xCC"},        // lower case reads as 0: a zero byte ends it
        {"%G1%1G\"", 40, "\x01\x10"},       // any other character is 0 for its half
        {"%CC%E\"%EE\"", 40, "\xCC"},       // an escape cut by the quote is left out
        {"%CC%E", 40, "\xCC"},              // ... and by the end of the text
        {"%CC%EE", 40, "\xCC\xEE"},         // no closing quote: the end of the text
        {"\"%CC\"", 40, ""},
        {"%41%42%43%44\"", 3, "AB"}, // room for two and the terminator
    };
    for (const Case &c : cases) {
        char dest[64];
        std::memset(dest, 'x', sizeof dest);
        weather::url_decode(dest, c.source, c.room);
        EXPECT_EQ(std::string(dest), c.expected) << c.source;
        EXPECT_EQ(dest[c.room], 'x') << c.source << ": written past its room";
    }
}

TEST(WeatherUrlDecode, ALongNameFillsTheTownNameAndNoMore) {
    std::string source;
    for (int i = 0; i < 60; ++i)
        source += "%C0";
    source += "\"";
    TOWN_INFO town;
    std::memset(&town, 0x55, sizeof town);
    weather::url_decode(town.name, source.c_str(), sizeof town.name);
    EXPECT_EQ(std::string(town.name), std::string(39, '\xC0'));
    EXPECT_EQ(town.latitude, 0x55555555);
}

// The shape the informer service writes: a town, then FORECAST elements after a space each.
std::string Forecast(int day, int tod, int cloudiness, int precipitation, int temperature_max) {
    return " <FORECAST day=\"" + std::to_string(day) +
           "\" month=\"3\" year=\"2024\" hour=\"21\" tod=\"" + std::to_string(tod) +
           "\" predict=\"1\" weekday=\"4\">\n"
           "  <PHENOMENA cloudiness=\"" +
           std::to_string(cloudiness) + "\" precipitation=\"" + std::to_string(precipitation) +
           "\" rpower=\"1\" spower=\"0\"/>\n"
           "  <PRESSURE max=\"748\" min=\"746\"/>\n"
           "  <TEMPERATURE max=\"" +
           std::to_string(temperature_max) +
           "\" min=\"-5\"/>\n"
           "  <WIND min=\"2\" max=\"4\" direction=\"7\"/>\n"
           "  <RELWET max=\"85\" min=\"80\"/>\n"
           "  <HEAT min=\"-9\" max=\"-7\"/>\n"
           " </FORECAST>\n";
}

const char kHead[] = "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n"
                     "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<WEATHER>\n"
                     "<TOWN index=\"27612\" sname=\"%CC%EE%F1%EA%E2%E0\" latitude=\"55\" "
                     "longitude=\"37\">\n";

TEST(WeatherParseAnswer, TakesTheTownAndFourPeriodsInTheirOrder) {
    std::string text = kHead + Forecast(5, 0, 1, 6, -3) + Forecast(6, 1, 0, 10, 2) +
                       Forecast(7, 2, 2, 4, 3) + Forecast(8, 3, 3, 8, 1) + Forecast(9, 2, 3, 9, 9) +
                       "</TOWN>\n</WEATHER>\n";
    TOWN_INFO town;
    WEATH_PERIOD weath[weather::kPeriods];
    // Five periods in the answer: the first four are taken.
    EXPECT_EQ(ParseAnswer(text.c_str(), &town, weath), 4);
    EXPECT_EQ(town.index, 27612);
    EXPECT_STREQ(town.name, "\xCC\xEE\xF1\xEA\xE2\xE0");
    EXPECT_EQ(town.latitude, 55);
    EXPECT_EQ(town.longitude, 37);

    const WEATH_PERIOD &night = weath[0];
    EXPECT_EQ(night.day, 5);
    EXPECT_EQ(night.month, 3);
    EXPECT_EQ(night.hour, 21);
    EXPECT_EQ(night.tod, 0);
    EXPECT_EQ(night.predict, 1);
    EXPECT_EQ(night.weekday, 4);
    EXPECT_EQ(night.cloudiness, 1);
    EXPECT_EQ(night.precipitation, 6);
    EXPECT_EQ(night.rpower, 1);
    EXPECT_EQ(night.spower, 0);
    EXPECT_EQ(night.pressure_min, 746);
    EXPECT_EQ(night.pressure_max, 748);
    EXPECT_EQ(night.temperature_min, -5);
    EXPECT_EQ(night.temperature_max, -3);
    EXPECT_EQ(night.wind_min, 2);
    EXPECT_EQ(night.wind_max, 4);
    EXPECT_EQ(night.wind_direction, 7);
    EXPECT_EQ(night.relwet_min, 80);
    EXPECT_EQ(night.relwet_max, 85);
    EXPECT_EQ(night.heat_min, -9);
    EXPECT_EQ(night.heat_max, -7);

    // Each period from its own element; a fifth one is not read.
    const int days[] = {5, 6, 7, 8};
    const int tods[] = {0, 1, 2, 3};
    const int precipitations[] = {6, 10, 4, 8};
    for (int i = 0; i < weather::kPeriods; ++i) {
        EXPECT_EQ(weath[i].day, days[i]) << i;
        EXPECT_EQ(weath[i].tod, tods[i]) << i;
        EXPECT_EQ(weath[i].precipitation, precipitations[i]) << i;
    }
}

TEST(WeatherParseAnswer, WhatTheAnswerLacksIsZero) {
    struct Case {
        const char *name;
        std::string text;
        int town_index;
        int periods_found;
    } cases[] = {
        {"empty answer", "", 0, 0},
        {"error page", "HTTP/1.0 404 Not Found\r\n\r\n<html>Not found</html>", 0, 0},
        {"two forecasts", kHead + Forecast(5, 0, 1, 6, -3) + Forecast(6, 1, 0, 10, 2), 27612, 2},
        // Without the space before it an element is not a period.
        {"no space", std::string(kHead) + "<FORECAST day=\"5\" tod=\"2\">", 27612, 0},
    };
    for (const Case &c : cases) {
        TOWN_INFO town;
        WEATH_PERIOD weath[weather::kPeriods];
        std::memset(&town, 0x55, sizeof town);
        std::memset(weath, 0x55, sizeof weath);
        ParseAnswer(c.text.c_str(), &town, weath);
        EXPECT_EQ(town.index, c.town_index) << c.name;
        if (c.town_index == 0) {
            EXPECT_STREQ(town.name, "") << c.name;
            EXPECT_EQ(town.latitude, 0) << c.name;
        }
        WEATH_PERIOD zero;
        std::memset(&zero, 0, sizeof zero);
        for (int i = 0; i < weather::kPeriods; ++i) {
            bool found = i < c.periods_found;
            EXPECT_EQ(std::memcmp(&weath[i], &zero, sizeof zero) != 0, found)
                << c.name << ", period " << i;
        }
    }
}

TEST(WeatherParseAnswer, AnAnswerCutInsideAPeriodKeepsWhatCame) {
    std::string text = kHead + Forecast(5, 0, 1, 6, -3);
    text = text.substr(0, text.find("<TEMPERATURE"));
    TOWN_INFO town;
    WEATH_PERIOD weath[weather::kPeriods];
    // A period whose element began counts, however little of it came.
    EXPECT_EQ(ParseAnswer(text.c_str(), &town, weath), 1);
    EXPECT_EQ(weath[0].day, 5);
    EXPECT_EQ(weath[0].pressure_max, 748);
    EXPECT_EQ(weath[0].pressure_min, 746);
    EXPECT_EQ(weath[0].temperature_max, 0);
    EXPECT_EQ(weath[0].temperature_min, 0);
    EXPECT_EQ(weath[0].heat_max, 0);
}

TEST(WeatherParseAnswer, AnAttributeNameThatEndsTheTextHasNoValue) {
    // Each name is the last thing of the text: the value would start past its end.
    for (const char *tail : {"index=", "sname=", "latitude=", " <FORECAST day=",
                             " <FORECAST HEAT min=", " <FORECAST PRESSURE max=\"7\" min="}) {
        std::string text = std::string("<TOWN ") + tail;
        // An exact copy on the heap: a read past its end is a fault the sanitizer reports.
        char *copy = new char[text.size() + 1];
        std::memcpy(copy, text.c_str(), text.size() + 1);
        TOWN_INFO town;
        WEATH_PERIOD weath[weather::kPeriods];
        ParseAnswer(copy, &town, weath);
        delete[] copy;
        EXPECT_EQ(town.index, 0) << tail;
        EXPECT_STREQ(town.name, "") << tail;
        EXPECT_EQ(weath[0].day, 0) << tail;
        EXPECT_EQ(weath[0].heat_min, 0) << tail;
        EXPECT_EQ(weath[0].pressure_min, 0) << tail;
    }
}

TEST(WeatherParseAnswer, TheDayComesFromDayNotFromWeekday) {
    std::string text = std::string(kHead) + " <FORECAST day=\"12\" weekday=\"3\">";
    TOWN_INFO town;
    WEATH_PERIOD weath[weather::kPeriods];
    ParseAnswer(text.c_str(), &town, weath);
    EXPECT_EQ(weath[0].day, 12);
    EXPECT_EQ(weath[0].weekday, 3);
}

} // namespace
