#include "http/url.h"
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using pelkan::URL;

// A field as the test compares it: none stays distinguishable from empty.
std::string Field(const char *text) {
    return text ? "'" + std::string(text) + "'" : "none";
}

// Takes over the text a function returned: it is copied for the comparison and then released, so a
// check can be one expression without leaking.
std::string Taken(char *text) {
    std::string result = Field(text);
    fw_free(text);
    return result;
}

// Whatever precedes "://" becomes the scheme, even "srv/get?u=http"; without it the scheme is
// http. A "#" ends the other fields, so in "srv/a#b?c" the question mark belongs to the anchor.
TEST(UrlParse, SplitsTheFields) {
    struct Case {
        const char *text, *scheme, *host;
        // A missing or zero port becomes 80, whatever the scheme. The number is kept as a signed
        // 16-bit value: 65617 - 65536 = 81, and 65535 reads as -1.
        int port;
        // The path comes without its leading slash. "srv/" gives an empty path and "srv" gives
        // null, and likewise an empty parameter after a bare "?".
        const char *path, *param, *anchor;
    } cases[] = {
        {"http://srv:8080/dir/a.zip?x=1&y=2#top", "http", "srv", 8080, "dir/a.zip", "x=1&y=2",
         "top"},
        {"srv/a.zip", "http", "srv", 80, "a.zip", nullptr, nullptr},
        {"srv", "http", "srv", 80, nullptr, nullptr, nullptr},
        {"srv?q", "http", "srv", 80, nullptr, "q", nullptr},
        {"srv/a#b?c", "http", "srv", 80, "a", nullptr, "b?c"},
        {"srv#a/b", "http", "srv", 80, nullptr, nullptr, "a/b"},
        {"srv/", "http", "srv", 80, "", nullptr, nullptr},
        {"srv/a?", "http", "srv", 80, "a", "", nullptr},
        {"srv:/a", "http", "srv", 80, "a", nullptr, nullptr},
        {"srv:0/a", "http", "srv", 80, "a", nullptr, nullptr},
        {"srv:8080", "http", "srv", 8080, nullptr, nullptr, nullptr},
        {"srv:8080?q#f", "http", "srv", 8080, nullptr, "q", "f"},
        {"srv:81#f", "http", "srv", 81, nullptr, nullptr, "f"},
        {"srv:80:x", "http", "srv", 80, nullptr, nullptr, nullptr},
        // A port that runs into another character ends the parse there.
        {"srv:8081x/a", "http", "srv", 8081, nullptr, nullptr, nullptr},
        {"srv: 81/a", "http", "srv", 80, nullptr, nullptr, nullptr},
        // Only the low 16 bits of the number are kept.
        {"srv:65617/a", "http", "srv", 81, "a", nullptr, nullptr},
        {"srv:65535/a", "http", "srv", -1, "a", nullptr, nullptr},
        {"ftp://srv/f", "ftp", "srv", 80, "f", nullptr, nullptr},
        {"srv/get?u=http://x/y", "srv/get?u=http", "x", 80, "y", nullptr, nullptr},
        {"http:///x", "http", "", 80, "x", nullptr, nullptr},
        {"", "http", "", 80, nullptr, nullptr, nullptr},
        {"://", "", "", 80, nullptr, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        // Parsing leaves fields it does not set as they were, so each row needs a new object.
        URL url;
        EXPECT_EQ(url.Parse(c.text), 1);
        EXPECT_EQ(Field(url.scheme), Field(c.scheme)) << c.text;
        EXPECT_EQ(Field(url.host), Field(c.host)) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(Field(url.path), Field(c.path)) << c.text;
        EXPECT_EQ(Field(url.param), Field(c.param)) << c.text;
        EXPECT_EQ(Field(url.anchor), Field(c.anchor)) << c.text;
    }
}

TEST(UrlParse, ASecondParseReplacesOnlyTheFieldsItSets) {
    // The download parses its decoded URL, then the re-encoded one, into the same object.
    URL url;
    url.Parse("http://srv:8080/old/a.zip?q=1#f");
    // This URL has only a scheme and a host, so the other fields must survive from the first one.
    url.Parse("https://other");
    EXPECT_EQ(Field(url.scheme), "'https'");
    EXPECT_EQ(Field(url.host), "'other'");
    // The default of 80 must not overwrite the earlier port when the second text names none.
    EXPECT_EQ(url.port, 8080);
    EXPECT_EQ(Field(url.path), "'old/a.zip'");
    EXPECT_EQ(Field(url.param), "'q=1'");
    EXPECT_EQ(Field(url.anchor), "'f'");
}

TEST(UrlParse, NeverReadsPastTheText) {
    // Exactly sized blocks: a read past the terminator is an error under the address sanitizer.
    for (const char *text : {"srv:", "srv:80", "srv/", "srv?", "srv#", "a://", "srv:80x"}) {
        // The block ends right at the terminator. A literal may have other readable bytes behind
        // it, which would hide a read too far.
        size_t size = strlen(text) + 1;
        char *block = static_cast<char *>(std::malloc(size));
        memcpy(block, text, size);
        URL url;
        url.Parse(block);
        // Parsing must also leave its input unchanged.
        EXPECT_STREQ(block, text);
        std::free(block);
    }
}

TEST(UrlEscapes, UnescapeDecodesWellFormedEscapesOnly) {
    struct Case {
        const char *in, *out;
    } cases[] = {{"a%20b%2Fc", "a b/c"},
                 {"%zz", "%zz"},
                 {"%4", "%4"},
                 {"%", "%"},
                 {"%00", "%00"},
                 {"%c3%a9", "\xC3\xA9"},
                 {"%4a%4A", "JJ"},
                 {"%%41", "%A"},
                 {"100%", "100%"},
                 {"%2%41", "%2A"},
                 {"%fF", "\xFF"},
                 {"", ""},
                 {"%252F", "%2F"},
                 {"a%G0b", "a%G0b"},
                 {"%0g%41", "%0gA"},
                 // No control byte comes out of a decode.
                 {"a%0d%0aSaveTo=4:%5C", "a%0d%0aSaveTo=4:\\"},
                 {"%09%1F%7f%20", "%09%1F%7f "},
                 {"%01%C2%80", "%01\xC2\x80"}};
    for (const auto &c : cases) {
        std::string text = c.in;
        pelkan::URL_unescape(text.data());
        EXPECT_STREQ(text.c_str(), c.out) << c.in;
    }
}

TEST(UrlEscapes, CharNeedsEscapingByClass) {
    // Separators such as "/", "?" and "#" are included because whole URLs are escaped, not single
    // parts of them.
    const char *stays = "azAZ09-._~!'()*$&+,/;=?#:@[]";
    for (const char *p = stays; *p; ++p) {
        // Each character gets its own terminated text, as the answer for a percent sign depends on
        // what follows it.
        char text[2] = {*p, 0};
        EXPECT_EQ(pelkan::CharNeedsEscaping(text), 0) << *p;
    }
    const char *escaped = " \"<>\\^`{|}\x01\x1F\x7F\x80\xE9\xFF";
    for (const char *p = escaped; *p; ++p) {
        char text[2] = {*p, 0};
        EXPECT_EQ(pelkan::CharNeedsEscaping(text), 1) << static_cast<int>(*p);
    }
    // A percent sign may stay only at the head of a complete escape; otherwise it has to be
    // escaped itself.
    EXPECT_EQ(pelkan::CharNeedsEscaping("%41"), 0);
    EXPECT_EQ(pelkan::CharNeedsEscaping("%aF"), 0);
    EXPECT_EQ(pelkan::CharNeedsEscaping("%4"), 1);
    EXPECT_EQ(pelkan::CharNeedsEscaping("%zz"), 1);
    EXPECT_EQ(pelkan::CharNeedsEscaping("%"), 1);
}

TEST(UrlEscapes, CharNeedsEscapingStopsAtTheTerminator) {
    // "%" followed by the terminator: the byte after the terminator is not looked at.
    char *block = static_cast<char *>(std::malloc(2));
    block[0] = '%';
    block[1] = '\0';
    EXPECT_EQ(pelkan::CharNeedsEscaping(block), 1);
    // Re-encoding meets the same short block and must stop at the terminator too.
    char *reencoded = pelkan::URL_reencode_escapes(block);
    EXPECT_STREQ(reencoded, "%25");
    fw_free(reencoded);
    std::free(block);
}

// Valid escapes pass through, so "%41" is not escaped twice, while the stray percent sign in "%zz"
// becomes "%25".
TEST(UrlEscapes, ReencodeEscapesWhatNeedsIt) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"a b%zz%41", "a%20b%25zz%41"},
        {"http://srv/p?a=b&c=d#e", "http://srv/p?a=b&c=d#e"},
        {"\xE9", "%E9"},
        {"", ""},
        {"%", "%25"},
        {"%00", "%00"},
        {"\x01\x7F{|}", "%01%7F%7B%7C%7D"},
        {"http://srv/my file.zip", "http://srv/my%20file.zip"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Taken(pelkan::URL_reencode_escapes(c.in)), Field(c.out)) << c.in;
}

