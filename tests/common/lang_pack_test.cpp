/*
 * Checks how a language file becomes the numbered texts of a LangPack, and how an IconPack builds
 * its paths. Constructing a pack makes it the Active one and sets it up at once, so a test writes
 * the language file first and calls Setup again after changing it. Each line that is not blank
 * takes the next id. Ids the file does not reach get the filler below LANG_TEXT_COUNT and the
 * built-in text from there on, and a format whose arguments differ from the built-in one is
 * replaced by it.
 */
#include "common/config.h"
#include "common/lang_pack.h"
#include "platform/platform.h"
#include "tests/support/phone_fixture.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace pelkan;

// The icon test rewrites the program folder inside the shared config_block, so the block is
// restored on both sides of every test.
class LangPackTest : public testing_support::PhoneTest {
  protected:
    LangPackTest() { config_block = default_config_block; }
    ~LangPackTest() override { config_block = default_config_block; }

    std::string LangFile() const { return HostFile(4, "ZBin/Pelkan/lang.txt"); }
    // A language file of `count` lines "text N", with CR LF ends.
    static std::string Numbered(int count) {
        // The number in a line equals the id it should get: Numbered(75) ends with "text 74" for
        // id 74.
        std::string file;
        for (int i = 0; i < count; ++i)
            file += "text " + std::to_string(i) + "\r\n";
        return file;
    }
};

TEST_F(LangPackTest, WithoutAFileTheBuiltInTextsAreUsedAndNotOwned) {
    LangPack pack;
    EXPECT_EQ(LangPack::Active, &pack);
    EXPECT_EQ(pack.loaded, 0);
    EXPECT_STREQ(pack.texts[0], "Options");
    EXPECT_STREQ(pack.texts[5], "Error");
    EXPECT_STREQ(pack.texts[68], "Got response reason: \"%s\"");
    EXPECT_STREQ(pack.texts[69], "Ranges not supported, file will be deleted!");
    // This compares addresses, not characters, so a pack that copied the built-in texts would
    // fail.
    for (int id = 0; id < LANG_TEXT_COUNT; ++id)
        EXPECT_EQ(pack.texts[id], lang_builtin_texts[id]);
    // Freeing a built-in pack frees nothing (the sanitizer would see a bad free).
    pack.CRYPTO_free();
    // The texts stay in place after the free, so the pack can still be read.
    EXPECT_EQ(pack.texts[0], lang_builtin_texts[0]);
    EXPECT_STREQ(lang_text(LANG_ERROR), "Error");
}

