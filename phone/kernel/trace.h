// The firmware's side effects as lines of text: sounds played, vibration, files opened, raises,
// processes created and closed. Always recorded; printed while `trace on` holds.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace phone {

class Trace {
  public:
    void SetPrinting(bool on) { printing_ = on; }
    bool printing() const { return printing_; }
    void SetOutput(std::FILE *out) { out_ = out; }
    // `category` groups lines ("file", "process", "sound", ...) so tests can pick theirs.
    void Add(const std::string &category, const std::string &text);
    const std::vector<std::string> &lines() const { return lines_; }
    // Lines of one category, without the category prefix.
    std::vector<std::string> Lines(const std::string &category) const;
    void Clear() { lines_.clear(); }

  private:
    bool printing_ = false;
    std::FILE *out_ = stdout;
    std::vector<std::string> lines_;
};

} // namespace phone
