// The weather program as the phone runs it: its own image, loaded from the card, against a
// network that does only what the test says, so that every event comes when the test wants it.
#include "phone/net/scripted_network.h"
#include "phone/phone.h"
#include "phone/tool/script.h"
#include "platform/platform.h"
#include "tests/support/golden.h"
#include "tests/support/phone_fixture.h"
#include "weather/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The number in the path is the town id given to Start, so a test that compares the sent bytes
// with this string has to start the program with 27612. The empty line at the end closes the
// request and is compared too.
const char kRequest[] = "GET /xml/27612_1.xml HTTP/1.0\r\nHost: informer.weather.test\r\n\r\n";

// Only these four values differ between periods. Temperature, pressure, wind and humidity are the
// same in each, so a test cannot tell periods apart by them. The space before the tag matters: the
// parser does not take an element without it for a period.
std::string Forecast(int day, int tod, int cloudiness, int precipitation) {
    return " <FORECAST day=\"" + std::to_string(day) + "\" month=\"3\" hour=\"3\" tod=\"" +
           std::to_string(tod) +
           "\" predict=\"0\" weekday=\"2\">\n"
           "  <PHENOMENA cloudiness=\"" +
           std::to_string(cloudiness) + "\" precipitation=\"" + std::to_string(precipitation) +
           "\" rpower=\"1\" spower=\"1\"/>\n"
           "  <PRESSURE max=\"748\" min=\"746\"/>\n"
           "  <TEMPERATURE max=\"-3\" min=\"-5\"/>\n"
           "  <WIND min=\"2\" max=\"4\" direction=\"7\"/>\n"
           "  <RELWET max=\"85\" min=\"80\"/>\n"
           "  <HEAT min=\"-9\" max=\"-7\"/>\n"
           " </FORECAST>\n";
}

// An answer as the informer service gives it, `filler` bytes of comment after its second
// period.
std::string Answer(size_t filler = 0) {
    std::string text = "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n"
                       "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<WEATHER>\n"
                       "<TOWN index=\"27612\" sname=\"%CC%EE%F1%EA%E2%E0\" latitude=\"55\" "
                       "longitude=\"37\">\n";
    // The third argument of the four calls together, tod, runs from 0 to 3 and comes out on screen
    // as ночь, утро, день and вечер.
    text += Forecast(5, 0, 1, 6) + Forecast(5, 1, 0, 10);
    // With 0 no comment element is written at all. A large filler leaves the first two periods
    // near the start of the text and pushes the last two past the program's buffer.
    if (filler > 0)
        text += "<!--" + std::string(filler, 'x') + "-->\n";
    text += Forecast(5, 2, 2, 4) + Forecast(5, 3, 3, 8) + "</TOWN>\n</WEATHER>\n";
    return text;
}

// Each test gets a phone of its own on an empty temporary folder. A test calls Start, then raises
// the network events one by one and looks at the screen or the journal in between. Nothing arrives
// by itself, so the order of the calls in a test is the order the program sees.
class WeatherProgramTest : public ::testing::Test {
  protected:
    WeatherProgramTest() {
        phone::PhoneOptions options;
        options.root = folder_.path();
        options.clock = phone::ClockKind::Virtual;
        options.net = phone::NetKind::Scripted;
        phone_ = std::make_unique<phone::Phone>(options);
        script_ = std::make_unique<phone::ScriptRunner>(*phone_);
        // The screens do not depend on the time of day.
        Command("time 2024-05-01 12:00");
        // The image and its pictures have to be on the phone's drives before Start runs the
        // program from there.
        phone_->files().CopyIn(std::string(BINARY_DIR) + "/bin/weather.elf",
                               "4:\\ZBin\\weather.elf");
        std::filesystem::path pictures = std::string(BINARY_DIR) + "/bin/assets/weather";
        for (const auto &entry : std::filesystem::directory_iterator(pictures))
            phone_->files().CopyIn(entry.path().string(),
                                   "0:\\ZBin\\Weather\\" + entry.path().filename().string());
    }
    ~WeatherProgramTest() override {
        // The faults are read while the phone still exists. The script runner was built on a
        // reference to the phone, so it goes first.
        EXPECT_TRUE(phone_->kernel().faults().empty());
        script_.reset();
        phone_.reset();
    }

