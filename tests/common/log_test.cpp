#include "common/config.h"
#include "common/log.h"
#include "phone/text/charset.h"
#include "platform/platform.h"
#include "tests/support/phone_fixture.h"

#include <filesystem>
#include <string>

namespace {

using namespace pelkan;

// The first unit of wsbody is the length and the text starts at the second, so the copy relies on
// the count and not on a terminator. "Socket connected\n" has 17 in wsbody[0].
std::u16string Wide(const WSHDR *ws) {
    return std::u16string(reinterpret_cast<const char16_t *>(ws->wsbody + 1), ws->wsbody[0]);
}

class LogTest : public testing_support::PhoneTest {
  protected:
    LogTest() { config_block = default_config_block; }
    ~LogTest() override { config_block = default_config_block; }

    std::string LogFile(const std::string &name) const {
        return HostFile(4, "ZBin/Pelkan/Logs/" + name);
    }
    bool Exists(const std::string &name) const { return std::filesystem::exists(LogFile(name)); }
    // What the phone reads at `path`, whatever the letter case of the name on the host.
    static std::string PhoneFile(const char *path) {
        unsigned err;
        int handle = fw_open(path, FILE_BINARY, FILE_PERMISSION_READ, &err);
        // The marker keeps a file that cannot be opened apart from an empty one, which gives "".
        if (handle < 0)
            return "(missing)";
        std::string text;
        char block[256];
        // Stops at the end of the file (0) as well as on a negative error result. The block has no
        // terminator, so the count must go with it.
        for (int got; (got = fw_read(handle, block, sizeof block, &err)) > 0;)
            text.append(block, static_cast<size_t>(got));
        fw_close(handle, &err);
        return text;
    }
    static void LogToFile(bool date_time) {
        CFG_LOG_TO_FILE = 1;
        CFG_LOG_DATE_TIME = date_time ? 1 : 0;
    }
};

TEST_F(LogTest, ANewLogIsEmptyAndStartsTempLogAfresh) {
    // Planted before the Log exists, so its absence below shows that creating the Log removed it,
    // not merely that no file was made.
    WriteHostFile(LogFile("temp.log"), "left over");
    Log log;
    EXPECT_TRUE(log.lines.IsEmpty());
    EXPECT_EQ(log.file_handle, -1);
    EXPECT_STREQ(log.file_path, "4:\\ZBin\\Pelkan\\Logs\\temp.log");
    EXPECT_FALSE(Exists("temp.log"));
}

// A break is added only if the text ends in neither CR nor LF: a lone "\r" is left as it is, and
// the empty text becomes "\n". The last case also shows the conversion from code page 1251, where
// byte C0 becomes U+0410.
TEST_F(LogTest, EveryLineEndsInALineBreak) {
    struct Case {
        const char *text;
        std::u16string wide;
    } cases[] = {{"Socket connected", u"Socket connected\n"},
                 {"GET / HTTP/1.1\r\n", u"GET / HTTP/1.1\r\n"},
                 {"ends in cr\r", u"ends in cr\r"},
                 {"ends in lf\n", u"ends in lf\n"},
                 {"", u"\n"},
                 {"\xC0\xE1\xB9", u"\u0410\u0431\u2116\n"}};
    Log log;
    for (const auto &c : cases)
        log.Print(c.text, CLR_SOCKET);
    Log::LogLine *line = log.lines.First();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Wide(line->text), c.wide);
        EXPECT_EQ(line->color, CLR_SOCKET);
        line = line->next;
    }
    // After the last case the next link must lead back to the first record, which proves that no
    // extra records were made.
    EXPECT_EQ(line, log.lines.First());
    // Without file logging nothing is written.
    EXPECT_EQ(log.file_handle, -1);
    EXPECT_FALSE(Exists("temp.log"));
}

