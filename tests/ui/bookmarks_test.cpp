// The bookmarks screen over the new-download dialog: walking the folders, choosing a bookmark,
// the options menu, and the dialog that adds, edits and renames, with every rule it keeps for the
// files under "$bookmarks\".
#include "tests/ui/screens_fixture.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace pelkan;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

const char kBookmarks[] = "ZBin/Pelkan/Bookmarks/";

class BookmarksTest : public testing_support::ScreensTest {
  protected:
    // Deletes `n` characters before the cursor with the editor's own "Clear".
    void Clear(int n) {
        for (int i = 0; i < n; ++i)
            Run("key rsoft");
    }
    // A line of a dialog's steps: "clear N" deletes N characters, anything else is a command.
    void Step(const std::string &step) {
        if (step.rfind("clear ", 0) == 0)
            Clear(std::stoi(step.substr(6)));
        else
            Run(step);
    }
    // The new-download dialog, opened empty from the list, its URL field focused.
    void OpenNewDownload() {
        Run("ipc PelkanD 0");
        Run("key green");
        ASSERT_EQ(Screen().front(), "New download");
    }
    // The bookmarks screen, from the options menu of the URL field.
    void OpenBookmarks() {
        OpenNewDownload();
        Keys({"enter", "lsoft"});
        ASSERT_EQ(Screen().front(), "Bookmarks");
    }
    // Item `position` of the options menu of the entry under the cursor.
    void Option(int position) {
        Run("key lsoft");
        ASSERT_EQ(Screen().front(), "Options");
        for (int i = 0; i < position; ++i)
            Run("key down");
        Run("key lsoft");
    }

    void Put(const std::string &relative, const std::string &url) {
        WriteHostFile(HostFile(4, kBookmarks + relative), url);
    }
    void Folder(const std::string &relative) {
        fs::create_directories(HostFile(4, kBookmarks + relative));
    }
    std::string Read(const std::string &relative) {
        return ReadHostFile(HostFile(4, kBookmarks + relative));
    }
    // Every entry on the card, as host paths relative to the card.
    std::set<std::string> Card() {
        phone().files().WriteBehind();
        std::set<std::string> entries;
        for (const auto &entry : fs::recursive_directory_iterator(HostFile(4, "")))
            entries.insert(fs::relative(entry.path(), HostFile(4, "")).string());
        return entries;
    }
    // The names under the bookmarks folder, each with its content or "/" for a folder.
    std::set<std::string> Tree() {
        phone().files().WriteBehind();
        std::set<std::string> entries;
        fs::path top = HostFile(4, kBookmarks);
        for (const auto &entry : fs::recursive_directory_iterator(top)) {
            std::string name = fs::relative(entry.path(), top).string();
            entries.insert(entry.is_directory() ? name + "/"
                                                : name + " " + ReadHostFile(entry.path()));
        }
        return entries;
    }
};

TEST_F(BookmarksTest, TheScreenWalksIntoFoldersAndBackShowingFoldersBeforeBookmarks) {
    Put("top.url", "http://127.0.0.1/top");
    Folder("Sub/A");
    Put("Sub/b.url", "http://127.0.0.1/b");
    Put("Sub/a.url", "http://127.0.0.1/a");
    Put("Sub/notes.txt", "not a bookmark");
    OpenBookmarks();
    const Lines top = {"Bookmarks", "> Sub", "  top", "[Options] | [Back]"};
    EXPECT_EQ(Screen(), top);
    Run("key enter");
    EXPECT_EQ(Screen(), (Lines{"Bookmarks", "> ...", "  A", "  a", "  b", "[Options] | [Back]"}));
    Keys({"down", "enter"});
    EXPECT_EQ(Screen(), (Lines{"Bookmarks", "> ...", "[Options] | [Back]"}));
    Keys({"enter", "enter"});
    EXPECT_EQ(Screen(), top);
    // Back closes the screen; the dialog is as it was.
    Run("key rsoft");
    EXPECT_EQ(Screen()[2], "> http://|");
}

