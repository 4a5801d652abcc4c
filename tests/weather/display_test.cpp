// The weather display's choices: the pictures and the precipitation text of a period, the texts'
// conversion to the phone's characters, and the picture list of a dialog.
#include "phone/text/charset.h"
#include "phone/text/wide_string.h"
#include "platform/platform.h"
#include "tests/support/phone_fixture.h"
#include "weather/config.h"
#include "weather/connection.h"
#include "weather/forecast.h"
#include "weather/texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using weather::S_ICONS;
using weather::WEATH_PERIOD;

// Prepares what the picture choices read: the default settings and S_ICONS, the table of picture
// paths built from them. The fixture sets no files up by itself, so a test that loads pictures
// must call InstallPictures first.
class WeatherDisplayTest : public testing_support::PhoneTest {
  protected:
    // The settings go in before setup_ICONS, because the paths it builds start with the folder
    // those settings name.
    void SetUp() override {
        weather::config_block = weather::default_config_block;
        weather::setup_ICONS();
    }
    void TearDown() override { weather::free_ICONS(); }

    // The file name of a picture of S_ICONS; "" for none.
    static std::string FileOf(int icon) {
        // A negative number is the choice of no picture, so the table must not be indexed with it.
        if (icon < 0)
            return "";
        // The table holds full paths: "0:\ZBin\Weather\1.png" is cut after its last backslash and
        // gives "1.png". With no backslash, npos + 1 wraps to 0 and the whole name stays.
        std::string path = S_ICONS[icon];
        return path.substr(path.rfind('\\') + 1);
    }
    // The weather pictures, where the program's settings look for them.
    void InstallPictures() {
        std::filesystem::path source = std::string(BINARY_DIR) + "/bin/assets/weather";
        for (const auto &entry : std::filesystem::directory_iterator(source))
            phone().files().CopyIn(entry.path().string(),
                                   "0:\\ZBin\\Weather\\" + entry.path().filename().string());
    }
};

// Each row runs one period through all three choices. With tod 0 the night pictures apply, so
// cloudiness 1 gives a.png there and 2.png at other times. Cloudiness 2 and 3 share a picture.
// Rain, shower and snow take their certainty from rpower and a thunderstorm takes it from spower:
// 0 reads as possible, 1 as definite, and 2 matches no text and reads as no data.
TEST_F(WeatherDisplayTest, APeriodGetsItsPicturesAndItsPrecipitationText) {
    struct Case {
        int tod, cloudiness, precipitation, rpower, spower;
        const char *cloud;
        const char *falls;
        const char *text; // UTF-8
    } cases[] = {
        {0, 1, 6, 0, 0, "a.png", "d.png", "Возможен снег\n"},
        {2, 0, 10, 0, 0, "1.png", "10.png", "Без осадков\n"},
        {1, 2, 4, 1, 0, "3.png", "4.png", "Дождь\n"},
        {2, 3, 4, 0, 0, "3.png", "4.png", "Возможен дождь\n"},
        {3, 3, 5, 0, 0, "3.png", "5.png", "Возможен ливень\n"},
        {3, 1, 5, 1, 0, "2.png", "5.png", "Ливень\n"},
        {2, 1, 7, 1, 0, "2.png", "7.png", "Снег\n"},
        {2, 1, 6, 1, 0, "2.png", "6.png", "Снег\n"},
        {2, 2, 8, 0, 0, "3.png", "8.png", "Возможна гроза\n"},
        {2, 2, 8, 1, 1, "3.png", "8.png", "Гроза\n"},
        // No data, whatever the certainty.
        {2, 2, 9, 1, 1, "3.png", "0.png", "Нет данных\n"},
        // At night rain, shower and thunderstorm share a picture, snow has one, others none.
        {0, 0, 4, 1, 0, "9.png", "c.png", "Дождь\n"},
        {0, 2, 5, 0, 0, "b.png", "c.png", "Возможен ливень\n"},
        {0, 3, 8, 0, 1, "b.png", "c.png", "Гроза\n"},
        {0, 0, 7, 0, 0, "9.png", "d.png", "Возможен снег\n"},
        {0, 1, 10, 0, 0, "a.png", "", "Без осадков\n"},
        {0, 1, 9, 0, 0, "a.png", "", "Нет данных\n"},
        // Values no table has: no picture, and the text that says nothing is known.
        {2, 4, 17, 0, 0, "", "", "Нет данных\n"},
        {2, -1, -1, 0, 0, "", "", "Нет данных\n"},
        {0, 7, 4, 2, 0, "", "c.png", "Нет данных\n"},
        {2, 1, 8, 0, 2, "2.png", "8.png", "Нет данных\n"},
    };
    for (const Case &c : cases) {
        WEATH_PERIOD period;
        // The fields a row does not give are zero, so no result can depend on leftover stack
        // bytes.
        std::memset(&period, 0, sizeof period);
        period.tod = static_cast<int16_t>(c.tod);
        period.cloudiness = static_cast<int16_t>(c.cloudiness);
        period.precipitation = static_cast<int16_t>(c.precipitation);
        period.rpower = static_cast<int16_t>(c.rpower);
        period.spower = static_cast<int16_t>(c.spower);
        std::string name = "tod " + std::to_string(c.tod) + ", cloudiness " +
                           std::to_string(c.cloudiness) + ", precipitation " +
                           std::to_string(c.precipitation);
        EXPECT_EQ(FileOf(weather::cloud_icon(period)), c.cloud) << name;
        EXPECT_EQ(FileOf(weather::precipitation_icon(period)), c.falls) << name;
        // The program keeps its texts in the phone's one-byte character set, so they are turned
        // into UTF-8 to compare with the literals above.
        EXPECT_EQ(phone::CharsetToUtf8(weather::precipitation_text(period)), c.text) << name;
    }
}

