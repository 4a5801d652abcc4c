// Downloads inside the phone against the project's HTTP server on loopback.
#include "tests/support/file_size_limit.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_server.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

using pelkan::Download;
using namespace pelkan;

// Each byte depends on its index alone, so the first 4000 bytes of Pattern(10000) equal
// Pattern(4000) and can stand for a true partial file. The step of 7 visits 26 values before
// repeating, and i / 251 shifts the sequence every 251 bytes, so a lost or repeated block shows up
// in a comparison. With 'a', indexes 0, 1 and 4 give 'a', 'h' and 'c'; index 4 is 28 % 26 = 2.
std::string Pattern(size_t size, char seed = 'a') {
    std::string bytes(size, '\0');
    // With a seed such as 'k' or 'z' the sum can pass 127, so the result is to be compared as
    // bytes, not read as letters.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + (i * 7 + i / 251) % 26);
    return bytes;
}

// Gives each test its own web folder with a server over it, and ways to look at both ends of a
// transfer: the requests the server noted, and the files on the host that stand behind the phone's
// drive 4. Tests steer the server with JSON rules keyed by path, run a download to its end, then
// compare state, log, trace and file.
class DownloadEngineTest : public testing_support::ProgramTest {
  protected:
    // The two files differ in size and seed, so one delivered in place of the other fails the
    // content check. They are written before the server starts.
    DownloadEngineTest() : www_(root() + "/www") {
        std::filesystem::create_directories(www_);
        WriteHostFile(www_ + "/a.bin", Pattern(10000));
        WriteHostFile(www_ + "/files/b.bin", Pattern(3000, 'k'));
        server_ = std::make_unique<testing_support::TestServer>(www_);
    }
    testing_support::TestServer &server() { return *server_; }
    std::string Downloaded(const std::string &name) {
        return ReadHostFile(HostFile(4, "ZBin/Pelkan/Downloads/" + name));
    }
    // Tells a missing file from an empty one, which the content alone may not do. It is true for a
    // folder of that name as well.
    bool HasDownloaded(const std::string &name) const {
        return std::filesystem::exists(HostFile(4, "ZBin/Pelkan/Downloads/" + name));
    }
    // Call it before the download starts: a file already there under the name from the address
    // makes the request ask for the rest, so 4000 bytes lead to "bytes=4000-". It also serves to
    // plant a file that a download must leave alone.
    void PutPartial(const std::string &name, const std::string &bytes) {
        WriteHostFile(HostFile(4, "ZBin/Pelkan/Downloads/" + name), bytes);
    }
    // Matches a whole log line, not a part of one. The log belongs to the download, so ask before
    // deleting it.
    static bool Logged(const Download *d, const std::string &text) {
        auto lines = LogLines(d);
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    static bool LoggedContaining(const Download *d, const std::string &part) {
        auto lines = LogLines(d);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string &line) {
            return line.find(part) != std::string::npos;
        });
    }
    // Bytes the phone's card holds now, whatever its limit.
    uint64_t CardUsage() {
        // Free space is measured against the quota, so a known quota of 1 GiB is set and the free
        // part subtracted from it. That quota stays in force afterwards: a caller who wants
        // another limit has to set it after this call.
        phone().files().SetQuota(4, uint64_t{1} << 30);
        unsigned err = 0;
        return (uint64_t{1} << 30) - static_cast<uint64_t>(phone().files().FreeSpace(4, &err));
    }
    // The header `name` of request `index` as the server saw it, or "" when absent.
    std::string RequestField(size_t index, const std::string &field) const {
        // An index past the last request gives "" like an absent field, so a test that expects ""
        // should also know that the request was made.
        auto requests = server().Requests();
        if (index >= requests.size())
            return "";
        const std::string &request = requests[index];
        // The request is searched as JSON text, so the field's case and the single blank after the
        // colon must match what the server writes. For "Range" the key is "Range": " with its
        // quotes, and the value runs up to the next quote, as in bytes=4000-.
        std::string key = "\"" + field + "\": \"";
        size_t start = request.find(key);
        if (start == std::string::npos)
            return "";
        start += key.size();
        return request.substr(start, request.find('"', start) - start);
    }
    // RequestField is const and needs this overload; the tests use the other one to change rules.
    const testing_support::TestServer &server() const { return *server_; }

    // Declared before server_, so it is built first and outlives the server that is given this
    // path.
    std::string www_;

  private:
    std::unique_ptr<testing_support::TestServer> server_;
};

