// The queue file: what a save writes and what a load makes of it.
#include "tests/support/program_fixture.h"
#include "tests/support/test_server.h"

#include <algorithm>
#include <string>

namespace {

using namespace pelkan;

// A save stamps the file with the current time, so two saves of the same list differ. Texts are
// compared only after this has put the fixed word DATE there, which is what kHeader expects.
std::string Undated(const std::string &text) {
    return testing_support::WithoutSaveTime(text);
}

// Ends before the TotalDownloads line, because that count varies with the test and is appended by
// each expectation.
const char kHeader[] = "Pelkan downloads list\r\nGeneratedDateTime=DATE\r\n";

// Base of all the queue tests. Downloads are built directly in memory, the registry is told to
// save, and the resulting file is read from the host's side, so the checks see the bytes on the
// card and not the program's own view of them.
class QueueFileTest : public testing_support::ProgramTest {
  protected:
    std::string QueuePath() const { return HostFile(4, "ZBin/Pelkan/List.txt"); }
    // Top is read on each call and no reference is kept, so a test that restarts the daemon
    // reaches whatever handler Top points to by then.
    DownloadHandler &registry() { return *DownloadHandler::Top; }
    // Nothing here hands the download to the registry: creating the object is enough for the next
    // save to list it, ahead of the older ones. The strings come from Text because the download
    // owns them, and a test that swaps one must release the old one with fw_free first.
    Download *Add(const char *name, const char *url, DOWNLOAD_STATE state, unsigned size,
                  unsigned downloaded, const char *referer = nullptr) {
        Download *d = new Download();
        d->file_name = Text(name);
        d->save_to = Text("4:\\ZBin\\Pelkan\\Downloads\\");
        d->full_name = Text(std::string("4:\\ZBin\\Pelkan\\Downloads\\") + name);
        d->url = Text(url);
        // Without a referer the field stays as the constructor left it, and the save then writes
        // no "Referer=" line at all instead of an empty one.
        if (referer)
            d->referer = Text(referer);
        d->state = state;
        d->size = size;
        d->downloaded = downloaded;
        return d;
    }
    // Saves first, so the text returned is that of the list at this moment and the file on the
    // card has been replaced as a side effect.
    std::string Saved() {
        registry().SaveQueue();
        return Undated(ReadHostFile(QueuePath()));
    }
};

TEST_F(QueueFileTest, SavesTheListNewestFirstByteForByte) {
    // An empty list still produces a file: the header, a total of 0 and the blank line that ends
    // the header.
    EXPECT_EQ(Saved(), std::string(kHeader) + "TotalDownloads=0\r\n\r\n");

    Add("a.zip", "http://srv/a.zip", DOWNLOAD_STOPPED, 1500, 1000);
    Add("my file.zip", "http://srv/my file.zip", DOWNLOAD_COMPLETED, 20, 20, "http://page");
    // my file.zip was added last and so becomes "Download 1". The numbers written for the states
    // matter to files already on a card: 5 is completed and 6 is stopped, and a load reads them
    // back by the same values.
    EXPECT_EQ(Saved(), std::string(kHeader) +
                           "TotalDownloads=2\r\n\r\n"
                           "Download 1:\r\n"
                           "FileName=my file.zip\r\n"
                           "FullName=4:\\ZBin\\Pelkan\\Downloads\\my file.zip\r\n"
                           "SaveTo=4:\\ZBin\\Pelkan\\Downloads\\\r\n"
                           "URL=http://srv/my file.zip\r\n"
                           "Referer=http://page\r\n"
                           "State=5\r\nSize=20\r\nDownloaded=20\r\n\r\n"
                           "Download 2:\r\n"
                           "FileName=a.zip\r\n"
                           "FullName=4:\\ZBin\\Pelkan\\Downloads\\a.zip\r\n"
                           "SaveTo=4:\\ZBin\\Pelkan\\Downloads\\\r\n"
                           "URL=http://srv/a.zip\r\n"
                           "State=6\r\nSize=1500\r\nDownloaded=1000\r\n\r\n");
    // No temporary file is left beside the list.
    EXPECT_FALSE(std::filesystem::exists(HostFile(4, "ZBin/Pelkan/List.tmp")));
}

TEST_F(QueueFileTest, LongValuesAreWrittenWhole) {
    // The URL is 11 + 3000 + 4 = 3015 characters, 3019 with its "URL=" key. The line end is part
    // of the text searched for below, so a value cut at some buffer size is not found.
    std::string url = "http://srv/" + std::string(3000, 'u') + ".bin";
    Add("long.bin", url.c_str(), DOWNLOAD_STOPPED, 0, 0);
    EXPECT_NE(Saved().find("URL=" + url + "\r\n"), std::string::npos);
}

TEST_F(QueueFileTest, AFullCardKeepsTheLastWholeList) {
    Add("a.zip", "http://srv/a.zip", DOWNLOAD_STOPPED, 1500, 1000);
    std::string before = Saved();
    Add("b.zip", "http://srv/b.zip", DOWNLOAD_STOPPED, 1, 0);
    // With the quota this low the second save cannot be completed. It must fail without touching
    // List.txt, which is why the text expected afterwards lists a.zip alone, although b.zip is in
    // memory.
    phone().files().SetQuota(4, 1);
    registry().SaveQueue();
    phone().files().SetQuota(4, std::nullopt);
    EXPECT_EQ(Undated(ReadHostFile(QueuePath())), before);
    EXPECT_FALSE(std::filesystem::exists(HostFile(4, "ZBin/Pelkan/List.tmp")));
}

// The lines of a queue file, without their line ends.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    // Only a full "\r\n" splits, so a lone line feed stays inside its line. Blank lines come out
    // as empty strings, but a final line end adds none: "a\r\n\r\n" gives "a" and "".
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        // After a last line without a line end this moves start past the size of the text, which
        // ends the loop.
        start = end + 2;
    }
    return lines;
}

