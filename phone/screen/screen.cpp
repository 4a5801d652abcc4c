#include "phone/screen/screen.h"

#include "phone/fs/file_system.h"
#include "phone/screen/png_file.h"

#include <cstring>

namespace phone {

namespace {
// The paths one phone paints from are few; past this many the answers are found again.
constexpr size_t kMostAnswers = 256;
} // namespace

Screen::Screen(int width, int height, FileSystem &files)
    : files_(files), framebuffer_(width, height, MakePixel(0, 0, 0)),
      firmware_text_(text_, inline_pictures_, width, height) {}

const Bitmap &Screen::framebuffer() const {
    if (keeper_)
        keeper_->BringUpToDate();
    return framebuffer_;
}

uint64_t Screen::changes() const {
    if (keeper_)
        keeper_->BringUpToDate();
    return changes_;
}

const Screen::PictureAnswer &Screen::LookUpPicture(std::string_view phone_path) {
    // Read before the lookup: a lookup that moves the generation leaves its answer unkept.
    uint64_t generation = files_.LookupGeneration();
    // A painter asks for the same icon's width, height and pixels in a row.
    if (generation == answers_generation_ && last_answer_ != nullptr &&
        last_answer_->first == phone_path)
        return last_answer_->second;
    return Answer(phone_path, generation);
}

const Screen::PictureAnswer &Screen::Answer(std::string_view phone_path, uint64_t generation) {
    if (generation != answers_generation_) {
        ForgetAnswers();
        answers_generation_ = generation;
    }
    if (last_answer_ == nullptr || last_answer_->first != phone_path) {
        auto kept = answers_.find(phone_path);
        SetLast(kept == answers_.end() ? nullptr : &*kept);
    }
    if (last_answer_ != nullptr)
        return last_answer_->second;
    std::string path(phone_path);
    std::string host = files_.HostPath(path);
    PictureAnswer answer{std::make_shared<const std::string>(path), nullptr, ""};
    if (host.empty())
        answer.error = "no such file";
    else
        answer.picture = pictures_.Get(host, answer.error);
    // A file the phone is writing changes with every write: it is looked at every time.
    if (!host.empty() && files_.OpenForWriting(host)) {
        unkept_ = std::move(answer);
        return unkept_;
    }
    if (answers_.size() >= kMostAnswers)
        ForgetAnswers();
    SetLast(&*answers_.emplace(std::move(path), std::move(answer)).first);
    return last_answer_->second;
}

std::shared_ptr<const Bitmap> Screen::Picture(std::string_view phone_path, std::string &error) {
    const PictureAnswer &answer = LookUpPicture(phone_path);
    error = answer.error;
    return answer.picture;
}

void Screen::ForgetAnswers() {
    answers_.clear();
    SetLast(nullptr);
}

void Screen::SetLast(const std::pair<const std::string, PictureAnswer> *answer) {
    last_answer_ = answer;
    bool text = answer != nullptr && answer->first.find('\0') == std::string::npos;
    last_text_ = text ? answer->first.c_str() : nullptr;
    last_text_size_ = text ? answer->first.size() : 0;
}

bool Screen::WriteShot(const std::string &host_path, std::string &error) const {
    return WritePngFile(framebuffer(), host_path, error);
}

} // namespace phone