// The baseline for the other tests: no file on the card and no rules, so one request without a
// Range brings the whole body. It also checks what follows a completed download: the sound, the
// vibration and the saved list.
TEST_F(DownloadEngineTest, PlainDownloadCompletesWithSoundVibrationAndQueue) {
    Download *d = StartDownload(server().Url("/a.bin"));
    ASSERT_TRUE(RunUntilEnded(d));
    EXPECT_EQ(d->state, DOWNLOAD_COMPLETED);
    EXPECT_EQ(Downloaded("a.bin"), Pattern(10000));
    EXPECT_EQ(d->size, 10000u);
    EXPECT_EQ(d->downloaded, 10000u);
    EXPECT_EQ(d->accept_ranges, 1);
    EXPECT_TRUE(Logged(d, "Download started"));
    EXPECT_TRUE(Logged(d, "Got response code: 200"));
    EXPECT_TRUE(Logged(d, "Download completed"));
    EXPECT_EQ(RequestField(0, "path"), "/a.bin");
    // With nothing on the card there is nothing to resume, so the header must be absent, not
    // "bytes=0-".
    EXPECT_EQ(RequestField(0, "Range"), "");
    // The last sound line is the one that counts; earlier ones may come from other events.
    auto sounds = phone().trace().Lines("sound");
    ASSERT_FALSE(sounds.empty());
    EXPECT_NE(sounds.back().find("complete.wav"), std::string::npos);
    EXPECT_FALSE(phone().trace().Lines("vibration").empty());

    std::string queue = ReadHostFile(HostFile(4, "ZBin/Pelkan/List.txt"));
    // The whole text is compared, so a new field, another order or another line end in the list
    // breaks this test. DATE is what the save time must read once WithoutSaveTime has treated the
    // file.
    std::string expected = "Pelkan downloads list\r\n"
                           "GeneratedDateTime=DATE\r\n"
                           "TotalDownloads=1\r\n"
                           "\r\n"
                           "Download 1:\r\n"
                           "FileName=a.bin\r\n"
                           "FullName=4:\\ZBin\\Pelkan\\Downloads\\a.bin\r\n"
                           "SaveTo=4:\\ZBin\\Pelkan\\Downloads\\\r\n"
                           "URL=" +
                           server().Url("/a.bin") +
                           "\r\n"
                           "State=5\r\n"
                           "Size=10000\r\n"
                           "Downloaded=10000\r\n"
                           "\r\n";
    EXPECT_EQ(testing_support::WithoutSaveTime(queue), expected);
}