TEST_F(BookmarksTest, AChosenBookmarkFillsTheFocusedFieldCutToItsLengthAndTheScreenCloses) {
    struct Case {
        std::string url;   // in the file, UTF-8
        std::string shown; // in the field, as the dump spells it
    } cases[] = {
        {"http://127.0.0.1:8080/a.bin", "http://127.0.0.1:8080/a.bin"},
        // An editor's line end is no part of the URL.
        {" http://127.0.0.1:8080/a.bin\r\n", "http://127.0.0.1:8080/a.bin"},
        {"http://127.0.0.1/\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB", "http://127.0.0.1/файл"},
        {"http://127.0.0.1/" + std::string(600, 'x'), "http://127.0.0.1/" + std::string(494, 'x')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown.substr(0, 40));
        Put("pick.url", c.url);
        OpenBookmarks();
        Run("key enter");
        Lines screen = Screen();
        ASSERT_GE(screen.size(), 3u);
        EXPECT_EQ(screen[0], "New download");
        EXPECT_EQ(screen[2], "> " + c.shown + "|");
        CloseScreens();
    }
}

TEST_F(BookmarksTest, ABookmarkThatCannotBeReadSaysSoAndTheScreenClosesAllTheSame) {
    Put("gone.url", "http://127.0.0.1/gone");
    OpenBookmarks();
    fs::remove(HostFile(4, std::string(kBookmarks) + "gone.url"));
    Run("key enter");
    EXPECT_EQ(Screen(), (Lines{"Error", "Can't read bookmark!", "[OK] | []"}));
    Run("key 0");
    EXPECT_EQ(Screen()[2], "> http://|");
}

TEST_F(BookmarksTest, TheOptionsMenuOffersEditAndDeleteOnlyOnABookmarkOrAFolder) {
    Folder("Sub");
    Put("site.url", "http://127.0.0.1/");
    const Lines adding = {"Add bookmark", "Add folder"};
    struct Case {
        std::vector<std::string> keys; // from the top of the bookmarks
        Lines items;
    } cases[] = {
        {{}, {"Rename folder", "Add bookmark", "Add folder", "Delete folder"}},
        {{"down"}, {"Edit bookmark", "Add bookmark", "Add folder", "Delete bookmark"}},
        {{"enter"}, adding}, // the way up
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        OpenBookmarks();
        Keys(c.keys);
        Run("key lsoft");
        Lines expected = {"Options"};
        for (size_t i = 0; i < c.items.size(); ++i)
            expected.push_back((i == 0 ? "> " : "  ") + c.items[i]);
        expected.push_back("[Select] | [Back]");
        EXPECT_EQ(Screen(), expected);
        CloseScreens();
    }
    // With nothing under the cursor, as in an empty folder at the top.
    fs::remove_all(HostFile(4, kBookmarks));
    OpenBookmarks();
    EXPECT_EQ(Screen(), (Lines{"Bookmarks", "Empty", "[Options] | [Back]"}));
    Run("key lsoft");
    EXPECT_EQ(Screen(), (Lines{"Options", "> Add bookmark", "  Add folder", "[Select] | [Back]"}));
}

