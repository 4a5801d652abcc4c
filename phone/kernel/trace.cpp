#include "phone/kernel/trace.h"

namespace phone {

namespace {
// A long session keeps only the latest lines; tests look at the recent ones.
constexpr size_t kMaximumLines = 100000;
} // namespace

void Trace::Add(const std::string &category, const std::string &text) {
    std::string line = category + ": " + text;
    if (printing_ && out_) {
        std::fprintf(out_, "trace %s\n", line.c_str());
        std::fflush(out_);
    }
    if (lines_.size() >= kMaximumLines)
        lines_.erase(lines_.begin(), lines_.begin() + kMaximumLines / 2);
    lines_.push_back(std::move(line));
}

std::vector<std::string> Trace::Lines(const std::string &category) const {
    std::vector<std::string> picked;
    std::string prefix = category + ": ";
    for (const auto &line : lines_)
        if (line.compare(0, prefix.size(), prefix) == 0)
            picked.push_back(line.substr(prefix.size()));
    return picked;
}

} // namespace phone