// The first two checks pin the table's order as well as its folder: index 0 is 1.png and index 12
// is a.png, the number that cloud_icon returns for a night with cloudiness 1.
TEST_F(WeatherDisplayTest, PicturePathsJoinTheConfiguredFolder) {
    EXPECT_STREQ(S_ICONS[0], "0:\\ZBin\\Weather\\1.png");
    EXPECT_STREQ(S_ICONS[12], "0:\\ZBin\\Weather\\a.png");
    // The separator is added only where the folder does not already end in one, so both spellings
    // of 4:\Pictures give the same path. An empty folder still gets it, which gives "\a.png".
    struct Case {
        const char *folder;
        const char *expected;
    } cases[] = {
        {"4:\\Pictures\\", "4:\\Pictures\\a.png"},
        {"4:\\Pictures", "4:\\Pictures\\a.png"},
        {"", "\\a.png"},
    };
    for (const Case &c : cases) {
        char *joined = weather::MakeGlobalString(c.folder, '\\', "a.png");
        EXPECT_STREQ(joined, c.expected) << c.folder;
        // The joined string is a new allocation that belongs to the caller.
        fw_free(joined);
    }
}

TEST_F(WeatherDisplayTest, NamesCompareWithLatinLettersFolded) {
    EXPECT_EQ(weather::strcmp_nocase("0:\\zbin\\a.PNG", "0:\\ZBin\\A.png"), 0);
    EXPECT_LT(weather::strcmp_nocase("a.png", "b.png"), 0);
    // When one name is the start of the other, the longer one is greater: "g" is compared with the
    // terminator.
    EXPECT_GT(weather::strcmp_nocase("a.png", "a.pn"), 0);
    EXPECT_EQ(weather::strcmp_nocase("b", "a"), 1);
    // Only a to z fold: Cyrillic letters keep their case.
    EXPECT_NE(weather::strcmp_nocase("\xE0", "\xC0"), 0);
}

