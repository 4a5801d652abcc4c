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
    // The picture at the host path, or null with the reason. The file is looked at every time
    // (its time, size and inode); it is decoded again only when one of them changed.
    std::shared_ptr<const Bitmap> Get(const std::string &host_path, std::string &error);
    size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        int64_t modified_ns = 0;
        int64_t bytes = 0;
        uint64_t inode = 0;
        uint64_t last_use = 0;
        std::shared_ptr<const Bitmap> picture;
    };
    std::map<std::string, Entry> entries_;
    uint64_t uses_ = 0;
};

} // namespace phone