TEST(UrlEscapes, ReencodedTextsDecodeLikeTheOriginal) {
    // The download re-encodes its URL for the request and keeps it decoded: the round trip gives
    // back what a plain decode gives, but that control bytes written as they are become escapes.
    struct Case {
        const char *text, *decoded;
    } cases[] = {
        {"http://srv/dir/my%20file.zip", "http://srv/dir/my file.zip"},
        {"a b%zz%41", "a b%zzA"},
        {"%%41%2%4", "%A%2%4"},
        {"\xE9%E9 %", "\xE9\xE9 %"},
        {"100% of %2525", "100% of %25"},
        {"%00%0g\x7F", "%00%0g%7F"},
        {"http://srv/a\r\nSaveTo=4:\\ZBin\\\r\n", "http://srv/a%0D%0ASaveTo=4:\\ZBin\\%0D%0A"},
    };
    for (const Case &c : cases) {
        char *reencoded = pelkan::URL_reencode_escapes(c.text);
        for (const char *p = reencoded; *p; ++p)
            EXPECT_EQ(pelkan::CharNeedsEscaping(p), 0) << reencoded;
        pelkan::URL_unescape(reencoded);
        EXPECT_STREQ(reencoded, c.decoded) << c.text;
        fw_free(reencoded);
    }
}

