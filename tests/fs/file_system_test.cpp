/*
 * Exercises phone::FileSystem over a temporary host folder whose subfolders, named by drive
 * number, stand for the phone's drives, so that 4:\f is the host file 4/f. A typical test lays out
 * files directly on the host, calls the file system with phone paths, and then checks the result,
 * the error word and what the host holds afterwards. The last three tests run their lookups inside
 * units of the kernel's work, where the phone remembers what it found, and change the drive within
 * such a unit or between two of them to show that no stale answer survives.
 */
#include "phone/fs/file_system.h"
#include "phone/kernel/kernel.h"
#include "phone/kernel/trace.h"
#include "platform/files.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/phone_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using phone::DriveState;
using phone::FileSystem;

// The host helpers go around the phone and the others go through files_, so a check can compare
// both views. Drive folders are not made in advance here; PutHost or the test creates what it
// needs.
class FileSystemTest : public ::testing::Test {
  protected:
    std::string Host(const std::string &relative) const { return folder_.path() + "/" + relative; }
    // lstat looks at the entry itself, so a link counts as present even when its target does not
    // exist.
    bool HostExists(const std::string &relative) const {
        struct stat status;
        return lstat(Host(relative).c_str(), &status) == 0;
    }
    // The unnamed stream is destroyed at the end of its statement, which closes the file, so the
    // bytes can be read by the phone as soon as this returns. An existing file is replaced.
    void PutHost(const std::string &relative, const std::string &bytes) const {
        fs::create_directories(fs::path(Host(relative)).parent_path());
        std::ofstream(Host(relative), std::ios::binary) << bytes;
    }
    // A missing file gives an empty string, just like an empty one. Where the difference matters,
    // HostExists has to be asked as well.
    std::string GetHost(const std::string &relative) const {
        std::ifstream in(Host(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The whole file read through the phone, or "<error N>".
    std::string ReadPhone(const std::string &path) {
        unsigned err = 0;
        int handle = files_.Open(path, 0x8000, &err);
        if (handle < 0)
            return "<error " + std::to_string(err) + ">";
        // One read of at most 4096 bytes is made, so a longer file comes back as its first 4096
        // bytes.
        std::string bytes(4096, '\0');
        int count = files_.Read(handle, bytes.data(), static_cast<int>(bytes.size()), &err);
        files_.Close(handle, &err);
        // A refused read returns -1, which must become an empty string rather than a huge size.
        bytes.resize(count < 0 ? 0 : static_cast<size_t>(count));
        return bytes;
    }
    // Keeps the order in which the phone delivers the entries, since the tests compare that too.
    // The entry is closed even when the first search found nothing.
    std::vector<std::string> Names(const std::string &mask) {
        std::vector<std::string> names;
        DIR_ENTRY entry;
        unsigned err = 0;
        for (int more = files_.FindFirst(&entry, mask, &err); more;
             more = files_.FindNext(&entry, &err))
            names.push_back(entry.file_name);
        files_.FindClose(&entry, &err);
        return names;
    }

    // Runs `work` as a unit of the kernel's work, where lookups share what they found.
    void InJob(std::function<void()> work) {
        // The helper takes a plain function and a pointer, so the lambda captures nothing and gets
        // the work through its first argument. That pointer leads to this call's own parameter.
        kernel_.RunInHelper(
            [](void *job, void *) { (*static_cast<std::function<void()> *>(job))(); }, &work,
            nullptr);
        // The work has to be finished before this function returns, because the queued pointer
        // would otherwise outlive what it points to.
        kernel_.RunUntilIdle();
    }

    // The order of these members matters: the kernel is built on the clock, and the file system on
    // the folder's path, the trace and the kernel. Members are built in order of declaration and
    // destroyed in reverse, so each outlives its users.
    testing_support::TemporaryFolder folder_;
    phone::Trace trace_;
    phone::VirtualClock clock_;
    phone::Kernel kernel_{clock_};
    FileSystem files_{folder_.path(), trace_, kernel_};
};

// For each combination of flags the file is opened, read, written and closed, in that order, so a
// row also shows where the read left the position for the write.
TEST_F(FileSystemTest, OpenFlagsDecideCreationTruncationAppendAndAccess) {
    struct Case {
        const char *name;
        bool exists; // 4:\f holds "old-data" beforehand
        unsigned flags;
        unsigned open_error;
        int read_first;     // bytes read before the write; -1: reading must be refused
        bool write_refused; // writing "NEW" must be refused
        const char *content;
    };
    // In the read-write row the read stops at 3 and the write continues there: "old-data" keeps
    // "old", gets "NEW" over "-da" and keeps "ta". The append row reads the same three bytes, yet
    // its write lands after the eighth.
    const Case cases[] = {
        {"read of a missing file", false, 0x8000, FILE_ERROR_NOT_FOUND, 0, false, nullptr},
        {"write without create", false, 0x8001, FILE_ERROR_NOT_FOUND, 0, false, nullptr},
        {"create", false, 0x8101, FILE_OK, -1, false, "NEW"},
        {"read only", true, 0x8000, FILE_OK, 3, true, "old-data"},
        {"write keeps what follows", true, 0x8001, FILE_OK, -1, false, "NEW-data"},
        {"truncate", true, 0x8201, FILE_OK, -1, false, "NEW"},
        {"create on an existing file keeps it", true, 0x8101, FILE_OK, -1, false, "NEW-data"},
        {"append", true, 0x8109, FILE_OK, -1, false, "old-dataNEW"},
        {"read-write shares one position", true, 0x8002, FILE_OK, 3, false, "oldNEWta"},
        {"append writes at the end after a read", true, 0x810A, FILE_OK, 3, false, "old-dataNEW"},
        {"create, truncate, read-write", true, 0x8302, FILE_OK, 0, false, "NEW"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from an empty drive, so a file created by the row before cannot pass for
        // a missing one.
        fs::remove_all(Host("4"));
        if (c.exists)
            PutHost("4/f", "old-data");
        // A value no row expects, so a successful open must actually store FILE_OK instead of
        // leaving the word alone.
        unsigned err = 99;
        int handle = files_.Open("4:\\f", c.flags, &err);
        EXPECT_EQ(err, c.open_error);
        if (c.open_error != FILE_OK) {
            EXPECT_EQ(handle, -1);
            // A failed open must not leave an empty file behind. The row's content is null and is
            // not compared.
            EXPECT_FALSE(HostExists("4/f"));
            continue;
        }
        ASSERT_GE(handle, 0);
        char buffer[16] = {};
        if (c.read_first < 0) {
            // A refused read must also leave the position alone, since the write that follows is
            // expected at the start in "NEW-data".
            EXPECT_EQ(files_.Read(handle, buffer, 3, &err), -1);
            EXPECT_EQ(err, FILE_ERROR_BAD_HANDLE);
        } else {
            // In the truncating row zero bytes are asked for and zero come back. The zeroed buffer
            // then compares as an empty string.
            EXPECT_EQ(files_.Read(handle, buffer, c.read_first, &err), c.read_first);
            EXPECT_EQ(std::string(buffer), std::string("old-data").substr(0, c.read_first));
        }
        EXPECT_EQ(files_.Write(handle, "NEW", 3, &err), c.write_refused ? -1 : 3);
        EXPECT_EQ(err, c.write_refused ? FILE_ERROR_BAD_HANDLE : FILE_OK);
        EXPECT_EQ(files_.Close(handle, &err), 0);
        // Compared only after the close, because a handle may hold written bytes back until then.
        EXPECT_EQ(GetHost("4/f"), c.content);
    }
    EXPECT_EQ(files_.OpenHandleCount(), 0);
}

// Handles are handed out from 0 upwards and the lowest free number is taken again, here 0 after
// the first close while 1 stays open.
TEST_F(FileSystemTest, HandlesAreSmallReusedAndCheckedAndStatsDescribeEntries) {
    PutHost("4/a", "0123456789");
    fs::create_directories(Host("4/Folder"));
    unsigned err = 0;
    int first = files_.Open("4:\\a", 0x8000, &err);
    int second = files_.Open("4:\\a", 0x8000, &err);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(files_.Close(first, &err), 0);
    EXPECT_EQ(files_.Open("4:\\a", 0x8000, &err), first);
    EXPECT_EQ(files_.OpenHandleCount(), 2);

    // Four bytes before the end of a ten-byte file is position 6. Eight bytes are then asked for
    // and four remain, and a read at the very end gives 0, which is no error.
    EXPECT_EQ(files_.Seek(second, -4, FILE_SEEK_END, &err), 6);
    char tail[8] = {};
    EXPECT_EQ(files_.Read(second, tail, 8, &err), 4);
    EXPECT_STREQ(tail, "6789");
    EXPECT_EQ(files_.Read(second, tail, 8, &err), 0);
    EXPECT_EQ(files_.Seek(second, -1, FILE_SEEK_SET, &err), -1);

    EXPECT_EQ(files_.Close(first, &err), 0);
    EXPECT_EQ(files_.Close(second, &err), 0);
    // Three kinds of bad handle: one already closed, a negative one and a number that was not
    // given out here. All must be refused without touching another file.
    for (int handle : {first, -1, 57}) {
        EXPECT_EQ(files_.Close(handle, &err), -1);
        EXPECT_EQ(err, FILE_ERROR_BAD_HANDLE);
        EXPECT_EQ(files_.Write(handle, "x", 1, &err), -1);
        EXPECT_EQ(err, FILE_ERROR_BAD_HANDLE);
    }
    // An existing folder is denied rather than reported missing, and uses up no handle.
    EXPECT_EQ(files_.Open("4:\\folder", 0x8000, &err), -1);
    EXPECT_EQ(err, FILE_ERROR_DENIED);
    EXPECT_EQ(files_.OpenHandleCount(), 0);

    struct stat host;
    ASSERT_EQ(stat(Host("4/a").c_str(), &host), 0);
    FSTATS stats{};
    EXPECT_EQ(files_.Stats("4:\\A", &stats, &err), 0);
    EXPECT_EQ(stats.size, 10u);
    EXPECT_EQ(stats.attributes, 0u);
    // The time is passed on as the host's seconds, cut to 32 bits.
    EXPECT_EQ(stats.modified, static_cast<uint32_t>(host.st_mtime));
    EXPECT_EQ(files_.Stats("4:\\Folder\\", &stats, &err), 0);
    EXPECT_EQ(stats.attributes, static_cast<uint32_t>(FILE_ATTRIBUTE_FOLDER));
    EXPECT_EQ(files_.Stats("4:\\missing", &stats, &err), -1);
    EXPECT_EQ(err, FILE_ERROR_NOT_FOUND);
}

// Sizes are reported in 32 bits. Three GiB is 3221225472 and still fits, four GiB less one byte is
// exactly UINT32_MAX, and five GiB must stop at UINT32_MAX instead of wrapping round to one GiB.
TEST_F(FileSystemTest, FilesOfFourGigabytesAndMoreAreSeenWithTheirSizeClamped) {
    // Sparse files: they take no room. Where the host's off_t is narrow, files past 2 GiB must
    // still be opened and measured.
    struct Case {
        const char *name;
        uint64_t bytes;
        uint32_t size;
    } cases[] = {
        {"three", 3ull << 30, 3u << 30},
        {"four", (4ull << 30) - 1, UINT32_MAX},
        {"five", 5ull << 30, UINT32_MAX},
    };
    for (const Case &c : cases) {
        PutHost(std::string("4/") + c.name, "");
        // Extending an empty file this way leaves a hole that reads as zeros, which is why the
        // read below expects 4096 of them.
        ASSERT_EQ(truncate(Host(std::string("4/") + c.name).c_str(), static_cast<off_t>(c.bytes)),
                  0);
        unsigned err = 0;
        FSTATS stats{};
        EXPECT_EQ(files_.Stats(std::string("4:\\") + c.name, &stats, &err), 0) << c.name;
        EXPECT_EQ(stats.size, c.size) << c.name;
        EXPECT_EQ(ReadPhone(std::string("4:\\") + c.name), std::string(4096, '\0')) << c.name;
    }
}

TEST_F(FileSystemTest, PathsCollapseSeparatorsAndRejectMalformedForms) {
    PutHost("4/ZBin/etc/Pelkan.bcfg", "cfg");
    struct Case {
        const char *path;
        const char *host; // relative to the root; nullptr when refused
    };
    // Names that exist take the host's spelling, and names that do not are kept as given: zbin
    // turns into ZBin while New Folder and new.TXT pass through. Repeated separators and a lone
    // dot vanish, but a forward slash or a missing backslash after the colon refuses the whole
    // path.
    const Case cases[] = {
        {"4:\\\\ZBin\\\\\\etc\\.\\Pelkan.bcfg", "4/ZBin/etc/Pelkan.bcfg"},
        {"4:\\ZBin\\", "4/ZBin"},
        {"4:\\", "4"},
        {"4:\\zbin\\New Folder\\new.TXT", "4/ZBin/New Folder/new.TXT"},
        {"4:ZBin", nullptr},
        {"4:/ZBin", nullptr},
        {"x:\\ZBin", nullptr},
        {"44:\\", nullptr},
        {"", nullptr},
        {"1:\\ZBin", nullptr}, // drive 1 does not exist by default
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // A refused path gives an empty string, so a caller has to test for that before using it
        // on the host.
        EXPECT_EQ(files_.HostPath(c.path), c.host ? Host(c.host) : "");
    }
    unsigned err = 0;
    EXPECT_EQ(files_.IsFolder("4:\\ZBin\\", &err), 1);
    // The answer is 0 both for a file and for a missing name. Only the error word tells them
    // apart, and the look helpers further down depend on that.
    EXPECT_EQ(files_.IsFolder("4:\\ZBin\\etc\\Pelkan.bcfg", &err), 0);
    EXPECT_EQ(err, FILE_OK);
    EXPECT_EQ(files_.IsFolder("4:\\ZBin\\nothing", &err), 0);
    EXPECT_EQ(err, FILE_ERROR_NOT_FOUND);
}

TEST_F(FileSystemTest, LookupIgnoresCaseAndCreationKeepsIt) {
    PutHost("4/ZBin/etc/Pelkan.bcfg", "cfg");
    PutHost("4/Mix/a.txt", "lower");
    PutHost("4/Mix/A.txt", "upper");
    PutHost("4/Mix/b.TXT", "b");
    PutHost("4/\xD0\x90", "cyrillic A");      // U+0410
    PutHost("4/\xD0\x81.txt", "cyrillic IO"); // U+0401
    struct Case {
        const char *path;
        const char *content;
    };
    // 4:\MIX\a.TXT matches neither a.txt nor A.txt exactly, so byte order decides, and "A" (0x41)
    // comes before "a" (0x61). The last three rows name Cyrillic letters by the phone's single
    // bytes, while the host stores them as UTF-8.
    const Case cases[] = {
        {"4:\\zbin\\ETC\\pelkan.BCFG", "cfg"},
        {"4:\\Mix\\A.txt", "upper"}, // an exact spelling wins
        {"4:\\Mix\\a.txt", "lower"},
        {"4:\\MIX\\a.TXT", "upper"}, // otherwise the first in byte order
        {"4:\\mix\\B.txt", "b"},
        {"4:\\\xC0", "cyrillic A"},
        {"4:\\\xE0", "cyrillic A"},
        {"4:\\\xB8.TXT", "cyrillic IO"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ReadPhone(c.path), c.content);
    }

    unsigned err = 0;
    int handle = files_.Open("4:\\zbin\\New.TXT", 0x8101, &err);
    ASSERT_GE(handle, 0);
    files_.Close(handle, &err);
    // The new file keeps the capitals it was given but goes into the existing ZBin. A second
    // folder spelled zbin would split the drive's contents.
    EXPECT_TRUE(HostExists("4/ZBin/New.TXT"));
    EXPECT_FALSE(HostExists("4/zbin"));

    EXPECT_EQ(files_.MakeFolder("4:\\ZBIN\\\xC1\xE0", &err), 0); // "Ба"
    EXPECT_TRUE(HostExists("4/ZBin/\xD0\x91\xD0\xB0"));
    EXPECT_EQ(files_.IsFolder("4:\\zbin\\\xE1\xC0", &err), 1); // "бА"
    // Listings follow the byte order of the phone's names, so the capital N comes before the small
    // e, and the Cyrillic name, whose first byte is 0xC1, comes last.
    EXPECT_EQ(Names("4:\\ZBin\\*"), (std::vector<std::string>{"New.TXT", "etc", "\xC1\xE0"}));
}

// The folder named outside lies beside the drive's folder, under the same root. Links lead there,
// and nothing the phone does with them may read, add, remove or replace anything in it.
TEST_F(FileSystemTest, PathsThatLeaveTheDriveAreRefusedLikeMissingFiles) {
    PutHost("outside/secret", "secret");
    PutHost("4/real/file", "inside");
    PutHost("4/a/b", "slash");
    // A link whose target stays on the drive is followed as usual, so refusing all links would be
    // wrong.
    fs::create_symlink("real", Host("4/in"));
    fs::create_symlink(Host("outside"), Host("4/out"));
    fs::create_symlink(Host("outside/secret"), Host("4/out_file"));
    fs::create_symlink(Host("outside/new"), Host("4/dangling"));

    EXPECT_EQ(ReadPhone("4:\\in\\FILE"), "inside");
    // The first two paths would end at a file on the drive, but a step upwards is refused wherever
    // it leads. The last one carries a slash inside a name, which the host would take as 4/a/b, a
    // file that does exist.
    for (const char *path : {"4:\\real\\..\\real\\file", "4:\\..\\4\\real\\file", "4:\\out\\secret",
                             "4:\\OUT\\Secret", "4:\\out_file", "4:\\a/b"}) {
        SCOPED_TRACE(path);
        unsigned err = 0;
        FSTATS stats;
        EXPECT_EQ(files_.Open(path, 0x8000, &err), -1);
        EXPECT_EQ(err, FILE_ERROR_NOT_FOUND);
        EXPECT_EQ(files_.Stats(path, &stats, &err), -1);
        EXPECT_EQ(err, FILE_ERROR_NOT_FOUND);
        EXPECT_EQ(files_.HostPath(path), "");
    }

    unsigned err = 0;
    // The link's target does not exist, so creating through it would make a new file outside the
    // drive.
    EXPECT_EQ(files_.Open("4:\\dangling", 0x8101, &err), -1);
    EXPECT_EQ(err, FILE_ERROR_NOT_FOUND);
    EXPECT_EQ(files_.MakeFolder("4:\\out\\made", &err), -1);
    EXPECT_EQ(files_.Delete("4:\\out\\secret", &err), -1);
    EXPECT_EQ(files_.Move("4:\\real\\file", "4:\\out\\file", &err), -1);
    EXPECT_EQ(err, FILE_ERROR_NOT_FOUND);
    DIR_ENTRY entry;
    // A search reports failure as 0, the same as finding nothing, so the error word has to be
    // checked to see the refusal.
    EXPECT_EQ(files_.FindFirst(&entry, "4:\\out\\*", &err), 0);
    EXPECT_EQ(err, FILE_ERROR_NOT_FOUND);
    files_.FindClose(&entry, &err);
    EXPECT_FALSE(files_.CopyIn(Host("4/real/file"), "4:\\out\\copy"));

    // One entry means that only the original secret is left and none of the calls above added to
    // it or removed it.
    EXPECT_EQ(std::distance(fs::directory_iterator(Host("outside")), fs::directory_iterator()), 1);
    EXPECT_EQ(GetHost("4/real/file"), "inside");
    // The three links that lead off the drive are left out of the listing, while the one that
    // stays inside is shown.
    EXPECT_EQ(Names("4:\\*"), (std::vector<std::string>{"a", "in", "real"}));
}

// Runs each operation once on a write-protected drive and once on an absent one. Reading works on
// the first, and everything else must fail with the right error and without a trace on the host.
TEST_F(FileSystemTest, AbsentAndReadOnlyDrivesRefuseWhatTheyMust) {
    struct Operation {
        const char *name;
        bool reads;
        std::function<int(FileSystem &, unsigned *)> run; // negative on failure
    };
    // Builds an operation that opens and at once closes. The path is kept as a bare pointer, which
    // is enough because the callers pass literals.
    auto open = [](const char *path, unsigned flags) {
        return [path, flags](FileSystem &files, unsigned *err) {
            int handle = files.Open(path, flags, err);
            // Closed without an error word, so that err still holds what the open stored when the
            // checks look at it.
            if (handle >= 0)
                files.Close(handle, nullptr);
            return handle;
        };
    };
    // Three of the rows ask for read access together with create, truncate or append. On a
    // protected drive these are refused although the file exists, because the extra flag alone
    // counts as a change.
    const Operation operations[] = {
        {"open read", true, open("4:\\dir\\f", 0x8000)},
        {"open write", false, open("4:\\dir\\f", 0x8001)},
        {"open create", false, open("4:\\dir\\new", 0x8101)},
        {"open read with create", false, open("4:\\dir\\f", 0x8100)},
        {"open read with truncate", false, open("4:\\dir\\f", 0x8200)},
        {"open read with append", false, open("4:\\dir\\f", 0x8008)},
        {"mkdir", false, [](FileSystem &f, unsigned *e) { return f.MakeFolder("4:\\new", e); }},
        {"rmdir", false, [](FileSystem &f, unsigned *e) { return f.RemoveFolder("4:\\empty", e); }},
        {"delete", false, [](FileSystem &f, unsigned *e) { return f.Delete("4:\\dir\\f", e); }},
        {"move", false,
         [](FileSystem &f, unsigned *e) { return f.Move("4:\\dir\\f", "4:\\g", e); }},
        {"stats", true,
         [](FileSystem &f, unsigned *e) {
             FSTATS stats;
             return f.Stats("4:\\dir\\f", &stats, e);
         }},
        {"is folder", true,
         [](FileSystem &f, unsigned *e) { return f.IsFolder("4:\\dir", e) == 1 ? 0 : -1; }},
        {"find", true,
         [](FileSystem &f, unsigned *e) {
             DIR_ENTRY entry;
             int found = f.FindFirst(&entry, "4:\\dir\\*", e);
             f.FindClose(&entry, nullptr);
             return found == 1 ? 0 : -1;
         }},
        {"free space", true, [](FileSystem &f, unsigned *e) { return f.FreeSpace(4, e); }},
    };
    for (DriveState state : {DriveState::ReadOnly, DriveState::Absent}) {
        for (const auto &operation : operations) {
            SCOPED_TRACE(std::string(operation.name) +
                         (state == DriveState::Absent ? " on an absent drive" : " read-only"));
            // The drive's contents are rebuilt straight on the host, which works because the state
            // is set back to present at the end of each round.
            fs::remove_all(Host("4"));
            PutHost("4/dir/f", "data");
            fs::create_directories(Host("4/empty"));
            files_.SetDriveState(4, state);
            unsigned err = 99;
            int result = operation.run(files_, &err);
            // The one combination that may succeed is a reading operation on a protected drive.
            if (state == DriveState::ReadOnly && operation.reads) {
                EXPECT_GE(result, 0);
                EXPECT_EQ(err, FILE_OK);
            } else {
                EXPECT_EQ(result, -1);
                // An absent drive looks like a missing file, whereas a protected one says that
                // access was denied.
                EXPECT_EQ(err,
                          state == DriveState::Absent ? FILE_ERROR_NOT_FOUND : FILE_ERROR_DENIED);
            }
            // A refusal has to come before the first change: the data, the empty folder and the
            // places where new entries would appear must all be as they were.
            EXPECT_EQ(GetHost("4/dir/f"), "data");
            EXPECT_FALSE(HostExists("4/new") || HostExists("4/g") || HostExists("4/dir/new"));
            EXPECT_TRUE(HostExists("4/empty"));
            files_.SetDriveState(4, DriveState::Present);
        }
    }
    EXPECT_EQ(files_.OpenHandleCount(), 0);
}

TEST_F(FileSystemTest, DrivesExistByDefaultOnlyAsFlashAndCardAndOpenHandlesFollowTheState) {
    unsigned err = 0;
    EXPECT_EQ(files_.IsFolder("0:\\", &err), 1);
    EXPECT_EQ(files_.IsFolder("4:\\", &err), 1);
    // Drive 1 answers like a missing folder until its state is set to present below. Number 10 is
    // refused for free space in the same way.
    EXPECT_EQ(files_.IsFolder("1:\\", &err), 0);
    EXPECT_EQ(files_.FreeSpace(1, &err), -1);
    EXPECT_EQ(files_.FreeSpace(10, &err), -1);
    files_.SetDriveState(1, DriveState::Present);
    EXPECT_EQ(files_.IsFolder("1:\\", &err), 1);

    // The handle is opened while the drive is present, and the state then changes under it. Each
    // call checks the state anew, so a write is denied and a seek finds nothing.
    int handle = files_.Open("4:\\log", 0x8109, &err);
    ASSERT_GE(handle, 0);
    files_.SetDriveState(4, DriveState::ReadOnly);
    EXPECT_EQ(files_.Write(handle, "x", 1, &err), -1);
    EXPECT_EQ(err, FILE_ERROR_DENIED);
    files_.SetDriveState(4, DriveState::Absent);
    EXPECT_EQ(files_.Seek(handle, 0, FILE_SEEK_SET, &err), -1);
    EXPECT_EQ(err, FILE_ERROR_NOT_FOUND);
    // Closing must succeed even with the card gone, or the handle could not be given back.
    EXPECT_EQ(files_.Close(handle, &err), 0);
    EXPECT_EQ(files_.OpenHandleCount(), 0);

    // A card reader writes whatever the phone's protection, but needs the card.
    PutHost("source.png", "png");
    // Refused because the drive is still absent from the lines above.
    EXPECT_FALSE(files_.CopyIn(Host("source.png"), "4:\\ZBin\\Pelkan\\img.png"));
    files_.SetDriveState(4, DriveState::ReadOnly);
    fs::create_directories(Host("4/zbin"));
    PutHost("4/zbin/pelkan/img.png", "old");
    EXPECT_TRUE(files_.CopyIn(Host("source.png"), "4:\\ZBin\\Pelkan\\img.png"));
    // Missing folders on the way are made, inside the existing zbin and not in a second folder
    // spelled ZBin.
    EXPECT_TRUE(files_.CopyIn(Host("source.png"), "4:\\ZBin\\New\\Deeper\\img.png"));
    EXPECT_EQ(GetHost("4/zbin/pelkan/img.png"), "png");
    EXPECT_EQ(GetHost("4/zbin/New/Deeper/img.png"), "png");
    EXPECT_FALSE(files_.CopyIn(Host("missing.png"), "4:\\ZBin\\x.png"));
}

TEST_F(FileSystemTest, BlocksWrittenToSeveralFilesAtOnceArriveWholeWhateverIsHeldBack) {
    // Three downloads' worth of 4 KiB blocks, interleaved, with a look at one file's end and a
    // read of another on the way: what the handles hold back (and the larger shares they earn)
    // must reach the host whole and in order.
    unsigned err = 0;
    // Read access is asked for as well, because the third file is read back half-way through.
    const unsigned flags = FILE_BINARY | FILE_CREATE | FILE_TRUNCATE | FILE_ACCESS_READ_WRITE;
    int handles[3];
    std::string expected[3];
    for (int f = 0; f < 3; ++f) {
        handles[f] = files_.Open("4:\\f" + std::to_string(f) + ".bin", flags, &err);
        ASSERT_GE(handles[f], 0) << err;
    }
    std::string block(4096, '\0');
    for (int i = 0; i < 700; ++i) {
        // Blocks next to each other start with values 7 apart, so a lost, repeated or swapped
        // block changes the bytes and not just the length.
        for (size_t k = 0; k < block.size(); ++k)
            block[k] = static_cast<char>(i * 7 + k);
        // The remainders 0 to 3 go to files 0, 1, 2 and 0. Of 700 blocks the first file gets 350
        // and the others 175 each.
        int f = i % 4 == 3 ? 0 : i % 4; // the first file gets twice as many blocks
        ASSERT_EQ(files_.Write(handles[f], block.data(), static_cast<int>(block.size()), &err),
                  static_cast<int>(block.size()));
        expected[f] += block;
        // By now the second and third files have been given 100 blocks each, that is 409600 bytes.
        // The end and the contents seen here must include whatever has not reached the host yet.
        if (i == 400) {
            EXPECT_EQ(files_.Seek(handles[1], 0, FILE_SEEK_END, &err),
                      static_cast<int>(expected[1].size()));
            EXPECT_EQ(files_.Seek(handles[2], 0, FILE_SEEK_SET, &err), 0);
            // 5000 bytes reach past the first 4096-byte block, so the seam between two blocks is
            // read too.
            std::string head(5000, '\0');
            EXPECT_EQ(files_.Read(handles[2], head.data(), 5000, &err), 5000);
            EXPECT_TRUE(head == expected[2].substr(0, 5000));
            // The read left the position at 5000. Without going back to the end, the next block
            // would overwrite the middle of the file.
            EXPECT_EQ(files_.Seek(handles[2], 0, FILE_SEEK_END, &err),
                      static_cast<int>(expected[2].size()));
        }
    }
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(files_.Close(handles[f], &err), 0);
        std::string got = GetHost("4/f" + std::to_string(f) + ".bin");
        EXPECT_EQ(got.size(), expected[f].size()) << f;
        // Compared as a truth value, so a mismatch in a file of more than a megabyte does not
        // print both contents.
        EXPECT_TRUE(got == expected[f]) << f;
    }
}

// Held-back blocks were reported written when they were taken; when the host then refuses them
// (here a file-size limit of the host, as a full card would), whatever sent them on its way, the
// handle's next write, flush or close says so, and nothing is written after the hole.
TEST_F(FileSystemTest, HeldBackWritesTheHostRefusesAreReportedByTheHandlesNextWriteFlushOrClose) {
    // What happens between the writes and the reporting call, and so what may send the held-back
    // blocks to the host first.
    struct Push {
        const char *name;
        std::function<void(int handle)> push;
    };
    const Push pushes[] = {
        {"the reporting call", [](int) {}},
        {"a look at the file",
         [this](int) {
             FSTATS stats{};
             // The size must be what the host took, not what the handle accepted, so asking for it
             // has to send the held-back blocks on. The failure met there is not this call's to
             // report.
             EXPECT_EQ(files_.Stats("4:\\big", &stats, nullptr), 0);
             EXPECT_EQ(stats.size, 10000u);
         }},
        {"another file opened",
         [this](int) {
             unsigned err = 0;
             // Opening an unrelated file also sends the blocks, and it succeeds, since the lost
             // bytes belong to the other handle.
             files_.Close(files_.Open("4:\\other", 0x8101, &err), &err);
         }},
        {"a seek on the handle",
         [this](int handle) { EXPECT_EQ(files_.Seek(handle, 0, FILE_SEEK_END, nullptr), 10000); }},
    };
    struct Report {
        const char *name;
        std::function<int(int handle, unsigned *err)> call;
        int result;
    };
    // Too much to be simply kept beside what is already held, so this write must reach for the
    // host and meet the refusal itself, even when nothing was pushed before.
    const std::string large(64 * 1024, 'L');
    // A write tells of the loss by taking 0 bytes, and flush and close by -1, with the same error
    // in all four. The last entry is treated apart below, so its position in the table matters.
    const Report reports[] = {
        {"write", [this](int h, unsigned *err) { return files_.Write(h, "more", 4, err); }, 0},
        {"large write",
         [&](int h, unsigned *err) {
             return files_.Write(h, large.data(), static_cast<int>(large.size()), err);
         },
         0},
        {"flush", [this](int h, unsigned *err) { return files_.Flush(h, err); }, -1},
        {"close", [this](int h, unsigned *err) { return files_.Close(h, err); }, -1},
    };
    const std::string block(4096, 'b');
    for (const Push &push : pushes) {
        for (const Report &report : reports) {
            // A small write that fits beside what is held back sends nothing, and so has
            // nothing to tell.
            if (&push == &pushes[0] && &report == &reports[0])
                continue;
            SCOPED_TRACE(std::string(push.name) + ", " + report.name);
            // The handle appends, so bytes left by the round before would shift the count.
            fs::remove(Host("4/big"));
            unsigned err = 0;
            int handle = files_.Open("4:\\big", 0x8109, &err);
            ASSERT_GE(handle, 0);
            {
                // All eight writes, 32768 bytes, are accepted, but the host takes only 10000: two
                // whole blocks of 4096 and 1808 bytes of the third. The limit ends with this
                // scope, before the last close.
                testing_support::FileSizeLimit limit(10000);
                for (int i = 0; i < 8; ++i)
                    ASSERT_EQ(files_.Write(handle, block.data(), 4096, &err), 4096);
                push.push(handle);
                // Cleared so that the error checked next can only come from the reporting call.
                err = FILE_OK;
                EXPECT_EQ(report.call(handle, &err), report.result);
                EXPECT_EQ(err, FILE_ERROR_NO_SPACE);
            }
            // Told once: the handle goes on as the host lets it.
            if (&report != &reports[3]) {
                // After a report the loss is no longer pending, so this close succeeds. When the
                // report was itself a close, the handle is already gone and must not be closed
                // again.
                EXPECT_EQ(files_.Close(handle, &err), 0);
            }
            // Neither the four bytes nor the large block of the reporting write may follow the
            // hole, so the file ends exactly where the host stopped.
            EXPECT_EQ(GetHost("4/big"), std::string(10000, 'b'));
        }
    }
}

// The quota counts what already lies on the drive: of 100 bytes 30 are taken by the old file, and
// 70 are free.
TEST_F(FileSystemTest, QuotaShortensTheOverflowingWriteAndFreeSpaceFollowsUse) {
    PutHost("4/old", std::string(30, 'o'));
    files_.SetQuota(4, 100);
    unsigned err = 0;
    EXPECT_EQ(files_.FreeSpace(4, &err), 70);

    const std::string block(50, 'x');
    int handle = files_.Open("4:\\a", 0x8101, &err);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(files_.Write(handle, block.data(), 50, &err), 50);
    EXPECT_EQ(files_.FreeSpace(4, &err), 20);
    // Overwriting takes no room.
    EXPECT_EQ(files_.Seek(handle, 0, FILE_SEEK_SET, &err), 0);
    // Ten bytes written over the first ten of fifty leave the file's length alone, so the 20 free
    // bytes stay free.
    EXPECT_EQ(files_.Write(handle, block.data(), 10, &err), 10);
    EXPECT_EQ(files_.FreeSpace(4, &err), 20);
    files_.Close(handle, &err);

    // An appending handle grows the file wherever its position is.
    handle = files_.Open("4:\\a", 0x810A, &err);
    ASSERT_GE(handle, 0);
    // Only 20 of the 30 bytes fit. The caller gets the shortened count together with the error,
    // and so has to compare the count with what it asked for.
    EXPECT_EQ(files_.Write(handle, block.data(), 30, &err), 20);
    EXPECT_EQ(err, FILE_ERROR_NO_SPACE);
    EXPECT_EQ(files_.FreeSpace(4, &err), 0);
    // With nothing left the count is 0 and not -1, so a full drive cannot be told by a negative
    // result.
    EXPECT_EQ(files_.Write(handle, block.data(), 5, &err), 0);
    EXPECT_EQ(err, FILE_ERROR_NO_SPACE);
    files_.Close(handle, &err);
    EXPECT_EQ(GetHost("4/a").size(), 70u);

    EXPECT_EQ(files_.Delete("4:\\old", &err), 0);
    EXPECT_EQ(files_.FreeSpace(4, &err), 30);
    // Truncating gives back the file's 70 bytes, and with the old file deleted the whole quota is
    // free again.
    handle = files_.Open("4:\\a", 0x8201, &err);
    files_.Close(handle, &err);
    EXPECT_EQ(files_.FreeSpace(4, &err), 100);

    EXPECT_GT(files_.FreeSpace(0, &err), 0);
    files_.SetQuota(4, std::nullopt);
    // Without a quota the figure is no longer held to 100 bytes.
    EXPECT_GT(files_.FreeSpace(4, &err), 100);
    EXPECT_EQ(err, FILE_OK);
}

// Checks which names a mask picks, in which order they come, and how the search ends.
TEST_F(FileSystemTest, FindListsMatchingEntriesInOrderWithTheirFolder) {
    PutHost("4/Book/b.url", "bbb");
    PutHost("4/Book/A.url", "a");
    PutHost("4/Book/c.txt", "cc");
    // The phone has no way to spell this name, so it must be missing from the listings, even from
    // the one that asks for everything.
    PutHost("4/Book/\xE6\x97\xA5.url", "not in the phone's set");
    PutHost("4/Book/\xD0\x91\xD0\xB0.URL", "cyrillic"); // "Ба"
    fs::create_directories(Host("4/Book/Sub.url"));

    struct Expected {
        std::string name;
        uint32_t size;
        uint32_t attributes;
    };
    struct Case {
        const char *mask;
        const char *folder;
        std::vector<Expected> entries;
    };
    // The folder is given back as the mask spelled it, book staying book, and without its last
    // separator, so a drive's root reads "4:". The mask ?.* wants a single character before the
    // dot, which leaves out Sub.url and the two-letter Cyrillic name.
    const Case cases[] = {
        {"4:\\Book\\*.URL",
         "4:\\Book",
         {{"A.url", 1, 0},
          {"Sub.url", 0, FILE_ATTRIBUTE_FOLDER},
          {"b.url", 3, 0},
          {"\xC1\xE0.URL", 8, 0}}},
        {"4:\\book\\*",
         "4:\\book",
         {{"A.url", 1, 0},
          {"Sub.url", 0, FILE_ATTRIBUTE_FOLDER},
          {"b.url", 3, 0},
          {"c.txt", 2, 0},
          {"\xC1\xE0.URL", 8, 0}}},
        {"4:\\Book\\?.*", "4:\\Book", {{"A.url", 1, 0}, {"b.url", 3, 0}, {"c.txt", 2, 0}}},
        {"4:\\*", "4:", {{"Book", 0, FILE_ATTRIBUTE_FOLDER}}},
        {"4:\\Book\\*.zip", "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mask);
        DIR_ENTRY entry;
        unsigned err = 99;
        std::vector<Expected> found;
        for (int more = files_.FindFirst(&entry, c.mask, &err); more;
             more = files_.FindNext(&entry, &err)) {
            EXPECT_STREQ(entry.folder_name, c.folder);
            found.push_back({entry.file_name, entry.file_size, entry.file_attr});
        }
        // Running out of entries is no error, and neither is a mask that matches nothing in an
        // existing folder.
        EXPECT_EQ(err, FILE_OK);
        // Asking again after the end must keep answering 0.
        EXPECT_EQ(files_.FindNext(&entry, &err), 0);
        ASSERT_EQ(found.size(), c.entries.size());
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].name, c.entries[i].name);
            EXPECT_EQ(found[i].size, c.entries[i].size);
            EXPECT_EQ(found[i].attributes, c.entries[i].attributes);
        }
        EXPECT_EQ(files_.FindClose(&entry, &err), 0);
        // A second close of the same entry must do nothing and still answer 0.
        EXPECT_EQ(files_.FindClose(&entry, &err), 0);
    }

    DIR_ENTRY entry;
    unsigned err = 0;
    // Here the folder itself is missing, which is the one thing that sets this apart from an empty
    // result.
    EXPECT_EQ(files_.FindFirst(&entry, "4:\\Nothing\\*", &err), 0);
    EXPECT_EQ(err, FILE_ERROR_NOT_FOUND);
    files_.FindClose(&entry, &err);
    // An entry that was never started holds whatever the program's stack held.
    DIR_ENTRY never_started;
    // An arbitrary value that is no search of ours. The calls must recognise it as unknown without
    // following it as a pointer.
    never_started.handle = reinterpret_cast<void *>(0x5A5A5A5A);
    EXPECT_EQ(files_.FindNext(&never_started, &err), 0);
    EXPECT_EQ(files_.FindClose(&never_started, &err), 0);
}

// Each row runs on a freshly built drive and lists host paths that must exist, or must not, once
// the operation is done.
TEST_F(FileSystemTest, FolderAndMoveRules) {
    struct Case {
        const char *name;
        std::function<int(FileSystem &, unsigned *)> run;
        unsigned error;
        std::vector<const char *> present; // relative host paths afterwards
        std::vector<const char *> absent;
    };
    // The four helpers wrap a call with its paths, so that a row can name an operation before the
    // drive for it has been built.
    auto move = [](const char *from, const char *to) {
        return [from, to](FileSystem &f, unsigned *e) { return f.Move(from, to, e); };
    };
    auto rmdir = [](const char *path) {
        return [path](FileSystem &f, unsigned *e) { return f.RemoveFolder(path, e); };
    };
    auto mkdir = [](const char *path) {
        return [path](FileSystem &f, unsigned *e) { return f.MakeFolder(path, e); };
    };
    auto remove = [](const char *path) {
        return [path](FileSystem &f, unsigned *e) { return f.Delete(path, e); };
    };
    // Moving over an existing file keeps that file's spelling, so A.URL ends up as a.url. When
    // source and target are the same entry in different case, the new spelling is taken instead,
    // and Book becomes BOOK.
    const Case cases[] = {
        {"rename a file", move("4:\\file", "4:\\Renamed"), FILE_OK, {"4/Renamed"}, {"4/file"}},
        {"move a file over a file",
         move("4:\\file", "4:\\BOOK\\A.URL"),
         FILE_OK,
         {"4/Book/a.url"},
         {"4/file"}},
        {"move a file onto a folder",
         move("4:\\file", "4:\\empty"),
         FILE_ERROR_EXISTS,
         {"4/file", "4/Empty"},
         {}},
        {"move to another drive",
         move("4:\\file", "0:\\file"),
         FILE_ERROR_DENIED,
         {"4/file"},
         {"0/file"}},
        {"move a missing file",
         move("4:\\none", "4:\\other"),
         FILE_ERROR_NOT_FOUND,
         {},
         {"4/other"}},
        {"move into a missing folder",
         move("4:\\file", "4:\\none\\file"),
         FILE_ERROR_NOT_FOUND,
         {"4/file"},
         {}},
        {"move a folder",
         move("4:\\book", "4:\\Empty\\Moved"),
         FILE_OK,
         {"4/Empty/Moved/Sub/x"},
         {"4/Book"}},
        {"change a folder's case",
         move("4:\\Book", "4:\\BOOK"),
         FILE_OK,
         {"4/BOOK/a.url"},
         {"4/Book"}},
        {"move a folder into itself",
         move("4:\\Book", "4:\\Book\\Sub\\In"),
         FILE_ERROR_DENIED,
         {"4/Book/Sub/x"},
         {}},
        {"remove a folder that holds entries",
         rmdir("4:\\Book"),
         FILE_ERROR_NOT_EMPTY,
         {"4/Book"},
         {}},
        {"remove an empty folder", rmdir("4:\\empty\\"), FILE_OK, {}, {"4/Empty"}},
        {"remove a file as a folder", rmdir("4:\\file"), FILE_ERROR_DENIED, {"4/file"}, {}},
        {"remove a missing folder", rmdir("4:\\none"), FILE_ERROR_NOT_FOUND, {}, {}},
        {"remove the drive", rmdir("4:\\"), FILE_ERROR_DENIED, {"4"}, {}},
        {"make a folder", mkdir("4:\\book\\New\\"), FILE_OK, {"4/Book/New"}, {}},
        {"make a folder that exists in another case",
         mkdir("4:\\BOOK"),
         FILE_ERROR_EXISTS,
         {"4/Book"},
         {"4/BOOK"}},
        {"make a folder in a missing one",
         mkdir("4:\\none\\new"),
         FILE_ERROR_NOT_FOUND,
         {},
         {"4/none"}},
        {"make a folder under a file",
         mkdir("4:\\file\\new"),
         FILE_ERROR_NOT_FOUND,
         {"4/file"},
         {}},
        {"make the drive", mkdir("4:\\"), FILE_ERROR_EXISTS, {"4"}, {}},
        {"delete a file", remove("4:\\book\\A.URL"), FILE_OK, {"4/Book"}, {"4/Book/a.url"}},
        {"delete a folder", remove("4:\\Empty"), FILE_ERROR_DENIED, {"4/Empty"}, {}},
        {"delete a missing file", remove("4:\\none"), FILE_ERROR_NOT_FOUND, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Host("4"));
        fs::remove_all(Host("0"));
        PutHost("4/Book/a.url", "a");
        PutHost("4/Book/Sub/x", "x");
        PutHost("4/file", "f");
        fs::create_directories(Host("4/Empty"));
        unsigned err = 99;
        // All four operations share one convention, 0 for success and -1 for failure, with the
        // reason in the error word.
        EXPECT_EQ(c.run(files_, &err), c.error == FILE_OK ? 0 : -1);
        EXPECT_EQ(err, c.error);
        for (const char *path : c.present)
            EXPECT_TRUE(HostExists(path)) << path;
        for (const char *path : c.absent)
            EXPECT_FALSE(HostExists(path)) << path;
    }
}

// The failed open and the closes leave no line, and paths appear with the capitals the caller used
// rather than the host's.
TEST_F(FileSystemTest, TraceNamesFilesOpenedAndChangedAsTheProgramWroteThem) {
    unsigned err = 0;
    EXPECT_EQ(files_.MakeFolder("4:\\ZBin", &err), 0);
    EXPECT_EQ(files_.Open("4:\\zbin\\missing", 0x8000, &err), -1);
    int handle = files_.Open("4:\\zbin\\Log.txt", 0x8109, &err);
    files_.Close(handle, &err);
    EXPECT_EQ(files_.Move("4:\\zbin\\Log.txt", "4:\\ZBin\\Old.txt", &err), 0);
    EXPECT_EQ(files_.Delete("4:\\ZBin\\old.txt", &err), 0);
    EXPECT_EQ(trace_.Lines("file"), (std::vector<std::string>{
                                        "mkdir 4:\\ZBin",
                                        "open 4:\\zbin\\Log.txt flags 0x8109",
                                        "move 4:\\zbin\\Log.txt 4:\\ZBin\\Old.txt",
                                        "delete 4:\\ZBin\\old.txt",
                                    }));
}

// Each case looks paths up in a unit of the kernel's work, so that the phone remembers whatever
// it remembers about them, has the drive changed and looks again: a change of the phone's own in
// the same unit of work, and a change behind its back (made while the phone was not busy, the
// only time anything outside it can be sure to act) before the next unit of work. The next
// lookup, delete, folder making and listing must see the change at once.
TEST_F(FileSystemTest, LookupsSeeAtOnceWhatChangedSinceTheLastOne) {
    // "folder", "missing", or the file's bytes, which its stats must agree with.
    auto look = [this](const char *path) -> std::string {
        unsigned err = 0;
        if (files_.IsFolder(path, &err) == 1)
            return "folder";
        // Has to be asked before reading, since a result other than 1 covers both files and
        // missing names.
        if (err == FILE_ERROR_NOT_FOUND)
            return "missing";
        std::string bytes = ReadPhone(path);
        FSTATS stats{};
        EXPECT_EQ(files_.Stats(path, &stats, &err), 0) << path;
        EXPECT_EQ(stats.size, bytes.size()) << path;
        return bytes;
    };
    // The flags create without truncating, so it is meant for names that are not there yet.
    auto create = [](FileSystem &files, const char *path, const std::string &bytes) {
        unsigned err = 0;
        int handle = files.Open(path, 0x8101, &err);
        ASSERT_GE(handle, 0) << path;
        files.Write(handle, bytes.data(), static_cast<int>(bytes.size()), &err);
        files.Close(handle, &err);
    };
    struct Case {
        const char *name;
        std::function<void()> change; // by the phone when the name says so
        std::vector<std::pair<const char *, const char *>> looks; // path, what `look` gives
        std::vector<std::string> drive;                           // Names("4:\\*")
        std::function<void()> more = nullptr;                     // further checks
    };
    // What the drive's root shows when a change leaves it alone. The entries Hidden and in exist
    // in every case and are filtered out before comparing.
    const std::vector<std::string> before = {"Book", "file"};
    const Case cases[] = {
        {"the phone creates a file",
         [&] { create(files_, "4:\\NEW", "n"); },
         {{"4:\\new", "n"}},
         {"Book", "NEW", "file"}},
        {"the phone deletes a file",
         [&] { EXPECT_EQ(files_.Delete("4:\\file", nullptr), 0); },
         {{"4:\\FILE", "missing"}},
         {"Book"}},
        {"the phone renames a folder",
         [&] { EXPECT_EQ(files_.Move("4:\\Book", "4:\\Moved", nullptr), 0); },
         {{"4:\\Book\\a.url", "missing"}, {"4:\\moved\\SUB\\x", "x"}},
         {"Moved", "file"}},
        {"the phone changes the case of a file",
         [&] { EXPECT_EQ(files_.Move("4:\\file", "4:\\FILE", nullptr), 0); },
         {{"4:\\file", "f"}},
         {"Book", "FILE"}},
        {"the phone makes a folder",
         [&] { EXPECT_EQ(files_.MakeFolder("4:\\Made", nullptr), 0); },
         {{"4:\\made\\", "folder"}},
         {"Book", "Made", "file"},
         [&] {
             // Made through another spelling, to show that the new folder is found under the name
             // it was just given.
             create(files_, "4:\\MADE\\in", "i");
             EXPECT_EQ(look("4:\\Made\\IN"), "i");
         }},
        {"the phone removes a folder",
         [&] {
             // The folder has to be emptied first, as one that still holds entries cannot be
             // removed.
             EXPECT_EQ(files_.Delete("4:\\Book\\Sub\\x", nullptr), 0);
             EXPECT_EQ(files_.RemoveFolder("4:\\Book\\Sub", nullptr), 0);
         },
         {{"4:\\Book\\Sub\\x", "missing"}, {"4:\\Book\\Sub", "missing"}},
         before,
         [&] { EXPECT_EQ(files_.MakeFolder("4:\\book\\sub", nullptr), 0); }},
        {"the host adds a file the phone looked for",
         [&] { PutHost("4/new", "h"); },
         {{"4:\\NEW", "h"}},
         {"Book", "file", "new"},
         [&] { EXPECT_EQ(files_.Delete("4:\\new", nullptr), 0); }},
        {"the host makes a folder the phone looked into",
         [&] { PutHost("4/Made/in", "made"); },
         {{"4:\\made\\IN", "made"}},
         {"Book", "Made", "file"}},
        {"the host adds an exact spelling",
         [&] { PutHost("4/Book/A.url", "upper"); },
         {{"4:\\Book\\A.url", "upper"}, {"4:\\Book\\a.url", "a"}, {"4:\\BOOK\\A.URL", "upper"}},
         before},
        {"the host deletes a file the phone found",
         [&] { fs::remove(Host("4/file")); },
         {{"4:\\file", "missing"}},
         {"Book"},
         [&] {
             // The phone had found the file earlier, but the deletion must go by what is there now
             // and fail.
             unsigned err = 0;
             EXPECT_EQ(files_.Delete("4:\\file", &err), -1);
             EXPECT_EQ(err, FILE_ERROR_NOT_FOUND);
         }},
        {"the host renames a folder the phone walked",
         [&] { fs::rename(Host("4/Book"), Host("4/Moved")); },
         {{"4:\\Book\\Sub\\x", "missing"}, {"4:\\moved\\sub\\x", "x"}},
         {"Moved", "file"}},
        {"the host puts a file where a folder was",
         [&] {
             // Paths below the old folder must turn missing, although the phone walked through it
             // before and the name itself still exists.
             fs::remove_all(Host("4/Book"));
             PutHost("4/Book", "now a file");
         },
         {{"4:\\Book\\a.url", "missing"}, {"4:\\book", "now a file"}},
         before,
         [&] {
             unsigned err = 0;
             EXPECT_EQ(files_.MakeFolder("4:\\Book\\Sub", &err), -1);
             EXPECT_EQ(err, FILE_ERROR_NOT_FOUND);
         }},
        {"the host removes the drive's folder",
         [&] { fs::remove_all(Host("4")); },
         {{"4:\\file", "missing"}, {"4:\\Book\\", "missing"}},
         {},
         [&] {
             // The drive's own folder is gone as well and must be made again along with the new
             // one.
             EXPECT_EQ(files_.MakeFolder("4:\\Book", nullptr), 0);
             EXPECT_TRUE(HostExists("4/Book"));
         }},
        {"another thread adds a file",
         [&] { std::thread([&] { PutHost("4/Book/Sub/new", "t"); }).join(); },
         {{"4:\\book\\sub\\NEW", "t"}},
         before},
        {"another process deletes a file",
         [&] {
             // Built before the fork, so that the child has nothing left to do but one system
             // call.
             std::string victim = Host("4/Book/a.url");
             pid_t child = fork();
             ASSERT_GE(child, 0);
             if (child == 0)
                 _exit(unlink(victim.c_str()) == 0 ? 0 : 1);
             int status = 0;
             // Waiting makes sure the file is gone before the next unit of work starts looking.
             ASSERT_EQ(waitpid(child, &status, 0), child);
             ASSERT_EQ(status, 0);
         },
         {{"4:\\Book\\A.URL", "missing"}},
         before},
        {"a file appears behind a link, in a folder the phone never listed",
         [&] { PutHost("4/Hidden/new", "behind"); },
         {{"4:\\In\\new", "behind"}, {"4:\\in\\old", "o"}},
         before},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case begins with the same drive, whatever the one before did to it.
        fs::remove_all(Host("4"));
        PutHost("4/Book/a.url", "a");
        PutHost("4/Book/Sub/x", "x");
        PutHost("4/file", "f");
        PutHost("4/Hidden/old", "o");
        // No path looked at names "Hidden": the phone reaches it only through the link.
        fs::create_symlink("Hidden", Host("4/in"));
        // Gives the phone as much as possible to remember and ignores the answers. The fixed paths
        // include names that do not exist yet, because a remembered absence can go stale just as
        // well as a remembered file.
        auto look_all = [&] {
            for (const auto &[path, seen] : c.looks)
                look(path);
            for (const char *path : {"4:\\file", "4:\\new", "4:\\Book\\a.url", "4:\\Book\\Sub\\x",
                                     "4:\\Made\\", "4:\\Made\\in", "4:\\in\\new", "4:\\in\\old"})
                look(path);
            Names("4:\\*");
        };
        // Compares the answers after the change, then the listing, and runs the case's further
        // checks last because they may change the drive again.
        auto check = [&] {
            for (const auto &[path, seen] : c.looks)
                EXPECT_EQ(look(path), seen) << path;
            std::vector<std::string> names;
            for (const auto &name : Names("4:\\*"))
                if (name != "Hidden" && name != "in")
                    names.push_back(name);
            EXPECT_EQ(names, c.drive);
            if (c.more)
                c.more();
        };
        // The case's name decides how it runs: a name that begins with "the phone " puts the
        // change into the same unit of work as the lookups. A new case must be named accordingly.
        if (std::string(c.name).rfind("the phone ", 0) == 0) {
            InJob([&] {
                look_all();
                c.change();
                check();
            });
        } else {
            // Here the change falls between two units of work, after the first has ended.
            InJob(look_all);
            c.change();
            InJob(check);
        }
    }
}

// The phone forgets what it remembers when there is too much of it: more folders than it keeps
// in one busy spell. What it says afterwards is still what is there.
TEST_F(FileSystemTest, LookupsStayRightPastWhatThePhoneRemembers) {
    const int folders = 700;
    // Gives the folder's phone path, which also serves as the content of its file, so a mixed-up
    // folder shows in the bytes read.
    auto content = [](int i) { return "4:\\d" + std::to_string(i); };
    InJob([&] {
        unsigned err = 0;
        for (int i = 0; i < folders; ++i) {
            std::string folder = content(i);
            ASSERT_EQ(files_.MakeFolder(folder, &err), 0);
            int handle = files_.Open(folder + "\\f", 0x8101, &err);
            ASSERT_GE(handle, 0);
            files_.Write(handle, folder.data(), static_cast<int>(folder.size()), &err);
            files_.Close(handle, &err);
        }
        // Looks at every seventh folder, 100 in all, in the other case, and also asks for a file
        // that is not there.
        for (int i = 0; i < folders; i += 7) {
            EXPECT_EQ(ReadPhone("4:\\D" + std::to_string(i) + "\\F"), content(i));
            FSTATS stats;
            EXPECT_EQ(files_.Stats(content(i) + "\\missing", &stats, &err), -1);
        }
    });
    // Changes half of the folders looked at: 0, 14, 28 and so on. In each of them the missing file
    // now exists as well.
    for (int i = 0; i < folders; i += 14) {
        PutHost("4/d" + std::to_string(i) + "/f", "changed");
        PutHost("4/d" + std::to_string(i) + "/missing", "");
    }
    InJob([&] {
        unsigned err = 0;
        for (int i = 0; i < folders; i += 7) {
            SCOPED_TRACE(i);
            // Folder 14 must now read "changed" and have its second file, while folder 7 must
            // still read "4:\d7" and lack it.
            bool changed = i % 14 == 0;
            EXPECT_EQ(ReadPhone("4:\\D" + std::to_string(i) + "\\F"),
                      changed ? "changed" : content(i));
            FSTATS stats;
            EXPECT_EQ(files_.Stats(content(i) + "\\missing", &stats, &err), changed ? 0 : -1);
        }
    });
}

// While the phone is busy, its own changes are all that the memo of its lookups is told of: after
// each change, every lookup in the same unit of work agrees with the host.
TEST_F(FileSystemTest, WhileThePhoneIsBusyEveryLookupAfterItsOwnChangeAgreesWithTheHost) {
    // What the host holds at a phone path, found as the phone must find it: each name in the
    // exact spelling when it is there, else the first in byte order that differs only in case.
    auto truth = [this](const std::string &path) -> std::string {
        // The first character names the drive's folder, and the rest starts after the colon and
        // backslash. A path shorter than three characters would make substr throw.
        fs::path at = Host(std::string(1, path[0]));
        std::string rest = path.substr(3);
        for (size_t from = 0; from < rest.size();) {
            size_t stop = rest.find('\\', from);
            std::string name = rest.substr(from, stop == std::string::npos ? stop : stop - from);
            from = stop == std::string::npos ? rest.size() : stop + 1;
            // Skips the empty piece that a doubled or leading separator leaves.
            if (name.empty())
                continue;
            // A name below a file cannot exist, and listing a file as a folder would throw.
            if (!fs::is_directory(at))
                return "missing";
            std::vector<std::string> same;
            for (const auto &entry : fs::directory_iterator(at)) {
                std::string host = entry.path().filename().string();
                if (host == name) {
                    // An exact spelling replaces the matches collected so far and ends the search,
                    // since the order in which the host lists entries is not defined.
                    same.assign(1, host);
                    break;
                }
                if (strcasecmp(host.c_str(), name.c_str()) == 0)
                    same.push_back(host);
            }
            if (same.empty())
                return "missing";
            // Sorting makes the choice independent of the host's listing order and leaves the
            // first in byte order at the front.
            std::sort(same.begin(), same.end());
            at /= same.front();
        }
        if (fs::is_directory(at))
            return "folder";
        std::ifstream in(at, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Gives its answers in the same words as truth, so the two can be compared directly.
    auto look = [this](const std::string &path) -> std::string {
        unsigned err = 0;
        if (files_.IsFolder(path, &err) == 1)
            return "folder";
        if (err == FILE_ERROR_NOT_FOUND)
            return "missing";
        return ReadPhone(path);
    };
    auto create = [this](const char *path, const char *bytes) {
        unsigned err = 0;
        int handle = files_.Open(path, 0x8101, &err);
        ASSERT_GE(handle, 0) << path;
        files_.Write(handle, bytes, static_cast<int>(std::strlen(bytes)), &err);
        EXPECT_EQ(files_.Close(handle, &err), 0);
    };
    auto ok = [](int result) { EXPECT_EQ(result, 0); };
    // The steps build on one another and must stay in this order. For example, 4:\b\x first holds
    // "x" from the other folder, survives a change of case, and then reads "y" once 4:\b\y is
    // moved over it.
    const std::pair<const char *, std::function<void()>> changes[] = {
        {"create a file", [&] { create("4:\\A\\new.txt", "n"); }},
        {"create one that differs in case", [&] { create("4:\\a\\NEW.txt", "N"); }},
        {"delete the exact spelling", [&] { ok(files_.Delete("4:\\A\\new.txt", nullptr)); }},
        {"make a folder", [&] { ok(files_.MakeFolder("4:\\a\\Sub", nullptr)); }},
        {"create in it", [&] { create("4:\\A\\SUB\\in", "i"); }},
        {"move a file to another folder",
         [&] { ok(files_.Move("4:\\a\\x", "4:\\b\\x", nullptr)); }},
        {"change a file's case", [&] { ok(files_.Move("4:\\B\\x", "4:\\b\\X", nullptr)); }},
        {"move a file over another", [&] { ok(files_.Move("4:\\b\\y", "4:\\B\\x", nullptr)); }},
        {"move a folder", [&] { ok(files_.Move("4:\\a\\sub", "4:\\B\\Moved", nullptr)); }},
        {"make a folder where one went", [&] { ok(files_.MakeFolder("4:\\A\\sub", nullptr)); }},
        {"empty and remove a folder",
         [&] {
             // The file inside goes first, and the next step then reuses the freed name for a
             // file.
             ok(files_.Delete("4:\\b\\moved\\IN", nullptr));
             ok(files_.RemoveFolder("4:\\B\\MOVED", nullptr));
         }},
        {"create where the folder was", [&] { create("4:\\b\\Moved", "m"); }},
    };
    // The paths name the same entries in several spellings, with a trailing separator, below a
    // folder that moves away, and below something that is not a folder. 4:\c is never made and has
    // to stay missing throughout.
    const char *probes[] = {
        "4:\\a\\new.txt",   "4:\\A\\NEW.TXT", "4:\\a\\NEW.txt", "4:\\a\\x",          "4:\\a\\sub",
        "4:\\A\\Sub\\in",   "4:\\b\\x",       "4:\\B\\X",       "4:\\b\\y",          "4:\\b\\moved",
        "4:\\b\\Moved\\IN", "4:\\B\\moved\\", "4:\\c",          "4:\\A\\sub\\in\\x",
    };
    PutHost("4/A/x", "x");
    PutHost("4/b/y", "y");
    // Everything runs in one unit of work, so what the phone remembered at one step is still at
    // hand in the next, and a change it failed to note would show.
    InJob([&] {
        // Besides checking the start, this first round makes the phone remember every probe before
        // anything changes.
        for (const char *path : probes)
            EXPECT_EQ(look(path), truth(path)) << "before anything, " << path;
        for (const auto &[name, change] : changes) {
            SCOPED_TRACE(name);
            change();
            // All probes are asked after each change, not only those it touches, so that
            // forgetting too little elsewhere is noticed as well.
            for (const char *path : probes)
                EXPECT_EQ(look(path), truth(path)) << path;
        }
    });
}

} // namespace
