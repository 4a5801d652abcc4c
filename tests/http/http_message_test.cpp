/*
 * Runs the HTTP request writer, the response head parser, the accessors that read parsed headers,
 * and the growing byte buffer against tables of inputs with exact expected bytes, lengths and log
 * lines. Request and response tests share one pattern: a fixture owns a log, the code under test
 * writes into it, and the test reads the log back as text with a color. Because that log lives for
 * a whole test, tests that loop over cases note its length first and look at what was added.
 * Parser tests pass raw bytes and read the result as the offset where the body starts, zero for a
 * head not accepted so far, or a rejection code.
 */
#include "common/log.h"
#include "common/text_helpers.h"
#include "http/buffer.h"
#include "http/http_message.h"
#include "platform/memory.h"
#include "tests/support/phone_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using pelkan::Buffer;
using pelkan::copy_text;
using pelkan::HTTP_HEAD_REJECTED;
using pelkan::HTTP_MAX_HEAD;
using pelkan::HTTP_MAX_LINE;
using pelkan::HTTP_Request;
using pelkan::HTTP_Response;
using pelkan::HTTP_Response_Headers;

// One log entry in comparable form. Equality covers text and color, so whole vectors of lines can
// be checked with a single EXPECT_EQ.
struct Line {
    std::string text;
    int color;
    bool operator==(const Line &other) const { return text == other.text && color == other.color; }
};

// Found by GoogleTest when a comparison fails. PrintToString escapes CR and LF, so a wrong line
// ending shows up in the message instead of breaking it.
std::ostream &operator<<(std::ostream &out, const Line &line) {
    return out << "(" << line.color << ") " << testing::PrintToString(line.text);
}

// Keeps a null pointer apart from an empty string: null gives none, while "" gives two quotes with
// nothing between. It also lets null be compared without passing it to a string function.
std::string Field(const char *text) {
    return text ? "'" + std::string(text) + "'" : "none";
}

// A log needs a phone for its file; the tests read what was written into it.
class HttpLogTest : public testing_support::PhoneTest {
  protected:
    // Copies the log into a vector, oldest position first as the log's list gives it, so a test
    // can compare it or count what a call added.
    std::vector<Line> Lines() const {
        std::vector<Line> lines;
        const pelkan::Log::LogLine *line = log_.lines.First();
        if (line == nullptr)
            return lines;
        // The list is a ring: the last entry leads back to First(). The check must come after the
        // body, since a check before it would stop at once on the first entry.
        do {
            std::string text;
            // Element 0 of wsbody holds the character count and the text starts at 1, so the loop
            // includes the index equal to the count.
            for (int i = 1; i <= line->text->wsbody[0]; ++i)
                text += static_cast<char>(line->text->wsbody[i]);
            lines.push_back({text, line->color});
            line = line->next;
        } while (line != log_.lines.First());
        return lines;
    }

    // Sits in the base fixture, so it is built before the requests and responses of derived
    // fixtures and destroyed after them; responses are given its address.
    pelkan::Log log_;
};

// ---- the request ---------------------------------------------------------------------------

class RequestTest : public HttpLogTest {
  protected:
    // Fields are heap copies from copy_text because tests release and replace them with fw_free.
    // Port and cookie keep their defaults, which the tests below expect to give a Host line
    // without a port and no Cookie line.
    RequestTest() {
        request_.host = copy_text("srv");
        request_.path = copy_text("dir/my%20file.zip");
        request_.referer = copy_text("http://srv/dir/my%20file.zip");
    }
    // Passes the size explicitly, since the buffer counts its bytes and is not relied on here to
    // end in a zero.
    std::string Written() const { return std::string(buffer_.data, buffer_.size); }

    HTTP_Request request_;
    Buffer buffer_;
};

TEST_F(RequestTest, WritesTheLinesInOrderAndLogsAllButTheBlankLine) {
    request_.cookie = copy_text("id=7");
    // The second argument is the offset to resume from: 1000 becomes "Range: bytes=1000-", open at
    // the end.
    ASSERT_EQ(request_.Write(&buffer_, 1000, &log_), 1);
    const std::vector<std::string> lines = {
        "GET /dir/my%20file.zip HTTP/1.1\r\n",
        "Host: srv\r\n",
        "Range: bytes=1000-\r\n",
        "Referer: http://srv/dir/my%20file.zip\r\n",
        "Cookie: id=7\r\n",
        "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1) Opera 8.50\r\n",
        "Connection: close\r\n"};
    std::string all;
    std::vector<Line> logged;
    // Builds both expectations from one list: the joined bytes, to which the closing blank line is
    // added below, and the log, which must not contain that blank line.
    for (const auto &line : lines) {
        all += line;
        logged.push_back({line, pelkan::CLR_REQUEST});
    }
    EXPECT_EQ(Written(), all + "\r\n");
    EXPECT_EQ(Lines(), logged);
}