// What ascii2ws_add makes of every byte: the published Windows-1251 mapping, except 49 bytes
// for which the phone's font shows something close.
TEST_F(WeatherDisplayTest, TextsConvertAsWindows1251WithTheFontsSubstitutes) {
    // Indexed by byte - 0x80. Only the 64 entries up to 0xBF are listed and used; the Cyrillic
    // letters above them are computed. The 0x0000 is byte 0x98, which has no published character
    // and gets its value from the substitutes.
    const uint16_t published[128] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
        0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
        0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
        0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
        0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    };
    // Filled in layers: ASCII, the table, the letters, and last the substitutes, which must come
    // after the others because they overwrite them. Entry 0 is never compared, since a zero byte
    // ends the text.
    uint16_t expected[256];
    for (int byte = 0; byte < 0x80; ++byte)
        expected[byte] = static_cast<uint16_t>(byte);
    for (int byte = 0x80; byte < 0xC0; ++byte)
        expected[byte] = published[byte - 0x80];
    // The letters are contiguous in both sets, so an offset is enough: 0xC0 gives 0x410 and 0xFF
    // gives 0x410 + 0x3F = 0x44F.
    for (int byte = 0xC0; byte < 0x100; ++byte) // А to я
        expected[byte] = static_cast<uint16_t>(0x410 + byte - 0xC0);
    const struct {
        const char *bytes;
        uint16_t shown;
    } substitutes[] = {
        {"\x80\x81\x83\x88\x8A\x8C\x8D\x8E\x8F\x90\x98\x9A\x9C\x9D\x9E\x9F\xA3\xBC\xBD\xBE", 0x5F},
        {"\x82\x91\x92", 0x27},
        {"\x84\x93\x94", 0x22},
        {"\x85", 0x3A},
        {"\x86\x87\xB1", 0x2B},
        {"\x89", 0x25},
        {"\x8B\xAB", 0x3C},
        {"\x9B\xBB", 0x3E},
        {"\x95", 0x07},
        {"\x96\x97\xAD", 0x2D},
        {"\x99", 0x54},
        {"\xA5", 0x0413},
        {"\xA7", 0x15},
        {"\xA9", 0x63},
        {"\xAE", 0x52},
        {"\xB2", 0x49},
        {"\xB3", 0x69},
        {"\xB4", 0x0433},
        {"\xB5", 0x0447},
        {"\xB6", 0x14},
    };
    int substituted = 0;
    // The cast to uint8_t matters where char is signed: byte 0x80 would otherwise be index -128.
    for (const auto &s : substitutes)
        for (const char *p = s.bytes; *p; ++p, ++substituted)
            expected[static_cast<uint8_t>(*p)] = s.shown;
    // Ties the rows to the number of substitutes stated above, so a byte dropped from a row or
    // added to one is noticed here.
    ASSERT_EQ(substituted, 49);

    // Bytes 1 to 255 and the terminator fill the array exactly, with byte b at index b - 1.
    char every[256];
    for (int byte = 1; byte < 256; ++byte)
        every[byte - 1] = static_cast<char>(byte);
    every[255] = '\0';
    WSHDR *ws = fw_ws_alloc(300);
    // This character shows that the conversion appends, and it also shifts the result by one, so
    // that byte b is found at shown[b].
    fw_ws_append_char(ws, 'x');
    weather::ascii2ws_add(ws, every);
    std::u16string shown = phone::WideStringText(ws);
    fw_ws_free(ws);
    // One character for x and one for each of the 255 bytes. The loop below indexes up to 255, so
    // a shorter result has to stop the test here.
    ASSERT_EQ(shown.size(), 256u);
    EXPECT_EQ(shown[0], u'x'); // appended, not replaced
    for (int byte = 1; byte < 256; ++byte)
        EXPECT_EQ(static_cast<int>(shown[static_cast<size_t>(byte)]), expected[byte])
            << "byte 0x" << std::hex << byte;
}

// Codes count up from 0xE12A in the order the files are first added. The two failures between
// d.png and 1.png use up no code, so 1.png still gets 0xE12C.
TEST_F(WeatherDisplayTest, APictureFileJoinsTheListOnceWithTheNextCode) {
    InstallPictures();
    weather::PICTURE_NODE *list = nullptr;
    EXPECT_EQ(weather::AddPicIfNotExist(&list, "0:\\ZBin\\Weather\\a.png"), 0xE12A);
    EXPECT_EQ(weather::AddPicIfNotExist(&list, "0:\\ZBin\\Weather\\d.png"), 0xE12B);
    // The same file again, named in another case: its code, not a new node.
    EXPECT_EQ(weather::AddPicIfNotExist(&list, "0:\\ZBIN\\WEATHER\\A.PNG"), 0xE12A);
    // A file that cannot be loaded: no code, nothing added.
    EXPECT_EQ(weather::AddPicIfNotExist(&list, "0:\\ZBin\\Weather\\missing.png"), -1);
    EXPECT_EQ(weather::AddPicIfNotExist(&list, nullptr), -1);
    EXPECT_EQ(weather::AddPicIfNotExist(&list, "0:\\ZBin\\Weather\\1.png"), 0xE12C);

    const char *names[] = {"a.png", "d.png", "1.png"};
    int count = 0;
    // The links point at the entry inside a node; the cast back relies on the entry being the
    // node's first member.
    for (weather::PICTURE_NODE *node = list; node;
         node = reinterpret_cast<weather::PICTURE_NODE *>(node->entry.next), ++count) {
        // Stops a list that is too long or runs in a circle before names is read past its three
        // elements.
        ASSERT_LT(count, 3);
        EXPECT_EQ(node->code, 0xE12A + count);
        // A node carries its picture in two forms: the character code put into the text, and the
        // number fw_picture_number derives from it.
        EXPECT_EQ(node->entry.picture, fw_picture_number(node->code));
        ASSERT_NE(node->entry.image, nullptr);
        EXPECT_EQ(node->entry.image->width, 48);
        EXPECT_EQ(node->entry.image->height, 48);
        EXPECT_NE(std::string(node->file_name).find(names[count]), std::string::npos);
    }
    EXPECT_EQ(count, 3);
    while (list) {
        // No dialog owns this list, so the test frees it: pixels, image, name, then the node. The
        // link is read first because it goes with the node.
        weather::PICTURE_NODE *next = reinterpret_cast<weather::PICTURE_NODE *>(list->entry.next);
        fw_free(list->entry.image->pixels);
        fw_free(list->entry.image);
        fw_free(list->file_name);
        fw_free(list);
        list = next;
    }
}

