#include "common/config.h"
#include "tests/support/phone_fixture.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace pelkan;

// Both globals outlive a test, so they are reset before and after each one; otherwise a changed
// volume or a remembered file name would leak into the next test.
class ConfigTest : public testing_support::PhoneTest {
  protected:
    ConfigTest() {
        config_block = default_config_block;
        successed_config_filename = "";
    }
    ~ConfigTest() override {
        config_block = default_config_block;
        successed_config_filename = "";
    }
    std::string Defaults() const {
        // The length is given because the block is full of NUL bytes, and a string built from the
        // pointer alone would stop at the first.
        return std::string(reinterpret_cast<const char *>(&default_config_block), 1228);
    }
    std::string card() const { return HostFile(4, "ZBin/etc/Pelkan.bcfg"); }
    std::string flash() const { return HostFile(0, "ZBin/etc/Pelkan.bcfg"); }
};

// The defaults, read at their fixed offsets from the bytes a new file holds.
TEST_F(ConfigTest, DefaultBlockHoldsTheHeaderRecordsAndValuesByteForByte) {
    std::string bytes = Defaults();
    // Copies the four bytes out, since a position inside a string is not promised to be aligned
    // for a uint32_t.
    auto word = [&](size_t offset) {
        uint32_t value;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    };
    auto text = [&](size_t offset) { return std::string(bytes.data() + offset); };
    // A header takes 44 bytes: type at 0, title at 4, min at 36, max at 40. Its value follows, so
    // "Sound volume" at 476 has its value at 520 and the next header starts at 524. Records of
    // type 9 have no value: 0 is followed directly by 44.
    struct Header {
        size_t offset;
        uint32_t type;
        const char *title;
        uint32_t min, max;
    } headers[] = {{0, 9, "Paths setup", 1, 0},
                   {44, 2, "Pelkan folder", 3, 127},
                   {216, 2, "Downloads folder", 3, 127},
                   {388, 9, "", 0, 0},
                   {432, 9, "Notify setup", 1, 0},
                   {476, 1, "Sound volume", 0, 6},
                   {524, 1, "Vibra power", 0, 100},
                   {572, 9, "", 0, 0},
                   {616, 9, "Logs setup", 1, 0},
                   {660, 11, "Save logs to files", 0, 3},
                   {708, 11, "Log date/time", 0, 3},
                   {756, 9, "", 0, 0},
                   {800, 9, "Icon setup", 1, 0},
                   {844, 11, "Show icon on IDLE", 0, 3},
                   {892, 7, "IDLE icon position", 0, 0},
                   {944, 11, "Show icon in iconbar", 0, 3},
                   {992, 1, "Normal icon", 0, 10000},
                   {1040, 1, "Download icon", 0, 10000},
                   {1088, 9, "", 0, 0},
                   {1132, 11, "Close GUI after add", 0, 3},
                   {1180, 11, "Realtime write", 0, 3}};
    for (const auto &h : headers) {
        SCOPED_TRACE(h.offset);
        EXPECT_EQ(word(h.offset), h.type);
        EXPECT_EQ(text(h.offset + 4), h.title);
        // The title is NUL-filled to its 32 bytes.
        EXPECT_EQ(bytes.substr(h.offset + 4 + std::strlen(h.title), 32 - std::strlen(h.title)),
                  std::string(32 - std::strlen(h.title), '\0'));
        EXPECT_EQ(word(h.offset + 36), h.min);
        EXPECT_EQ(word(h.offset + 40), h.max);
    }
    EXPECT_EQ(text(88), "4:\\ZBin\\Pelkan\\");
    // The path is 15 characters long, and the rest of its 128-byte field must be NUL up to the
    // next header at 216.
    EXPECT_EQ(bytes.substr(88 + 15, 128 - 15), std::string(128 - 15, '\0'));
    EXPECT_EQ(text(260), "4:\\ZBin\\Pelkan\\Downloads\\");
    // The record at 892 is the only one here with two words, at 936 and 940, which is why the next
    // header is at 944.
    struct Value {
        size_t offset;
        uint32_t value;
    } values[] = {{520, 6},  {568, 10}, {704, 0},     {752, 1},     {888, 1},  {936, 0},
                  {940, 35}, {988, 0},  {1036, 2500}, {1084, 2501}, {1176, 1}, {1224, 0}};
    for (const auto &v : values)
        EXPECT_EQ(word(v.offset), v.value) << v.offset;
}

TEST_F(ConfigTest, MissingFileIsCreatedOnTheCardWithTheDefaults) {
    EXPECT_EQ(InitConfig(), 0);
    EXPECT_EQ(ReadHostFile(card()), Defaults());
    EXPECT_STREQ(successed_config_filename, "4:\\ZBin\\etc\\Pelkan.bcfg");
    EXPECT_FALSE(std::filesystem::exists(flash()));
}

