// The phone's own applications and settings: the task manager, the configuration editor, the
// sound player, the vibration motor, calls, the media player and the time; and the programs'
// assets as the build makes them.
#include "common/lang_pack.h"
#include "phone/screen/png_file.h"
#include "phone/tool/script.h"
#include "platform/platform.h"
#include "tests/support/golden.h"
#include "tests/support/phone_fixture.h"
#include "tests/support/probe_gui.h"
#include "tests/support/test_process.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using testing_support::TestProcess;

// A GUI that notes into the journal when it gains and loses the focus.
std::unique_ptr<phone::Gui> Probe(phone::Phone &phone, int owner, const std::string &name,
                                  std::vector<std::string> *journal) {
    // The handler copies the name but keeps only the pointer to the journal, so the journal must
    // outlive the GUI: a focus change during destruction still writes through it.
    auto gui = std::make_unique<testing_support::ProbeGui>(owner, phone.gui_controller(), name);
    gui->SetFocusHandler([name, journal](bool focused) {
        journal->push_back(name + (focused ? " focus" : " unfocus"));
    });
    return gui;
}

// Shared base of the suites here. It drives the phone by running its kernel by hand, so nothing
// queued with a firmware call takes effect until RunUntilIdle or RunSeconds is called, and results
// are read back from the trace, the GUI stack or the text dump.
class AppsTest : public testing_support::PhoneTest {
  protected:
    // Lets the start-up work finish first, so that a test begins with the idle screen in place and
    // an empty queue.
    void SetUp() override { kernel().RunUntilIdle(); }
    std::vector<std::string> Trace(const std::string &category) {
        return phone().trace().Lines(category);
    }
    // Advances to an absolute tick counted from now; the cast drops the fraction. At 216 ticks a
    // second, 0.4 s is 86.4 and runs 86 ticks, so two short runs can end a tick earlier than one
    // long one.
    void RunSeconds(double seconds) {
        kernel().RunUntil(phone().clock().Now() +
                          static_cast<uint64_t>(seconds * phone::kTicksPerSecond));
    }
    // Runs one phonesim command line; returns the error ("" on success).
    std::string Command(const std::string &line) {
        std::string error;
        // A line that fails without giving a text comes back as "?", so a failure cannot be
        // mistaken for the empty string that means success.
        return runner_.RunLine(line, error) ? std::string() : (error.empty() ? "?" : error);
    }
    // Lists the GUIs from the bottom of the stack to the top by the first line of each layout's
    // dump, which is the probe's name or "Idle". The last entry is therefore the one with the
    // focus.
    std::vector<std::string> TopNames() {
        std::vector<std::string> names;
        for (int id : phone().guis().Ids())
            names.push_back(phone().guis().Find(id)->layout()->Dump().front());
        return names;
    }

    // The probes note into the test's journal, so they go before it does.
    void DestroyGuisOf(int owner) {
        // Destroying a GUI that has the focus can still call its focus handler, which is why tests
        // with a local journal call this as their last step.
        for (int id : phone().guis().IdsOf(owner))
            phone().guis().Destroy(id);
    }

  private:
    // One runner serves the whole test, so anything it keeps between lines carries over from one
    // Command call to the next.
    phone::ScriptRunner runner_{phone()};
};

// ---- the task manager ---------------------------------------------------------------------------