// Lines a value could add to the file, were its line ends written as they are.
const char kPlanted[] = "\r\nSaveTo=4:\\ZBin\\\r\nFullName=4:\\ZBin\\Pelkan.elf\r\n\n\t\x7f";

TEST_F(QueueFileTest, NoValueWritesAControlByteAndTheListLoadsBackTheSame) {
    std::string planted = kPlanted;
    // A file name holds no separator: what it plants is another URL.
    std::string name_planted = "\r\nURL=evil\r\n\n\t\x7f";
    Download *d = Add(("x" + name_planted + ".bin").c_str(), ("http://srv/x" + planted).c_str(),
                      DOWNLOAD_STOPPED, 0, 0, ("http://page/" + planted).c_str());
    fw_free(d->save_to);
    // Only save_to moves to the new folder. full_name still holds the path Add built under the
    // plain Downloads folder, so the file saved next has a FullName that disagrees with its SaveTo
    // and FileName.
    d->save_to = Text("4:\\ZBin\\Pelkan\\Downloads\\" + name_planted + "\\");
    std::string saved = Saved();
    // The cast keeps bytes from 0x80 up from counting as negative where char is signed. 0x7F
    // passes this check, so the exact lines compared below cover it.
    for (char c : saved)
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\r' || c == '\n');
    auto lines = Lines(saved);
    // Four header lines (the last one blank), "Download 1:", eight values and a closing blank line
    // make 14. A single planted line end would raise the count, and the indexes below rely on it:
    // 5 is the name, 6 the full name, 7 the folder, 8 the URL.
    ASSERT_EQ(lines.size(), 14u) << saved;
    // A URL keeps its meaning, so each control byte becomes a percent escape. In names and folders
    // each becomes one underscore: two for the leading "\r\n", five for "\r\n\n\t\x7f" at the end.
    EXPECT_EQ(lines[8], "URL=http://srv/x%0D%0ASaveTo=4:\\ZBin\\%0D%0AFullName=4:\\ZBin\\Pelkan.elf"
                        "%0D%0A%0A%09%7F");
    EXPECT_EQ(lines[5], "FileName=x__URL=evil_____.bin");
    EXPECT_EQ(lines[7], "SaveTo=4:\\ZBin\\Pelkan\\Downloads\\__URL=evil_____\\");

    // Loaded again, the download writes inside its own folder, and saves as it was loaded, with
    // its file where folder and name put it.
    DownloadHandler::Top->DeleteDownload(d);
    delete d;
    kernel().RunUntilIdle();
    // Written only after the removal has run its course, so the load sees this text whatever the
    // removal did to the file.
    WriteHostFile(QueuePath(), saved);
    registry().LoadQueue();
    ASSERT_EQ(registry().GetNumOfDownloads(), 1);
    Download *loaded = registry().GetDownloadbyN(0);
    std::string file =
        "FullName=4:\\ZBin\\Pelkan\\Downloads\\__URL=evil_____\\x__URL=evil_____.bin";
    EXPECT_EQ(std::string("FullName=") + loaded->full_name, file);
    std::string resaved = saved;
    // FullName is the one line allowed to change: the load ignores the stale path and joins folder
    // and name. Every other byte must come back as it was.
    resaved.replace(resaved.find(lines[6]), lines[6].size(), file);
    EXPECT_EQ(Saved(), resaved);
}

