// The folder listings behind the bookmarks screen and the folder chooser, and the bookmark file:
// what is listed, in which order, with which paths, and how overlong paths are kept out.
#include "common/bookmarks_list.h"
#include "common/config.h"
#include "common/files_list.h"
#include "common/paths.h"
#include "common/url_file.h"
#include "platform/platform.h"
#include "tests/support/phone_fixture.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace pelkan;
using Lines = std::vector<std::string>;

const char kRoot[] = "4:\\ZBin\\Pelkan\\Bookmarks\\";

class ListingsTest : public testing_support::PhoneTest {
  protected:
    ListingsTest() { config_block = default_config_block; }
    ~ListingsTest() override { config_block = default_config_block; }

    void Put(const std::string &relative, const std::string &bytes = "http://127.0.0.1/") {
        WriteHostFile(HostFile(4, relative), bytes);
    }
    void Folder(const std::string &relative) {
        std::filesystem::create_directories(HostFile(4, relative));
    }

    // Every entry in screen order, as "type name path".
    static Lines Screen(BookmarksList &list) {
        Lines lines;
        for (int n = 0; BookmarksList::ItemsList *item = list.FindItemByN(n); ++n)
            lines.push_back(std::to_string(item->type) + " " + item->name + " " + item->path);
        return lines;
    }
    static Lines Screen(FilesList &list) {
        Lines lines;
        for (int n = 0; FLIST *entry = list.FindFileByN(n); ++n)
            lines.push_back(std::to_string(entry->type) + " " + entry->name + " " + entry->path);
        return lines;
    }
};

TEST_F(ListingsTest, BookmarkFoldersListTheWayUpThenFoldersThenBookmarksEachByName) {
    Put("ZBin/Pelkan/Bookmarks/top.url");
    Folder("ZBin/Pelkan/Bookmarks/Sub/A");
    Folder("ZBin/Pelkan/Bookmarks/Sub/c");
    Put("ZBin/Pelkan/Bookmarks/Sub/b.url");
    Put("ZBin/Pelkan/Bookmarks/Sub/a.url");
    Put("ZBin/Pelkan/Bookmarks/Sub/X.URL");
    Put("ZBin/Pelkan/Bookmarks/Sub/.url");
    Put("ZBin/Pelkan/Bookmarks/Sub/url");
    Put("ZBin/Pelkan/Bookmarks/Sub/x.txt");
    Put("ZBin/Pelkan/Bookmarks/Sub/siteurl");
    Put("ZBin/Pelkan/Bookmarks/Sub/b.url.new");
    Folder("ZBin/Pelkan/Bookmarks/Sub/Old.url");
    Folder("ZBin/Pelkan/Bookmarks/Sub/Deep/Deeper");

    const std::string sub = std::string(kRoot) + "Sub\\";
    struct Case {
        std::string folder;
        Lines screen;
    } cases[] = {
        // The top has no way up.
        {kRoot, {"1 Sub " + sub, "2 top " + std::string(kRoot) + "top.url"}},
        // Below it the way up comes first and leads to the parent; folders (a folder named like a
        // bookmark among them) before bookmarks, each group in case-insensitive order; only names
        // ending in ".url", whatever their case, are bookmarks, shown without the extension.
        {sub,
         {"0 ... " + std::string(kRoot), "1 A " + sub + "A\\", "1 c " + sub + "c\\",
          "1 Deep " + sub + "Deep\\", "1 Old.url " + sub + "Old.url\\", "2  " + sub + ".url",
          "2 a " + sub + "a.url", "2 b " + sub + "b.url", "2 X " + sub + "X.URL"}},
        {sub + "Deep\\", {"0 ... " + sub, "1 Deeper " + sub + "Deep\\Deeper\\"}},
        // A folder that is not there lists only the way up.
        {sub + "Gone\\", {"0 ... " + sub}},
    };
    BookmarksList list;
    EXPECT_EQ(BookmarksList::Top, &list);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(list.FindFilesInFolder(c.folder.c_str()), static_cast<int>(c.screen.size()));
        EXPECT_EQ(Screen(list), c.screen);
        EXPECT_STREQ(list.current_folder, c.folder.c_str());
        EXPECT_EQ(list.FindItemByN(static_cast<int>(c.screen.size())), nullptr);
        EXPECT_EQ(list.FindItemByN(-1), nullptr);
    }
    // Listing again from the list's own folder text, which the listing replaces.
    list.FindFilesInFolder(sub.c_str());
    EXPECT_EQ(list.FindFilesInFolder(list.current_folder), 9);
    // The way up of a listing leads back.
    BookmarksList::ItemsList *up = list.FindItemByN(0);
    ASSERT_EQ(up->type, ITEM_UP);
    EXPECT_EQ(list.FindFilesInFolder(up->path), 2);
    EXPECT_STREQ(list.current_folder, kRoot);
}

