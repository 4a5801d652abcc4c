// What a download tells the screens while it runs: a notice for each change that the downloads
// list would show, and none for bytes that change nothing there.
#include "common/hooks.h"
#include "download/download_state.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_server.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace pelkan;

// What the list showed of the download at each notice.
const Download *watched = nullptr;
std::vector<ShownProgress> notices;

void Record() {
    if (watched)
        notices.push_back(ShowProgress(watched->state, watched->downloaded, watched->size));
}

class DownloadNoticesTest : public testing_support::ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        std::filesystem::create_directories(root() + "/www");
        std::string body(kSize, 'x');
        WriteHostFile(root() + "/www/big.bin", body);
        server_ = std::make_unique<testing_support::TestServer>(root() + "/www");
        program_hook_ = downloads_changed_hook;
        downloads_changed_hook = Record;
        notices.clear();
    }
    void TearDown() override {
        downloads_changed_hook = program_hook_;
        watched = nullptr;
        ProgramTest::TearDown();
    }

    static constexpr unsigned int kSize = 3u << 20;
    std::unique_ptr<testing_support::TestServer> server_;
    void (*program_hook_)() = nullptr;
};

TEST_F(DownloadNoticesTest, EveryVisibleChangeIsToldOnceAndNoBlockThatChangesNothing) {
    Download *d = nullptr;
    kernel().PostToInterface([&] {
        d = new Download();
        d->url = Text(server_->Url("/big.bin"));
        d->save_to = Text(CFG_DOWNLOADS_FOLDER);
        watched = d;
        d->StartDownload();
    });
    kernel().RunUntilIdle();
    ASSERT_TRUE(RunUntilEnded(d));
    ASSERT_EQ(d->state, DOWNLOAD_COMPLETED);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(), ShowProgress(DOWNLOAD_COMPLETED, kSize, kSize));

    // The body comes in blocks of at most 4 KiB, each changing the bytes held; above 1 Mb the
    // list's figure moves only every hundredth of a Mb, so most blocks there change nothing.
    std::set<unsigned int> figures;
    for (size_t i = 1; i < notices.size(); ++i) {
        if (notices[i].state != DOWNLOAD_DOWNLOADING)
            continue;
        EXPECT_FALSE(notices[i] == notices[i - 1])
            << "notice " << i << " shows nothing new: " << notices[i].figure;
        figures.insert(notices[i].figure);
    }
    // Yet no step is missed: each hundredth of a Mb between 1 and 3 Mb was shown.
    for (unsigned int hundredths = 100; hundredths < 300; ++hundredths) {
        unsigned int first_byte = (hundredths * 1048576u + 99) / 100;
        EXPECT_TRUE(figures.count(ShowProgress(DOWNLOAD_DOWNLOADING, first_byte, kSize).figure))
            << hundredths;
    }
    EXPECT_LT(notices.size(), kSize / 4096);
}

} // namespace