// A port above 32767 does not fit a signed short: 40000 is stored as -25536, so the writer has to
// read it back as unsigned to print 40000. Port 443 is written out like the others; 80 alone is
// left implicit.
TEST_F(RequestTest, TheHostLineNamesEveryPortButEighty) {
    struct Case {
        short port;
        const char *line;
    } cases[] = {{80, "Host: srv\r\n"},
                 {8080, "Host: srv:8080\r\n"},
                 {static_cast<short>(40000), "Host: srv:40000\r\n"},
                 {443, "Host: srv:443\r\n"}};
    for (const Case &c : cases) {
        // A new buffer for each case, so that a Host line from an earlier port cannot satisfy the
        // search.
        Buffer buffer;
        request_.port = c.port;
        ASSERT_EQ(request_.Write(&buffer, 0, &log_), 1);
        std::string written(buffer.data, buffer.size);
        // The CR LF before and the one ending c.line pin the whole line. Without the latter,
        // "Host: srv" would also match "Host: srv:8080".
        EXPECT_NE(written.find(std::string("\r\n") + c.line), std::string::npos) << written;
    }
}

TEST_F(RequestTest, LeavesOutRangeAndCookieWhenThereAreNone) {
    // The fixture's copy has to be released before the pointer is cleared, or it would leak. A
    // null path must still give the single slash of "GET /".
    fw_free(request_.path);
    request_.path = nullptr; // a URL with nothing after the host
    ASSERT_EQ(request_.Write(&buffer_, 0, &log_), 1);
    EXPECT_EQ(Written(), "GET / HTTP/1.1\r\nHost: srv\r\nReferer: http://srv/dir/my%20file.zip\r\n"
                         "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1) Opera "
                         "8.50\r\nConnection: close\r\n\r\n");
    // Request line, Host, Referer, User-Agent and Connection: five lines, as offset 0 gives no
    // Range line and the blank line is not logged.
    EXPECT_EQ(Lines().size(), 5u);
}

TEST_F(RequestTest, ALineOverItsLimitSendsNothing) {
    // "GET /" and " HTTP/1.1\r\n" take 16 of the 511; "Cookie: " and "\r\n" 10 of the 1023.
    struct Case {
        const char *field;
        size_t length;
        // Whether the whole line, CR LF included, stays within its limit. A path of 495 gives 495
        // + 16 = 511 and fits; 496 gives 512 and must make Write fail.
        bool fits;
    } cases[] = {{"path", 511 - 16, true},    {"path", 512 - 16, false},
                 {"host", 511 - 8, true},     {"host", 512 - 8, false},
                 {"referer", 511 - 11, true}, {"referer", 512 - 11, false},
                 {"cookie", 1023 - 10, true}, {"cookie", 1024 - 10, false},
                 {"cookie", 5000, false},     {"path", 3000, false}};
    for (const auto &c : cases) {
        // Starts from short values each time, so that the one field under test is the sole reason
        // for a failure.
        HTTP_Request request;
        request.host = copy_text("srv");
        request.path = copy_text("a");
        request.referer = copy_text("r");
        // Points at the member itself rather than at its text, so the code below can free and
        // replace whichever field the case names. A name that matches none of the three means the
        // cookie.
        char **field = std::strcmp(c.field, "path") == 0      ? &request.path
                       : std::strcmp(c.field, "host") == 0    ? &request.host
                       : std::strcmp(c.field, "referer") == 0 ? &request.referer
                                                              : &request.cookie;
        fw_free(*field);
        *field = copy_text(std::string(c.length, 'x').c_str());
        Buffer buffer;
        // The log is shared by the cases, so failures are judged by how much it grew.
        size_t logged = Lines().size();
        int result = request.Write(&buffer, 0, &log_);
        std::vector<Line> lines = Lines();
        if (c.fits) {
            EXPECT_EQ(result, 1) << c.field << " " << c.length;
            // The line that holds the field is sent whole, exactly at its limit.
            std::string text(buffer.data, static_cast<size_t>(buffer.size));
            size_t at = text.find(std::string(c.length, 'x'));
            ASSERT_NE(at, std::string::npos);
            // Steps back to the start of the line holding the run of x. For the path, which is on
            // the first line, rfind finds nothing and returns npos; adding 1 wraps that to 0, the
            // right start.
            size_t start = text.rfind('\n', at) + 1;
            // The 2 takes in the CR LF, because the limit counts it: a host of 503 gives 6 + 503 +
            // 2 = 511.
            size_t end = text.find("\r\n", at) + 2;
            int limit = std::strcmp(c.field, "cookie") == 0 ? 1023 : 511;
            EXPECT_EQ(end - start, static_cast<size_t>(limit)) << c.field;
            // CR LF twice at the end shows that the rest of the request followed the long line, up
            // to the blank line.
            EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
        } else {
            EXPECT_EQ(result, 0) << c.field << " " << c.length;
            // Failure is all or nothing. A cookie that is too long is found after earlier lines
            // have passed, yet none of them may be left in the buffer.
            EXPECT_EQ(buffer.size, 0) << c.field << " " << c.length;
            // Exactly one new entry, the error: the lines that did fit must not be logged as if
            // they had been sent.
            ASSERT_EQ(lines.size(), logged + 1) << c.field << " " << c.length;
            EXPECT_EQ(lines.back().color, pelkan::CLR_ERROR);
        }
    }
}