TEST_F(ConfigTest, ShortLongAndExactFiles) {
    std::string changed = Defaults();
    // Sets the low byte of a little-endian word whose other bytes are zero, so 6 becomes 3.
    changed[520] = 3; // sound volume
    // 1227 bytes is one short of the block. The volume stays 6 although the short file holds a 3
    // at offset 520: an incomplete file must not reach the block even in part.
    struct Case {
        const char *name;
        std::string file;
        std::string file_after;
        int32_t volume_after;
    } cases[] = {
        // A short file is replaced by the block as held in memory.
        {"short", changed.substr(0, 1227), Defaults(), 6},
        // A long file gives its first 1228 bytes and stays as it is.
        {"long", changed + std::string(72, 'x'), changed + std::string(72, 'x'), 3},
        {"exact", changed, changed, 3},
        {"empty", "", Defaults(), 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The long and exact cases leave 3 in memory; without this reset the empty case would
        // write that block out instead of the defaults.
        config_block = default_config_block;
        WriteHostFile(card(), c.file);
        EXPECT_EQ(LoadConfigData("4:\\ZBin\\etc\\Pelkan.bcfg"), 0);
        EXPECT_EQ(ReadHostFile(card()), c.file_after);
        EXPECT_EQ(CFG_SOUNDS_VOLUME, c.volume_after);
    }
}

TEST_F(ConfigTest, ForeignHeadersAreTakenAsTheyStand) {
    std::string foreign = Defaults();
    std::memcpy(&foreign[4], "Something else", 14);
    foreign[1176] = 0; // close GUI after add: off
    WriteHostFile(card(), foreign);
    EXPECT_EQ(InitConfig(), 0);
    EXPECT_EQ(CFG_CLOSE_GUI, 0);
    // Comparing the whole block shows that the altered title is neither rejected nor put back to
    // the default.
    EXPECT_EQ(std::memcmp(&config_block, foreign.data(), 1228), 0);
}

// Every text of the block, found by walking the default block's header records as the
// configuration editor does: each header's title, and the value of each text item.
std::vector<std::pair<size_t, size_t>> TextFields() {
    std::vector<std::pair<size_t, size_t>> fields; // offset, size
    const char *bytes = reinterpret_cast<const char *>(&default_config_block);
    for (size_t at = 0; at < sizeof(ConfigBlock);) {
        CFG_HDR header;
        std::memcpy(&header, bytes + at, sizeof header);
        fields.push_back({at + offsetof(CFG_HDR, title), sizeof header.title});
        at += sizeof header;
        switch (header.type) {
        case CFG_TYPE_TEXT:
            fields.push_back({at, header.max + 1});
            at += header.max + 1;
            break;
        case CFG_TYPE_POSITION:
            at += 8;
            break;
        case CFG_TYPE_GROUP:
            break;
        default:
            at += 4;
            break;
        }
    }
    return fields;
}

TEST_F(ConfigTest, EveryTextEndsWithinItsFieldWhateverTheFileHeld) {
    std::string unterminated = Defaults();
    for (auto [offset, size] : TextFields())
        std::memset(&unterminated[offset], 'a', size);
    struct Case {
        const char *name;
        std::string file;
    } cases[] = {
        {"erased flash", std::string(1228, '\xff')},
        {"texts without their terminators", unterminated},
    };
    ASSERT_EQ(TextFields().size(), 23u);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteHostFile(card(), c.file);
        ASSERT_EQ(LoadConfigData("4:\\ZBin\\etc\\Pelkan.bcfg"), 0);
        const char *block = reinterpret_cast<const char *>(&config_block);
        for (auto [offset, size] : TextFields()) {
            SCOPED_TRACE(offset);
            ASSERT_NE(std::memchr(block + offset, 0, size), nullptr);
            // The text keeps all it can hold.
            EXPECT_EQ(std::strlen(block + offset), size - 1);
        }
        // The numbers are the file's as they stand.
        EXPECT_EQ(std::memcmp(&CFG_SOUNDS_VOLUME, c.file.data() + 520, 4), 0);
        // The file is left as it was.
        EXPECT_EQ(ReadHostFile(card()), c.file);
    }
}

TEST_F(ConfigTest, UnwritableOrAbsentCardFallsBackToTheFlash) {
    for (auto state : {phone::DriveState::ReadOnly, phone::DriveState::Absent}) {
        SCOPED_TRACE(static_cast<int>(state));
        // The first round leaves a file on the flash; it has to go, or the second round would load
        // it instead of creating one.
        std::filesystem::remove(flash());
        std::filesystem::remove(card());
        successed_config_filename = "";
        phone().files().SetDriveState(4, state);
        EXPECT_EQ(InitConfig(), 0);
        EXPECT_STREQ(successed_config_filename, "0:\\ZBin\\etc\\Pelkan.bcfg");
        EXPECT_EQ(ReadHostFile(flash()), Defaults());
        EXPECT_FALSE(std::filesystem::exists(card()));
    }
}

TEST_F(ConfigTest, NoWritableDriveKeepsTheBlockAndTheName) {
    phone().files().SetDriveState(4, phone::DriveState::Absent);
    phone().files().SetDriveState(0, phone::DriveState::ReadOnly);
    // 55 differs from the default of 10, so it shows that a failed InitConfig does not reset the
    // block.
    CFG_VIBRA_POWER = 55;
    EXPECT_EQ(InitConfig(), -1);
    EXPECT_STREQ(successed_config_filename, "");
    EXPECT_EQ(CFG_VIBRA_POWER, 55);
}

} // namespace
