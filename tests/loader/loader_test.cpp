#include "platform/platform.h"
#include "tests/support/phone_fixture.h"

#include <algorithm>
#include <string>

namespace {

class LoaderTest : public testing_support::PhoneTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(phone().files().CopyIn(std::string(BINARY_DIR) + "/bin/Pelkan.elf",
                                           "4:\\ZBin\\Pelkan.elf"));
    }
};

TEST_F(LoaderTest, EveryStartGetsAPrivateCopyWithItsOwnProcess) {
    std::string error;
    auto first = phone().loader().Load("4:\\ZBin\\Pelkan.elf", error);
    // The same file spelled in another case must still be found, and must give a second copy
    // rather than the first one again.
    auto second = phone().loader().Load("4:\\zbin\\PELKAN.ELF", error);
    ASSERT_NE(first, nullptr) << error;
    ASSERT_NE(second, nullptr) << error;
    // Two copies: different code, so different globals.
    EXPECT_NE(first, second);
    EXPECT_EQ(phone().loader().LoadedCount(), 2);
    // Taken after both loads, so the later difference of 2 comes from running the entry points.
    size_t before = kernel().ProcessIds().size();
    phone().kernel().PostToInterface([first] { first(); });
    phone().kernel().PostToInterface([second] { second(); });
    kernel().RunUntilIdle();
    EXPECT_EQ(kernel().ProcessIds().size(), before + 2);
}

TEST_F(LoaderTest, AnImageThatCannotBeLoadedSaysWhy) {
    WriteHostFile(HostFile(4, "ZBin/junk.elf"), "not an image");
    WriteHostFile(HostFile(4, "hello.txt"), "hello\n");
    WriteHostFile(HostFile(4, "empty.elf"), "");
    WriteHostFile(HostFile(4, "fake.elf"), std::string("\x7f"
                                                       "ELF",
                                                       4) +
                                               std::string(60, '\0'));
    struct Case {
        const char *path;
        const char *reason;
    } cases[] = {{"4:\\ZBin\\junk.elf", "not a program image"},
                 {"4:\\hello.txt", "4:\\hello.txt is not a program image"},
                 {"4:\\empty.elf", "4:\\empty.elf is not a program image"},
                 {"4:\\fake.elf", "4:\\fake.elf is not a program image"},
                 {"4:\\ZBin\\none.elf", "no program image"},
                 {"4:\\ZBin\\..\\..\\Pelkan.elf", "no program image"}};
    for (const auto &c : cases) {
        std::string error;
        EXPECT_EQ(phone().loader().Load(c.path, error), nullptr);
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
        // The reason speaks of the phone's file, never of a file of the host's.
        EXPECT_EQ(error.find('/'), std::string::npos) << c.path << ": " << error;
    }
    EXPECT_EQ(phone().loader().LoadedCount(), 0);
}

TEST_F(LoaderTest, ClosingTheDaemonUnloadsItsImageAfterTheJob) {
    std::string error;
    std::vector<int> before = kernel().ProcessIds();
    ASSERT_TRUE(phone().Run("4:\\ZBin\\Pelkan.elf", error)) << error;
    kernel().RunUntilIdle();
    ASSERT_EQ(phone().loader().LoadedCount(), 1);
    // The daemon is the process the start added; the phone's own applications were there before.
    std::vector<int> ids = kernel().ProcessIds();
    std::erase_if(
        ids, [&](int id) { return std::find(before.begin(), before.end(), id) != before.end(); });
    ASSERT_EQ(ids.size(), 1u);
    fw_close_process(ids.front());
    kernel().RunUntilIdle();
    EXPECT_EQ(phone().loader().LoadedCount(), 0);
    auto lines = phone().trace().Lines("loader");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "unload 4:\\ZBin\\Pelkan.elf"), lines.end());
}

} // namespace