TEST_F(BookmarksTest, AddingAndEditingKeepTheRulesOfNamesUrlsAndExistingEntries) {
    Folder("Sub/Inner");
    Put("Sub/Inner/x.url", "http://127.0.0.1/x");
    Put("a.url", "http://127.0.0.1/a");
    Put("b.url", "http://127.0.0.1/b");
    const std::set<std::string> before = {"Sub/", "Sub/Inner/",
                                          "Sub/Inner/x.url http://127.0.0.1/x",
                                          "a.url http://127.0.0.1/a", "b.url http://127.0.0.1/b"};
    auto with = [&](std::set<std::string> changed, const std::set<std::string> &gone = {}) {
        std::set<std::string> tree = before;
        for (const std::string &name : gone)
            tree.erase(name);
        tree.insert(changed.begin(), changed.end());
        return tree;
    };
    struct Case {
        const char *what;
        int down;                       // entries down from the top: Sub, a, b
        int option;                     // 0 edit or rename, 1 add bookmark, 2 add folder
        std::vector<std::string> steps; // script lines in the dialog before OK
        const char *message;            // null: the dialog closed
        std::set<std::string> tree;
    } cases[] = {
        {"add a folder", 0, 2, {"type News"}, nullptr, with({"News/"})},
        {"add a folder that exists", 0, 2, {"type sub"}, "This folder is allready exists!", before},
        {"add a folder without a name", 0, 2, {}, "Enter name, please!", before},
        {"add a bookmark",
         0,
         1,
         {"type New", "key down", "type http://127.0.0.1/new"},
         nullptr,
         with({"New.url http://127.0.0.1/new"})},
        {"add a bookmark without a URL", 0, 1, {"type New"}, "Enter URL, please!", before},
        {"add a bookmark without a name",
         0,
         1,
         {"key down", "type http://127.0.0.1/new"},
         "Enter name, please!",
         before},
        {"add a bookmark that exists",
         0,
         1,
         {"type A", "key down", "type http://127.0.0.1/new"},
         "This file is allready exists!",
         before},
        {"rename a folder",
         0,
         0,
         {"type 2"},
         nullptr,
         with({"Sub2/", "Sub2/Inner/", "Sub2/Inner/x.url http://127.0.0.1/x"},
              {"Sub/", "Sub/Inner/", "Sub/Inner/x.url http://127.0.0.1/x"})},
        {"rename a folder onto another name of itself",
         0,
         0,
         {"key rsoft", "key rsoft", "type UB"},
         "This folder is allready exists!",
         before},
        {"edit a bookmark's URL",
         1,
         0,
         {"key down", "type /new"},
         nullptr,
         with({"a.url http://127.0.0.1/a/new"}, {"a.url http://127.0.0.1/a"})},
        {"rename a bookmark",
         1,
         0,
         {"type 2"},
         nullptr,
         with({"a2.url http://127.0.0.1/a"}, {"a.url http://127.0.0.1/a"})},
        {"edit a bookmark's name away", 1, 0, {"key rsoft"}, "Enter name, please!", before},
        // Another bookmark's file is never overwritten by a rename; the letter case of its own
        // name may change.
        {"rename a bookmark onto another",
         1,
         0,
         {"key rsoft", "type b"},
         "This file is allready exists!",
         before},
        {"rename a bookmark onto another in capitals",
         1,
         0,
         {"key rsoft", "type B"},
         "This file is allready exists!",
         before},
        {"rename a bookmark to capitals",
         1,
         0,
         {"key rsoft", "type A", "key down", "type /"},
         nullptr,
         with({"A.url http://127.0.0.1/a/"}, {"a.url http://127.0.0.1/a"})},
        {"edit a bookmark's URL away",
         1,
         0,
         {"key down", "clear 18"},
         "Enter URL, please!",
         before},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OpenBookmarks();
        for (int i = 0; i < c.down; ++i)
            Run("key down");
        Option(c.option);
        for (const std::string &step : c.steps)
            Step(step);
        Lines typed = Screen();
        Run("key lsoft");
        if (c.message) {
            EXPECT_EQ(Screen(), (Lines{"Error", c.message, "[OK] | []"}));
            Run("key 0");
            // The dialog stays with the texts as entered.
            EXPECT_EQ(Screen(), typed);
            Run("key red");
        }
        EXPECT_EQ(Screen().front(), "Bookmarks");
        EXPECT_EQ(Tree(), c.tree);
        // Back to the files as they were, for the next case.
        CloseScreens();
        fs::remove_all(HostFile(4, kBookmarks));
        Folder("Sub/Inner");
        Put("Sub/Inner/x.url", "http://127.0.0.1/x");
        Put("a.url", "http://127.0.0.1/a");
        Put("b.url", "http://127.0.0.1/b");
    }
}