// ---- the headers ---------------------------------------------------------------------------

TEST(ResponseHeaders, FindsEveryKnownNameInAnyCaseAndNothingElse) {
    // Walks the parser's own table, so a header added there is covered without a change here.
    for (const auto &header : pelkan::resp_headers) {
        std::string lower = header.name, upper = header.name;
        for (auto &c : lower)
            c = static_cast<char>(pelkan::tolower(static_cast<unsigned char>(c)));
        // Clears the case by arithmetic: in ASCII a lower-case letter is 32 above its capital.
        // Hyphens and digits fall outside a to z and stay as they are.
        for (auto &c : upper)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        EXPECT_EQ(HTTP_Response_Headers::GetHeaderId(header.name), header.id) << header.name;
        EXPECT_EQ(HTTP_Response_Headers::GetHeaderId(lower.c_str()), header.id) << lower;
        EXPECT_EQ(HTTP_Response_Headers::GetHeaderId(upper.c_str()), header.id) << upper;
        // One character too many, then one too few at the front: a match needs the whole name, not
        // a prefix or a suffix.
        EXPECT_EQ(HTTP_Response_Headers::GetHeaderId((std::string(header.name) + " ").c_str()), -1);
        EXPECT_EQ(HTTP_Response_Headers::GetHeaderId(std::string(header.name).substr(1).c_str()),
                  -1);
    }
    EXPECT_EQ(HTTP_Response_Headers::GetHeaderId("Content"), -1);
    EXPECT_EQ(HTTP_Response_Headers::GetHeaderId(""), -1);
    EXPECT_EQ(HTTP_Response_Headers::GetHeaderId("X-Custom"), -1);
    // The loop above takes its expected ids from the table and so cannot notice a renumbering;
    // these two literal ids can.
    EXPECT_EQ(HTTP_Response_Headers::GetHeaderId("Warning"), 28);
    EXPECT_EQ(HTTP_Response_Headers::GetHeaderId("WWW-Authenticate"), 27);
}

TEST(ResponseHeaders, SplitHeaderKeepsWhatFollowsTheBlanks) {
    struct Case {
        const char *line;
        int result;
        const char *name, *value;
    } cases[] = {{"Location:x", 1, "Location", "x"},
                 {"Location:  x ", 1, "Location", "x "},
                 {"Location:\tx", 1, "Location", "\tx"},
                 {"Location: ", 1, "Location", ""},
                 {"A: b: c", 1, "A", "b: c"},
                 {"Pragma:", 0, nullptr, nullptr},
                 {": x", 0, nullptr, nullptr},
                 {"no colon", 0, nullptr, nullptr},
                 {"", 0, nullptr, nullptr}};
    for (const auto &c : cases) {
        // Neither part can be longer than the line, so giving both outputs the line's length plus
        // a terminator is enough.
        size_t size = std::strlen(c.line) + 1;
        std::vector<char> name(size), value(size);
        EXPECT_EQ(HTTP_Response_Headers::SplitHeader(c.line, name.data(), value.data()), c.result)
            << c.line;
        // After a refusal the contents of the outputs are not checked, so callers should not rely
        // on them.
        if (c.result) {
            EXPECT_STREQ(name.data(), c.name);
            EXPECT_STREQ(value.data(), c.value);
        }
    }
}

// ---- the response --------------------------------------------------------------------------

using ResponseTest = HttpLogTest;

