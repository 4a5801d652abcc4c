// A phone on a virtual clock in a temporary root, for tests that call firmware services.
#pragma once

#include "phone/phone.h"
#include "phone/services/current_phone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace testing_support {

// The program's icons, sounds and language file, copied onto the card as `install` does.
inline void InstallAssets(phone::Phone &phone) {
    std::filesystem::path source = std::string(BINARY_DIR) + "/bin/assets/pelkan";
    for (const auto &entry : std::filesystem::recursive_directory_iterator(source)) {
        if (!entry.is_regular_file())
            continue;
        std::string relative = std::filesystem::relative(entry.path(), source).string();
        for (char &c : relative)
            if (c == '/')
                c = '\\';
        phone.files().CopyIn(entry.path().string(), "4:\\ZBin\\Pelkan\\" + relative);
    }
}

class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "phone-test-XXXXXX").string();
        char *made = mkdtemp(pattern.data());
        if (made == nullptr)
            std::abort();
        path_ = made;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

class PhoneTest : public ::testing::Test {
  protected:
    explicit PhoneTest(phone::NetKind net = phone::NetKind::Local, int screen_width = 240,
                       int screen_height = 320) {
        phone::PhoneOptions options;
        options.root = folder_.path();
        options.clock = phone::ClockKind::Virtual;
        options.net = net;
        options.screen_width = screen_width;
        options.screen_height = screen_height;
        phone_ = std::make_unique<phone::Phone>(options);
    }
    ~PhoneTest() override { EXPECT_TRUE(phone_->kernel().faults().empty()); }

    phone::Phone &phone() { return *phone_; }
    phone::Kernel &kernel() { return phone_->kernel(); }
    const std::string &root() const { return folder_.path(); }
    // The host path of a file in drive `drive`, relative path with slashes.
    std::string HostFile(int drive, const std::string &relative) const {
        return folder_.path() + "/" + std::to_string(drive) + "/" + relative;
    }
    // What the phone holds back for its files goes to the host first, as a card reader would
    // see the card once the phone has written it out.
    std::string ReadHostFile(const std::string &path) {
        phone_->files().WriteBehind();
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The program's icons, sounds and language file, as `install` puts them on the card.
    void InstallAssets() { testing_support::InstallAssets(*phone_); }
    static void WriteHostFile(const std::string &path, const std::string &bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

  private:
    TemporaryFolder folder_;
    std::unique_ptr<phone::Phone> phone_;
};

} // namespace testing_support
