// The rules of the bookmark files on their own, on plain texts; the screens that keep them are
// tested in tests/ui/bookmarks_test.cpp.
#include "common/bookmark_files.h"

#include <gtest/gtest.h>

namespace {

TEST(BookmarkFiles, AnEntryNameStaysInTheFolderShown) {
    struct Case {
        const char *name;
        bool entry;
    } cases[] = {
        {"News", true}, {"a.b", true}, {".hidden", true}, {"..a", true},  {"Sub\\x", false},
        {"4:x", false}, {".", false},  {"..", false},     {"...", false}, {"x\\", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pelkan::IsEntryName(c.name), c.entry) << c.name;
}

// Only Latin letters fold: the file system may fold others differently from the program's own
// stricmp, which folds 0x90 to 0xAF as well.
TEST(BookmarkFiles, TwoPathsAreOneEntryWhenOnlyTheCaseOfLatinLettersDiffers) {
    struct Case {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"4:\\B\\a.url", "4:\\b\\A.URL", true}, {"4:\\a.url", "4:\\a.url", true},
        {"4:\\a.url", "4:\\a.ur", false},       {"4:\\\x90.url", "4:\\\xB0.url", false},
        {"4:\\[.url", "4:\\{.url", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pelkan::SameEntry(c.a, c.b), c.same) << c.a << " " << c.b;
}

} // namespace