TEST_F(ListingsTest, EqualNamesGoBeforeTheirEqualsAndTheChainStaysInNameOrder) {
    BookmarksList list;
    BookmarksList::ItemsList *first = list.AddItemToList("4:\\b1", "b", ITEM_BOOKMARK);
    list.AddItemToList("4:\\a", "a", ITEM_BOOKMARK);
    BookmarksList::ItemsList *second = list.AddItemToList("4:\\b2", "B", ITEM_BOOKMARK);
    list.AddItemToList("4:\\C", "C", ITEM_FOLDER);
    std::string chain;
    for (auto *item = list.items.First(); item; item = list.items.Next(item))
        chain += std::string(item->name) + " ";
    EXPECT_EQ(chain, "a B b C ");
    EXPECT_EQ(list.items.At(1), second);
    EXPECT_EQ(list.items.At(2), first);
    // The screen shows the folder first, whatever the chain's order.
    EXPECT_STREQ(list.FindItemByN(0)->name, "C");
    int n = 2;
    EXPECT_EQ(list.FindItemByNS(&n, ITEM_BOOKMARK), first);
    n = 5;
    EXPECT_EQ(list.FindItemByNS(&n, ITEM_BOOKMARK), nullptr);
    EXPECT_EQ(n, 2); // counted down once per bookmark
    list.FreeList();
    EXPECT_TRUE(list.items.IsEmpty());
    EXPECT_EQ(list.FindItemByN(0), nullptr);
}

TEST_F(ListingsTest, PathsThatWouldNotFitTheirBuffersAreLeftOutNeverCut) {
    // The deepest folder a search reaches (127 characters before its backslash) and names as long
    // as a search gives them: a folder's path with both backslashes would take 256 characters,
    // one more than the buffer holds, and is not listed.
    const std::string folder = std::string(kRoot) + std::string(102, 'd') + "\\";
    const std::string relative = "ZBin/Pelkan/Bookmarks/" + std::string(102, 'd');
    ASSERT_EQ(folder.size(), 128u);
    const std::string longest(127, 'f'), fits(126, 'f'), bookmark(123, 'b');
    Folder(relative + "/" + longest);
    Folder(relative + "/" + fits);
    Put(relative + "/" + bookmark + ".url");
    BookmarksList bookmarks;
    bookmarks.FindFilesInFolder(folder.c_str());
    EXPECT_EQ(Screen(bookmarks),
              (Lines{"0 ... " + std::string(kRoot), "1 " + fits + " " + folder + fits + "\\",
                     "2 " + bookmark + " " + folder + bookmark + ".url"}));

    FilesList files(FIND_ALL);
    files.FindFiles(folder.c_str());
    EXPECT_EQ(Screen(files),
              (Lines{"0 ... " + std::string(kRoot), "1 " + fits + " " + folder + fits + "\\",
                     "2 " + bookmark + ".url " + folder + bookmark + ".url"}));

    // A folder too long for the buffer (its mask included) lists nothing and keeps the listing.
    std::string too_long = "4:\\" + std::string(252, 'x') + "\\";
    EXPECT_EQ(bookmarks.FindFilesInFolder(too_long.c_str()), 3);
    EXPECT_EQ(bookmarks.current_folder, folder);
    EXPECT_EQ(files.FindFiles(too_long.c_str()), 0);
    EXPECT_EQ(files.FindFileByN(0), nullptr);
}