// The forecast dialog as ShowWeather builds it, for the period `itemnum` of a parsed answer.
class WeatherDialogTest : public WeatherDisplayTest {
  protected:
    // Fills the globals ShowWeather reads, in place of a connection and a parser. Every test
    // starts with no town, four zeroed periods, the first one selected and no dialog open; a test
    // changes only what it is about.
    void SetUp() override {
        WeatherDisplayTest::SetUp();
        InstallPictures();
        weather::ews = fw_ws_alloc(16384);
        std::memset(&weather::town, 0, sizeof weather::town);
        std::memset(weather::weath, 0, sizeof weather::weath);
        // An answer came, and it held every period.
        weather::pbuf = 1;
        weather::weath_count = weather::kPeriods;
        weather::itemnum = 0;
        weather::wd_id = 0;
    }
    // The dialog must close while its text buffer and the path table still exist, so both are
    // freed after it. The empty picture anchor shows that closing also took the dialog's pictures
    // out of text drawing.
    void TearDown() override {
        // The dialog goes as a person closes it: its hook frees its picture list.
        if (weather::wd_id != 0) {
            int id = weather::wd_id;
            kernel().PostToInterface([id] { fw_close_gui(id, 1); });
            kernel().RunUntilIdle();
        }
        EXPECT_EQ(fw_picture_anchor()->first, nullptr);
        fw_ws_free(weather::ews);
        weather::ews = nullptr;
        WeatherDisplayTest::TearDown();
    }
    // Closes the dialog of an earlier call, opens a new one from the current globals and returns
    // the lines on the display. The id is copied before posting, because wd_id may already name
    // another dialog when the posted call runs. Nothing posted is sure to have run until
    // RunUntilIdle returns.
    std::vector<std::string> Show() {
        if (weather::wd_id != 0) {
            int id = weather::wd_id;
            kernel().PostToInterface([id] { fw_close_gui(id, 1); });
        }
        kernel().PostToInterface([] { weather::ShowWeather(); });
        kernel().RunUntilIdle();
        return phone().display().TextDump();
    }
    static void SetTown(const char *name_1251, int index) {
        std::strcpy(weather::town.name, name_1251);
        weather::town.index = index;
    }
};

using Lines = std::vector<std::string>;

TEST_F(WeatherDialogTest, APeriodShowsItsPicturesThenItsLines) {
    SetTown("\xCC\xEE\xF1\xEA\xE2\xE0", 27612);
    // A reference into the global array, so the fields set here are the ones the dialog reads.
    WEATH_PERIOD &night = weather::weath[0];
    night = WEATH_PERIOD{};
    night.day = 5;
    night.month = 3;
    night.tod = 0;
    night.cloudiness = 1;
    night.precipitation = 6;
    night.pressure_min = 746;
    night.pressure_max = 748;
    night.temperature_min = -5;
    night.temperature_max = -3;
    night.heat_min = -9;
    night.heat_max = -7;
    night.wind_min = 2;
    night.wind_max = 4;
    night.wind_direction = 7;
    night.relwet_min = 80;
    night.relwet_max = 85;
    // Ranges are minimum, dash, maximum, so -5 and -3 print as "-5--3". The header counts from
    // one, itemnum 0 being "1/4", and pads the month but not the day: "5.03". The snow is only
    // possible because rpower stayed 0.
    EXPECT_EQ(Show(), (Lines{"Москва", "  < 1/4 5.03, ночь >", "  {a.png} {d.png}", "  -5--3°C",
                             "  Комфорт: -9--7°", "  746-748 мм.рт.ст", "  Малооблачно",
                             "  Возможен снег", "  Ветер: сев.-зап. 2-4 м/с", "  Влажность: 80-85%",
                             "  ", "[Options] | [Close]"}));
    // While the dialog has the focus its pictures are the ones text drawing uses.
    ASSERT_NE(fw_picture_anchor()->first, nullptr);
    EXPECT_EQ(fw_picture_anchor()->first->image->width, 48);
}

