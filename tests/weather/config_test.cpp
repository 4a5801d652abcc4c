// The weather program's configuration block as loaded from a file anyone may have written.
#include "platform/platform.h"
#include "tests/support/phone_fixture.h"
#include "weather/config.h"
#include "weather/forecast.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class WeatherConfigTest : public testing_support::PhoneTest {
  protected:
    // The block is a global that outlives the test, so the defaults are put back for the next one.
    void TearDown() override { weather::config_block = weather::default_config_block; }
    std::string card() const { return HostFile(4, "ZBin/etc/weath.bcfg"); }
};

TEST_F(WeatherConfigTest, EveryTextEndsWithinItsFieldWhateverTheFileHeld) {
    std::string unterminated(reinterpret_cast<const char *>(&weather::default_config_block),
                             sizeof(weather::WeatherConfig));
    // The three fills cover the two 32-byte names and the 128-byte folder up to the byte where
    // each terminator belongs. The offsets follow the block's layout and must change with it.
    std::memset(&unterminated[4], 'n', 32);
    std::memset(&unterminated[52], 'n', 32);
    std::memset(&unterminated[92], 'p', 128);
    struct Case {
        const char *name;
        std::string file;
    } cases[] = {
        {"erased flash", std::string(sizeof(weather::WeatherConfig), '\xff')},
        {"texts without their terminators", unterminated},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from the defaults keeps the result of the previous case from passing for this
        // one's.
        weather::config_block = weather::default_config_block;
        WriteHostFile(card(), c.file);
        ASSERT_EQ(weather::LoadConfigData("4:\\ZBin\\etc\\weath.bcfg"), 0);
        const weather::WeatherConfig &block = weather::config_block;
        // A field of 32 bytes leaves 31 for text; without a terminator strnlen would return the
        // full 32. The folder's 127 of 128 follows the same rule.
        EXPECT_EQ(strnlen(block.cfghdr0.name, sizeof block.cfghdr0.name), 31u);
        EXPECT_EQ(strnlen(block.cfghdr1.name, sizeof block.cfghdr1.name), 31u);
        EXPECT_EQ(strnlen(block.ICON_PATH, sizeof block.ICON_PATH), 127u);
        // The pictures' paths are made from the folder as it ends in the block.
        weather::setup_ICONS();
        EXPECT_EQ(std::string(weather::S_ICONS[0]),
                  std::string(block.ICON_PATH, 127) + "\\" + "1.png");
        weather::free_ICONS();
        // The texts are ended only in memory; loading must leave the file as it was.
        EXPECT_EQ(ReadHostFile(card()), c.file);
    }
}

} // namespace