TEST_F(AppsTest, TaskManagerRaisesTheGuisOfTheProcessNamed) {
    std::vector<std::string> journal;
    const int a = 0x7001, b = 0x7002;
    auto &guis = phone().guis();
    guis.Add(Probe(phone(), a, "a1", &journal));
    guis.Add(Probe(phone(), b, "b1", &journal));
    guis.Add(Probe(phone(), a, "a2", &journal));
    guis.Add(Probe(phone(), b, "b2", &journal));
    // The two processes' GUIs are interleaved, so the cases below can tell raising a whole process
    // from raising a single GUI. Raising a must move both a1 and a2 and keep a1 under a2.
    ASSERT_EQ(TopNames(), (std::vector<std::string>{"Idle", "a1", "b1", "a2", "b2"}));

    // The rows build on each other: each expected order starts from the stack the row before left.
    // The second row puts b back on top, and the three refused requests after it must leave
    // exactly that order, although they name a, which would otherwise move. The addressee is
    // matched without regard to case, and only sub-message 2 raises.
    struct Case {
        const char *name;
        const char *name_to; // null: no record at all
        int submessage;
        int process;
        std::vector<std::string> order;
    } cases[] = {
        {"raise a", "XTask", 2, a, {"Idle", "b1", "b2", "a1", "a2"}},
        {"addressee in lower case", "xtask", 2, b, {"Idle", "a1", "a2", "b1", "b2"}},
        {"another addressee", "PelkanD", 2, a, {"Idle", "a1", "a2", "b1", "b2"}},
        {"another sub-message", "XTask", 1, a, {"Idle", "a1", "a2", "b1", "b2"}},
        {"no record", nullptr, 2, a, {"Idle", "a1", "a2", "b1", "b2"}},
        {"the idle screen",
         "XTask",
         2,
         phone().apps().idle().id(),
         {"a1", "a2", "b1", "b2", "Idle"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The process id travels as a plain number in the data pointer. The record itself is on
        // the stack and is sent by address, so the kernel has to deliver the message before this
        // iteration ends.
        IPC_REQ request{c.name_to, "Test",
                        reinterpret_cast<void *>(static_cast<intptr_t>(c.process))};
        fw_send_message(MMI_TASK_ID, MSG_IPC, c.submessage, c.name_to ? &request : nullptr,
                        nullptr);
        kernel().RunUntilIdle();
        EXPECT_EQ(TopNames(), c.order);
    }
    // Three lines for six messages: requests with another addressee, another sub-message or no
    // record leave no trace.
    EXPECT_EQ(Trace("xtask"),
              (std::vector<std::string>{"raise " + std::to_string(a), "raise " + std::to_string(b),
                                        "raise " + std::to_string(phone().apps().idle().id())}));
    // Only a change of the top tells the GUIs.
    EXPECT_EQ(std::vector<std::string>(journal.end() - 4, journal.end()),
              (std::vector<std::string>{"a2 focus", "a2 unfocus", "b2 focus", "b2 unfocus"}));
    // The idle screen was raised last, so the display must follow the stack and not just the list
    // of ids.
    EXPECT_EQ(phone().display().TextDump().front(), "Idle");
    // The journal was compared before this point, because destroying the probes may add further
    // focus notes to it.
    DestroyGuisOf(a);
    DestroyGuisOf(b);
}

// Process 0x7777 owns no GUI. The request is still accepted, so the trace holds the raise as well
// as the reason nothing moved; ids appear there in decimal.
TEST_F(AppsTest, RaisingAProcessWithoutAGuiChangesNothingButIsTraced) {
    std::vector<std::string> journal;
    phone().guis().Add(Probe(phone(), 0x7001, "a1", &journal));
    IPC_REQ request{"XTask", "PelkanD", reinterpret_cast<void *>(static_cast<intptr_t>(0x7777))};
    fw_send_message(MMI_TASK_ID, MSG_IPC, 2, &request, nullptr);
    kernel().RunUntilIdle();
    EXPECT_EQ(TopNames(), (std::vector<std::string>{"Idle", "a1"}));
    EXPECT_EQ(Trace("xtask"), (std::vector<std::string>{"raise " + std::to_string(0x7777),
                                                        std::to_string(0x7777) + " has no GUI"}));
    DestroyGuisOf(0x7001);
}

// ---- the configuration editor -------------------------------------------------------------------

std::string Header(uint32_t type, const std::string &title, uint32_t low, uint32_t high) {
    // Starting from zeros pads a short title. A title of 32 characters or more fills the field
    // completely and leaves no terminator.
    std::string record(44, '\0');
    std::memcpy(&record[0], &type, 4);
    std::memcpy(&record[4], title.data(), std::min<size_t>(title.size(), 32));
    std::memcpy(&record[36], &low, 4);
    std::memcpy(&record[40], &high, 4);
    return record;
}
// The number's four bytes in the host's order, as memcpy writes them in Header. Signed, so that a
// negative coordinate can be compared with the file too.
std::string Word(int32_t value) {
    return std::string(reinterpret_cast<const char *>(&value), 4);
}
// A text value takes a fixed 128 bytes whatever its length. Because replace overwrites as many
// bytes as it inserts, the field keeps its size for any value up to 128 bytes.
std::string Text(const std::string &value) {
    std::string field(128, '\0');
    field.replace(0, value.size(), value);
    return field;
}

// Adds a configuration file on the card and a process that records the messages it gets. Tests
// compare the whole file with what they expect, so a write at a wrong place shows even when the
// intended value is right.
class ConfigTest : public AppsTest {
  protected:
    // The kernel runs once more after the listener starts, so the process exists before the first
    // change is announced; otherwise the counts of announcements would be off.
    void SetUp() override {
        AppsTest::SetUp();
        WriteHostFile(HostFile(4, "ZBin/etc/Test.bcfg"), Original());
        listener_.Start();
        kernel().RunUntilIdle();
    }
    // The offsets used in the tests follow from this layout. The first header takes 0 to 43 and
    // the volume's 44 to 87, so its value is at 88. The folder's text is at 136, the two
    // coordinates at 308 and 312, the switch at 360 and the download icon at 452. A type 9 header
    // opens a group and has no value; the one with an empty title ends the group, so the last item
    // stands at the top level. Changing a record here shifts the offsets after it.
    static std::string Original() {
        return Header(9, "Notify setup", 1, 0) + Header(1, "Sound volume", 0, 6) + Word(6) +
               Header(2, "Pelkan folder", 3, 127) + Text("4:\\ZBin\\Pelkan\\") +
               Header(7, "IDLE icon position", 0, 0) + Word(0) + Word(35) +
               Header(11, "Show icon on IDLE", 0, 3) + Word(1) + Header(9, "", 0, 0) +
               Header(1, "Download icon", 0, 10000) + Word(2501);
    }
    // Reads the file from the host each time, so it shows what was really written and not what the
    // phone holds in memory.
    std::string Current() { return ReadHostFile(HostFile(4, "ZBin/etc/Test.bcfg")); }
    TestProcess listener_;
};

TEST_F(ConfigTest, ItemsAreSetWithinTheirLimitsAndAnnounced) {
    const std::string path = "4:\\ZBin\\etc\\Test.bcfg";
    // One character over the limit: the field has 128 bytes and the item's upper limit is 127,
    // which leaves room for the terminator.
    const std::string too_long(128, 'x');
    // The rows run against one file in turn, so a value set by one row is still there for the
    // next. Both ends of a range are tried along with the first value beyond them: for the volume
    // 0 and 6 pass, 7 and -1 fail. Titles must match in case, and a group's title is not an item.
    // A text must also fit the phone's 8-bit set.
    struct Case {
        const char *title;
        const char *value;
        size_t offset;        // of the value in the file
        std::string expected; // its bytes afterwards; empty: the command fails
        const char *reason;   // part of the failure's text
    } cases[] = {
        {"Sound volume", "3", 88, Word(3), nullptr},
        {"Sound volume", "0", 88, Word(0), nullptr},
        {"Sound volume", "6", 88, Word(6), nullptr},
        {"Sound volume", "7", 88, "", "outside 0 to 6"},
        {"Sound volume", "-1", 88, "", "outside 0 to 6"},
        {"Sound volume", "loud", 88, "", "not a number"},
        {"Download icon", "10000", 452, Word(10000), nullptr},
        {"Pelkan folder", "0:\\Apps\\P\\", 136, Text("0:\\Apps\\P\\"), nullptr},
        {"Pelkan folder", "0:", 136, "", "not 3 to 127"},
        {"Pelkan folder", too_long.c_str(), 136, "", "not 3 to 127"},
        {"Pelkan folder", "4:\\\xe6\x97\xa5\\", 136, "", "cannot hold"},
        {"IDLE icon position", "12,140", 308, Word(12) + Word(140), nullptr},
        {"IDLE icon position", "12", 308, "", "not a position"},
        {"Show icon on IDLE", "0", 360, Word(0), nullptr},
        {"Show icon on IDLE", "on", 360, Word(1), nullptr},
        {"Show icon on IDLE", "off", 360, Word(0), nullptr},
        {"Show icon on IDLE", "2", 360, "", "not on/off"},
        {"Notify setup", "1", 0, "", "no item \"Notify setup\""},
        {"Sound Volume", "1", 0, "", "no item \"Sound Volume\""},
        {"Vibra power", "1", 0, "", "no item \"Vibra power\""},
    };
    size_t announcements = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.title) + " = " + c.value);
        std::string before = Current();
        // Title and value are quoted because both may hold spaces; the path has none and goes as
        // it is.
        std::string error =
            Command("config " + path + " \"" + c.title + "\" \"" + std::string(c.value) + "\"");
        // A refused value must leave no mark: the file stays the same byte for byte and the
        // listener hears nothing, so programs do not reload a configuration that did not change.
        if (c.expected.empty()) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            EXPECT_EQ(Current(), before);
            EXPECT_EQ(listener_.Of(MSG_RECONFIGURE).size(), announcements);
            continue;
        }
        EXPECT_EQ(error, "");
        std::string after = Current();
        // Checked before the bytes are compared, since a value written with another length would
        // move the records behind it.
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after.substr(c.offset, c.expected.size()), c.expected);
        // Nothing else in the file moved.
        before.replace(c.offset, c.expected.size(), c.expected);
        EXPECT_EQ(after, before);
        auto announced = listener_.Of(MSG_RECONFIGURE);
        // The counter goes up here only, so a change that is announced twice or not at all fails
        // at the row that caused it.
        ASSERT_EQ(announced.size(), ++announcements);
        EXPECT_STREQ(static_cast<const char *>(announced.back().data0), path.c_str());
    }
    // The path a process may have kept from the first message still reads the same.
    EXPECT_STREQ(static_cast<const char *>(listener_.Of(MSG_RECONFIGURE).front().data0),
                 path.c_str());
}