TEST_F(WeatherDialogTest, TheSamePictureTwiceIsOneCharacterAndMissingPicturesLeaveNoGap) {
    SetTown("X", 1);
    WEATH_PERIOD &day = weather::weath[2];
    day = WEATH_PERIOD{};
    day.day = 12;
    day.month = 11;
    day.tod = 2;
    day.cloudiness = 0;
    day.precipitation = 0; // the clear-sky picture again, as the table has it
    // Selects weath[2], the element filled above; the header shows it as 3/4.
    weather::itemnum = 2;
    Lines lines = Show();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "  < 3/4 12.11, день >");
    EXPECT_EQ(lines[2], "  {1.png} {1.png}");
    EXPECT_EQ(std::string(weather::S_ICONS[0]), "0:\\ZBin\\Weather\\1.png");
    PICTURE_ENTRY *first = fw_picture_anchor()->first;
    ASSERT_NE(first, nullptr);
    // The text names the picture twice, but both places use one code, so the list holds a single
    // entry.
    EXPECT_EQ(first->next, nullptr);

    // Without its picture files the period is its text alone.
    std::filesystem::remove_all(HostFile(0, "ZBin/Weather"));
    // These values choose 3.png and 4.png, whose paths are still in the table though the files are
    // gone. The picture line stays, with only its indent.
    day.cloudiness = 2;
    day.precipitation = 4;
    lines = Show();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "  ");
    EXPECT_EQ(fw_picture_anchor()->first, nullptr);
}

// Numbers beyond the tables and a negative one must not be used as an index. Time of day,
// cloudiness and wind direction become a question mark, while precipitation has its own text for
// no data.
TEST_F(WeatherDialogTest, ValuesNoTableHasShowAQuestionMark) {
    SetTown("X", 1);
    WEATH_PERIOD &odd = weather::weath[0];
    odd = WEATH_PERIOD{};
    odd.day = 1;
    odd.month = 1;
    odd.tod = 9;
    odd.cloudiness = 12;
    odd.precipitation = 40;
    odd.wind_direction = -3;
    Lines lines = Show();
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[1], "  < 1/4 1.01, ? >");
    EXPECT_EQ(lines[2], "  ");
    EXPECT_EQ(lines[6], "  ?");
    EXPECT_EQ(lines[7], "  Нет данных");
    EXPECT_EQ(lines[8], "  Ветер: ? 0-0 м/с");
}

TEST_F(WeatherDialogTest,
       AnAnswerWithoutATownOrPeriodsSaysSoAndNoAnswerSaysTheServerWasNotReached) {
    // The number in the message is the configured TID, not the town's index: it stays 12345 below
    // even when the town's index is 27612.
    weather::TID = 12345;
    const Lines no_information = {"", "  Информация о погоде в городе с ID 12345 отсутствует!",
                                  "[Options] | [Close]"};
    EXPECT_EQ(Show(), no_information);
    EXPECT_EQ(fw_picture_anchor()->first, nullptr);
    SetTown("\xCC\xEE\xF1\xEA\xE2\xE0", 27612);
    // Either lack is enough for the message. The first call had four periods but no town; this one
    // has a town, which still gives the title, but no periods.
    weather::weath_count = 0;
    EXPECT_EQ(Show(), (Lines{"Москва", no_information[1], no_information[2]}));
    SetTown("", 0);
    // With pbuf 0 no answer came, and that is decided first: the town and the periods are missing
    // here too, yet the text is about the server.
    weather::pbuf = 0;
    EXPECT_EQ(Show(),
              (Lines{"", "  Не удалось связаться с сервером погоды!", "[Options] | [Close]"}));
}

TEST_F(WeatherDialogTest, OnlyThePeriodsThatCameAreShownAndSteppedThrough) {
    SetTown("\xCC\xEE\xF1\xEA\xE2\xE0", 27612);
    weather::weath_count = 2;
    weather::weath[0].day = 5;
    weather::weath[0].month = 3;
    weather::weath[1] = weather::weath[0];
    weather::weath[1].tod = 1;
    EXPECT_EQ(Show()[1], "  < 1/2 5.03, ночь >");
    // Index 3 with two periods is brought back to 2 - 1 = 1. The corrected value is written to
    // itemnum itself, so later steps start from the period on the screen.
    weather::itemnum = 3; // beyond what came: the last period that did
    EXPECT_EQ(Show()[1], "  < 2/2 5.03, утро >");
    EXPECT_EQ(weather::itemnum, 1);
}

} // namespace
