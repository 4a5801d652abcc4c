#include "common/file_names.h"
#include "platform/platform.h"
#include "tests/support/phone_fixture.h"

#include <string>

namespace {

using FileNamesTest = testing_support::PhoneTest;

std::string Cleaned(const std::string &name) {
    char *clean = pelkan::clean_file_name(name.c_str());
    std::string result = clean;
    fw_free(clean);
    return result;
}

TEST_F(FileNamesTest, ANameChosenElsewhereStaysInItsFolder) {
    const std::string long_stem(100, 'n');
    struct Case {
        std::string name, clean;
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"sub\\dir\\deep.bin", "sub_dir_deep.bin"},
        {"sub/dir/deep.bin", "sub_dir_deep.bin"},
        {"4:\\ZBin\\Pelkan\\List.txt", "4__ZBin_Pelkan_List.txt"},
        {"a*b?c<d>e|f\"g.txt", "a_b_c_d_e_f_g.txt"},
        {"line\r\nSaveTo=4:\\ZBin\\", "line__SaveTo=4__ZBin_"},
        {std::string("nul\0", 4) + "x", "nul"},
        {"tab\there\x01\x1f\x7f.bin", "tab_here___.bin"},
        {"trailing. . .", "trailing"},
        {"name.txt   ", "name.txt"},
        // Letters of the phone's character set are names like any other.
        {"\xCF\xF0\xE8\xE2\xE5\xF2.txt", "\xCF\xF0\xE8\xE2\xE5\xF2.txt"},
        {".", ""},
        {"..", ""},
        {"", ""},
        {" . .. ", ""},
        {".hidden", ".hidden"},
        // Too long: shortened to the limit, its extension kept; an extension that is most of
        // the name is cut like the rest.
        {long_stem + ".tar.gz", std::string(69, 'n') + ".gz"},
        {long_stem, std::string(72, 'n')},
        {"a." + std::string(100, 'e'), "a." + std::string(70, 'e')},
        {std::string(60, 'n') + "          " + std::string(10, 'm') + ".zip",
         std::string(60, 'n') + ".zip"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        std::string clean = Cleaned(c.name);
        EXPECT_EQ(clean, c.clean);
        EXPECT_LE(clean.size(), static_cast<size_t>(pelkan::FILE_NAME_MAX));
    }
}

TEST_F(FileNamesTest, ANumberGoesBeforeTheExtension) {
    struct Case {
        std::string name;
        int n;
        std::string numbered;
    } cases[] = {
        {"report.pdf", 1, "report(1).pdf"},
        {"archive.tar.gz", 12, "archive.tar(12).gz"},
        {"README", 3, "README(3)"},
        {".profile", 2, ".profile(2)"},
        {std::string(72, 'n') + ".bin", 999, std::string(68, 'n') + "(999).bin"},
    };
    for (const Case &c : cases) {
        char *numbered = pelkan::numbered_file_name(c.name.c_str(), c.n);
        EXPECT_EQ(std::string(numbered), c.numbered);
        fw_free(numbered);
    }
}

} // namespace