TEST_F(ConfigTest, FilesThatCannotBeEditedSayWhy) {
    // An item's length is known only from its type, so a reader cannot step over the type 5
    // record. "Vibra power" behind it is out of reach, while "Sound volume" in front of it is not.
    WriteHostFile(HostFile(4, "ZBin/etc/Broken.bcfg"),
                  Header(1, "Sound volume", 0, 6) + Word(6) + Header(5, "Odd", 0, 0) +
                      Header(1, "Vibra power", 0, 100) + Word(10));
    // The header promises a 128-byte text but only two bytes follow.
    WriteHostFile(HostFile(4, "ZBin/etc/Short.bcfg"), Header(2, "Pelkan folder", 3, 127) + "4:");
    struct Case {
        std::string line;
        const char *reason;
    } cases[] = {
        {"config 4:\\ZBin\\etc\\None.bcfg \"Sound volume\" 1", "cannot open"},
        {"config 4:\\ZBin\\etc\\Broken.bcfg \"Vibra power\" 1", "unknown item type 5"},
        {"config 4:\\ZBin\\etc\\Short.bcfg \"Pelkan folder\" abc", "runs past the file's end"},
        {"config 4:\\ZBin\\etc\\Test.bcfg \"Sound volume\"", "usage: config"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The command after << runs again only when the check fails, to put the full error into
        // the report.
        EXPECT_NE(Command(c.line).find(c.reason), std::string::npos) << Command(c.line);
    }
    // An item before the unknown record can still be set.
    EXPECT_EQ(Command("config 4:\\ZBin\\etc\\Broken.bcfg \"Sound volume\" 2"), "");
    // A write-protected card keeps the file as it was.
    EXPECT_EQ(Command("card readonly"), "");
    EXPECT_NE(Command("config 4:\\ZBin\\etc\\Test.bcfg \"Sound volume\" 2").find("cannot write"),
              std::string::npos);
    EXPECT_EQ(Current(), Original());
    // The one announcement comes from the successful change to Broken.bcfg; neither the refused
    // commands nor the failed write add to it.
    EXPECT_EQ(listener_.Of(MSG_RECONFIGURE).size(), 1u);
}

// The editor's screen, as a person uses it: the file's groups as its header records make them,
// each kind of value edited with the keys, every change written and announced before it shows.
class ConfigScreenTest : public ConfigTest {
  protected:
    using Lines = std::vector<std::string>;
    const std::string path = "4:\\ZBin\\etc\\Test.bcfg";
    // Runs the commands one by one, then returns the text dump.
    Lines Keys(std::initializer_list<const char *> lines) {
        // A command that fails is reported with its text but does not stop the sequence, so the
        // first report is the one to look at.
        for (const char *line : lines)
            EXPECT_EQ(Command(line), "") << line;
        // Key presses are handled as the kernel runs, so the dump is taken only once everything
        // they caused has finished.
        kernel().RunUntilIdle();
        return phone().display().TextDump();
    }
    bool Open() {
        // The result is known at once, but the screen it opens needs the kernel to run before it
        // can be dumped.
        bool opened = phone().apps().file_opener().Open(path);
        kernel().RunUntilIdle();
        return opened;
    }
    // Counts the announcements since the test began and checks on the way that they name this
    // file.
    size_t Announced() {
        auto announced = listener_.Of(MSG_RECONFIGURE);
        for (const GBS_MSG &message : announced)
            EXPECT_STREQ(static_cast<const char *>(message.data0), path.c_str());
        return announced.size();
    }
};

TEST_F(ConfigScreenTest, GroupsOpenAndEachKindOfValueIsEditedWithTheKeys) {
    ASSERT_TRUE(Open());
    // The group shows how many items it holds. "Download icon" stands beside it because the
    // untitled header before it closed the group.
    EXPECT_EQ(phone().display().TextDump(), (Lines{"Test.bcfg", "> Notify setup | 4 items",
                                                   "  Download icon | 2501", "[Open] | [Close]"}));
    EXPECT_EQ(
        Keys({"key enter"}),
        (Lines{"Notify setup", "> Sound volume | 6", "  Pelkan folder | 4:\\ZBin\\Pelkan\\",
               "  IDLE icon position | 0,35", "  Show icon on IDLE | on", "[Edit] | [Back]"}));
    // The field opens with the current value and the cursor at its end. The right key clears one
    // character here, while in the list it goes back.
    EXPECT_EQ(Keys({"key enter"}),
              (Lines{"Sound volume", "  From 0 to 6", "> 6|", "[Save] | [Clear]"}));
    // A number outside the limits is refused: the box says why and nothing is written.
    EXPECT_EQ(Keys({"key rsoft", "key 9", "key lsoft"}).front(), "Error");
    EXPECT_NE(phone().display().TextDump()[1].find("outside 0 to 6"), std::string::npos);
    EXPECT_EQ(Current(), Original());
    EXPECT_EQ(Announced(), 0u);

    struct Case {
        std::initializer_list<const char *> keys; // from the group's screen, back to it
        const char *row;                          // the item's row afterwards
        size_t offset;                            // of the value in the file
        std::string bytes;                        // the value's bytes afterwards
    } cases[] = {
        // The box goes at a key; the value is mended and saved.
        {{"key 1", "key rsoft", "key 4", "key lsoft"}, "> Sound volume | 4", 88, Word(4)},
        {{"key down", "key enter", "key left", "type Apps\\", "key lsoft"},
         "> Pelkan folder | 4:\\ZBin\\PelkanApps\\\\",
         136,
         Text("4:\\ZBin\\PelkanApps\\\\")},
        // "*" makes a coordinate negative; up and down move between the two.
        {{"key down", "key enter", "key rsoft", "key 1", "key 2", "key down", "key rsoft",
          "key rsoft", "key star", "key 7", "key lsoft"},
         "> IDLE icon position | 12,-7",
         308,
         Word(12) + Word(-7)},
        {{"key down", "key lsoft"}, "> Show icon on IDLE | off", 360, Word(0)},
        {{"key enter"}, "> Show icon on IDLE | on", 360, Word(1)},
    };
    size_t announcements = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        std::string before = Current();
        Lines shown = Keys(c.keys);
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown.front(), "Notify setup");
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.row), shown.end());
        std::string after = Current();
        EXPECT_EQ(after.substr(c.offset, c.bytes.size()), c.bytes);
        // Puts the expected bytes into the old contents; equality then proves that this is the
        // only place that changed.
        before.replace(c.offset, c.bytes.size(), c.bytes);
        EXPECT_EQ(after, before);
        EXPECT_EQ(Announced(), ++announcements);
    }
    // Back to the top, then closed: the screen below shows again.
    EXPECT_EQ(Keys({"key rsoft"}).front(), "Test.bcfg");
    EXPECT_EQ(Keys({"key rsoft"}).front(), "Idle");
}