TEST_F(BookmarksTest, DeletingTakesBookmarksAndEmptyFoldersAtOnceAndRefusesAFullFolder) {
    Folder("Empty");
    Put("Full/x.url", "http://127.0.0.1/x");
    Put("site.url", "http://127.0.0.1/site");
    OpenBookmarks();
    Option(3);
    EXPECT_EQ(Screen(), (Lines{"Bookmarks", "> Full", "  site", "[Options] | [Back]"}));
    Option(3);
    EXPECT_EQ(Screen(), (Lines{"Error", "Folder is not empty!", "[OK] | []"}));
    Run("key 0");
    Run("key down");
    Option(3);
    EXPECT_EQ(Screen(), (Lines{"Bookmarks", "> Full", "[Options] | [Back]"}));
    EXPECT_EQ(Tree(), (std::set<std::string>{"Full/", "Full/x.url http://127.0.0.1/x"}));
}

TEST_F(BookmarksTest, ABookmarkThatCannotBeWrittenStaysAsItWasAndTheDialogSaysSo) {
    Put("a.url", "http://127.0.0.1/a");
    const std::set<std::string> before = {"a.url http://127.0.0.1/a"};
    struct Case {
        const char *what;
        int option;
        std::vector<std::string> steps;
    } cases[] = {
        {"a new URL", 0, {"key down", "type /new"}},
        {"a new name", 0, {"type 2"}},
        {"a new bookmark", 1, {"type b", "key down", "type http://127.0.0.1/b"}},
    };
    // A full card: every write falls short.
    Run("quota 4 1");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OpenBookmarks();
        Option(c.option);
        for (const std::string &step : c.steps)
            Run(step);
        Lines typed = Screen();
        Run("key lsoft");
        EXPECT_EQ(Screen(), (Lines{"Error", "Can't write bookmark!", "[OK] | []"}));
        Run("key 0");
        EXPECT_EQ(Screen(), typed);
        // Nothing half written is left behind.
        EXPECT_EQ(Tree(), before);
        CloseScreens();
    }
    // With room again the same dialog saves.
    Run("quota 4 off");
    OpenBookmarks();
    Option(0);
    Run("type 2");
    Run("key lsoft");
    EXPECT_EQ(Tree(), (std::set<std::string>{"a2.url http://127.0.0.1/a"}));
}