// Adds a web server of its own, whose answers are set by rules, so that the URL in the list comes
// from a reply and not from the test.
class QueueRedirectTest : public QueueFileTest {
  protected:
    QueueRedirectTest() : www_(root() + "/www") {
        std::filesystem::create_directories(www_);
        server_ = std::make_unique<testing_support::TestServer>(www_);
    }
    // Declared before server_, so the path is ready when the server is built and outlives it.
    std::string www_;
    std::unique_ptr<testing_support::TestServer> server_;
};

TEST_F(QueueRedirectTest, ARedirectsLineEndsAddNoLinesToTheList) {
    // An absolute Location becomes the download's URL, decoded.
    std::string location =
        server_->Url("/x.bin%0d%0aSaveTo=4:%5cZBin%5c%0d%0aFullName=4:%5cZBin%5cPelkan.elf");
    // The raw literals are split around the address: the first ends with the quote that opens the
    // JSON string, the second begins with the one that closes it.
    server_->SetRules(R"({"/go": {"status": 302, "location": ")" + location + R"("}})");
    Download *d = StartDownload(server_->Url("/go"));
    ASSERT_TRUE(RunUntilEnded(d));
    std::string saved = Saved();
    int folders = 0, files = 0;
    // rfind with position 0 can match only at the start of a line, so the same words inside an
    // escaped URL are not counted. One download must give exactly one folder line and one file
    // line.
    for (const std::string &line : Lines(saved)) {
        folders += line.rfind("SaveTo=", 0) == 0;
        files += line.rfind("FullName=", 0) == 0;
        EXPECT_NE(line.rfind("FullName=4:\\ZBin\\Pelkan.elf", 0), 0u) << line;
    }
    EXPECT_EQ(folders, 1) << saved;
    EXPECT_EQ(files, 1) << saved;
    EXPECT_FALSE(std::filesystem::exists(HostFile(4, "ZBin/Pelkan.elf")));
}

// One queue file and what must come of it. The name also becomes part of the test's name, so it
// has to stay unique after its spaces and signs are replaced.
struct LoadCase {
    const char *name;
    std::string file;
    // Per loaded download, in the file's order: file name, URL, referer ("" for none), state,
    // size, bytes present.
    struct Entry {
        const char *file_name, *url, *referer;
        DOWNLOAD_STATE state;
        unsigned size, downloaded;
        // Where it writes: the folder's and the name's file, or none when they break the rule.
        bool has_file = true;
    };
    std::vector<Entry> entries;
    // A file that does not read whole is kept beside the new one, and the user is told.
    bool damaged = false;
};

class QueueLoadTest : public QueueFileTest, public ::testing::WithParamInterface<LoadCase> {
  protected:
    // The file must be in place before the program starts, because the tests never call LoadQueue
    // themselves: they look at what the start made of it.
    void BeforeStart() override { WriteHostFile(QueuePath(), GetParam().file); }
};