// The name is matched with its case and must be followed directly by "=", so "filename*=" gives
// null.
TEST(GetParamValue, TakesTheFirstOccurrence) {
    using enum pelkan::PARAM_QUOTES;
    struct Case {
        const char *text, *name;
        pelkan::PARAM_QUOTES unquote;
        // The character that ends the value; 0 lets it run to the end of the text, so "a;b" stays
        // whole.
        int separator;
        const char *value;
    } cases[] = {
        {"attachment; filename=\"a.zip\"", "filename", PARAM_UNQUOTED, ';', "a.zip"},
        {"filename=x.zip; size=3", "filename", PARAM_UNQUOTED, ';', "x.zip"},
        {"attachment; filename*=UTF-8''x.zip", "filename", PARAM_UNQUOTED, ';', nullptr},
        {"attachment; filename=\"a.zip\" ; size=3", "filename", PARAM_UNQUOTED, ';', "a.zip\""},
        {"attachment; filename=\"a.zip\"", "filename", PARAM_AS_WRITTEN, ';', "\"a.zip\""},
        {"attachment", "filename", PARAM_UNQUOTED, ';', nullptr},
        // Only the first occurrence counts, even when a later one has a value.
        {"filenames=a; filename=b", "filename", PARAM_UNQUOTED, ';', nullptr},
        {"FileName=a", "filename", PARAM_UNQUOTED, ';', nullptr},
        {"filename= a.zip ", "filename", PARAM_UNQUOTED, ';', " a.zip "},
        {"filename=", "filename", PARAM_UNQUOTED, ';', ""},
        {"filename=\"", "filename", PARAM_UNQUOTED, ';', ""},
        {"filename=\"\"", "filename", PARAM_UNQUOTED, ';', ""},
        {"filename=\"; size=1", "filename", PARAM_UNQUOTED, ';', ""},
        // A separator inside the name does not end the value before it begins.
        {"a;b=c;d", "a;b", PARAM_AS_WRITTEN, ';', "c"},
        {"filename=a;b", "filename", PARAM_AS_WRITTEN, 0, "a;b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Taken(pelkan::Get_Param_Value(c.text, c.name, c.unquote, c.separator)),
                  Field(c.value))
            << c.text;
}

} // namespace