// Compares the drawn pixels with stored pictures, which catches changes in layout and colour that
// the text dump does not show.
TEST_F(ConfigScreenTest, TheScreensAsPeopleSeeThem) {
    ASSERT_TRUE(Open());
    EXPECT_TRUE(testing_support::MatchesGolden(phone().screen().framebuffer(), "config_files"));
    Keys({"key enter"});
    EXPECT_TRUE(testing_support::MatchesGolden(phone().screen().framebuffer(), "config_group"));
    // Stops in the middle of an edit: the first coordinate's 0 is cleared and -4 typed, with
    // nothing saved.
    Keys({"key down", "key down", "key enter", "key rsoft", "key star", "key 4"});
    EXPECT_TRUE(testing_support::MatchesGolden(phone().screen().framebuffer(), "config_value"));
}

TEST_F(ConfigScreenTest, ChangesGoIntoTheFileAsItIsNowAndAFileThatChangedShapeIsKept) {
    ASSERT_TRUE(Open());
    Keys({"key enter"});
    // Another writer sets the volume meanwhile: the editor's switch keeps that change.
    std::string other = Original();
    // Offset 88 is the volume's value. The file is changed directly on the host, so no
    // announcement tells the editor about it.
    other.replace(88, 4, Word(2));
    WriteHostFile(HostFile(4, "ZBin/etc/Test.bcfg"), other);
    // Flipping the switch must read the file again before writing. Saving the copy taken when the
    // screen opened would put the volume back to 6.
    Lines shown = Keys({"key down", "key down", "key down", "key lsoft"});
    EXPECT_NE(std::find(shown.begin(), shown.end(), "> Show icon on IDLE | off"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "  Sound volume | 2"), shown.end());
    other.replace(360, 4, Word(0));
    EXPECT_EQ(Current(), other);
    EXPECT_EQ(Announced(), 1u);

    // A value set elsewhere (the `config` command) is the one edited, and shows when the screen
    // comes back.
    EXPECT_EQ(Command("config " + path + " \"Sound volume\" 5"), "");
    shown = Keys({"key up", "key up", "key up", "key enter"});
    // The screen last showed 2, so a 5 here proves that the field is filled from the file when it
    // opens.
    EXPECT_EQ(shown[2], "> 5|");
    // The red key leaves the field without saving, so the number of announcements stays at two:
    // one for the switch and one for the command.
    shown = Keys({"key red"});
    EXPECT_NE(std::find(shown.begin(), shown.end(), "> Sound volume | 5"), shown.end());
    EXPECT_EQ(Announced(), 2u);
    shown = Keys({"key down", "key down", "key down"});
    // The last line of the dump holds the soft keys, so the one before it is the group's last
    // item.
    EXPECT_EQ(shown[shown.size() - 2], "> Show icon on IDLE | off");

    // A file whose items moved is not written over from what the screen holds.
    const std::string moved = Header(1, "Vibra power", 0, 100) + Word(10) + Original();
    WriteHostFile(HostFile(4, "ZBin/etc/Test.bcfg"), moved);
    shown = Keys({"key lsoft"});
    EXPECT_EQ(shown.front(), "Error");
    EXPECT_NE(shown[1].find("has changed"), std::string::npos) << shown[1];
    EXPECT_EQ(Current(), moved);
    EXPECT_EQ(Announced(), 2u);
    // A write-protected card: nothing is written, and the screen shows what the file holds.
    WriteHostFile(HostFile(4, "ZBin/etc/Test.bcfg"), Original());
    EXPECT_EQ(Command("card readonly"), "");
    // The first key only closes the error box; the three ups then lead from the switch back to the
    // volume. Its value is saved unchanged, which still attempts a write and so meets the
    // protected card.
    shown = Keys({"key 1", "key up", "key up", "key up", "key enter", "key lsoft"});
    EXPECT_EQ(shown.front(), "Error");
    EXPECT_NE(shown[1].find("cannot write"), std::string::npos) << shown[1];
    shown = Keys({"key 1", "key red"});
    EXPECT_NE(std::find(shown.begin(), shown.end(), "> Sound volume | 6"), shown.end());
    EXPECT_EQ(Current(), Original());
    EXPECT_EQ(Announced(), 2u);
}

