// The services reach the running phone's drives, and take no error word when the program passes
// none.
#include "platform/files.h"
#include "tests/support/phone_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class FileServicesTest : public testing_support::PhoneTest {};

// Walks one file through its whole life, passing the error word in some calls and null in others;
// both forms must give the same kind of answer.
TEST_F(FileServicesTest, ServicesActOnTheCurrentPhoneWithOrWithoutAnErrorWord) {
    EXPECT_EQ(fw_mkdir("4:\\Notes", nullptr), 0);
    // The folder was made as Notes and is named notes here, so the lookup has to ignore case.
    int handle = fw_open("4:\\notes\\Note.txt", 0x8109, 0x100, nullptr);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(fw_write(handle, "hello", 5, nullptr), 5);
    EXPECT_EQ(fw_flush(handle, nullptr), 0);
    EXPECT_EQ(fw_seek(handle, 0, FILE_SEEK_END, nullptr), 5);
    EXPECT_EQ(fw_close(handle, nullptr), 0);
    EXPECT_EQ(ReadHostFile(HostFile(4, "Notes/Note.txt")), "hello");

    unsigned err = 99;
    FSTATS stats{};
    EXPECT_EQ(fw_file_stats("4:\\NOTES\\NOTE.TXT", &stats, &err), 0);
    EXPECT_EQ(stats.size, 5u);
    EXPECT_EQ(fw_is_folder("4:\\notes", &err), 1);
    DIR_ENTRY entry;
    EXPECT_EQ(fw_find_first(&entry, "4:\\Notes\\*.txt", nullptr), 1);
    EXPECT_STREQ(entry.file_name, "Note.txt");
    EXPECT_EQ(fw_find_next(&entry, nullptr), 0);
    EXPECT_EQ(fw_find_close(&entry, nullptr), 0);

    handle = fw_open("4:\\Notes\\Note.txt", 0x8000, 0x80, &err);
    // Eight zeroed bytes for five read leave a terminator for the string comparison.
    char text[8] = {};
    EXPECT_EQ(fw_read(handle, text, sizeof text, &err), 5);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(fw_close(handle, &err), 0);

    EXPECT_EQ(fw_move("4:\\Notes\\Note.txt", "4:\\Notes\\Old.txt", nullptr), 0);
    EXPECT_EQ(fw_unlink("4:\\Notes\\old.txt", &err), 0);
    // The expected answer for the emptied folder is 1, where making a folder, moving and unlinking
    // answer 0.
    EXPECT_EQ(fw_rmdir("4:\\Notes", &err), 1);
    EXPECT_EQ(fw_open("4:\\Notes\\Note.txt", 0x8000, 0x80, &err), -1);
    EXPECT_EQ(err, static_cast<unsigned>(FILE_ERROR_NOT_FOUND));
    EXPECT_EQ(fw_open(nullptr, 0x8000, 0x80, nullptr), -1);

    EXPECT_GT(fw_free_space(4, &err), 0);
    // With the card gone the call must fail with -1 whether or not there is a word to put the
    // reason in.
    phone().files().SetDriveState(4, phone::DriveState::Absent);
    EXPECT_EQ(fw_free_space(4, nullptr), -1);
    EXPECT_EQ(fw_free_space(4, &err), -1);
    EXPECT_EQ(err, static_cast<unsigned>(FILE_ERROR_NOT_FOUND));
    // Failed opens must not have left a handle behind either.
    EXPECT_EQ(phone().files().OpenHandleCount(), 0);
}

} // namespace