TEST_F(ListingsTest, TheChooserListsFoldersOnlyUnlessAskedForFilesAndAlwaysTheWayUp) {
    Folder("ZBin/Pelkan/Downloads");
    Folder("ZBin/Pelkan/img");
    Put("ZBin/Pelkan/List.txt");
    Put("ZBin/Pelkan/Bookmarks/a.url");
    Folder("Music/Rock");
    Put("Music/song.mp3");
    struct Case {
        FIND_TYPES find;
        const char *folder;
        Lines screen;
    } cases[] = {
        {FIND_FOLDERS,
         "4:\\ZBin\\Pelkan\\",
         {"0 ... 4:\\ZBin\\", "1 Bookmarks 4:\\ZBin\\Pelkan\\Bookmarks\\",
          "1 Downloads 4:\\ZBin\\Pelkan\\Downloads\\", "1 img 4:\\ZBin\\Pelkan\\img\\"}},
        // At the top of a drive the way up leads to the list of drives.
        {FIND_FOLDERS, "4:\\", {"0 ... ROOT", "1 Music 4:\\Music\\", "1 ZBin 4:\\ZBin\\"}},
        {FIND_FOLDERS, "4:\\Music\\", {"0 ... 4:\\", "1 Rock 4:\\Music\\Rock\\"}},
        {FIND_ALL,
         "4:\\Music\\",
         {"0 ... 4:\\", "1 Rock 4:\\Music\\Rock\\", "2 song.mp3 4:\\Music\\song.mp3"}},
        // A folder that cannot be searched leaves only the way up.
        {FIND_FOLDERS, "4:\\Nothing\\Here\\", {"0 ... 4:\\Nothing\\"}},
        {FIND_FOLDERS, "3:\\", {"0 ... ROOT"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        FilesList list(c.find);
        EXPECT_EQ(list.FindFiles(c.folder), static_cast<int>(c.screen.size()));
        EXPECT_EQ(Screen(list), c.screen);
        // The way up's own path lists the parent from a text the listing frees.
        FLIST *up = list.FindFileByN(0);
        if (std::string(up->path) != FLIST_ROOT_PATH) {
            EXPECT_GE(list.FindFiles(up->path), 1);
        }
    }
}

TEST_F(ListingsTest, AParentIsTheFolderCutAfterItsLastInnerBackslash) {
    struct Case {
        const char *path;
        const char *parent; // null: none
    } cases[] = {
        {"4:\\ZBin\\Pelkan\\Downloads\\", "4:\\ZBin\\Pelkan\\"},
        {"4:\\ZBin\\Pelkan\\Downloads", "4:\\ZBin\\Pelkan\\"},
        {"4:\\ZBin\\", "4:\\"},
        {"4:\\", nullptr},
        {"4:", nullptr},
        {"", nullptr},
        {"http://127.0.0.1/a.bin", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::string text = c.path;
        int cut = cut_to_parent(text.data());
        text.resize(std::char_traits<char>::length(text.c_str()));
        EXPECT_EQ(cut, c.parent ? 1 : 0);
        EXPECT_EQ(text, c.parent ? c.parent : c.path);
    }
}

TEST_F(ListingsTest, ABookmarkFileHoldsTheUrlAloneWithoutTerminatorOrLineEnd) {
    const std::string path = "4:\\b.url";
    URLFile file;
    EXPECT_EQ(file.Read(path.c_str()), 0);
    EXPECT_EQ(file.url, nullptr);
    EXPECT_EQ(file.Write(path.c_str()), 0); // nothing to write
    file.url = static_cast<char *>(fw_malloc(32));
    std::strcpy(file.url, "http://127.0.0.1/\xD0\xB9");
    EXPECT_EQ(file.Write(path.c_str()), 1);
    EXPECT_EQ(ReadHostFile(HostFile(4, "b.url")), "http://127.0.0.1/\xD0\xB9");
    // Writing again replaces what the file held.
    std::strcpy(file.url, "http://x/");
    EXPECT_EQ(file.Write(path.c_str()), 1);
    EXPECT_EQ(ReadHostFile(HostFile(4, "b.url")), "http://x/");

    struct Case {
        const char *name;
        std::string bytes;
        int read;
        std::string url;
    } cases[] = {
        {"empty.url", "", 1, ""},
        // Blanks and line ends around the URL are no part of it; inside it they stay.
        {"line.url", "http://a/\r\n", 1, "http://a/"},
        {"blanks.url", " \t\r\nhttp://a/b c\r\n \n\n", 1, "http://a/b c"},
        {"lf.url", "http://a/\n", 1, "http://a/"},
        {"blank.url", " \r\n\t", 1, ""},
        // More than any field holds is cut, never allocated in full.
        {"huge.url", std::string(100000, 'h'), 1, std::string(4096, 'h')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.name, c.bytes);
        URLFile read;
        EXPECT_EQ(read.Read((std::string("4:\\") + c.name).c_str()), c.read);
        EXPECT_EQ(read.url, c.url);
    }
    Folder("folder.url");
    URLFile folder;
    EXPECT_EQ(folder.Read("4:\\folder.url"), 0);
    EXPECT_EQ(folder.url, nullptr);
    // A drive that takes no writes.
    phone().files().SetDriveState(4, phone::DriveState::ReadOnly);
    EXPECT_EQ(file.Write("4:\\c.url"), 0);
}

} // namespace
