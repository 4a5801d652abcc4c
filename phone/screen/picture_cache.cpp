/*
 * Answers each request by first asking the host for the file's time, size and inode, and hands
 * back the kept picture while all three match the entry. Otherwise ReadPngFile decodes the file
 * again and the entry is overwritten. A counter stamped into the entry on each success orders
 * entries by last use. Pictures are shared, so one dropped here lives on while a caller holds it.
 */
#include "phone/screen/picture_cache.h"

#include "phone/screen/png_file.h"

#include <sys/stat.h>

namespace phone {

namespace {
// Icons of a few programs fit easily; past this the least recently used one goes.
constexpr size_t kMaximumEntries = 128;
} // namespace

std::shared_ptr<const Bitmap> PictureCache::Get(const std::string &host_path, std::string &error) {
    struct stat status {};
    if (host_path.empty() || ::stat(host_path.c_str(), &status) != 0) {
        entries_.erase(host_path);
        error = "no such file";
        return nullptr;
    }
    int64_t modified = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 +
                       static_cast<int64_t>(status.st_mtim.tv_nsec);
    auto found = entries_.find(host_path);
    if (found != entries_.end() && found->second.modified_ns == modified &&
        found->second.bytes == static_cast<int64_t>(status.st_size) &&
        found->second.inode == static_cast<uint64_t>(status.st_ino)) {
        found->second.last_use = ++uses_;
        return found->second.picture;
    }
    std::shared_ptr<const Bitmap> picture = ReadPngFile(host_path, error);
    if (!picture) {
        // The old picture no longer matches the file, so it goes too; failures are not kept, and
        // the next call tries again.
        if (found != entries_.end())
            entries_.erase(found);
        return nullptr;
    }
    // Only a new path needs room; a changed file reuses its own entry.
    if (found == entries_.end() && entries_.size() >= kMaximumEntries) {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->second.last_use < oldest->second.last_use)
                oldest = it;
        entries_.erase(oldest);
    }
    Entry &entry = entries_[host_path];
    entry.modified_ns = modified;
    entry.bytes = static_cast<int64_t>(status.st_size);
    entry.inode = static_cast<uint64_t>(status.st_ino);
    entry.last_use = ++uses_;
    entry.picture = picture;
    return picture;
}

} // namespace phone