// Each case puts a file on the card first, so the first request is a resume, and the server's
// answer decides whether the file is continued, replaced or left alone.
TEST_F(DownloadEngineTest, ResumeAndRestartFollowTheAnswerToRange) {
    struct Case {
        const char *name;
        const char *rules;
        // True first bytes where the rest is to be appended. Where a restart is expected it is
        // 4000 times 'x', so any old byte left in the file spoils the comparison.
        std::string partial;
        DOWNLOAD_STATE state;
        // Whether the old part is thrown away because a 200 came for a request with a Range.
        // Together with an error state it picks out the case without a length below.
        bool restarted_log;
    } cases[] = {
        {"206 appends the rest", "{}", Pattern(10000).substr(0, 4000), DOWNLOAD_COMPLETED, false},
        {"200 with length restarts", R"({"/a.bin": {"ignore_range": true}})",
         std::string(4000, 'x'), DOWNLOAD_COMPLETED, true},
        {"200 chunked restarts", R"({"/a.bin": {"ignore_range": true, "chunked": true}})",
         std::string(4000, 'x'), DOWNLOAD_COMPLETED, true},
        // The end of the connection is all there is to say where the file ends: it may not.
        {"200 without length restarts, but nothing says the file is whole",
         R"({"/a.bin": {"ignore_range": true, "no_length": true}})", std::string(4000, 'x'),
         DOWNLOAD_ERROR, true},
        // "Content-Range: bytes */10000" says the file on the card is the whole resource.
        {"416 for a whole file", "{}", Pattern(10000), DOWNLOAD_COMPLETED, false},
        {"416 for a longer file", "{}", Pattern(10000) + "more", DOWNLOAD_ERROR, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server().SetRules(c.rules);
        // Makes request 0 the first of this case. PutPartial then overwrites whatever the previous
        // case left in a.bin.
        server().ClearRequests();
        PutPartial("a.bin", c.partial);
        Download *d = StartDownload(server().Url("/a.bin"));
        ASSERT_TRUE(RunUntilEnded(d));
        EXPECT_EQ(d->state, c.state);
        // The offset is the size of the file found, whatever it holds: 4000, 10000, or 10004 for
        // the file with "more" at its end.
        EXPECT_EQ(RequestField(0, "Range"), "bytes=" + std::to_string(c.partial.size()) + "-");
        EXPECT_EQ(Logged(d, "Ranges not supported, file will be deleted!"), c.restarted_log);
        auto sounds = phone().trace().Lines("sound");
        ASSERT_FALSE(sounds.empty());
        if (c.state == DOWNLOAD_COMPLETED) {
            EXPECT_EQ(Downloaded("a.bin"), Pattern(10000));
            EXPECT_EQ(d->downloaded, 10000u);
            // Here no part of the file is sent, yet both size and downloaded must come out as
            // 10000.
            if (c.partial == Pattern(10000)) {
                EXPECT_EQ(d->size, 10000u);
            }
            EXPECT_NE(sounds.back().find("complete.wav"), std::string::npos);
        } else if (c.restarted_log) {
            EXPECT_NE(sounds.back().find("error.wav"), std::string::npos);
            EXPECT_EQ(LogLines(d).back(), "No length announced: the end of the connection may "
                                          "not be the end of the file!");
            // What came stays for the user to judge.
            EXPECT_EQ(Downloaded("a.bin"), Pattern(10000));
        } else {
            // The longer file: 10004 bytes cannot belong to a resource of 10000. The download
            // fails and the file keeps its extra bytes.
            EXPECT_NE(sounds.back().find("error.wav"), std::string::npos);
            EXPECT_TRUE(Logged(d, "Got response code: 416"));
            EXPECT_EQ(Downloaded("a.bin"), c.partial);
        }
        // Downloads are deleted on the interface side, where they also run. The log goes with the
        // object, so every check on d comes before this.
        kernel().PostToInterface([d] { delete d; });
        kernel().RunUntilIdle();
    }
}

// Covers refusals that leave no file content and connections that break midway. In the second kind
// the bytes that arrived stay on the card, so that a later start can resume.
TEST_F(DownloadEngineTest, ErrorAnswersAndBrokenConnectionsFailTheDownload) {
    struct Case {
        const char *name;
        const char *rules;
        const char *log_line;
        // Both the size of the file and the download's own count. A body closed after 5000 of
        // 10000 bytes gives 5000; an error page counts as 0, as its text must not land in the
        // file.
        size_t bytes_kept;
    } cases[] = {
        {"404", R"({"/a.bin": {"status": 404}})", "The server answered with an error!", 0},
        {"500", R"({"/a.bin": {"status": 500}})", "The server answered with an error!", 0},
        {"body cut short", R"({"/a.bin": {"close_after": 5000}})",
         "Connection closed before the whole file arrived!", 5000},
        {"reset", R"({"/a.bin": {"reset_after": 3000}})",
         "Connection closed before the whole file arrived!", 3000},
        {"endless head", R"({"/a.bin": {"endless_head": true}})", "Response head rejected", 0},
        {"closed before any answer", R"({"/a.bin": {"hangup": true}})",
         "Connection closed before the response!", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise the 5000 bytes kept by one case would turn the next into a resume with a
        // Range.
        std::filesystem::remove(HostFile(4, "ZBin/Pelkan/Downloads/a.bin"));
        server().SetRules(c.rules);
        Download *d = StartDownload(server().Url("/a.bin"));
        ASSERT_TRUE(RunUntilEnded(d));
        EXPECT_EQ(d->state, DOWNLOAD_ERROR);
        // The log ends in the reason.
        EXPECT_NE(LogLines(d).back().find(c.log_line), std::string::npos) << LogLines(d).back();
        // A missing file and an empty one both pass as 0.
        EXPECT_EQ(HasDownloaded("a.bin") ? Downloaded("a.bin").size() : 0u, c.bytes_kept);
        EXPECT_EQ(d->downloaded, c.bytes_kept);
        auto sounds = phone().trace().Lines("sound");
        ASSERT_FALSE(sounds.empty());
        EXPECT_NE(sounds.back().find("error.wav"), std::string::npos);
        kernel().PostToInterface([d] { delete d; });
        kernel().RunUntilIdle();
    }
}

TEST_F(DownloadEngineTest, RedirectsAbsoluteRelativeAndLooping) {
    phone().network().SetHost("mirror.test", 0x7F000001);
    std::string absolute = server().Url("/files/b.bin", "mirror.test");
    // The loop is listed under two paths because a relative target is requested with a doubled
    // slash: "/loop" comes first, then "//loop" again and again.
    server().SetRules(R"({"/old": {"status": 302, "location": ")" + absolute +
                      R"("}, "/rel": {"status": 302, "location": "/files/b.bin"},)"
                      R"( "/loop": {"status": 302, "location": "/loop"},)"
                      R"( "//loop": {"status": 302, "location": "/loop"}})");
    Download *d = StartDownload(server().Url("/old"));
    ASSERT_TRUE(RunUntilEnded(d));
    EXPECT_EQ(d->state, DOWNLOAD_COMPLETED);
    EXPECT_EQ(Downloaded("b.bin"), Pattern(3000, 'k'));
    // Tests the beginning only, since a port may follow the host name.
    EXPECT_EQ(RequestField(1, "Host").rfind("mirror.test", 0), 0u) << RequestField(1, "Host");

    // Request 1 must again be the one after the redirect. The file goes too, or the second run
    // would meet the b.bin of the first.
    server().ClearRequests();
    std::filesystem::remove(HostFile(4, "ZBin/Pelkan/Downloads/b.bin"));
    d = StartDownload(server().Url("/rel"));
    ASSERT_TRUE(RunUntilEnded(d));
    EXPECT_EQ(d->state, DOWNLOAD_COMPLETED);
    EXPECT_EQ(RequestField(1, "path"), "//files/b.bin");
    // The name comes from the redirect's target, not from "/rel".
    EXPECT_STREQ(d->file_name, "b.bin");
    EXPECT_EQ(Downloaded("b.bin"), Pattern(3000, 'k'));

    server().ClearRequests();
    d = StartDownload(server().Url("/loop"));
    ASSERT_TRUE(RunUntilEnded(d));
    EXPECT_EQ(d->state, DOWNLOAD_ERROR);
    EXPECT_TRUE(Logged(d, "Too many redirects!"));
    // The first request and twenty redirects, and not one more.
    EXPECT_EQ(server().Requests().size(), 21u);
}