    phone::Kernel &kernel() { return phone_->kernel(); }
    void Command(const std::string &line) {
        std::string error;
        EXPECT_TRUE(script_->RunLine(line, error)) << line << ": " << error;
        // Running until idle lets the effects of the line finish before the test looks at them.
        kernel().RunUntilIdle();
    }
    // Starts the program with the town id in its configuration file on the card.
    void Start(int32_t town_id) {
        // All settings but the town id stay at their defaults. The file is the bytes of the struct
        // as they lie in memory, so its layout follows WeatherConfig.
        weather::WeatherConfig block = weather::default_config_block;
        block.TID = town_id;
        std::string bytes(reinterpret_cast<const char *>(&block), sizeof block);
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before the program starts.
        std::ofstream(folder_.path() + "/4/ZBin/etc/weath.bcfg", std::ios::binary) << bytes;
        std::string error;
        // A failure here leaves Start only; the test that called it goes on.
        ASSERT_TRUE(phone_->Run("4:\\ZBin\\weather.elf", error)) << error;
        kernel().RunUntilIdle();
    }
    void Raise(int event, int handle) {
        network().Raise(event, handle);
        kernel().RunUntilIdle();
    }
    // The connection made, the request sent, the whole answer read, the peer's close.
    void Answer(int handle, const std::string &answer) {
        // Bytes are delivered before the data event, so that the read it causes finds them. The
        // closed event comes last because it is the one that makes the program show what it has
        // read.
        Raise(NET_EVENT_CONNECTED, handle);
        network().Deliver(handle, answer);
        Raise(NET_EVENT_DATA, handle);
        network().PeerClose(handle);
        Raise(NET_EVENT_REMOTE_CLOSED, handle);
        Raise(NET_EVENT_CLOSED, handle);
    }
    Lines Screen() {
        kernel().RunUntilIdle();
        return phone_->display().TextDump();
    }
    const phone::Bitmap &Shot() {
        kernel().RunUntilIdle();
        return phone_->screen().framebuffer();
    }
    bool Journal(const std::string &line) const {
        const auto &journal = network().journal();
        // The whole line must match, so "close 1" is not found in "close 12". Lines from before
        // the last ClearJournal no longer count.
        return std::find(journal.begin(), journal.end(), line) != journal.end();
    }
    // The most sockets open at once, by the journal.
    int MostOpen() const {
        // The count starts at 0, so the journal must begin at a moment when no socket is open.
        // Create 1, close 1, create 2 gives 1; create 1, create 2, close 1 gives 2. A failed
        // create opens nothing and is left out.
        int open = 0, most = 0;
        for (const std::string &line : network().journal()) {
            if (line.rfind("create ", 0) == 0 && line != "create -> -1")
                most = std::max(most, ++open);
            else if (line.rfind("close ", 0) == 0)
                --open;
        }
        return most;
    }
    phone::ScriptedNetwork &network() const {
        // The cast is unchecked and holds because the constructor asks for the scripted network.
        return static_cast<phone::ScriptedNetwork &>(phone_->network());
    }

    // Members are destroyed in reverse order, so the folder outlives the phone whose files lie in
    // it.
    testing_support::TemporaryFolder folder_;
    std::unique_ptr<phone::Phone> phone_;
    std::unique_ptr<phone::ScriptRunner> script_;
};

TEST_F(WeatherProgramTest, ConnectsToTheInformerAndAsksForTheTownOnce) {
    Start(27612);
    // Before the connected event there is only the attempt to connect; the request is sent when
    // that event comes.
    EXPECT_EQ(network().journal(), (Lines{"create 1", "connect 1 192.0.2.7:80"}));
    EXPECT_EQ(Screen(), Lines{""});
    Raise(NET_EVENT_CONNECTED, 1);
    EXPECT_EQ(network().Socket(1)->wire, kRequest);
    EXPECT_EQ(Screen(), (Lines{"Connected", ""}));
    // The process is known to the task manager by its name.
    bool named = false;
    for (int id : kernel().ProcessIds()) {
        // The name is a counted string: element 0 holds its length in 16-bit units and the text
        // starts at element 1. Other processes may be listed too, so one match is enough.
        CSM_RAM *record = fw_find_process(id);
        std::u16string name(reinterpret_cast<const char16_t *>(record->constr->name.wsbody + 1),
                            record->constr->name.wsbody[0]);
        named = named || name == u"Weather Forecast";
    }
    EXPECT_TRUE(named);
}