TEST_F(ConfigScreenTest, AFileTheEditorCannotReadIsToldAndOpensNothing) {
    WriteHostFile(HostFile(4, "ZBin/etc/Broken.bcfg"),
                  Header(1, "Sound volume", 0, 6) + Word(6) + Header(5, "Odd", 0, 0));
    // The editor refuses the whole file, unlike the config command, which can still set the items
    // in front of the unknown record.
    EXPECT_FALSE(phone().apps().file_opener().Open("4:\\ZBin\\etc\\Broken.bcfg"));
    kernel().RunUntilIdle();
    Lines shown = phone().display().TextDump();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.front(), "Error");
    EXPECT_NE(shown[1].find("unknown item type 5"), std::string::npos) << shown[1];
    // Once the box is dismissed the idle screen is back, so no half-read editor screen was left
    // under it.
    EXPECT_EQ(Keys({"key 1"}).front(), "Idle");
}

// ---- sound and vibration ------------------------------------------------------------------------

std::string Wav(uint16_t format, uint16_t channels, uint16_t bits, bool with_data,
                uint32_t data_bytes = 16000) {
    std::string fmt(16, '\0');
    uint32_t rate = 8000, byte_rate = rate * channels * bits / 8;
    // Bytes for one sample of all channels together: 2 for mono at 16 bits and also 2 for stereo
    // at 8.
    uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    std::memcpy(&fmt[0], &format, 2);
    std::memcpy(&fmt[2], &channels, 2);
    std::memcpy(&fmt[4], &rate, 4);
    std::memcpy(&fmt[8], &byte_rate, 4);
    std::memcpy(&fmt[12], &align, 2);
    std::memcpy(&fmt[14], &bits, 2);
    // A LIST chunk stands in front of the format chunk, so a reader that expects the format at a
    // fixed place fails; chunks have to be walked by their sizes.
    std::string body = "WAVE" + std::string("LIST") + Word(4) + "INFO" + "fmt " + Word(16) + fmt;
    if (with_data)
        body += "data" + Word(static_cast<int32_t>(data_bytes)) + std::string(data_bytes, '\0');
    // The RIFF size counts what follows it, from "WAVE" on, and leaves out the eight bytes of
    // "RIFF" and the size itself.
    return "RIFF" + Word(static_cast<int32_t>(body.size())) + body;
}