// Settles which source of a name wins: one typed by the user, then the server's disposition, then
// the address.
TEST_F(DownloadEngineTest, FileNamesAndBodyCodings) {
    server().SetRules(
        R"({"/cd": {"body": "report body", "disposition": "attachment; filename=\"report.pdf\""},)"
        R"( "/a.bin": {"chunked": true}})");
    Download *named = StartDownload(server().Url("/cd"));
    ASSERT_TRUE(RunUntilEnded(named));
    EXPECT_EQ(named->state, DOWNLOAD_COMPLETED);
    EXPECT_EQ(Downloaded("report.pdf"), "report body");

    // The rule still offers report.pdf, so this shows that the typed name overrides it.
    Download *typed = StartDownload(server().Url("/cd"), "mine.txt");
    ASSERT_TRUE(RunUntilEnded(typed));
    EXPECT_EQ(Downloaded("mine.txt"), "report body");
    EXPECT_FALSE(HasDownloaded("cd"));

    Download *chunked = StartDownload(server().Url("/a.bin"));
    ASSERT_TRUE(RunUntilEnded(chunked));
    EXPECT_EQ(chunked->state, DOWNLOAD_COMPLETED);
    EXPECT_EQ(Downloaded("a.bin"), Pattern(10000));
    // Chunk sizes and line ends are part of the coding and do not count: the total is the body's
    // 10000 bytes.
    EXPECT_EQ(chunked->downloaded, 10000u);
}