TEST_F(WeatherProgramTest, TheWholeAnswerBecomesTheForecastOfItsFirstPeriod) {
    Start(27612);
    // The fixture's own Answer hides the function that builds the text, so the latter needs the
    // leading colons.
    Answer(1, ::Answer());
    EXPECT_TRUE(Journal("shutdown 1 2"));
    EXPECT_TRUE(Journal("close 1"));
    // The values come from Forecast(5, 0, 1, 6): day 5 and month 3 give "5.03", tod 0 the night,
    // cloudiness 1 "Малооблачно" and precipitation 6 "Снег". Ranges are written minimum first with
    // a dash, so -5 to -3 reads "-5--3".
    EXPECT_EQ(Screen(), (Lines{"Москва", "  < 1/4 5.03, ночь >", "  {a.png} {d.png}", "  -5--3°C",
                               "  Комфорт: -9--7°", "  746-748 мм.рт.ст", "  Малооблачно", "  Снег",
                               "  Ветер: сев.-зап. 2-4 м/с", "  Влажность: 80-85%", "  ",
                               "[Options] | [Close]"}));
    EXPECT_TRUE(testing_support::MatchesGolden(Shot(), "weather_forecast"));
}

TEST_F(WeatherProgramTest, TheWaitScreenShowsTheLogOfTheConnection) {
    Start(27612);
    Raise(NET_EVENT_CONNECTED, 1);
    // The first 200 bytes end inside the first period, and no close follows, so the program goes
    // on waiting.
    network().Deliver(1, ::Answer().substr(0, 200));
    Raise(NET_EVENT_DATA, 1);
    EXPECT_EQ(Screen(), (Lines{"Connected", "Reading", ""}));
    EXPECT_TRUE(testing_support::MatchesGolden(Shot(), "weather_wait"));
    // The right soft key closes it, and with it the program: its socket closes before the image
    // goes.
    Command("key rsoft");
    EXPECT_TRUE(Journal("close 1"));
    EXPECT_EQ(phone_->loader().LoadedCount(), 0);
}