TEST_F(LogTest, LinesAreNumberedInACircleOfLinks) {
    Log log;
    log.Print("first", CLR_DOWNLOAD);
    EXPECT_EQ(log.lines.First()->number, 0);
    EXPECT_EQ(log.lines.First()->next, log.lines.First());
    EXPECT_EQ(log.lines.First()->prev, log.lines.First());
    // The first line took number 0, so here the number equals i, and the last one, 1000, is even
    // and gets CLR_PROGRESS. LOG_MAX_LINES must be at least 1001, or the record numbered 0 would
    // already have been reused.
    for (int i = 1; i <= 1000; ++i)
        log.Print("line", i % 2 ? CLR_ERROR : CLR_PROGRESS);
    Log::LogLine *last = log.lines.First()->prev;
    EXPECT_EQ(last->number, 1000);
    EXPECT_EQ(last->next, log.lines.First());
    EXPECT_EQ(last->color, CLR_PROGRESS);
    int expected = 0;
    Log::LogLine *line = log.lines.First();
    do {
        EXPECT_EQ(line->number, expected++);
        EXPECT_EQ(line->next->prev, line);
        line = line->next;
    } while (line != log.lines.First());
    EXPECT_EQ(expected, 1001);
    // Print must give back any kernel lock it takes; a depth other than 0 would mean one of the
    // calls left it held.
    EXPECT_EQ(kernel().LockDepth(), 0);
}

// A full log keeps its first lines, which explain a failure ("Download started", the request,
// the status line), and reuses the oldest record after them for each new line.
TEST_F(LogTest, AFullLogKeepsItsFirstLinesAndReusesTheOldestAfterThem) {
    Log log;
    for (int i = 0; i < LOG_MAX_LINES; ++i)
        log.Print(("line " + std::to_string(i)).c_str(), CLR_PROGRESS);
    Log::LogLine *first = log.lines.First();
    Log::LogLine *last_kept = log.lines.At(LOG_KEPT_LINES - 1);
    Log::LogLine *oldest = log.lines.At(LOG_KEPT_LINES);
    Log::LogLine *second = oldest->next;
    EXPECT_EQ(log.FirstReusable(), oldest);
    EXPECT_EQ(Log::DroppedAfter(last_kept), 0);
    log.Print("newest", CLR_ERROR);
    // The oldest record after the kept lines is now the newest line; nothing else moved.
    EXPECT_EQ(log.lines.Count(), LOG_MAX_LINES);
    EXPECT_EQ(log.lines.First(), first);
    EXPECT_EQ(last_kept->next, second);
    EXPECT_EQ(log.lines.Last(), oldest);
    EXPECT_EQ(oldest->number, LOG_MAX_LINES);
    EXPECT_EQ(oldest->color, CLR_ERROR);
    EXPECT_EQ(log.FirstReusable(), second);
    EXPECT_EQ(Log::DroppedAfter(last_kept), 1);
    for (int i = 0; i < 500; ++i)
        log.Print("more", CLR_PROGRESS);
    EXPECT_EQ(log.lines.Count(), LOG_MAX_LINES);
    EXPECT_EQ(Log::DroppedAfter(last_kept), 501);
    EXPECT_EQ(Log::DroppedAfter(log.lines.Last()), 0);
    // Every kept line is the line it was, in its place.
    int n = 0;
    for (Log::LogLine *line = first; n < LOG_KEPT_LINES; line = line->next, ++n) {
        EXPECT_EQ(line->number, n);
        EXPECT_EQ(Wide(line->text), u"line " + phone::Utf8ToUtf16(std::to_string(n)) + u"\n");
    }
    // Numbers still grow along the circle but for the one step back to the first line.
    int descents = 0;
    Log::LogLine *line = log.lines.First();
    do {
        descents += line->next->number < line->number;
        line = line->next;
    } while (line != log.lines.First());
    EXPECT_EQ(descents, 1);
    EXPECT_EQ(kernel().LockDepth(), 0);
}

// The file gets CR LF after the text even when the text already ends in one, unlike the line in
// memory. The request line is therefore followed by a blank line, and the empty text leaves just a
// line break.
TEST_F(LogTest, FileLinesGetTheCallersTextAndCrLf) {
    LogToFile(false);
    Log log;
    log.Print("Download started", CLR_DOWNLOAD);
    log.Print("GET /f HTTP/1.1\r\n", CLR_REQUEST);
    log.Print("", CLR_SOCKET);
    EXPECT_NE(log.file_handle, -1);
    EXPECT_EQ(ReadHostFile(LogFile("temp.log")), "Download started\r\nGET /f HTTP/1.1\r\n\r\n\r\n");
}