// A phone switched off in the middle of a write (a kill, a flat battery) keeps what was on the
// card at that moment. So a bookmark is never written under its own name: its URL goes to a file
// the listing never shows, which takes the bookmark's name in one step once it is whole. At every
// moment the card holds each bookmark whole, old or new, and no empty one beside it.
TEST_F(BookmarksTest, ABookmarkIsWrittenBesideItsNameAndMovedIntoPlaceWhole) {
    struct Case {
        const char *what;
        int option; // on a.url: 0 edit, 1 add bookmark
        std::vector<std::string> steps;
        std::set<std::string> tree;
    } cases[] = {
        {"a new URL", 0, {"key down", "type /new"}, {"a.url http://127.0.0.1/a/new"}},
        {"a new name", 0, {"type 2"}, {"a2.url http://127.0.0.1/a"}},
        {"a new name and URL",
         0,
         {"type 2", "key down", "type /new"},
         {"a2.url http://127.0.0.1/a/new"}},
        {"a new bookmark",
         1,
         {"type b", "key down", "type http://127.0.0.1/b"},
         {"a.url http://127.0.0.1/a", "b.url http://127.0.0.1/b"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(HostFile(4, kBookmarks));
        Put("a.url", "http://127.0.0.1/a");
        OpenBookmarks();
        Option(c.option);
        for (const std::string &step : c.steps)
            Run(step);
        phone().trace().Clear();
        Run("key lsoft");
        ASSERT_EQ(Screen().front(), "Bookmarks");
        int writes = 0;
        for (const std::string &line : phone().trace().Lines("file")) {
            // "open PATH flags 0xF": opened for writing or to be created.
            size_t flags_at = line.rfind(" flags ");
            if (line.rfind("open ", 0) != 0 || flags_at == std::string::npos)
                continue;
            unsigned long flags = std::stoul(line.substr(flags_at + 7), nullptr, 16);
            if ((flags & 3) == 0 && (flags & 0x100) == 0)
                continue;
            std::string path = line.substr(5, flags_at - 5);
            ++writes;
            EXPECT_TRUE(path.size() < 4 || path.compare(path.size() - 4, 4, ".url") != 0) << line;
        }
        EXPECT_EQ(writes, 1);
        // What was written beside the bookmark has become it.
        EXPECT_EQ(Tree(), c.tree);
        CloseScreens();
    }
}

TEST_F(BookmarksTest, NamesThatWouldReachOutsideTheFolderShownAreRefusedSayingWhy) {
    Folder("Sub");
    Put("a.url", "http://127.0.0.1/a");
    const std::set<std::string> card = Card();
    struct Case {
        int option; // from the folder Sub under the cursor: 0 rename, 1 add bookmark, 2 add folder
        std::vector<std::string> steps;
    } cases[] = {
        {2, {"type Sub\\Deeper"}},
        {2, {"type ..\\..\\Escaped"}},
        {1, {"type 4:x", "key down", "type http://127.0.0.1/x"}},
        {1, {"type ..\\x", "key down", "type http://127.0.0.1/x"}},
        {2, {"type ..."}},
        {2, {"type ."}},
        {0, {"clear 3", "type .."}},
        {0, {"clear 3", "type 0:"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.steps));
        OpenBookmarks();
        Option(c.option);
        for (const std::string &step : c.steps)
            Step(step);
        Run("key lsoft");
        EXPECT_EQ(Screen(),
                  (Lines{"Error", "Name can't hold \\ or : or be only dots!", "[OK] | []"}));
        EXPECT_EQ(Card(), card);
        CloseScreens();
    }
}

TEST_F(BookmarksTest, PathsLongerThanTheirBuffersAreRefusedAndNothingIsWritten) {
    // The deepest folder the screen can walk into: its parent is searched, it is not.
    const std::string outer(102, 'd'), inner(64, 'e');
    Folder(outer + "/" + inner);
    OpenBookmarks();
    Keys({"enter", "down", "enter"});
    ASSERT_EQ(Screen(), (Lines{"Bookmarks", "> ...", "[Options] | [Back]"}));
    const std::set<std::string> before = Tree();
    struct Case {
        int option; // on the way up: 0 add bookmark, 1 add folder
        std::vector<std::string> steps;
        const char *message; // null: saved
    } cases[] = {
        // 193 characters of folder, 64 of name and ".url": 261.
        {0,
         {"type " + std::string(64, 'n'), "key down", "type http://127.0.0.1/"},
         "Can't write bookmark!"},
        // With its backslash the folder's path would take 258.
        {1, {"type " + std::string(64, 'n')}, "Can't create or rename folder!"},
        {0, {"type " + std::string(58, 'n'), "key down", "type http://127.0.0.1/"}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.steps.front().size());
        Option(c.option);
        for (const std::string &step : c.steps)
            Run(step);
        Run("key lsoft");
        if (c.message) {
            EXPECT_EQ(Screen(), (Lines{"Error", c.message, "[OK] | []"}));
            EXPECT_EQ(Tree(), before);
            Keys({"0", "red"});
        } else {
            EXPECT_EQ(Tree().size(), before.size() + 1);
        }
        ASSERT_EQ(Screen().front(), "Bookmarks");
    }
}

} // namespace
