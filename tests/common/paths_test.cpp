#include "common/config.h"
#include "common/paths.h"
#include "platform/platform.h"
#include "tests/support/phone_fixture.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace {

using namespace pelkan;

class PathsTest : public testing_support::PhoneTest {
  protected:
    PathsTest() { config_block = default_config_block; }
    ~PathsTest() override { config_block = default_config_block; }

    std::string Expand(const char *path) {
        char *expanded = getSymbolicPath(path);
        std::string result = expanded;
        fw_free(expanded);
        return result;
    }
    bool HostFolder(int drive, const std::string &relative) const {
        return std::filesystem::is_directory(HostFile(drive, relative));
    }
    static void SetRoot(const std::string &root) {
        std::memset(CFG_PELKAN_FOLDER, 0, sizeof CFG_PELKAN_FOLDER);
        std::memcpy(CFG_PELKAN_FOLDER, root.data(), root.size());
    }
};

TEST_F(PathsTest, SymbolicNamesExpandUnderTheProgramFolderAndTheFoldersExistAfterwards) {
    struct Case {
        const char *source, *expanded, *folder; // folder: host path that must exist afterwards
    } cases[] = {
        {"$pelkan\\List.txt", "4:\\ZBin\\Pelkan\\List.txt", "ZBin/Pelkan"},
        {"$logs\\", "4:\\ZBin\\Pelkan\\Logs\\", "ZBin/Pelkan/Logs"},
        {"$img\\", "4:\\ZBin\\Pelkan\\img\\", "ZBin/Pelkan/img"},
        {"$bookmarks\\", "4:\\ZBin\\Pelkan\\Bookmarks\\", "ZBin/Pelkan/Bookmarks"},
        {"$sounds\\error.wav", "4:\\ZBin\\Pelkan\\Sounds\\error.wav", "ZBin/Pelkan/Sounds"},
        // Only the first two letters identify a name; the rest of it is skipped unread.
        {"$loXX\\a", "4:\\ZBin\\Pelkan\\Logs\\a", "ZBin/Pelkan/Logs"},
        // No name: the dollar sign is an ordinary character.
        {"4:\\$x\\file", "4:\\$x\\file", "$x"},
        {"4:\\plain\\sub\\f.txt", "4:\\plain\\sub\\f.txt", "plain/sub"},
        {"4:\\cost$", "4:\\cost$", ""},
        // A name cut short by the end of the text consumes no more than the text holds.
        {"$pe", "4:\\ZBin\\Pelkan", "ZBin"},
        {"$bo", "4:\\ZBin\\Pelkan\\Bookmarks", "ZBin/Pelkan"},
        {"$", "$", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Expand(c.source), c.expanded);
        EXPECT_TRUE(HostFolder(4, c.folder));
    }
    // The file itself is not created.
    EXPECT_FALSE(std::filesystem::exists(HostFile(4, "ZBin/Pelkan/List.txt")));
    EXPECT_FALSE(std::filesystem::exists(HostFile(4, "plain/sub/f.txt")));
}

TEST_F(PathsTest, EveryNameOfALongPathIsExpandedIntoABufferOfItsSize) {
    std::string root = "0:\\" + std::string(123, 'r') + "\\";
    ASSERT_EQ(root.size(), 127u);
    SetRoot(root);
    std::string body = root.substr(0, root.size() - 1);
    EXPECT_EQ(Expand("$bookmarks\\$bookmarks\\$sounds\\$pelkan\\x"),
              root + "Bookmarks\\" + root + "Bookmarks\\" + root + "Sounds\\" + body + "\\x");

    SetRoot("0:\\P\\");
    EXPECT_EQ(Expand("$pelkan\\lang.txt"), "0:\\P\\lang.txt");
    EXPECT_TRUE(HostFolder(0, "P"));
    // A root without its backslash is used as written.
    SetRoot("0:\\Q");
    EXPECT_EQ(Expand("$logs\\"), "0:\\QLogs\\");
    EXPECT_EQ(Expand("$pelkan\\a"), "0:\\\\a");
    // A root that fills its 128 bytes without a terminator is taken up to its end.
    std::memset(CFG_PELKAN_FOLDER, 'z', sizeof CFG_PELKAN_FOLDER);
    EXPECT_EQ(Expand("$img\\"), std::string(128, 'z') + "img\\");
}

TEST_F(PathsTest, MakeDirsCreatesEveryBackslashTerminatedPrefix) {
    make_dirs("4:\\a\\b\\c\\file.txt");
    EXPECT_TRUE(HostFolder(4, "a/b/c"));
    EXPECT_FALSE(std::filesystem::exists(HostFile(4, "a/b/c/file.txt")));
    // Existing folders and the drive root are no obstacle.
    make_dirs("4:\\a\\b\\d\\");
    EXPECT_TRUE(HostFolder(4, "a/b/d"));

    // Only the first 255 characters are looked at.
    std::string inside = "4:\\" + std::string(240, 'x') + "\\"; // 244 characters
    std::string beyond = inside + std::string(20, 'y') + "\\";
    make_dirs(beyond.c_str());
    EXPECT_TRUE(HostFolder(4, std::string(240, 'x')));
    EXPECT_FALSE(HostFolder(4, std::string(240, 'x') + "/" + std::string(20, 'y')));
}

TEST_F(PathsTest, IsFileComparesTheExtensionAfterADotWhateverTheCase) {
    struct Case {
        const char *name, *extension;
        int result;
    } cases[] = {
        {"Site.URL", "url", 1}, {".url", "url", 1},    {"a.b.url", "url", 1},     {"url", "url", 0},
        {"Siteurl", "url", 0},  {"a.xrl", "url", 0},   {"a.urlx", "url", 0},      {"", "url", 0},
        {"a.", "", 1},          {"A.\x90", "\xB0", 1}, {"bookmark.url", "URL", 1}};
    for (const auto &c : cases)
        EXPECT_EQ(is_file(c.name, c.extension), c.result) << c.name << " " << c.extension;
}

TEST_F(PathsTest, FileExistenceAndSize) {
    WriteHostFile(HostFile(4, "d/five.bin"), "12345");
    WriteHostFile(HostFile(4, "d/empty.bin"), "");
    struct Case {
        const char *path;
        int exists;
        unsigned int size;
    } cases[] = {{"4:\\d\\five.bin", 1, 5},
                 {"4:\\D\\FIVE.BIN", 1, 5},
                 {"4:\\d\\empty.bin", 1, 0},
                 {"4:\\d\\missing", 0, 0},
                 {"7:\\nodrive.bin", 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(is_file_exists(c.path), c.exists);
        EXPECT_EQ(get_file_size(c.path), c.size);
    }
}

} // namespace