// Plays a file through the firmware call as a program would and returns the playback id, 0 when it
// is refused. The finish message goes to `receiver`.
int Play(const std::string &folder, const std::string &file, int volume, int receiver) {
    WSHDR *wide_folder = fw_ws_alloc(128);
    WSHDR *wide_file = fw_ws_alloc(128);
    fw_str_to_ws(wide_folder, folder.c_str(), 128);
    fw_str_to_ws(wide_file, file.c_str(), 128);
    PLAYFILE_OPT options{};
    options.repeat_count = 1;
    options.volume = static_cast<uint32_t>(volume);
    int id = fw_play_file(0x10, wide_folder, wide_file, receiver, MSG_PLAYER_DONE, &options);
    // The strings are freed while the sound may still be playing, and the options go with this
    // function. The player may therefore use them only during the call.
    fw_ws_free(wide_folder);
    fw_ws_free(wide_file);
    return id;
}

TEST_F(AppsTest, OnlyReadablePcmWavFilesArePlayed) {
    const std::string folder = "4:\\ZBin\\Pelkan\\Sounds\\";
    const std::string host = "ZBin/Pelkan/Sounds/";
    WriteHostFile(HostFile(4, host + "good.wav"), Wav(1, 1, 16, true));
    WriteHostFile(HostFile(4, host + "stereo8.wav"), Wav(1, 2, 8, true));
    WriteHostFile(HostFile(4, host + "float.wav"), Wav(3, 1, 32, true));
    WriteHostFile(HostFile(4, host + "nodata.wav"), Wav(1, 1, 16, false));
    WriteHostFile(HostFile(4, host + "text.wav"), "just some words, long enough to read");
    WriteHostFile(HostFile(4, host + "riff.wav"), "RIFF" + Word(4) + "AVI ");
    // The refusals come from different depths: no file, no RIFF/WAVE head, a head of another RIFF
    // kind, a format other than PCM, and a sound format with no data behind it.
    struct Case {
        const char *file;
        const char *trace; // after the path
    } cases[] = {
        {"good.wav", " volume 4"},
        {"stereo8.wav", " volume 4"},
        {"float.wav", ": not PCM (format 3)"},
        {"nodata.wav", ": no data chunk"},
        {"text.wav", ": not a RIFF/WAVE file"},
        {"riff.wav", ": not a RIFF/WAVE file"},
        {"missing.wav", ": no such file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Cleared for each file, so the trace must hold exactly one line for one attempt.
        phone().trace().Clear();
        int id = Play(folder, c.file, 4, MMI_TASK_ID);
        // rfind with position 0 tests whether the text starts with " volume"; those rows are the
        // ones expected to play and to return an id other than 0.
        bool plays = std::string(c.trace).rfind(" volume", 0) == 0;
        EXPECT_EQ(id != 0, plays);
        std::string expected = (plays ? "play " : "refused ") + folder + c.file + c.trace;
        EXPECT_EQ(Trace("sound"), std::vector<std::string>{expected});
    }
}

TEST_F(AppsTest, ThePlayerTellsTheCallerWhenTheSoundHasEnded) {
    // 8000 bytes at 16000 a second is 0.5 s, or 108 ticks. The checks at 86 and 129 ticks lie on
    // either side of the end.
    WriteHostFile(HostFile(4, "snd/half.wav"), Wav(1, 1, 16, true, 8000)); // half a second
    TestProcess listener;
    listener.Start();
    kernel().RunUntilIdle();
    uint64_t start = phone().clock().Now();
    // The three sounds differ only in who is told. A message to the interface task reaches every
    // process, so the listener hears of the first sound as well as of its own.
    int to_all = Play("4:\\snd\\", "half.wav", 6, MMI_TASK_ID);
    int to_listener = Play("4:\\snd\\", "half.wav", 6, listener.id);
    int to_helper = Play("4:\\snd\\", "half.wav", 6, HELPER_TASK_ID);
    ASSERT_NE(to_all, 0);
    EXPECT_NE(to_all, to_listener);
    EXPECT_EQ(phone().apps().sound_player().playing(), 3);
    RunSeconds(0.4);
    EXPECT_TRUE(listener.Of(MSG_PLAYER_DONE).empty());
    RunSeconds(0.2);
    auto done = listener.Of(MSG_PLAYER_DONE);
    // Two messages for three sounds, in the order the sounds were started; the sub-message tells a
    // receiver which playback ended.
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].submess, to_all);
    EXPECT_EQ(done[1].submess, to_listener);
    EXPECT_EQ(phone().apps().sound_player().playing(), 0);
    // Less than a second has passed for three half-second sounds, so they ran side by side and not
    // one after another.
    EXPECT_LT(phone().clock().Now() - start, phone::kTicksPerSecond);
    EXPECT_NE(to_helper, 0); // played, though the helper task has no mailbox for the message
}