// Two downloads aim at one file name, once from the same address and once from another. The one
// started first keeps the file.
TEST_F(DownloadEngineTest, ASecondDownloadOfAFileBeingWrittenFailsAndTouchesNothing) {
    // Same name, other bytes: had the second download written anything, the comparison with
    // Pattern(10000) would fail.
    WriteHostFile(root() + "/www/other/a.bin", Pattern(10000, 'z'));
    for (const char *second : {"/a.bin", "/other/a.bin"}) {
        SCOPED_TRACE(second);
        std::filesystem::remove(HostFile(4, "ZBin/Pelkan/Downloads/a.bin"));
        Download *first = nullptr;
        Download *later = nullptr;
        // Both handed over and confirmed before the first has written a byte.
        kernel().PostToInterface([&] {
            // The order of this list decides the outcome, as the first to start claims the file. d
            // points at one of the two variables, so comparing it with &first selects the address.
            for (Download **d : {&first, &later}) {
                *d = new Download();
                (*d)->url = Text(server().Url(d == &first ? "/a.bin" : second));
                (*d)->save_to = Text(CFG_DOWNLOADS_FOLDER);
                (*d)->StartDownload();
            }
        });
        kernel().RunUntilIdle();
        ASSERT_TRUE(RunUntilEnded(first));
        ASSERT_TRUE(RunUntilEnded(later));
        EXPECT_EQ(first->state, DOWNLOAD_COMPLETED);
        EXPECT_EQ(Downloaded("a.bin"), Pattern(10000));
        EXPECT_EQ(later->state, DOWNLOAD_ERROR);
        EXPECT_TRUE(Logged(later, "Another download is writing this file!"));
        EXPECT_EQ(later->downloaded, 0u);
        EXPECT_TRUE(Logged(first, "Download completed"));
        // d is captured by value, so each posted call has its own pointer whenever it runs.
        for (Download *d : {first, later})
            kernel().PostToInterface([d] { delete d; });
        kernel().RunUntilIdle();
    }
}

// No body byte arrives, so the file has to be created without a write to prompt it. Existence is
// asserted first because an empty text alone would not prove it.
TEST_F(DownloadEngineTest, AnEmptyResourceCompletesWithAnEmptyFile) {
    server().SetRules(R"({"/empty.bin": {"body": ""}})");
    Download *d = StartDownload(server().Url("/empty.bin"));
    ASSERT_TRUE(RunUntilEnded(d));
    EXPECT_EQ(d->state, DOWNLOAD_COMPLETED);
    ASSERT_TRUE(HasDownloaded("empty.bin"));
    EXPECT_EQ(Downloaded("empty.bin"), "");
}

