// The folder chooser over the new-download dialog: where it starts, walking the drives and
// folders, and what a selection puts into the folder field.
#include "tests/ui/screens_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace pelkan;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

class FolderChooserTest : public testing_support::ScreensTest {
  protected:
    void BeforeStart() override {
        fs::create_directories(HostFile(4, "ZBin/Pelkan/Downloads"));
        fs::create_directories(HostFile(4, "Music/Rock"));
        WriteHostFile(HostFile(4, "Music/song.mp3"), "mp3");
        WriteHostFile(HostFile(4, "readme.txt"), "text");
    }
    // The new-download dialog with its folder field focused and holding `folder`.
    void OpenWithFolder(const std::string &folder) {
        Run("ipc PelkanD 0");
        Keys({"green", "down"});
        // The options menu's "Clear text" empties the field.
        Keys({"enter", "down", "lsoft"});
        if (!folder.empty())
            Run("type " + folder);
        ASSERT_EQ(FolderField(), "> " + folder + "|");
    }
    void OpenChooser() {
        Keys({"enter", "lsoft"});
        ASSERT_EQ(Screen().front(), "Select folder");
    }
    std::string FolderField() {
        Lines screen = Screen();
        return screen.size() > 4 ? screen[4] : std::string();
    }
};

TEST_F(FolderChooserTest, ItStartsInTheFolderAboveTheOneInTheFieldOrOnTheDrives) {
    const Lines drives = {"Select folder", "> 0:\\", "  4:\\", "[Select] | [Back]"};
    struct Case {
        std::string field;
        Lines screen;
    } cases[] = {
        {"4:\\ZBin\\Pelkan\\Downloads\\",
         {"Select folder", "> ...", "  Downloads", "  img", "  sounds", "[Select] | [Back]"}},
        {"4:\\Music", {"Select folder", "> ...", "  Music", "  ZBin", "[Select] | [Back]"}},
        {"4:\\", drives},
        {"", drives},
        // Not a folder at all: no backslash to go by.
        {"http://127.0.0.1/", drives},
        // Only the first 127 characters are read: here they name a folder of the card's top.
        {"4:\\" + std::string(150, 'x') + "\\Deeper\\",
         {"Select folder", "> ...", "  Music", "  ZBin", "[Select] | [Back]"}},
        // A folder that is not there: only the way up to its parent.
        {"4:\\Nothing\\Here\\", {"Select folder", "> ...", "[Select] | [Back]"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        OpenWithFolder(c.field);
        OpenChooser();
        EXPECT_EQ(Screen(), c.screen);
        CloseScreens();
    }
}

TEST_F(FolderChooserTest, TheWayUpLeadsToTheDrivesAndTheCentreKeyIntoAFolder) {
    OpenWithFolder("4:\\Music\\");
    OpenChooser();
    // In 4:\ the way up leads to the drives, which have none.
    Run("key enter");
    EXPECT_EQ(Screen(), (Lines{"Select folder", "> 0:\\", "  4:\\", "[Select] | [Back]"}));
    Keys({"down", "enter"});
    EXPECT_EQ(Screen(),
              (Lines{"Select folder", "> ...", "  Music", "  ZBin", "[Select] | [Back]"}));
    // Files never show; the centre key walks into a folder with the cursor on its first item.
    Keys({"down", "enter"});
    EXPECT_EQ(Screen(), (Lines{"Select folder", "> ...", "  Rock", "[Select] | [Back]"}));
    Keys({"down", "enter"});
    EXPECT_EQ(Screen(), (Lines{"Select folder", "> ...", "[Select] | [Back]"}));
    // The left soft key on the way up does nothing.
    Run("key lsoft");
    EXPECT_EQ(Screen(), (Lines{"Select folder", "> ...", "[Select] | [Back]"}));
    Run("key enter");
    EXPECT_EQ(Screen(), (Lines{"Select folder", "> ...", "  Rock", "[Select] | [Back]"}));
    // Back leaves the field as it was.
    Run("key rsoft");
    EXPECT_EQ(FolderField(), "> 4:\\Music\\|");
}

TEST_F(FolderChooserTest, SelectingAFolderPutsItsPathWithTheBackslashIntoTheField) {
    struct Case {
        std::string field;
        Lines keys; // in the chooser, ending on the folder to select
        std::string chosen;
    } cases[] = {
        {"4:\\Music\\Rock\\", {"down"}, "4:\\Music\\Rock\\"},
        {"4:\\", {"down", "enter", "down"}, "4:\\Music\\"},
        {"", {"down"}, "4:\\"},
        {"4:\\ZBin\\", {"down", "down"}, "4:\\ZBin\\"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        OpenWithFolder(c.field);
        OpenChooser();
        Keys(c.keys);
        Run("key lsoft");
        EXPECT_EQ(Screen().front(), "New download");
        EXPECT_EQ(FolderField(), "> " + c.chosen + "|");
        CloseScreens();
    }
}

TEST_F(FolderChooserTest, TheDriveListShowsOnlyTheDrivesThereAre) {
    OpenWithFolder("");
    Run("card off");
    OpenChooser();
    EXPECT_EQ(Screen(), (Lines{"Select folder", "> 0:\\", "[Select] | [Back]"}));
    // The card comes back: the way up from the flash's top lists it again.
    Run("card on");
    Keys({"enter", "enter"});
    EXPECT_EQ(Screen(), (Lines{"Select folder", "> 0:\\", "  4:\\", "[Select] | [Back]"}));
}

} // namespace
