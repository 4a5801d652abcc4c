/*
 * Checks character folding, code-page conversion and in-place editing against literal results,
 * first as plain tests, then with the PhoneTest fixture for the wide-string and UTF-8 conversions.
 * The tests share no state, so each can run alone. Strings the helpers edit are local arrays
 * rather than literals, and names they return are handed back through fw_free.
 */
#include "common/text_helpers.h"
#include "platform/platform.h"
#include "tests/support/phone_fixture.h"

#include <cstring>
#include <string>

namespace {

using pelkan::char8to16;
using pelkan::stricmp;

// Folding adds 0x20 to A-Z and to 0x90-0xAF: 0x90 gives 0xB0 and 0xAF gives 0xCF. The neighbours
// '@', '[', 0x8F and 0xB0 pin the edges of both ranges.
TEST(TextHelpers, ToLowerFoldsLatinAndTheUpperRangeOnly) {
    struct Case {
        int in, out;
    } cases[] = {{'A', 'a'},   {'Z', 'z'},   {'a', 'a'},   {'@', '@'},   {'[', '['},
                 {0x90, 0xB0}, {0xAF, 0xCF}, {0x8F, 0x8F}, {0xB0, 0xB0}, {0xC0, 0xC0}};
    for (const auto &c : cases)
        EXPECT_EQ(pelkan::tolower(c.in), c.out) << std::hex << c.in;
}

TEST(TextHelpers, StricmpComparesFoldedBytes) {
    EXPECT_EQ(stricmp("content-length", "Content-Length"), 0);
    EXPECT_EQ(stricmp("PelkanD", "pelkand"), 0);
    EXPECT_EQ(stricmp("\x90", "\xB0"), 0);
    EXPECT_LT(stricmp("abc", "abd"), 0);
    EXPECT_GT(stricmp("abcd", "abc"), 0);
    // The result is the difference of the first folded bytes that differ: W matches W, then 'a'
    // meets 'w', giving 97 - 119 = -22.
    EXPECT_EQ(stricmp("Warning", "WWW-Authenticate"), 'a' - 'w');
    // Bytes above 0x7F compare as unsigned: 0xC0 sorts after every ASCII letter.
    EXPECT_GT(stricmp("\xC0", "z"), 0);
}

// 0xC0 and 0xFF both map 0x350 higher, to 0x0410 and 0x044F; the rows below 0xC0 need individual
// answers.
TEST(TextHelpers, Char8to16FollowsTheCodePageWithSubstitutions) {
    struct Case {
        int in, out;
    } cases[] = {{'A', 'A'},     {0x7F, 0x7F},   {0xC0, 0x0410}, {0xFF, 0x044F}, {0xA8, 0x0401},
                 {0xB8, 0x0451}, {0xB9, 0x2116}, {0x99, 'T'},    {0x80, '_'},    {0x98, '_'},
                 {0x85, ':'},    {0x95, 0x0007}, {0xA5, 0x0413}, {0xB4, 0x0433}, {0xB5, 0x0447},
                 {0xA9, 'c'},    {0xAE, 'R'},    {0xB2, 'I'},    {0xB3, 'i'},    {0xAB, '<'},
                 {0xBB, '>'},    {0xA0, 0x00A0}, {0xA4, 0x00A4}, {0xAA, 0x0404}, {0xBF, 0x0457},
                 {0x93, '"'},    {0x97, '-'},    {0xB6, 0x0014}};
    for (const auto &c : cases)
        EXPECT_EQ(char8to16(c.in), c.out) << std::hex << c.in;
}

TEST(TextHelpers, EditingHelpers) {
    char bad[] = "a?b:c*d\"e<f>g/h\\i|j\nk\rl,m";
    // Each unwanted character becomes one '_', so the length stays the same and the edit fits the
    // array.
    pelkan::remove_bad_chars(bad);
    EXPECT_STREQ(bad, "a_b_c_d_e_f_g_h_i_j_k_l_m");

    char path[] = "dir/sub/f.bin", plain[] = "f.bin", trailing[] = "dir/";
    struct Case {
        char *path;
        const char *name;
    } cases[] = {{path, "f.bin"}, {plain, "f.bin"}, {trailing, ""}};
    for (const auto &c : cases) {
        char *name = pelkan::get_fname_from_path(c.path);
        EXPECT_STREQ(name, c.name);
        fw_free(name);
    }

    char name[] = "archive.tar.gz";
    pelkan::del_ext(name);
    EXPECT_STREQ(name, "archive.tar");

    char crlf[] = "abc\r\ndef", lf[] = "abc\ndef", empty[] = "\r\nx", last[] = "abc";
    EXPECT_EQ(pelkan::find_eol(crlf), crlf + 3);
    EXPECT_EQ(pelkan::find_eol(lf), lf + 2);
    EXPECT_EQ(pelkan::find_eol(empty), empty);
    EXPECT_EQ(pelkan::find_eol(last), last + 3);
}

using TextServicesTest = testing_support::PhoneTest;

TEST_F(TextServicesTest, Ascii2wsAndUtf82filenameRoundTheCharacterSet) {
    WSHDR *ws = fw_ws_alloc(32);
    fw_ws_append_char(ws, 'x');
    pelkan::ascii2ws(ws, "Pel\xC0\xB9");
    // Five, not six: the conversion replaces the 'x' already there instead of appending. The text
    // starts at wsbody[1].
    ASSERT_EQ(fw_ws_length(ws), 5);
    EXPECT_EQ(ws->wsbody[1], 'P');
    EXPECT_EQ(ws->wsbody[4], 0x0410);
    EXPECT_EQ(ws->wsbody[5], 0x2116);
    fw_ws_free(ws);

    // UTF-8 Cyrillic "Привет.txt" becomes its Windows-1251 bytes; a character the set lacks
    // becomes "_".
    char utf8[] = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt \xE2\x82\xAC";
    char *name = pelkan::utf82filename(utf8);
    EXPECT_STREQ(name, "\xCF\xF0\xE8\xE2\xE5\xF2.txt _");
    fw_free(name);
}

} // namespace
