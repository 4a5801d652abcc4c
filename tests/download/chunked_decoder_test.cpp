/*
 * Checks the chunked body decoder against literal coded texts, each cut into pieces of several
 * sizes, since its state has to survive a break at any byte. Decode feeds the pieces to one
 * decoder, gathers the decoded bytes through the Collect callback, and reports whether feeding
 * succeeded, whether the end was reached and what came out. A separate test has the receiver
 * refuse its bytes.
 */
#include "download/chunked_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pelkan::ChunkedDecoder;

// Returning 1 tells the decoder to go on; the last test returns 0 to make Feed fail.
int Collect(void *context, char *bytes, int count) {
    static_cast<std::string *>(context)->append(bytes, static_cast<size_t>(count));
    return 1;
}

struct Outcome {
    bool sound;
    bool finished;
    std::string body;
};

// Feeds the text in pieces of `piece` bytes, so that every boundary falls somewhere.
Outcome Decode(const std::string &text, size_t piece) {
    ChunkedDecoder decoder;
    Outcome outcome{true, false, ""};
    // Feeding ends at the first failure, so the body keeps what was decoded before it. A piece of
    // 0 would never advance.
    for (size_t at = 0; at < text.size() && outcome.sound; at += piece) {
        std::string part = text.substr(at, piece);
        outcome.sound =
            decoder.Feed(part.data(), static_cast<int>(part.size()), Collect, &outcome.body) == 1;
    }
    outcome.finished = decoder.Finished() == 1;
    return outcome;
}

TEST(ChunkedDecoder, DecodesWhateverTheBlockBoundaries) {
    struct Case {
        const char *name;
        std::string coded;
        // Sound but not finished means the text was cut short without a coding error, as in
        // "5\r\nhel".
        bool sound, finished;
        std::string body;
    } cases[] = {
        {"two chunks", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", true, true, "hello world"},
        {"hex sizes and extensions", "A;ext=1\r\n0123456789\r\n0\r\n\r\n", true, true,
         "0123456789"},
        {"upper-case hex", "1F\r\n" + std::string(31, 'x') + "\r\n0\r\n\r\n", true, true,
         std::string(31, 'x')},
        {"trailer lines", "3\r\nabc\r\n0\r\nX-Sum: 1\r\n\r\n", true, true, "abc"},
        {"bare line feeds", "3\nabc\n0\n\n", true, true, "abc"},
        {"bytes after the end are ignored", "1\r\na\r\n0\r\n\r\ngarbage", true, true, "a"},
        {"cut in a chunk", "5\r\nhel", true, false, "hel"},
        {"cut before the last chunk", "5\r\nhello\r\n", true, false, "hello"},
        {"not a size", "zz\r\nhello\r\n", false, false, ""},
        {"missing line end after data", "3\r\nabcX\r\n", false, false, "abc"},
        {"size too large", "FFFFFFFFF\r\n", false, false, ""},
    };
    for (const auto &c : cases)
        for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, c.coded.size()}) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
            Outcome outcome = Decode(c.coded, piece);
            EXPECT_EQ(outcome.sound, c.sound);
            EXPECT_EQ(outcome.finished, c.finished);
            EXPECT_EQ(outcome.body, c.body);
        }
}

TEST(ChunkedDecoder, StopsWhenTheReceiverFails) {
    ChunkedDecoder decoder;
    char coded[] = "3\r\nabc\r\n0\r\n\r\n";
    auto refuse = [](void *, char *, int) { return 0; };
    // sizeof counts the terminating zero, so 14 - 1 = 13 coded bytes are fed.
    EXPECT_EQ(decoder.Feed(coded, sizeof coded - 1, refuse, nullptr), 0);
    EXPECT_EQ(decoder.Finished(), 0);
}

} // namespace
