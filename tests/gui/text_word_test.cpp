// Text words of GUI records: an 8-bit text's address, or a firmware id that shows nothing.
#include "phone/gui/look.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>

namespace {

TEST(TextWord, FirmwareIdsShowNothingAndAddressesShowTheirText) {
    // Where pointers are 32 bits wide, texts at 0x80000000 and up (where the phone's RAM and a
    // 32-bit host's libraries live) are negative words; they must still be read as addresses.
    void *page = mmap(reinterpret_cast<void *>(0xA0000000u), 4096, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (page == MAP_FAILED || page != reinterpret_cast<void *>(0xA0000000u))
        GTEST_SKIP() << "0xA0000000 cannot be mapped here (a sanitizer's shadow memory)";
    std::strcpy(static_cast<char *>(page), "Pelkan");
    static const char low_text[] = "Low";

    struct Case {
        intptr_t word;
        std::u16string shown;
    } cases[] = {
        {0, u""},
        {0x1234, u""},
        {0x7FFF0000, u""},
        {TEXT_NONE, u""},
        {static_cast<intptr_t>(PICTURE_SOFTKEY_STANDARD), u""},
        {reinterpret_cast<intptr_t>(low_text), u"Low"},
        {reinterpret_cast<intptr_t>(page), u"Pelkan"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(phone::TextWord(c.word), c.shown) << std::hex << c.word;

    // An icon word at a high address names its picture too.
    const char *path = static_cast<char *>(page);
    EXPECT_EQ(phone::IconPath(&path), "Pelkan");
    munmap(page, 4096);
}

} // namespace