// Line ends may be CR LF, LF or CR, even mixed within one head. The reason is taken from a fixed
// place, 13 characters in, the length of "HTTP/1.1 200 ". With "HTTP/10.1 200 OK" that place is
// one character early, which gives " OK", and the eleven nines leave "999.1 200 OK". The code is
// found as 200 in both.
TEST_F(ResponseTest, ParsesHeads) {
    struct Value {
        const char *name, *value;
    };
    struct Case {
        const char *data;
        // Bytes the head takes, blank line included, which is also where the body starts. In the
        // first case 17 + 19 + 2 = 38; with bare LFs it is 16 + 18 + 1 = 35.
        int result;
        int code;
        const char *reason;
        // Values expected after parsing. A null value means the name must not be found, as for
        // X-Custom; of a repeated header, GetValue gives the last one.
        std::vector<Value> values;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
         38,
         200,
         "OK",
         {{"Content-Length", "5"}}},
        {"HTTP/1.1 200 OK\nContent-Length: 5\n\nhello", 35, 200, "OK", {{"Content-Length", "5"}}},
        // LFs past the second belong to the body.
        {"HTTP/1.1 200 OK\nServer: x\n\n\n\nbody", 27, 200, "OK", {{"Server", "x"}}},
        {"HTTP/1.0 200 OK\rServer: x\r\rbody", 27, 200, "OK", {{"Server", "x"}}},
        {"HTTP/1.1 200 OK\r\nServer: x\r\n\rbody", 29, 200, "OK", {{"Server", "x"}}},
        {"HTTP/1.1 200 OK\r\nServer: x\n\r\nbody", 29, 200, "OK", {{"Server", "x"}}},
        {"HTTP/1.1 200\r\nServer: x\r\n\r\n", 27, 200, nullptr, {}},
        {"HTTP/1.0 302 Found\r\nLocation: /b\r\n\r\n", 36, 302, "Found", {{"Location", "/b"}}},
        {"HTTP/10.1 200 OK\r\nAge: 1\r\n\r\n", 28, 200, " OK", {{"Age", "1"}}},
        {"HTTP/1.1 200 OK\r\ncontent-length: 7\r\nX-Custom: 1\r\nWarning: x\r\n\r\n",
         63,
         200,
         "OK",
         {{"Content-Length", "7"}, {"Warning", "x"}, {"X-Custom", nullptr}}},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n\r\n",
         53,
         200,
         "OK",
         {{"Set-Cookie", "b=2"}}},
        {"HTTP/1.1 200 OK\r\nLocation:  x \r\n\r\n", 34, 200, "OK", {{"Location", "x "}}},
        // Numbers beyond the int range are read without overflow.
        {"HTTP/99999999999.1 200 OK\r\nAge: 1\r\n\r\n", 37, 200, "999.1 200 OK", {}},
        // Not acceptable: no header line, an empty value, no colon, no status line.
        {"HTTP/1.1 200 OK\r\n\r\nbody", 0, 200, "OK", {}},
        {"HTTP/1.1 200 OK\r\nPragma:\r\n\r\n", 0, 200, "OK", {}},
        {"HTTP/1.1 200 OK\r\nno colon\r\n\r\n", 0, 200, "OK", {}},
        {"HTTP/1.1\r\nAge: 1\r\n\r\n", 0, 0, nullptr, {}},
        {"ICY 200 OK\r\nAge: 1\r\n\r\n", 0, 0, nullptr, {}},
        {"", 0, 0, nullptr, {}},
    };
    for (const auto &c : cases) {
        HTTP_Response response(&log_);
        int length = static_cast<int>(std::strlen(c.data));
        EXPECT_EQ(response.Parse(c.data, length), c.result) << testing::PrintToString(c.data);
        // With no usable status line there is nothing further to compare. Cases with result 0 but
        // a code go on, since the status line is kept even when the header lines are not
        // acceptable.
        if (c.result == 0 && c.code == 0)
            continue;
        EXPECT_EQ(response.code, c.code) << c.data;
        EXPECT_EQ(Field(response.reason), Field(c.reason)) << c.data;
        for (const auto &v : c.values)
            EXPECT_EQ(Field(response.headers->GetValue(v.name)), Field(v.value)) << c.data;
    }
}

TEST_F(ResponseTest, LogsKnownAndUnknownHeaderLines) {
    HTTP_Response response(&log_);
    const char head[] = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Custom: 1\r\n\r\n";
    // The array's size counts the closing zero, which is not part of the head, hence the minus 1.
    ASSERT_GT(response.Parse(head, sizeof head - 1), 0);
    // The color tells a name found in the header table from an unknown one. Either way the entry
    // ends in a single LF, although the head used CR LF.
    std::vector<Line> expected = {{"Content-Length: 5\n", pelkan::CLR_HEADER},
                                  {"X-Custom: 1\n", pelkan::CLR_UNKNOWN_HEADER}};
    EXPECT_EQ(Lines(), expected);
}

// "Content-Length: 12" may be the start of 1234, so a value counts once its line end has arrived.
// The complete Server line before it is already logged, although the result is still 0.
TEST_F(ResponseTest, AnUnfinishedLineIsNeitherKeptNorLogged) {
    HTTP_Response response(&log_);
    const char head[] = "HTTP/1.1 200 OK\r\nServer: x\r\nContent-Length: 12";
    EXPECT_EQ(response.Parse(head, sizeof head - 1), 0);
    EXPECT_EQ(response.headers->GetValue("Content-Length"), nullptr);
    EXPECT_EQ(Lines(), (std::vector<Line>{{"Server: x\n", pelkan::CLR_HEADER}}));
}