TEST_P(QueueLoadTest, LoadsEveryWholeBlockInOrderWithRunningOnesStopped) {
    const LoadCase &c = GetParam();
    // Fatal on purpose: GetDownloadbyN gives null past the end, so with too few downloads the loop
    // would read through a null pointer.
    ASSERT_EQ(registry().GetNumOfDownloads(), static_cast<int>(c.entries.size()));
    for (size_t i = 0; i < c.entries.size(); ++i) {
        SCOPED_TRACE(i);
        Download *d = registry().GetDownloadbyN(static_cast<int>(i));
        const auto &e = c.entries[i];
        EXPECT_STREQ(d->file_name, e.file_name);
        EXPECT_STREQ(d->url, e.url);
        // EXPECT_STREQ tells a null pointer from an empty string, so a missing referer is turned
        // into "" to match the table.
        EXPECT_STREQ(d->referer ? d->referer : "", e.referer);
        EXPECT_EQ(d->state, e.state);
        EXPECT_EQ(d->size, e.size);
        EXPECT_EQ(d->downloaded, e.downloaded);
        EXPECT_EQ(d->name_given, 0);
        EXPECT_EQ(d->cookie, nullptr);
        EXPECT_EQ(d->request, nullptr);
        // The file is the folder's and the name's, whatever "FullName=" said or left out.
        if (e.has_file)
            EXPECT_EQ(std::string(d->full_name ? d->full_name : "(none)"),
                      std::string(d->save_to) + d->file_name);
        else
            EXPECT_EQ(d->full_name, nullptr) << d->full_name;
    }
    EXPECT_EQ(registry().GetDownloadbyN(static_cast<int>(c.entries.size())), nullptr);

    std::string kept = HostFile(4, "ZBin/Pelkan/List.bad");
    // Checked both ways: a damaged file must leave a copy, and a whole one must not.
    EXPECT_EQ(std::filesystem::exists(kept), c.damaged);
    if (c.damaged) {
        EXPECT_EQ(ReadHostFile(kept), c.file);
        EXPECT_EQ(phone().state().last_message(), "Downloads list damaged! Kept as List.bad");
        EXPECT_FALSE(phone().trace().Lines("program").empty());
        // The next save writes the list as loaded; the copy stays.
        registry().SaveQueue();
        EXPECT_EQ(ReadHostFile(kept), c.file);
    }
}

// Writes the keys in the order a save does. extra goes between URL and State, where a save puts
// the referer, and must bring its own line end. Size and Downloaded are fixed at 1500 and 1000,
// the values kA and kD expect.
std::string Block(int n, const char *name, const char *extra, int state) {
    return "Download " + std::to_string(n) + ":\r\nFileName=" + name +
           "\r\nFullName=4:\\ZBin\\Pelkan\\Downloads\\" + name +
           "\r\nSaveTo=4:\\ZBin\\Pelkan\\Downloads\\\r\nURL=http://srv/" + name + "\r\n" + extra +
           "State=" + std::to_string(state) + "\r\nSize=1500\r\nDownloaded=1000\r\n\r\n";
}

// The total is whatever the caller claims and need not match the blocks that follow: Header(3)
// before a single block makes a file cut short.
std::string Header(int total) {
    return "Pelkan downloads list\r\nGeneratedDateTime=01.01.2026 10:00:00\r\nTotalDownloads=" +
           std::to_string(total) + "\r\n\r\n";
}

