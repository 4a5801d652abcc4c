// Decoded pictures by host path. A picture is decoded again when its file changes (another
// modification time or size), so a program that rewrites its icons sees the new ones.
#pragma once

#include "phone/screen/bitmap.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace phone {

class PictureCache {
  public:
    // The picture at the host path, or null with the reason. Within one `moment` (one step of
    // the phone) a path is looked at once: a painter asks for its icon's width, height and
    // pixels in a row, after every message.
    std::shared_ptr<const Bitmap> Get(const std::string &host_path, uint64_t moment,
                                      std::string &error);
    // A moment that never repeats: the file is looked at every time.
    static constexpr uint64_t kNoMoment = UINT64_MAX;
    size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        int64_t modified_ns = 0;
        int64_t bytes = 0;
        uint64_t inode = 0;
        uint64_t last_use = 0;
        std::shared_ptr<const Bitmap> picture;
    };
    std::shared_ptr<const Bitmap> Look(const std::string &host_path, std::string &error);
    struct Answer {
        std::shared_ptr<const Bitmap> picture;
        std::string error;
    };
    std::map<std::string, Entry> entries_;
    uint64_t answers_moment_ = kNoMoment;
    std::map<std::string, Answer> answers_;
    uint64_t uses_ = 0;
};

} // namespace phone