// Runs in the interface task when the pulse timer ends and turns the motor off.
void StopPulse(GBSTMR *) {
    fw_set_vibration(0);
}

TEST_F(AppsTest, VibrationIsTracedWithThePhoneTime) {
    // The firmware works on this local record until the timer fires, so the run of one second
    // below has to pass tick 72 before the test returns.
    GBSTMR pulse{};
    fw_set_vibration(10);
    fw_start_timer(&pulse, 72, StopPulse);
    EXPECT_EQ(phone().state().vibration_power(), 10);
    RunSeconds(1);
    // Values outside the range are pulled to the nearest end before they are traced: 150 becomes
    // 100 and -3 becomes 0. Both fall on tick 216, after the one-second run.
    fw_set_vibration(150);
    fw_set_vibration(-3);
    EXPECT_EQ(Trace("vibration"),
              (std::vector<std::string>{"vibration 10 at tick 0", "vibration 0 at tick 72",
                                        "vibration 100 at tick 216", "vibration 0 at tick 216"}));
}

// ---- phone settings -----------------------------------------------------------------------------

TEST_F(AppsTest, CallMediaAndTimeAreSetByCommands) {
    EXPECT_EQ(fw_is_calling(), 0);
    // The address is fetched once and read again after each command, so the byte must stay in
    // place and change under the pointer.
    const char *media = fw_media_player_state();
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(*media, 0);
    EXPECT_EQ(Command("call on"), "");
    EXPECT_EQ(Command("media on"), "");
    EXPECT_EQ(fw_is_calling(), 1);
    EXPECT_NE(*media, 0);
    EXPECT_EQ(Command("call off"), "");
    EXPECT_EQ(Command("media off"), "");
    EXPECT_EQ(fw_is_calling(), 0);
    EXPECT_EQ(*media, 0);
    // A word other than on or off and a missing word are both refused.
    EXPECT_NE(Command("call maybe"), "");
    EXPECT_NE(Command("media"), "");

    // Two seconds before midnight on a leap day: three seconds later it is 00:00:01 on 1 March,
    // which carries through seconds, minutes, hours, day and month at once.
    EXPECT_EQ(Command("time 2024-02-29 23:59:58"), "");
    RunSeconds(3);
    TDate date{};
    TTime time{};
    fw_get_date_time(&date, &time);
    EXPECT_EQ(date.year, 2024u);
    EXPECT_EQ(date.month, 3);
    EXPECT_EQ(date.day, 1);
    EXPECT_EQ(time.hour, 0);
    EXPECT_EQ(time.min, 0);
    EXPECT_EQ(time.sec, 1);
    fw_get_date_time(nullptr, &time); // either record may be left out
    // A day that exists only in leap years, a thirteenth month, hour 24, a missing time and plain
    // words.
    for (const char *wrong : {"time 2023-02-29 10:00", "time 2024-13-01 10:00",
                              "time 2024-01-01 24:00", "time 2024-01-01", "time soon"})
        EXPECT_NE(Command(wrong), "") << wrong;
    EXPECT_EQ(Command("time 2024-01-01 10:00"), "");
    EXPECT_EQ(Command("time host"), "");
}

TEST_F(AppsTest, MessagesAreTraced) {
    fw_show_message(1, "Enter URL, please!");
    fw_show_message(0, "\xC4\xE0"); // two Cyrillic letters in the phone's 8-bit set
    // The trace is UTF-8, so the two 8-bit letters come out as two bytes each.
    EXPECT_EQ(Trace("message"),
              (std::vector<std::string>{"message Enter URL, please!", "message \xD0\x94\xD0\xB0"}));
    // The state describes the latest message only: the plain one replaced the error before it.
    EXPECT_FALSE(phone().state().last_message_is_error());
}

// ---- the programs' assets -----------------------------------------------------------------------