TEST_F(LangPackTest, FileLinesBecomeTextsInOrder) {
    std::string long_line(300, 'L');
    // CR and LF each end a line, and an empty line uses up no id, so "X", a blank line and "Y"
    // give ids 0 and 1. A line holding only a tab is not blank. The two cases with a NUL pass
    // their length, because the literal would otherwise be cut at that NUL.
    struct Case {
        const char *name;
        std::string file;
        std::vector<std::string> texts; // the texts from id 0 on; the rest must be the filler
    } cases[] = {
        {"crlf and blank lines take no id", "X\r\n\r\nY", {"X", "Y"}},
        {"lone lf and cr", "a\nb\rc\n\n\nd\n", {"a", "b", "c", "d"}},
        {"spaces are kept", "  spaced  \r\n\t\r\n", {"  spaced  ", "\t"}},
        {"empty file", "", {}},
        {"first byte nul", std::string("\0abc\r\n", 6), {}},
        {"nul ends the text", std::string("a\r\nb\0c\r\n", 8), {"a", "b"}},
        {"long line kept whole", long_line + "\r\nnext", {long_line, "next"}},
        {"8-bit bytes as they are", "\xCF\xF3\xF1\xEA\r\n", {"\xCF\xF3\xF1\xEA"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteHostFile(LangFile(), c.file);
        LangPack pack;
        // loaded tells that a file was read, not that it held any text: it is 1 even for the empty
        // file.
        EXPECT_EQ(pack.loaded, 1);
        for (int id = 0; id < LANG_TEXT_COUNT; ++id) {
            // Only ids below LANG_TEXT_COUNT are compared here, because the later ones fall back
            // to English rather than to the filler.
            std::string wanted =
                id < static_cast<int>(c.texts.size()) ? c.texts[id] : lang_filler_text;
            EXPECT_EQ(pack.texts[id], wanted) << "id " << id;
        }
    }
}

TEST_F(LangPackTest, LinesAfterTheSeventiethTranslateTheLaterTexts) {
    WriteHostFile(LangFile(), Numbered(75));
    LangPack pack;
    EXPECT_EQ(pack.loaded, 1);
    EXPECT_STREQ(pack.texts[0], "text 0");
    EXPECT_STREQ(pack.texts[69], "text 69");
    EXPECT_STREQ(pack.texts[74], "text 74");
    // A file that stops short of the later texts leaves them in English, not as the filler.
    EXPECT_STREQ(pack.texts[LANG_HEAD_WITHOUT_END], lang_builtin_texts[LANG_HEAD_WITHOUT_END]);

    // Exactly seventy, the last without a line end: every later text is English.
    std::string file = Numbered(70);
    WriteHostFile(LangFile(), file.substr(0, file.size() - 2));
    pack.Setup();
    EXPECT_STREQ(pack.texts[69], "text 69");
    for (int id = LANG_TEXT_COUNT; id < LANG_ALL_TEXTS; ++id)
        EXPECT_STREQ(pack.texts[id], lang_builtin_texts[id]) << id;

    // A short file: the filler up to 69, English after it. Lines past the last text are ignored.
    WriteHostFile(LangFile(), Numbered(3));
    pack.Setup();
    EXPECT_STREQ(pack.texts[69], lang_filler_text);
    EXPECT_STREQ(pack.texts[LANG_CLOSED_BEFORE_RESPONSE],
                 lang_builtin_texts[LANG_CLOSED_BEFORE_RESPONSE]);
    // Five lines more than there are ids: the surplus must be dropped without writing past the
    // array.
    WriteHostFile(LangFile(), Numbered(LANG_ALL_TEXTS + 5));
    pack.Setup();
    // Argument checking covers the later ids too: "text 78" has no conversion where the built-in
    // text has some, so the English stays.
    EXPECT_STREQ(pack.texts[LANG_REQUEST_LINE_TOO_LONG],
                 lang_builtin_texts[LANG_REQUEST_LINE_TOO_LONG]); // "text 78" takes other arguments
    EXPECT_STREQ(pack.texts[LANG_FILE_IN_USE], "text 79");
    EXPECT_STREQ(pack.texts[LANG_BAD_CHUNKED_BODY], "text 75");
}

TEST_F(LangPackTest, SetupAgainReplacesTheTexts) {
    WriteHostFile(LangFile(), "first\r\n");
    LangPack pack;
    EXPECT_STREQ(pack.texts[0], "first");
    WriteHostFile(LangFile(), "second\r\n");
    pack.Setup(); // the sanitizer's leak check sees the first texts freed
    EXPECT_STREQ(pack.texts[0], "second");
    // Goes from texts the pack owns back to built-in ones: the owned copies must be freed and the
    // pointers set to the table.
    std::remove(LangFile().c_str());
    pack.Setup();
    EXPECT_EQ(pack.loaded, 0);
    EXPECT_EQ(pack.texts[0], lang_builtin_texts[0]);
    // This time the pack starts from built-in texts, which Setup must not free.
    pack.Setup();
    EXPECT_EQ(pack.loaded, 0);
}

TEST_F(LangPackTest, FormatMatchingAllowsOnlyTheModelsArguments) {
    // A text matches when it takes the same arguments as the model in the same order, since it
    // will be handed to a printf-style call with the model's arguments. Wording, flags, width and
    // precision may differ, and %i counts as %d. Refused are length modifiers, a star (it takes an
    // extra int), numbered arguments, a width as large as 1000 and a lone % at the end. "100%
    // plain" fails because "% p" reads as a conversion, while %% takes no argument.
    struct Case {
        const char *text, *model;
        int matches;
    } cases[] = {
        {"DNR Error: %d", "DNR Error: %d", 1},
        {"\xCE\xF8\xE8\xE1\xEA\xE0 DNR: %i", "DNR Error: %d", 1},
        {"Error %5d", "DNR Error: %d", 1},
        {"Error %-03d", "DNR Error: %d", 1},
        {"Error %+.2d", "DNR Error: %d", 1},
        {"100%% error %d", "DNR Error: %d", 1},
        {"%s%s%s%n", "DNR Error: %d", 0},
        {"%n", "DNR Error: %d", 0},
        {"%s", "DNR Error: %d", 0},
        {"Error", "DNR Error: %d", 0},
        {"Error %d %d", "DNR Error: %d", 0},
        {"Error %ld", "DNR Error: %d", 0},
        {"Error %hd", "DNR Error: %d", 0},
        {"Error %x", "DNR Error: %d", 0},
        {"Error %*d", "DNR Error: %d", 0},
        {"Error %.*d", "DNR Error: %d", 0},
        {"Error %1$d", "DNR Error: %d", 0},
        {"Error %#d", "DNR Error: %d", 0},
        {"Error %1000d", "DNR Error: %d", 0},
        {"Error %d%", "DNR Error: %d", 0},
        {"Error %", "DNR Error: %d", 0},
        {"IP %d.%d.%d.%d:%d", "Connecting to IP %d.%d.%d.%d, port %d", 1},
        {"IP %d.%d.%d.%d", "Connecting to IP %d.%d.%d.%d, port %d", 0},
        {"IP %d.%d.%d.%d, port %s", "Connecting to IP %d.%d.%d.%d, port %d", 0},
        {"Reason: %.40s", "Got response reason: \"%s\"", 1},
        {"Reason: %-20s", "Got response reason: \"%s\"", 1},
        {"Reason: %020s", "Got response reason: \"%s\"", 0},
        {"Reason: %d", "Got response reason: \"%s\"", 0},
        {"Reason: %s %s", "Got response reason: \"%s\"", 0},
        {"Reason: %ls", "Got response reason: \"%s\"", 0},
        {"Plain", "Plain", 1},
        {"100% plain", "Plain", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lang_format_matches(c.text, c.model), c.matches)
            << '"' << c.text << "\" for \"" << c.model << '"';
}

TEST_F(LangPackTest, ATranslatedFormatThatTakesOtherArgumentsIsReplacedByTheBuiltInText) {
    std::vector<std::string> lines(LANG_TEXT_COUNT);
    // Every line starts as a distinct text, so the special lines below keep their ids and no blank
    // line shifts the count.
    for (int id = 0; id < LANG_TEXT_COUNT; ++id)
        lines[id] = "t" + std::to_string(id);
    // "% d" would read as a conversion with a space flag, so this line shows that a text not used
    // as a format skips the check.
    lines[13] = "100% done";
    // With the one int that the built-in text takes, this would read pointers that were not passed
    // and write through %n.
    lines[63] = "%s%s%s%n";
    // Five ints in the same order as the built-in text: the changed punctuation does not matter.
    lines[65] = "IP %d.%d.%d.%d:%d";
    lines[66] = "Parser %d";
    lines[67] = "Code %03d";
    lines[68] = "Reason %s %s";
    std::string file;
    for (const auto &line : lines)
        file += line + "\r\n";
    WriteHostFile(LangFile(), file);

    LangPack pack;
    EXPECT_EQ(pack.loaded, 1);
    EXPECT_STREQ(pack.texts[13], "100% done"); // not a format: taken as it is
    EXPECT_STREQ(pack.texts[63], "DNR Error: %d");
    EXPECT_STREQ(pack.texts[65], "IP %d.%d.%d.%d:%d");
    EXPECT_STREQ(pack.texts[66], "HTTP Parser returned %d b (data size %d b)");
    EXPECT_STREQ(pack.texts[67], "Code %03d");
    EXPECT_STREQ(pack.texts[68], "Got response reason: \"%s\"");
    // The replacement is the pack's own copy, freed with the other texts.
    EXPECT_NE(pack.texts[63], lang_builtin_texts[63]);

    // Uses the replaced text as its callers would, with a single int.
    char line[64];
    std::snprintf(line, sizeof line, lang_text(LANG_DNR_ERROR), 5);
    EXPECT_STREQ(line, "DNR Error: 5");
}

TEST_F(LangPackTest, IconPathsAreTheIconFolderFollowedByTheFileName) {
    IconPack icons;
    EXPECT_EQ(IconPack::Active, &icons);
    // Pins the number itself: the table below goes by name and would not notice two icons trading
    // numbers.
    EXPECT_STREQ(icons.paths[11], "4:\\ZBin\\Pelkan\\img\\logo.png");
    // Every icon by its name, with the file the icon folder has always had for its number.
    const struct {
        ICON_ID id;
        const char *file;
    } icons_by_name[] = {
        {ICON_ABOUT, "about.png"},
        {ICON_BOOKMARK, "bookmark.png"},
        {ICON_COMPLETE, "complete.png"},
        {ICON_DELETE, "delete.png"},
        {ICON_DELETE_SUCCESSFUL, "delete_succesful.png"},
        {ICON_DOWNLOADING, "downloading.png"},
        {ICON_ERROR, "error.png"},
        {ICON_FOLDER, "folder.png"},
        {ICON_GET_INFO, "get_info.png"},
        {ICON_IDLE, "idle.png"},
        {ICON_LOG, "log.png"},
        {ICON_LOGO, "logo.png"},
        {ICON_NEW, "new.png"},
        {ICON_PAUSE, "pause.png"},
        {ICON_SETTINGS, "settings.png"},
        {ICON_START, "start.png"},
        {ICON_TRAFFIC, "traffic.png"},
    };
    // An icon added to ICON_ID without a row here stops the build.
    static_assert(std::size(icons_by_name) == ICON_COUNT);
    for (const auto &icon : icons_by_name) {
        EXPECT_EQ(std::string(icon_path(icon.id)),
                  std::string("4:\\ZBin\\Pelkan\\img\\") + icon.file);
    }
    EXPECT_TRUE(std::filesystem::is_directory(HostFile(4, "ZBin/Pelkan/img")));

    // A moved program folder moves the icons with the next set-up.
    std::memset(CFG_PELKAN_FOLDER, 0, sizeof CFG_PELKAN_FOLDER);
    // The new path has 13 characters and the old one 15, so clearing the whole field first keeps
    // the old tail from staying behind the NUL.
    std::strcpy(CFG_PELKAN_FOLDER, "0:\\Elsewhere\\");
    // Paths are built during Setup, so the folder has to be changed before this call.
    icons.Setup();
    EXPECT_STREQ(icon_path(ICON_ABOUT), "0:\\Elsewhere\\img\\about.png");
    // Unlike a language pack on built-in texts, which keeps its pointers, an icon pack must null
    // every path so that none is left pointing at freed memory.
    icons.CRYPTO_free();
    for (char *path : icons.paths)
        EXPECT_EQ(path, nullptr);
}

} // namespace