TEST_F(LogTest, FileLinesAreStampedWithThePhonesDateAndTime) {
    LogToFile(true);
    Log log;
    phone::DateTime when;
    when.year = 2008;
    when.month = 3;
    when.day = 5;
    when.hour = 14;
    when.minute = 7;
    when.second = 9;
    // No time is run between setting the date and printing, so the stamp must match to the second:
    // 5 March 2008, 14:07:09 gives "[05.03.2008-14:07:09] ", with single digits padded by a zero.
    phone().state().SetTime(when, kernel().clock().Now());
    log.Print("Download started", CLR_DOWNLOAD);
    when = {1999, 12, 31, 23, 59, 59, 5};
    phone().state().SetTime(when, kernel().clock().Now());
    log.Print("GET / HTTP/1.1\r\n", CLR_REQUEST);
    // The switch is read for each line, so it takes effect at once in a file that is already open.
    CFG_LOG_DATE_TIME = 0;
    log.Print("plain", CLR_DOWNLOAD);
    EXPECT_EQ(ReadHostFile(LogFile("temp.log")), "[05.03.2008-14:07:09] Download started\r\n"
                                                 "[31.12.1999-23:59:59] GET / HTTP/1.1\r\n\r\n"
                                                 "plain\r\n");
    // The line in memory carries no stamp.
    EXPECT_EQ(Wide(log.lines.First()->text), u"Download started\n");
}

TEST_F(LogTest, TheLogFileFollowsTheDownloadsName) {
    LogToFile(false);
    Log log;
    log.Print("one", CLR_DOWNLOAD);
    // The target name is already taken, so the move has to replace that file; its old text must
    // not show up in front of "one".
    WriteHostFile(LogFile("song.mp3.log"), "an older download's log\r\n");
    log.ChangeFileName(const_cast<char *>("song.mp3"));
    EXPECT_STREQ(log.file_path, "4:\\ZBin\\Pelkan\\Logs\\song.mp3.log");
    EXPECT_FALSE(Exists("temp.log"));
    // The open handle goes on writing into the moved file.
    log.Print("two", CLR_DOWNLOAD);
    EXPECT_EQ(ReadHostFile(LogFile("song.mp3.log")), "one\r\ntwo\r\n");

    // The same name again, also in other letter cases, keeps the file and what it holds.
    for (const char *same : {"song.mp3", "SONG.MP3"}) {
        SCOPED_TRACE(same);
        log.ChangeFileName(const_cast<char *>(same));
        log.Print(same, CLR_DOWNLOAD);
    }
    EXPECT_EQ(PhoneFile(log.file_path), "one\r\ntwo\r\nsong.mp3\r\nSONG.MP3\r\n");

    // Characters a file name cannot hold become underscores.
    log.ChangeFileName(const_cast<char *>("a?b:c*\"|,.bin"));
    // The question mark and the colon give one underscore each, and the run of asterisk, quote,
    // bar and comma gives four. The dot stays.
    EXPECT_STREQ(log.file_path, "4:\\ZBin\\Pelkan\\Logs\\a_b_c____.bin.log");
    EXPECT_EQ(PhoneFile("4:\\ZBin\\Pelkan\\Logs\\song.mp3.log"), "(missing)");
    EXPECT_EQ(ReadHostFile(LogFile("a_b_c____.bin.log")), "one\r\ntwo\r\nsong.mp3\r\nSONG.MP3\r\n");
    // One handle after all the renames: none was leaked and the log still has its file open.
    EXPECT_EQ(phone().files().OpenHandleCount(), 1);
}