// The connection appends each block to the collected head and parses it all again.
TEST_F(ResponseTest, HeadSplitOverBlocksWithTheBodyStartInTheLastOne) {
    struct Case {
        std::vector<const char *> blocks;
        // Result after each block, parsing everything collected so far. In the first case 17 + 11
        // = 28 bytes lack the blank line and give 0; two more complete the head at 30, leaving
        // "hel" as body.
        std::vector<int> results;
        const char *body_start;
        std::vector<Line> logged; // each header line once, however often the head was parsed
    } cases[] = {
        {{"HTTP/1.1 200 OK\r\nServer: x\r\n", "\r\nhel"},
         {0, 30},
         "hel",
         {{"Server: x\n", pelkan::CLR_HEADER}}},
        {{"HTTP/1.1 200 OK\r\nServer: x\r\n\r", "\nhel"},
         {0, 30},
         "hel",
         {{"Server: x\n", pelkan::CLR_HEADER}}},
        {{"HTTP/1.1 200 OK\r", "\nContent-Le", "ngth: 5\r\n\r\nhello"},
         {0, 0, 38},
         "hello",
         {{"Content-Length: 5\n", pelkan::CLR_HEADER}}},
        {{"HTTP/1.1 2", "00 OK\nServer: x\n", "X-A: 1\r", "\n", "Age: 2\n\n\nbody"},
         {0, 0, 0, 0, 42},
         "\nbody",
         {{"Server: x\n", pelkan::CLR_HEADER},
          {"X-A: 1\n", pelkan::CLR_UNKNOWN_HEADER},
          {"Age: 2\n", pelkan::CLR_HEADER}}},
    };
    for (const auto &c : cases) {
        size_t before = Lines().size();
        // One response serves all blocks of a case, since it has to remember which header lines it
        // has logged. A new one for each block would log them again.
        HTTP_Response response(&log_);
        Buffer collected;
        int n = 0;
        for (size_t i = 0; i < c.blocks.size(); ++i) {
            collected.Write(c.blocks[i], static_cast<int>(std::strlen(c.blocks[i])));
            // The data pointer is read afresh each time, because writing to the buffer may move
            // its bytes when it grows.
            n = response.Parse(collected.data, collected.size);
            EXPECT_EQ(n, c.results[i]) << c.blocks[0] << " block " << i;
        }
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(collected.data + n, collected.size - n), c.body_start);
        std::vector<Line> lines = Lines();
        EXPECT_EQ(std::vector<Line>(lines.begin() + static_cast<long>(before), lines.end()),
                  c.logged);
    }
}

// Covers each cut point, including those within a line end. A final CR is undecided until the next
// byte is known, as an LF may still belong to it, so the complete heads are tried with a body
// behind them.
TEST_F(ResponseTest, EveryStrictPrefixOfAHeadIsIncomplete) {
    const char *heads[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nServer: x\r\n\r\n",
        "HTTP/1.1 200 OK\nContent-Length: 5\nServer: x\n\n",
        "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1-2/3\n\r\n",
        "HTTP/1.0 200 OK\rServer: x\r\r",
        "HTTP/1.1 200 OK\r\nServer: x\r\n\r",
    };
    for (const char *head : heads) {
        std::string complete = head;
        std::string data = complete + "body";
        for (size_t length = 0; length < complete.size(); ++length) {
            // A new response for each length, so that nothing kept from a shorter prefix helps a
            // longer one.
            HTTP_Response response(&log_);
            EXPECT_EQ(response.Parse(data.data(), static_cast<int>(length)), 0)
                << testing::PrintToString(data.substr(0, length));
        }
        HTTP_Response response(&log_);
        EXPECT_EQ(response.Parse(data.data(), static_cast<int>(data.size())),
                  static_cast<int>(complete.size()))
            << testing::PrintToString(head);
    }
}

// Gives a status line and one header line of line_length characters, not counting its CR LF.
// "X-Long: " takes 8 of them, so line_length must be at least 8, or the unsigned subtraction wraps
// around.
std::string StatusAndLine(size_t line_length) {
    return "HTTP/1.1 200 OK\r\nX-Long: " + std::string(line_length - 8, 'a') + "\r\n";
}

TEST_F(ResponseTest, RejectsALineLongerThanTheLimit) {
    // The limit leaves out the line end: a line of exactly HTTP_MAX_LINE characters plus CR LF is
    // accepted.
    std::string fits = StatusAndLine(HTTP_MAX_LINE) + "\r\n";
    HTTP_Response response(&log_);
    EXPECT_EQ(response.Parse(fits.data(), static_cast<int>(fits.size())),
              static_cast<int>(fits.size()));

    // The text before the reason is 13 characters, so this status line is exactly at the limit.
    // The length check below shows that its reason is stored uncut.
    std::string status =
        "HTTP/1.1 200 " + std::string(HTTP_MAX_LINE - 13, 'R') + "\r\nA: b\r\n\r\n";
    EXPECT_EQ(response.Parse(status.data(), static_cast<int>(status.size())),
              static_cast<int>(status.size()));
    EXPECT_EQ(std::strlen(response.reason), static_cast<size_t>(HTTP_MAX_LINE - 13));

    size_t logged = Lines().size();
    std::string too_long = StatusAndLine(HTTP_MAX_LINE + 1) + "\r\n";
    EXPECT_EQ(response.Parse(too_long.data(), static_cast<int>(too_long.size())),
              HTTP_HEAD_REJECTED);
    std::string too_long_status = "HTTP/1.1 200 " + std::string(HTTP_MAX_LINE, 'R') + "\r\n";
    EXPECT_EQ(response.Parse(too_long_status.data(), static_cast<int>(too_long_status.size())),
              HTTP_HEAD_REJECTED);
    // A line without its end is rejected as soon as it is too long, without waiting for the rest.
    std::string unfinished = StatusAndLine(HTTP_MAX_LINE + 1);
    // Takes off the CR LF, leaving a last line one character over the limit with no end in sight.
    unfinished.resize(unfinished.size() - 2);
    EXPECT_EQ(response.Parse(unfinished.data(), static_cast<int>(unfinished.size())),
              HTTP_HEAD_REJECTED);
    std::vector<Line> lines = Lines();
    // Three rejected parses, one error entry each; the lines that were too long do not appear as
    // headers.
    ASSERT_EQ(lines.size(), logged + 3);
    for (size_t i = logged; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].color, pelkan::CLR_ERROR);
}