TEST_F(DownloadEngineTest, AFullOrUnwritableTargetFailsAndCountsOnlyWhatWasWritten) {
    // The announced size does not fit what is left on the card.
    uint64_t used = CardUsage();
    // Room for 5000 bytes against an announced 10000.
    phone().files().SetQuota(4, used + 5000);
    Download *d = StartDownload(server().Url("/a.bin"));
    ASSERT_TRUE(RunUntilEnded(d));
    EXPECT_EQ(d->state, DOWNLOAD_ERROR);
    EXPECT_EQ(LogLines(d).back(), "Not enough free space for the file!");
    // The refusal comes before the file is created, so not even an empty one is left.
    EXPECT_FALSE(HasDownloaded("a.bin"));

    // Without a length the card fills up while the body is written.
    phone().files().SetQuota(4, CardUsage() + 4000);
    // With no announced size there is nothing to compare with the free space, so the failure moves
    // from the start to a write. In the line above, CardUsage runs before the outer SetQuota,
    // which therefore sets the final limit.
    server().SetRules(R"({"/a.bin": {"no_length": true}})");
    kernel().PostToInterface([d] { delete d; });
    kernel().RunUntilIdle();
    d = StartDownload(server().Url("/a.bin"));
    ASSERT_TRUE(RunUntilEnded(d));
    EXPECT_EQ(d->state, DOWNLOAD_ERROR);
    EXPECT_TRUE(Logged(d, "Cannot write the file!"));
    // Compared with the file itself, not with a fixed 4000: the count must match what reached the
    // card.
    EXPECT_EQ(d->downloaded, Downloaded("a.bin").size());
    EXPECT_LT(d->downloaded, 10000u);

    // A folder where the file should go.
    phone().files().SetQuota(4, std::nullopt);
    // The quota was lifted first, so the folder is the one obstacle left.
    std::filesystem::create_directories(HostFile(4, "ZBin/Pelkan/Downloads/files"));
    server().SetRules("{}");
    Download *blocked = StartDownload(server().Url("/a.bin"), "files");
    ASSERT_TRUE(RunUntilEnded(blocked));
    EXPECT_EQ(blocked->state, DOWNLOAD_ERROR);
    EXPECT_EQ(blocked->downloaded, 0u);
}

// The card takes the first 80,000 bytes and refuses the rest (a host limit on the size of a
// file, as a full card would). The phone holds blocks back, so the refusal comes after their
// writes were answered: at the close for the smaller file, while the body still comes for the
// larger. Neither download may end "Completed".
TEST_F(DownloadEngineTest, AFileTheHostCutsShortAfterItsWritesWereTakenEndsInError) {
    for (size_t size : {100000u, 300000u}) {
        SCOPED_TRACE(size);
        WriteHostFile(www_ + "/c.bin", Pattern(size, 'c'));
        // A c.bin left from the first size would be taken for a part to resume.
        std::filesystem::remove(HostFile(4, "ZBin/Pelkan/Downloads/c.bin"));
        Download *d = nullptr;
        {
            // The limit must end with this block: the next pass writes a 300000-byte c.bin for the
            // server, which is itself over 80000.
            testing_support::FileSizeLimit limit(80000);
            d = StartDownload(server().Url("/c.bin"));
            ASSERT_TRUE(RunUntilEnded(d));
        }
        EXPECT_EQ(d->state, DOWNLOAD_ERROR);
        EXPECT_TRUE(Logged(d, "Cannot write the file!"));
        EXPECT_FALSE(Logged(d, "Download completed"));
        EXPECT_EQ(Downloaded("c.bin"), Pattern(size, 'c').substr(0, 80000));
        // Counted is what the card holds, not what the firmware took.
        EXPECT_EQ(d->downloaded, 80000u);
        kernel().PostToInterface([d] { delete d; });
        kernel().RunUntilIdle();
    }
}