TEST_F(LogTest, ANameInAnotherCaseOfCyrillicLettersKeepsTheFile) {
    // The file system folds Cyrillic letters, the program's own folding does not.
    LogToFile(false);
    Log log;
    log.ChangeFileName(const_cast<char *>("\xD4\xE0\xE9\xEB.txt")); // "Файл.txt"
    log.Print("kept", CLR_DOWNLOAD);
    // The program takes this for a new name while the file system finds the same file under it.
    // Clearing the target before the move would delete the log itself, and "kept" would be gone.
    log.ChangeFileName(const_cast<char *>("\xF4\xE0\xE9\xEB.txt")); // "файл.txt"
    log.Print("still", CLR_DOWNLOAD);
    EXPECT_EQ(PhoneFile(log.file_path), "kept\r\nstill\r\n");
}

// A log file that cannot take the new name (a folder of that name is in the way) stays under its
// old one: nothing is left beside it, and deleting the log deletes it.
TEST_F(LogTest, ALogFileThatCannotBeRenamedKeepsItsNameAndLeavesNothingAside) {
    LogToFile(false);
    std::filesystem::create_directories(LogFile("blocked.bin.log"));
    Log log;
    log.Print("one", CLR_DOWNLOAD);
    log.ChangeFileName(const_cast<char *>("blocked.bin"));
    log.Print("two", CLR_DOWNLOAD);
    EXPECT_STREQ(log.file_path, "4:\\ZBin\\Pelkan\\Logs\\temp.log");
    EXPECT_EQ(ReadHostFile(LogFile("temp.log")), "one\r\ntwo\r\n");
    EXPECT_FALSE(Exists("temp.log~"));
    log.DeleteFile();
    for (const auto &entry : std::filesystem::directory_iterator(LogFile("")))
        EXPECT_EQ(entry.path().filename(), "blocked.bin.log");
}

TEST_F(LogTest, RenamingWithoutAFileLeavesNothingAtTheNewPath) {
    Log log; // file logging off: there is no file to move
    // Even with nothing to move, the target is cleared, so lines written later cannot be appended
    // to another download's text.
    WriteHostFile(LogFile("x.bin.log"), "stale");
    log.ChangeFileName(const_cast<char *>("x.bin"));
    EXPECT_FALSE(Exists("x.bin.log"));
    EXPECT_FALSE(Exists("temp.log"));
}

TEST_F(LogTest, CloseKeepsTheFileAndDeleteRemovesIt) {
    LogToFile(false);
    Log log;
    log.ChangeFileName(const_cast<char *>("f.bin"));
    log.Print("a", CLR_DOWNLOAD);
    log.CloseFile();
    EXPECT_EQ(log.file_handle, -1);
    // Checked on the phone as well, since file_handle could be -1 with the real handle still open.
    EXPECT_EQ(phone().files().OpenHandleCount(), 0);
    log.Print("b", CLR_DOWNLOAD); // reopened for appending
    EXPECT_EQ(ReadHostFile(LogFile("f.bin.log")), "a\r\nb\r\n");
    // The print above opened the file again, so DeleteFile has to close the handle as well as
    // remove the file.
    log.DeleteFile();
    EXPECT_EQ(log.file_handle, -1);
    EXPECT_FALSE(Exists("f.bin.log"));
    EXPECT_EQ(phone().files().OpenHandleCount(), 0);
}

TEST_F(LogTest, AFileThatCannotBeOpenedIsTriedAgainWithTheNextLine) {
    LogToFile(false);
    Log log;
    phone().files().SetDriveState(4, phone::DriveState::ReadOnly);
    log.Print("lost", CLR_DOWNLOAD);
    EXPECT_EQ(log.file_handle, -1);
    EXPECT_NE(log.PrintToFile("also lost"), 0);
    EXPECT_EQ(log.lines.Last()->number, 0); // the line is in memory all the same
    phone().files().SetDriveState(4, phone::DriveState::Present);
    log.Print("kept", CLR_DOWNLOAD);
    EXPECT_NE(log.file_handle, -1);
    // A line that missed the file is not written later: "lost" stays in memory only.
    EXPECT_EQ(ReadHostFile(LogFile("temp.log")), "kept\r\n");
}

} // namespace