// A head of exactly `size` bytes: filler header lines, then the blank line.
std::string HeadOfSize(size_t size) {
    std::string head = "HTTP/1.1 200 OK\r\n";
    // 8 + 90 + 2 makes exactly 100 bytes for each filler line.
    const std::string line = "X-Fill: " + std::string(90, 'f') + "\r\n";
    // The last line and the blank line need 12 bytes besides the value: "X-Last: " and two CR LFs.
    // The extra 2 keeps the value from ending up empty, which the parser would refuse. For size
    // 300 the head grows from 17 to 117 to 217 and stops, and the value gets 300 - 217 - 12 = 71
    // characters.
    while (head.size() + line.size() + 2 + 12 <= size)
        head += line;
    head += "X-Last: " + std::string(size - head.size() - 12, 'l') + "\r\n\r\n";
    return head;
}

TEST_F(ResponseTest, RejectsAHeadWithoutItsEndWithinTheLimit) {
    std::string largest = HeadOfSize(HTTP_MAX_HEAD);
    ASSERT_EQ(largest.size(), static_cast<size_t>(HTTP_MAX_HEAD));
    // The limit applies to the head and not to the data passed in, so a large body arriving with
    // it must not cause a rejection.
    std::string data = largest + std::string(100000, 'b');
    HTTP_Response response(&log_);
    EXPECT_EQ(response.Parse(data.data(), static_cast<int>(data.size())), HTTP_MAX_HEAD);

    size_t logged = Lines().size();
    // One byte more than allowed. It is rejected although its blank line is present in the data.
    std::string over = HeadOfSize(HTTP_MAX_HEAD + 1) + "body";
    EXPECT_EQ(response.Parse(over.data(), static_cast<int>(over.size())), HTTP_HEAD_REJECTED);
    // Before the limit is reached, an unfinished head is only incomplete.
    EXPECT_EQ(response.Parse(over.data(), HTTP_MAX_HEAD - 1), 0);
    EXPECT_EQ(response.Parse(over.data(), HTTP_MAX_HEAD), HTTP_HEAD_REJECTED);
    std::vector<Line> lines = Lines();
    EXPECT_EQ(lines.back().color, pelkan::CLR_ERROR);
    // Counts by color because these parses may log header lines as well. The two rejections give
    // one error each, and the incomplete parse between them gives none.
    EXPECT_EQ(std::count_if(lines.begin() + static_cast<long>(logged), lines.end(),
                            [](const Line &l) { return l.color == pelkan::CLR_ERROR; }),
              2);
}

// ---- what the response says ---------------------------------------------------------------

// Parses "HTTP/1.1 200 OK" with the header lines given (and a "Server" line, as a head without
// header lines is never complete), for its accessors.
class AnswerTest : public HttpLogTest {
  protected:
    // Each call replaces the response, so the returned reference is good until the next call. It
    // uses EXPECT_EQ because the ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    HTTP_Response &Head(const std::string &lines) {
        response_ = std::make_unique<HTTP_Response>(&log_);
        std::string head = "HTTP/1.1 200 OK\r\nServer: x\r\n" + lines + "\r\n";
        EXPECT_EQ(response_->Parse(head.data(), static_cast<int>(head.size())),
                  static_cast<int>(head.size()))
            << head;
        return *response_;
    }

  private:
    std::unique_ptr<HTTP_Response> response_;
};