// A JSON string of `text`.
std::string Json(const std::string &text) {
    // Escapes quotes and backslashes alone, which is enough for the names below; a text with
    // control characters would not become valid JSON. For example, filename=".." turns into
    // filename=\"..\" inside the outer quotes.
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Whatever name a server chooses, by "Content-Disposition" or by a redirect, the file lands in the
// downloads folder under a name that a file may have there.
TEST_F(DownloadEngineTest, ANameTheServerChoosesIsMadeSafe) {
    // The target is the path as the server sees it: a doubled leading slash, and a backslash sent
    // as %5C. The drive case decodes to the path of the program's own list file, and must end as a
    // plain name instead.
    struct Case {
        const char *name;
        // The answer to "/start": a redirect to `location` (served at `target`), or a body with
        // `disposition`.
        std::string location, target, disposition;
        // Characters a file name may not hold become one underscore each, so ":\" gives two. The
        // long name is cut to 72 characters with its extension kept: 68 and ".iso". A name of dots
        // alone is dropped for the one in the first address, "start".
        std::string file_name;
    } cases[] = {
        {"separators in a redirect", "/sub\\dir\\deep.bin", "//sub%5Cdir%5Cdeep.bin", "",
         "sub_dir_deep.bin"},
        {"a drive in a redirect", "/4:%5CZBin%5CPelkan%5CList.txt",
         "//4:%5CZBin%5CPelkan%5CList.txt", "", "4__ZBin_Pelkan_List.txt"},
        {"signs in a redirect", "/dl/a%2A%3F%3C%3E%7C.bin", "//dl/a%2A%3F%3C%3E%7C.bin", "",
         "a_____.bin"},
        {"a redirect's query", "/dl/get.bin?id=5", "//dl/get.bin?id=5", "", "get.bin"},
        {"dots in a redirect", "/files/..", "//files/..", "", "start"},
        {"a long name in a redirect", "/dl/" + std::string(100, 'x') + ".iso",
         "//dl/" + std::string(100, 'x') + ".iso", "", std::string(68, 'x') + ".iso"},
        {"separators in the disposition", "", "", "attachment; filename=..\\..\\x.bin",
         ".._.._x.bin"},
        {"dots in the disposition", "", "", "attachment; filename=\"..\"", "start"},
        {"blanks and dots after the disposition name", "", "", "attachment; filename=\"x.txt. .\"",
         "x.txt"},
        {"the extended disposition name first", "", "",
         "attachment; filename=\"plain.txt\"; filename*=UTF-8''%D0%9F%D1%80%D0%B8.txt",
         "\xCF\xF0\xE8.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty location marks a disposition case, which needs one rule; a redirect needs a
        // second one for its target.
        std::string rules;
        if (!c.location.empty())
            rules = "{\"/start\": {\"status\": 302, \"location\": " + Json(c.location) + "}, " +
                    Json(c.target) + ": {\"body\": \"served\"}}";
        else
            rules = "{\"/start\": {\"body\": \"served\", \"disposition\": " + Json(c.disposition) +
                    "}}";
        server().SetRules(rules);
        Download *d = StartDownload(server().Url("/start"));
        ASSERT_TRUE(RunUntilEnded(d));
        EXPECT_EQ(d->state, DOWNLOAD_COMPLETED);
        // Building a std::string from a null pointer is undefined, so the test has to stop here if
        // no name was set.
        ASSERT_NE(d->file_name, nullptr);
        EXPECT_EQ(std::string(d->file_name), c.file_name);
        // Joined without a separator: the folder setting must end in one.
        EXPECT_EQ(std::string(d->full_name), std::string(CFG_DOWNLOADS_FOLDER) + c.file_name);
        // The file is where the name says, and nothing else was made in the folder.
        size_t files = 0;
        // The walk is recursive because a separator that survived in a name would show as a
        // subfolder, which is not a regular file and also raises the count.
        for (const auto &entry :
             std::filesystem::recursive_directory_iterator(HostFile(4, "ZBin/Pelkan/Downloads"))) {
            ++files;
            EXPECT_TRUE(entry.is_regular_file()) << entry.path();
        }
        EXPECT_EQ(files, 1u);
        kernel().PostToInterface([d] { delete d; });
        kernel().RunUntilIdle();
        // Two cases expect the name "start", and each expects exactly one file, so nothing may
        // carry over. The download is gone by now and no longer holds its file.
        std::filesystem::remove_all(HostFile(4, "ZBin/Pelkan/Downloads"));
    }
}

// A server that names a file already on the card gets a free name instead: the file there stays
// as it was, and the list shows the name the download took.
TEST_F(DownloadEngineTest, AServerNameThatIsTakenBecomesAFreeOne) {
    // The text differs from the served body, so overwriting or appending would be noticed.
    PutPartial("report.pdf", "mine, not the server's");
    server().SetRules(
        R"({"/cd": {"body": "report body", "disposition": "attachment; filename=\"report.pdf\""}})");
    Download *first = StartDownload(server().Url("/cd"));
    ASSERT_TRUE(RunUntilEnded(first));
    EXPECT_EQ(first->state, DOWNLOAD_COMPLETED);
    EXPECT_STREQ(first->file_name, "report(1).pdf");
    EXPECT_EQ(Downloaded("report(1).pdf"), "report body");
    EXPECT_EQ(Downloaded("report.pdf"), "mine, not the server's");

    Download *second = StartDownload(server().Url("/cd"));
    ASSERT_TRUE(RunUntilEnded(second));
    EXPECT_EQ(second->state, DOWNLOAD_COMPLETED);
    // By now report.pdf and report(1).pdf both exist, so the search for a free number goes on to
    // 2.
    EXPECT_STREQ(second->file_name, "report(2).pdf");
    EXPECT_EQ(Downloaded("report(2).pdf"), "report body");
    EXPECT_EQ(Downloaded("report(1).pdf"), "report body");

    // Started again, a download that the server names as before writes its own file again.
    server().SetRules(
        R"({"/cd": {"body": "report body 2", "accept_ranges": false,)"
        R"( "ignore_range": true, "disposition": "attachment; filename=report.pdf"}})");
    // The finished request is deleted and its pointer cleared before the same object starts again.
    // All of it happens in one posted call, so no event comes in between.
    kernel().PostToInterface([first] {
        delete first->request;
        first->request = nullptr;
        first->StartDownload();
    });
    kernel().RunUntilIdle();
    ASSERT_TRUE(RunUntilEnded(first));
    EXPECT_EQ(first->state, DOWNLOAD_COMPLETED);
    // The server says report.pdf, which is still taken, but the download already owns
    // report(1).pdf and must not count its own file as taken. Otherwise it would move on to the
    // next free number, 3.
    EXPECT_STREQ(first->file_name, "report(1).pdf");
    EXPECT_EQ(Downloaded("report(1).pdf"), "report body 2");
    EXPECT_EQ(Downloaded("report.pdf"), "mine, not the server's");
    EXPECT_FALSE(HasDownloaded("report(3).pdf"));
    EXPECT_FALSE(HasDownloaded("cd"));

    // A whole answer to a request for the rest, under a name of the server's: the part asked
    // about goes, and the file is the answer's body.
    PutPartial("dl", "a part");
    // The address ends in "dl", so the planted part makes this a resume, but the server ignores
    // the range and also gives another name. "a part" is no beginning of the body, so keeping it
    // would show.
    server().SetRules(R"({"/dl": {"body": "the whole body", "ignore_range": true,)"
                      R"( "disposition": "attachment; filename=named.bin"}})");
    Download *renamed = StartDownload(server().Url("/dl"));
    ASSERT_TRUE(RunUntilEnded(renamed));
    EXPECT_EQ(renamed->state, DOWNLOAD_COMPLETED);
    EXPECT_EQ(Downloaded("named.bin"), "the whole body");
    EXPECT_FALSE(HasDownloaded("dl"));

    // The list file keeps the names the downloads took.
    kernel().RunUntilIdle();
    // Read after the phone has gone idle, so that a save still pending has been done.
    std::string queue = ReadHostFile(HostFile(4, "ZBin/Pelkan/List.txt"));
    // The line end is part of the search, so the whole value has to match.
    EXPECT_NE(queue.find("FileName=report(1).pdf\r\n"), std::string::npos) << queue;
    EXPECT_NE(queue.find("FileName=report(2).pdf\r\n"), std::string::npos) << queue;
}

} // namespace