// Drops the carriage return of each pair and keeps the line feed: "a\r\nb" becomes "a\nb". Each
// pass leaves one pair fewer, so the loop ends.
std::string WithLineFeeds(std::string text) {
    for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

// The line must occur in the text: otherwise find gives npos and erase throws. Only its first
// occurrence goes.
std::string Without(std::string text, const std::string &line) {
    text.erase(text.find(line), line.size());
    return text;
}

// Stands for a.zip blocks saved with state 0 or 4, which both load as stopped, since no transfer
// outlives the program.
const LoadCase::Entry kA = {"a.zip", "http://srv/a.zip", "", DOWNLOAD_STOPPED, 1500, 1000};
// Completed with 1000 of 1500 bytes: the state is taken from the file as written and not worked
// out from the sizes.
const LoadCase::Entry kD = {"d.zip", "http://srv/d.zip", "", DOWNLOAD_COMPLETED, 1500, 1000};

// A bad block is dropped whole while its neighbours still load, and each case that drops one
// expects the file to count as damaged. Damage needs no dropped block, though: a total of 3 with
// one whole block is enough, and so are stray keys ahead of the first block. A missing FullName is
// no damage, as the path is made from folder and name anyway.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueueLoadTest,
    ::testing::Values(
        LoadCase{"empty list", "Pelkan downloads list\r\nTotalDownloads=0\r\n\r\n", {}},
        LoadCase{
            "three blocks in order, states restored",
            Header(3) + Block(1, "a.zip", "", 4) +
                Block(2, "b c.zip", "Referer=http://page\r\n", 1) + Block(3, "d.zip", "", 5),
            {kA, {"b c.zip", "http://srv/b c.zip", "http://page", DOWNLOAD_ERROR, 1500, 1000}, kD}},
        LoadCase{"line feeds alone end lines too",
                 WithLineFeeds(Header(2) + Block(1, "a.zip", "", 4) + Block(2, "d.zip", "", 5)),
                 {kA, kD}},
        LoadCase{"a completed block without its full name opens the folder's file",
                 Header(1) + Without(Block(1, "d.zip", "", 5),
                                     "FullName=4:\\ZBin\\Pelkan\\Downloads\\d.zip\r\n"),
                 {kD}},
        LoadCase{"keys before the first blank line belong to no download",
                 "FileName=stray.zip\r\nURL=http://stray\r\n\r\n" + Block(1, "a.zip", "", 0),
                 {kA},
                 true},
        LoadCase{"a block without its URL is left out",
                 Header(3) + Block(1, "a.zip", "", 4) +
                     Without(Block(2, "b.zip", "", 6), "URL=http://srv/b.zip\r\n") +
                     Block(3, "d.zip", "", 5),
                 {kA, kD},
                 true},
        LoadCase{"blocks with an unknown state, a key twice, a stray line or a control byte",
                 Header(5) + Block(1, "a.zip", "", 4) + Block(2, "b.zip", "", 9) +
                     Block(3, "c.zip", "SaveTo=4:\\ZBin\\\r\n", 6) +
                     Block(4, "e.zip", "Something else\r\n", 6) + Block(5, "f\x01.zip", "", 6),
                 {kA},
                 true},
        LoadCase{
            "blocks whose file would leave their folder have none; a completed one is left out",
            Header(6) + Block(1, "..", "", 6) + Block(2, "sub\\x.zip", "", 6) +
                Block(3, "4:x.zip", "", 1) + Block(4, "d.zip", "", 5) +
                "Download 5:\r\nFileName=e.zip\r\nSaveTo=4:\\ZBin\\..\\\r\n"
                "URL=http://srv/e.zip\r\nState=6\r\n\r\n" +
                Block(6, "..", "", 5),
            {{"..", "http://srv/..", "", DOWNLOAD_STOPPED, 1500, 1000, false},
             {"sub\\x.zip", "http://srv/sub\\x.zip", "", DOWNLOAD_STOPPED, 1500, 1000, false},
             {"4:x.zip", "http://srv/4:x.zip", "", DOWNLOAD_ERROR, 1500, 1000, false},
             kD,
             {"e.zip", "http://srv/e.zip", "", DOWNLOAD_STOPPED, 0, 0, false}},
            true},
        LoadCase{"a file cut short", Header(3) + Block(1, "a.zip", "", 4), {kA}, true},
        LoadCase{"not a queue file",
                 "\x7f"
                 "ELF\x01\x01\x01\r\n\r\nxyz",
                 {},
                 true}),
    [](const ::testing::TestParamInfo<LoadCase> &param) {
        // Test names may hold only letters, digits and underscores, so "empty list" becomes
        // "empty_list".
        std::string name = param.param.name;
        for (char &ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Every name a kept copy may take is taken already.
class QueueNoRoomToKeepTest : public QueueFileTest {
  protected:
    void BeforeStart() override {
        WriteHostFile(QueuePath(), Damaged());
        WriteHostFile(HostFile(4, "ZBin/Pelkan/List.bad"), "older");
        // List(1).bad to List(99).bad, with List.bad itself, make the 100 names that are taken.
        for (int n = 1; n < 100; ++n)
            WriteHostFile(HostFile(4, "ZBin/Pelkan/List(" + std::to_string(n) + ").bad"), "older");
    }
    // Claims two downloads but holds one, so the file is damaged while its single block still
    // loads.
    static std::string Damaged() { return Header(2) + Block(1, "a.zip", "", 6); }
};

TEST_F(QueueNoRoomToKeepTest, ADamagedFileThatCannotBeKeptIsNotReplaced) {
    EXPECT_EQ(registry().GetNumOfDownloads(), 1);
    EXPECT_EQ(phone().state().last_message(), "Downloads list damaged! It is not saved");
    registry().SaveQueue();
    // Changing the list must not bring on a save that replaces the file either, so a download is
    // deleted as well, on the interface process where the program handles its downloads.
    kernel().PostToInterface([this] { delete registry().GetDownloadbyN(0); });
    kernel().RunUntilIdle();
    // Compared without Undated: the file must be the very one written before the start, its old
    // time included.
    EXPECT_EQ(ReadHostFile(QueuePath()), Damaged());
    EXPECT_EQ(ReadHostFile(HostFile(4, "ZBin/Pelkan/List.bad")), "older");
}

class QueueStartTest : public QueueFileTest {
  protected:
    void BeforeStart() override {
        // Each block breaks the rule in one way: the first has a folder that climbs with "..", the
        // second a good folder but a name with separators in it. Both are stored as stopped, so
        // neither runs until a test starts it.
        WriteHostFile(QueuePath(), Header(2) +
                                       "Download 1:\r\nFileName=e.zip\r\nSaveTo=4:\\ZBin\\..\\\r\n"
                                       "URL=http://127.0.0.1:1/e.zip\r\nState=6\r\n\r\n"
                                       "Download 2:\r\nFileName=..\\..\\ZBin\\Pelkan.elf\r\n"
                                       "SaveTo=4:\\ZBin\\Pelkan\\Downloads\\\r\n"
                                       "URL=http://127.0.0.1:1/x.bin\r\nState=6\r\n\r\n");
    }
    // The start is posted to the interface process and the kernel then runs until the download
    // ends. How it ended is left for the caller to check.
    void Start(Download *d) {
        kernel().PostToInterface([d] { d->StartDownload(); });
        RunUntilEnded(d, 60);
    }
};

// The rule that a loaded download's file obeys is the one a download follows when it starts.
TEST_F(QueueStartTest, AStartWritesOnlyInsideTheFolderTheRuleAllows) {
    ASSERT_EQ(registry().GetNumOfDownloads(), 2);
    Download *outside = registry().GetDownloadbyN(0);
    Start(outside);
    EXPECT_EQ(outside->state, DOWNLOAD_ERROR);
    EXPECT_EQ(outside->full_name, nullptr);
    auto lines = LogLines(outside);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Cannot write the file!"), lines.end());

    // A name that is not one is made again from the URL, inside the folder.
    Download *renamed = registry().GetDownloadbyN(1);
    Start(renamed);
    EXPECT_STREQ(renamed->full_name, "4:\\ZBin\\Pelkan\\Downloads\\x.bin");

    // A new download into a folder that breaks the rule fails the same way.
    Download *added = nullptr;
    // Capturing locals by reference works because RunUntilIdle runs the posted call before this
    // function returns. The check for null below confirms that it did run.
    kernel().PostToInterface([&] {
        added = new Download();
        added->url = Text("http://127.0.0.1:1/y.bin");
        added->save_to = Text("4:\\ZBin\\Pelkan\\..\\..\\");
        added->StartDownload();
    });
    kernel().RunUntilIdle();
    ASSERT_NE(added, nullptr);
    RunUntilEnded(added, 60);
    EXPECT_EQ(added->state, DOWNLOAD_ERROR);
    EXPECT_FALSE(std::filesystem::exists(HostFile(4, "y.bin")));
}

class QueueRestartTest : public QueueFileTest {
  protected:
    // Close takes effect only once the kernel has run, so the old daemon must be seen gone before
    // a new one takes its place in the global pointer. The list is loaded again in the course of
    // the new start.
    void Restart() {
        pelkan::daemon->Close();
        kernel().RunUntilIdle();
        ASSERT_EQ(pelkan::daemon, nullptr);
        pelkan::daemon = new pelkan::PelkanDaemon();
        pelkan::daemon->Create();
        kernel().RunUntilIdle();
    }
    // Walks the list in memory from its head, so the order is checked apart from the order in the
    // file.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (Download *d = registry().head.First(); d; d = registry().head.Next(d))
            names.push_back(d->file_name);
        return names;
    }
};

TEST_F(QueueRestartTest, TheListKeepsItsOrderOverRestarts) {
    Add("alpha", "http://srv/alpha", DOWNLOAD_STOPPED, 1, 0);
    Add("beta", "http://srv/beta", DOWNLOAD_STOPPED, 1, 0);
    Add("gamma", "http://srv/gamma", DOWNLOAD_STOPPED, 1, 0);
    const std::vector<std::string> order = {"gamma", "beta", "alpha"};
    ASSERT_EQ(Names(), order);
    std::string file = Saved();
    // Two rounds, each checked. A load that put every block at the head would turn gamma, beta,
    // alpha into alpha, beta, gamma, and a second restart would turn it back, so looking only at
    // the end would miss it.
    for (int restart = 1; restart <= 2; ++restart) {
        SCOPED_TRACE(restart);
        Restart();
        EXPECT_EQ(Names(), order);
        EXPECT_EQ(Saved(), file);
    }
    EXPECT_FALSE(std::filesystem::exists(HostFile(4, "ZBin/Pelkan/List.bad")));
}

} // namespace