// Equal lengths, repeated in a list or over several lines, count as one; differing ones make the
// field invalid. This needs each occurrence, not just the last value that GetValue gives. The
// largest length is 4294967295, the top of 32 bits; one more is invalid rather than wrapped to 0.
TEST_F(AnswerTest, ContentLengthIsOneNumberHoweverOftenItIsSaid) {
    struct Case {
        const char *lines;
        pelkan::HTTP_FIELD field;
        unsigned int length;
    } cases[] = {
        {"", pelkan::HTTP_FIELD_ABSENT, 0},
        {"Content-Length: 1000\r\n", pelkan::HTTP_FIELD_VALID, 1000},
        {"Content-Length: 0\r\n", pelkan::HTTP_FIELD_VALID, 0},
        {"Content-Length:  4294967295 \r\n", pelkan::HTTP_FIELD_VALID, 4294967295u},
        {"Content-Length: 1000, 1000\r\n", pelkan::HTTP_FIELD_VALID, 1000},
        {"Content-Length: 1000\r\ncontent-length: 1000 \r\n", pelkan::HTTP_FIELD_VALID, 1000},
        // Two lengths: the body's end is not known, whichever came last.
        {"Content-Length: 1000\r\nContent-Length: 500\r\n", pelkan::HTTP_FIELD_INVALID, 0},
        {"Content-Length: 500\r\nContent-Length: 1000\r\n", pelkan::HTTP_FIELD_INVALID, 0},
        {"Content-Length: 1000, 500\r\n", pelkan::HTTP_FIELD_INVALID, 0},
        {"Content-Length: 1000,\r\n", pelkan::HTTP_FIELD_INVALID, 0},
        {"Content-Length: 4294967296\r\n", pelkan::HTTP_FIELD_INVALID, 0},
        {"Content-Length: -1\r\n", pelkan::HTTP_FIELD_INVALID, 0},
        {"Content-Length: 12abc\r\n", pelkan::HTTP_FIELD_INVALID, 0},
        {"Content-Length: 0x10\r\n", pelkan::HTTP_FIELD_INVALID, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        unsigned int length = 0;
        EXPECT_EQ(Head(c.lines).ContentLength(&length), c.field);
        // On an absent or invalid field the output is not checked, so the result has to be tested
        // before the length is used.
        if (c.field == pelkan::HTTP_FIELD_VALID) {
            EXPECT_EQ(length, c.length);
        }
    }
}

// Both ends are inclusive and count from 0, so with a total of 3000 the last valid position is
// 2999 and "1000-3000/3000" is refused. A star may stand for the range or for the total, but not
// for both.
TEST_F(AnswerTest, ContentRangeIsARangeWithinItsTotalOrOnlyATotal) {
    struct Case {
        const char *value;
        pelkan::HTTP_FIELD field;
        pelkan::HTTP_Content_Range range;
    } cases[] = {
        {"bytes 1000-2999/3000", pelkan::HTTP_FIELD_VALID, {1, 1000, 2999, 1, 3000}},
        {"Bytes  0-0/1", pelkan::HTTP_FIELD_VALID, {1, 0, 0, 1, 1}},
        {"bytes 5-9/*", pelkan::HTTP_FIELD_VALID, {1, 5, 9, 0, 0}},
        {"bytes */10000", pelkan::HTTP_FIELD_VALID, {0, 0, 0, 1, 10000}},
        {"bytes 3000-2999/3000", pelkan::HTTP_FIELD_INVALID, {}},
        {"bytes 1000-3000/3000", pelkan::HTTP_FIELD_INVALID, {}},
        {"bytes 1000-/3000", pelkan::HTTP_FIELD_INVALID, {}},
        {"bytes */*", pelkan::HTTP_FIELD_INVALID, {}},
        {"bytes 1-2", pelkan::HTTP_FIELD_INVALID, {}},
        {"items 1-2/3", pelkan::HTTP_FIELD_INVALID, {}},
        {"bytes1-2/3", pelkan::HTTP_FIELD_INVALID, {}},
        {"bytes 1-2/3 extra", pelkan::HTTP_FIELD_INVALID, {}},
        {"bytes 0-4294967296/4294967297", pelkan::HTTP_FIELD_INVALID, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        pelkan::HTTP_Content_Range range{};
        EXPECT_EQ(Head(std::string("Content-Range: ") + c.value + "\r\n").ContentRange(&range),
                  c.field);
        if (c.field == pelkan::HTTP_FIELD_VALID) {
            EXPECT_EQ(range.has_range, c.range.has_range);
            EXPECT_EQ(range.first, c.range.first);
            EXPECT_EQ(range.last, c.range.last);
            EXPECT_EQ(range.has_total, c.range.has_total);
            EXPECT_EQ(range.total, c.range.total);
        }
    }
    pelkan::HTTP_Content_Range range{};
    EXPECT_EQ(Head("").ContentRange(&range), pelkan::HTTP_FIELD_ABSENT);
    // Two different ranges leave it open which part the body holds, so neither is chosen.
    EXPECT_EQ(Head("Content-Range: bytes 0-9/100\r\nContent-Range: bytes 10-19/100\r\n")
                  .ContentRange(&range),
              pelkan::HTTP_FIELD_INVALID);
}

// The form with the star wins wherever it stands in the header. It holds a charset, a language
// that may be empty, and percent-coded bytes, divided by single quotes. The result is UTF-8: the
// Latin-1 byte %E9 becomes C3 A9. Parameter names match whole and in any case, so "filenames" is
// not taken for "filename".
TEST_F(AnswerTest, TheDispositionNamePrefersTheExtendedForm) {
    struct Case {
        const char *value;
        const char *name;
    } cases[] = {
        {"attachment; filename=\"report.pdf\"", "report.pdf"},
        {"attachment; filename=report.pdf", "report.pdf"},
        {"attachment; filename = \"a b.zip\" ; size=3", "a b.zip"},
        {"attachment; FileName=\"q\\\"uote.txt\"", "q\"uote.txt"},
        {"attachment; filename*=UTF-8''na%C3%AFve%20file.txt", "na\xC3\xAFve file.txt"},
        {"attachment; filename*=utf-8'en'x.zip; filename=\"y.zip\"", "x.zip"},
        {"attachment; filename=\"y.zip\"; filename*=UTF-8''x.zip", "x.zip"},
        {"attachment; filename*=iso-8859-1''caf%E9.txt", "caf\xC3\xA9.txt"},
        // A charset that cannot be read leaves the plain name.
        {"attachment; filename*=KOI8-R''%C1.txt; filename=plain.txt", "plain.txt"},
        {"attachment; filename*=UTF-8x.zip; filename=plain.txt", "plain.txt"},
        {"attachment; filenames=x.zip", nullptr},
        {"attachment; name=x.zip", nullptr},
        {"inline", nullptr},
        // Within quotes a backslash makes the next character plain; what the name holds is the
        // cleaner's to make safe.
        {"attachment; filename=\"../../4:\\ZBin\\x\"", "../../4:ZBinx"},
        {"attachment; filename=../../4:\\ZBin\\x", "../../4:\\ZBin\\x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        char *name =
            Head(std::string("Content-Disposition: ") + c.value + "\r\n").DispositionFileName();
        EXPECT_EQ(Field(name), Field(c.name));
        // The name is a separate allocation that belongs to the caller, so each case releases its
        // own.
        fw_free(name);
    }
    EXPECT_EQ(Field(Head("").DispositionFileName()), "none");
}

TEST_F(AnswerTest, CodingAndRangesAreReadFromTheirHeaders) {
    EXPECT_EQ(Head("Transfer-Encoding: chunked\r\n").IsChunked(), 1);
    // The coding is found in any case and also after another one in the list.
    EXPECT_EQ(Head("Transfer-Encoding: gzip, CHUNKED\r\n").IsChunked(), 1);
    EXPECT_EQ(Head("Transfer-Encoding: gzip\r\n").IsChunked(), 0);
    EXPECT_EQ(Head("").IsChunked(), 0);
    EXPECT_EQ(Head("Accept-Ranges: none\r\n").AcceptsRanges(), 1);
    EXPECT_EQ(Head("").AcceptsRanges(), 0);
    // A response not parsed yet says nothing.
    HTTP_Response fresh(&log_);
    unsigned int length = 0;
    EXPECT_EQ(fresh.ContentLength(&length), pelkan::HTTP_FIELD_ABSENT);
    EXPECT_EQ(fresh.IsChunked(), 0);
}

// ---- the buffer ----------------------------------------------------------------------------

TEST(BufferTest, GrowsByDoublingAndKeepsSixteenBytesSpare) {
    // Capacity starts at 1024 and doubles until size + 16 fits. 1008 + 16 is exactly 1024 and
    // stays; 1009 + 16 = 1025 needs 2048; 5000 + 16 = 5016 passes 4096 and ends at 8192. Writing
    // no bytes still allocates the first 1024.
    struct Case {
        int count, capacity;
    } cases[] = {{0, 1024}, {1008, 1024}, {1009, 2048}, {2032, 2048}, {2033, 4096}, {5000, 8192}};
    for (const auto &c : cases) {
        Buffer buffer;
        std::string bytes(static_cast<size_t>(c.count), 'x');
        buffer.Write(bytes.data(), c.count);
        EXPECT_EQ(buffer.size, c.count);
        EXPECT_EQ(buffer.capacity, c.capacity) << c.count;
    }
}

TEST(BufferTest, KeepsTheBytesAcrossGrowth) {
    Buffer buffer;
    std::string expected;
    // The pieces add up to 30 + 360 + 1000 = 1390 bytes, enough to pass 1008 and force a growth in
    // the middle of the run.
    for (int i = 0; i < 300; ++i) {
        std::string piece = std::to_string(i) + "\r\n";
        buffer.Write(piece.data(), static_cast<int>(piece.size()));
        expected += piece;
        // The spare bytes are there to terminate the data in place.
        buffer.data[buffer.size] = '\0';
        // The zero above is written beyond size without being counted, so the next Write puts its
        // bytes over it. That needs spare room after each write, also right after a growth.
        ASSERT_GE(buffer.capacity - buffer.size, 16);
    }
    // Built without a length, so it relies on the zero set in the last round; a stray zero among
    // the bytes would cut the text short and fail the comparison.
    EXPECT_EQ(std::string(buffer.data), expected);
}

} // namespace