TEST_F(AppsTest, TheOpenerShowsAPictureATextOrThatNoApplicationTakesTheFile) {
    phone::Bitmap picture(30, 20);
    picture.Fill(picture.bounds(), phone::MakePixel(200, 30, 30));
    WriteHostFile(HostFile(4, "Files/notes.txt"), "first\r\nsecond \xD0\x96\r\n");
    std::string error;
    ASSERT_TRUE(phone::WritePngFile(picture, HostFile(4, "Files/red.png"), error)) << error;
    // These five bytes are not valid UTF-8, so the text is read in the 8-bit set. The upper-case
    // extension must be recognised as well.
    WriteHostFile(HostFile(4, "Files/cp.TXT"), "\xC6\xE8\xE7\xED\xFC");
    WriteHostFile(HostFile(4, "Files/data.bin"), std::string(1500, '\0'));
    // The extension promises a picture but the contents cannot be decoded, so the file must end up
    // with the "No application" screen.
    WriteHostFile(HostFile(4, "Files/fake.png"), "not a picture");
    struct Case {
        const char *path;
        bool taken;
        std::vector<std::string> screen;
    } cases[] = {
        {"4:\\Files\\red.png",
         true,
         {"red.png", "image 105,151 30x20 4:\\Files\\red.png", "[] | [Close]"}},
        // UTF-8 when it reads as UTF-8, else the phone's own 8-bit set.
        {"4:\\Files\\notes.txt", true, {"notes.txt", "first", "second Ж", "[] | [Close]"}},
        {"4:\\Files\\cp.TXT", true, {"cp.TXT", "Жизнь", "[] | [Close]"}},
        {"4:\\Files\\data.bin",
         false,
         {"data.bin", "data.bin", "1500 bytes", "", "No application for this file",
          "[] | [Close]"}},
        {"4:\\Files\\fake.png",
         false,
         {"fake.png", "fake.png", "13 bytes", "", "No application for this file", "[] | [Close]"}},
    };
    const std::string below = phone().display().TextDump().front();
    for (const Case &c : cases) {
        // Open returns false for a file no application takes, yet a screen with its name and size
        // still appears and has to be closed like the others.
        EXPECT_EQ(phone().apps().file_opener().Open(c.path), c.taken) << c.path;
        kernel().RunUntilIdle();
        EXPECT_EQ(phone().display().TextDump(), c.screen) << c.path;
        ASSERT_EQ(Command("key rsoft"), "");
        kernel().RunUntilIdle();
        // Closing must bring back the screen that was there at the start, so the screens do not
        // pile up from one row to the next.
        EXPECT_EQ(phone().display().TextDump().front(), below) << c.path;
    }
    // A missing file opens no screen; the trace is the place where the reason is found.
    EXPECT_FALSE(phone().apps().file_opener().Open("4:\\Files\\none.txt"));
    EXPECT_EQ(Trace("opener").back(), "no file 4:\\Files\\none.txt");
}

// Checks the files the build produced against the tables compiled into the program. Texts and
// icons are found by their number, so a line added, dropped or moved would give the program the
// wrong text.
TEST(Assets, LanguageFileAndIconsMatchWhatTheProgramExpects) {
    const std::string folder = std::string(BINARY_DIR) + "/bin/assets/pelkan/";
    // Binary mode keeps the CR LF pairs as they are in the file.
    std::ifstream in(folder + "lang.txt", std::ios::binary);
    std::string lang((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    size_t start = 0;
    // Splits at CR LF. A last line without the pair fails the check inside, and the position moves
    // two past the line's end to skip the pair.
    while (start < lang.size()) {
        size_t end = lang.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
        lines.push_back(lang.substr(start, end - start));
        start = end + 2;
    }
    // Must hold before the comparison, which indexes both lists with the same number.
    ASSERT_EQ(lines.size(), static_cast<size_t>(pelkan::LANG_ALL_TEXTS));
    for (int id = 0; id < pelkan::LANG_ALL_TEXTS; ++id)
        EXPECT_EQ(lines[static_cast<size_t>(id)], pelkan::lang_builtin_texts[id]) << id;

    for (int id = 0; id < pelkan::ICON_COUNT; ++id) {
        std::string error;
        auto icon = phone::ReadPngFile(folder + "img/" + pelkan::icon_file_names[id], error);
        ASSERT_NE(icon, nullptr) << pelkan::icon_file_names[id] << ": " << error;
        EXPECT_EQ(icon->width(), 24);
        EXPECT_EQ(icon->height(), 24);
        // Drawn over the screen, not a filled square: the corners are see-through.
        EXPECT_LT(phone::AlphaOf(icon->At(0, 23)), 255) << pelkan::icon_file_names[id];
    }
    // The sounds must hold some data and stay under one second, 216 ticks.
    for (const char *sound : {"complete.wav", "error.wav"}) {
        phone::WavInfo info;
        std::string why;
        EXPECT_TRUE(phone::ReadWavInfo(folder + "sounds/" + sound, info, why)) << why;
        EXPECT_GT(info.ticks(), 0u);
        EXPECT_LT(info.ticks(), phone::kTicksPerSecond);
    }
}

} // namespace