TEST_F(WeatherProgramTest, AnEventInAnUnexpectedStateStartsANewAttemptOnANewSocket) {
    struct Case {
        const char *name;
        int event;
        bool connected_first;
    } cases[] = {
        {"data before the connection", NET_EVENT_DATA, false},
        {"a second connection", NET_EVENT_CONNECTED, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Start(27612);
        // Handles go on counting through both cases on the same network, so the number is asked
        // for and not assumed to be 1.
        int first = network().last_handle();
        if (c.connected_first)
            Raise(NET_EVENT_CONNECTED, first);
        Raise(c.event, first);
        int second = network().last_handle();
        ASSERT_EQ(second, first + 1);
        EXPECT_TRUE(Journal("close " + std::to_string(first)));
        // One at most means that the old socket was closed before the new one was made.
        EXPECT_EQ(MostOpen(), 1);
        Lines screen = Screen();
        EXPECT_NE(std::find(screen.begin(), screen.end(), "Error, try again.."), screen.end());
        // The old socket's end is not the end of the answer.
        Raise(NET_EVENT_CLOSED, first);
        // The wait screen ends in an empty line, while a forecast would end in its soft key
        // labels.
        EXPECT_EQ(Screen().back(), "");
        Answer(second, ::Answer());
        EXPECT_EQ(network().Socket(second)->wire, kRequest);
        EXPECT_EQ(Screen()[1], "  < 1/4 5.03, ночь >");
        Command("key rsoft");
        EXPECT_EQ(phone_->loader().LoadedCount(), 0);
        // The program has ended and its sockets are closed, so MostOpen can count from 0 again in
        // the next case.
        network().ClearJournal();
    }
}

TEST_F(WeatherProgramTest, AnAnswerLongerThanTheBufferIsCutAndReadAsFarAsItCame) {
    Start(27612);
    // Exactly the buffer: the third period starts past it.
    std::string answer = ::Answer(16383);
    Raise(NET_EVENT_CONNECTED, 1);
    network().Deliver(1, answer);
    Raise(NET_EVENT_DATA, 1);
    EXPECT_TRUE(Journal("recv 1 16383 -> 16383"));
    // The next data event finds the buffer full: the connection closes without a read.
    network().ClearJournal();
    Raise(NET_EVENT_DATA, 1);
    EXPECT_EQ(network().journal(), (Lines{"shutdown 1 2", "close 1"}));
    Raise(NET_EVENT_CLOSED, 1);
    // Only the two periods that came are shown: the others are no forecast of zeros.
    EXPECT_EQ(Screen()[1], "  < 1/2 5.03, ночь >");
    Command("key right");
    Lines second = Screen();
    EXPECT_EQ(second[1], "  < 2/2 5.03, утро >");
    Command("key right");
    EXPECT_EQ(Screen(), second);
    Command("key left");
    EXPECT_EQ(Screen()[1], "  < 1/2 5.03, ночь >");
}

// No answer at all (refused, timed out, closed before a byte came, a request that did not go
// out) says that the server could not be reached; an answer without a forecast says that there
// is no information for the town. Neither shows a forecast of zeros.
TEST_F(WeatherProgramTest, NoAnswerSaysTheServerWasNotReachedAndAnAnswerWithoutDataNoInformation) {
    const std::string unreachable = "  Не удалось связаться с сервером погоды!";
    const std::string no_information = "  Информация о погоде в городе с ID 27612 отсутствует!";
    struct Case {
        const char *name;
        std::vector<int> events;
        bool peer_ends_it; // the peer's end makes the program close the socket
        std::string answer;
        std::vector<int> sends; // how the request's sends go (ScriptedNetwork::ScriptSends)
        const std::string &shown;
    } cases[] = {
        {"closed after the connection",
         {NET_EVENT_CONNECTED, NET_EVENT_CLOSED},
         false,
         "",
         {},
         unreachable},
        {"refused", {NET_EVENT_REMOTE_CLOSED, NET_EVENT_CLOSED}, true, "", {}, unreachable},
        {"closed by the peer at once",
         {NET_EVENT_CONNECTED, NET_EVENT_REMOTE_CLOSED, NET_EVENT_CLOSED},
         true,
         "",
         {},
         unreachable},
        {"a request the socket refused",
         {NET_EVENT_CONNECTED, NET_EVENT_CLOSED},
         true,
         "",
         {-SOCKET_ERROR_WOULD_BLOCK},
         unreachable},
        {"a request cut short",
         {NET_EVENT_CONNECTED, NET_EVENT_CLOSED},
         true,
         "",
         {10},
         unreachable},
        {"an error answer",
         {NET_EVENT_CONNECTED, NET_EVENT_DATA, NET_EVENT_REMOTE_CLOSED, NET_EVENT_CLOSED},
         true,
         "HTTP/1.0 404 Not Found\r\n\r\n",
         {},
         no_information},
        {"a town without periods",
         {NET_EVENT_CONNECTED, NET_EVENT_DATA, NET_EVENT_REMOTE_CLOSED, NET_EVENT_CLOSED},
         true,
         "HTTP/1.0 200 OK\r\n\r\n<TOWN index=\"27612\" sname=\"%CC\">",
         {},
         no_information},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Start(27612);
        int handle = network().last_handle();
        if (!c.sends.empty())
            network().ScriptSends(handle, c.sends);
        if (!c.answer.empty())
            network().Deliver(handle, c.answer);
        network().PeerClose(handle);
        for (int event : c.events)
            Raise(event, handle);
        Lines screen = Screen();
        ASSERT_EQ(screen.size(), 3u);
        EXPECT_EQ(screen[1], c.shown);
        EXPECT_EQ(screen[2], "[Options] | [Close]");
        EXPECT_EQ(Journal("close " + std::to_string(handle)), c.peer_ends_it);
        Command("key lsoft");
        EXPECT_EQ(phone_->loader().LoadedCount(), 0);
        network().ClearJournal();
    }
}

TEST_F(WeatherProgramTest, ASocketThatCannotBeMadeOrConnectedLeavesTheWaitScreenEmpty) {
    // The failure is set up before Start because the program makes its socket as soon as it runs.
    network().FailNextCreate(SOCKET_ERROR_NO_PACKET_DATA);
    Start(27612);
    EXPECT_EQ(network().journal(), Lines{"create -> -1"});
    EXPECT_EQ(Screen(), Lines{""});
    Command("key rsoft");
    EXPECT_EQ(phone_->loader().LoadedCount(), 0);

    network().ClearJournal();
    network().FailNextConnect(SOCKET_ERROR_INVALID);
    Start(27612);
    int handle = network().last_handle();
    EXPECT_TRUE(Journal("close " + std::to_string(handle)));
    // Its closed event is not an answer either.
    Raise(NET_EVENT_CLOSED, handle);
    EXPECT_EQ(Screen(), Lines{""});
    Command("key rsoft");
    EXPECT_EQ(phone_->loader().LoadedCount(), 0);
}

TEST_F(WeatherProgramTest, TheLogKeepsToItsBufferWhateverTheNumberOfChunks) {
    Start(27612);
    Raise(NET_EVENT_CONNECTED, 1);
    // "Connected" takes 10 characters with its line end and each "Reading" 8, so 300 chunks would
    // need 2410. In 1023 characters 126 of them fit, 1018 in all, which lies between the two
    // bounds below.
    for (int i = 0; i < 300; ++i) {
        network().Deliver(1, "x");
        Raise(NET_EVENT_DATA, 1);
    }
    Lines screen = Screen();
    size_t length = 0;
    // The last line is the empty one after the final line end and is not counted. Comparing each
    // line in full shows that none was cut to fit.
    for (size_t i = 0; i + 1 < screen.size(); ++i) {
        length += screen[i].size() + 1;
        EXPECT_EQ(screen[i], i == 0 ? "Connected" : "Reading") << i;
    }
    EXPECT_LE(length, 1023u);
    EXPECT_GT(length, 1000u);
    // The lines that follow no longer fit; the answer still shows.
    network().PeerClose(1);
    Raise(NET_EVENT_REMOTE_CLOSED, 1);
    Raise(NET_EVENT_CLOSED, 1);
    EXPECT_EQ(Screen()[1], "  Информация о погоде в городе с ID 27612 отсутствует!");
}

TEST_F(WeatherProgramTest, LeftAndRightStepThroughThePeriodsAndStopAtBothEnds) {
    Start(27612);
    Answer(1, ::Answer());
    struct Step {
        const char *key;
        const char *header;
    } steps[] = {
        {"key left", "  < 1/4 5.03, ночь >"},   {"key right", "  < 2/4 5.03, утро >"},
        {"key right", "  < 3/4 5.03, день >"},  {"key right", "  < 4/4 5.03, вечер >"},
        {"key right", "  < 4/4 5.03, вечер >"}, {"key left", "  < 3/4 5.03, день >"},
    };
    // Each step starts from the period the one before it left, so the order of the table matters.
    // It ends on the third period.
    for (const Step &step : steps) {
        Command(step.key);
        EXPECT_EQ(Screen()[1], step.header) << step.key;
    }
    // One dialog at a time, each with its own pictures: the old ones are gone with their dialog.
    Lines screen = Screen();
    // These are the pictures of Forecast(5, 2, 2, 4), the period the steps ended on.
    EXPECT_EQ(screen[2], "  {3.png} {4.png}");
    Command("key star");
    EXPECT_EQ(Screen(), (Lines{"Message", "Москва", "ID города:27612", "Долгота:37°", "Широта:55°",
                               "[OK] | []"}));
}

} // namespace
