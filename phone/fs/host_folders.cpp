/*
 * Reads host folders into a tree of listings, one level at a time, and finds names in them
 * whatever their letter case. Top gives a drive's root listing, Find picks an entry in a listing,
 * and Enter reads the level below that entry. Added and Removed keep a listing's two maps in step.
 * Remembered walks hold bare pointers into the tree, so they have to be dropped whenever listings
 * are destroyed.
 */
#include "phone/fs/host_folders.h"

#include "phone/text/charset.h"

#include <algorithm>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace phone {

namespace {

void Fold(std::string_view name, std::u16string &folded) {
    if (std::all_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        // Plain ASCII, the usual name, needs no decoding.
        folded.resize(name.size());
        for (size_t i = 0; i < name.size(); ++i)
            folded[i] = static_cast<char16_t>(FoldCase(static_cast<unsigned char>(name[i])));
        return;
    }
    folded = Utf8ToUtf16(std::string(name));
    for (auto &character : folded)
        character = static_cast<char16_t>(FoldCase(character));
}

std::u16string Folded(std::string_view name) {
    std::u16string folded;
    Fold(name, folded);
    return folded;
}

// A link is reported as a link, not as what it points to; Unknown covers host file systems that
// give no type in their listings.
EntryKind KindOfDirectoryEntry(unsigned char type) {
    switch (type) {
    case DT_DIR:
        return EntryKind::Folder;
    case DT_REG:
        return EntryKind::File;
    case DT_LNK:
        return EntryKind::Link;
    case DT_UNKNOWN:
        return EntryKind::Unknown;
    default:
        return EntryKind::Other;
    }
}

} // namespace

EntryKind KindOfMode(unsigned mode) {
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISLNK(mode))
        return EntryKind::Link;
    return EntryKind::Other;
}

// The walks point into the listings that `tops_` owns, so both go together.
void HostFolders::Forget() {
    walks_.clear();
    tops_.clear();
    count_ = 0;
}

const HostFolders::Place *HostFolders::Walked(std::string_view phone_folder) const {
    auto found = walks_.find(phone_folder);
    return found == walks_.end() ? nullptr : &found->second;
}

// A folder already remembered keeps its first place.
void HostFolders::RememberWalk(std::string_view phone_folder, const std::string &host,
                               Folder *folder) {
    walks_.try_emplace(std::string(phone_folder), Place{host, folder});
}

// An unreadable folder is not counted, and since its slot stays null, the next Top or Enter tries
// again.
std::unique_ptr<HostFolders::Folder> HostFolders::List(const std::string &path) {
    DIR *listing = opendir(path.c_str());
    if (listing == nullptr)
        return nullptr;
    auto folder = std::make_unique<Folder>();
    while (dirent *entry = readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            Added(*folder, entry->d_name, KindOfDirectoryEntry(entry->d_type));
    }
    closedir(listing);
    ++count_;
    return folder;
}

HostFolders::Folder *HostFolders::Top(int drive, const std::string &path) {
    auto &top = tops_[drive];
    if (!top)
        top = List(path);
    return top.get();
}

HostFolders::Folder *HostFolders::Enter(Named &entry, const std::string &path) {
    if (!entry.second.folder)
        entry.second.folder = List(path);
    return entry.second.folder.get();
}

HostFolders::Named *HostFolders::Find(Folder &folder, std::string_view name) {
    auto exact = folder.entries.find(name);
    if (exact != folder.entries.end())
        return &*exact;
    Fold(name, folding_);
    auto group = folder.folded.find(std::u16string_view(folding_));
    if (group == folder.folded.end() || group->second.empty())
        return nullptr;
    // The group is sorted, so with README and Readme present, a lookup of "readme" gives README
    // ('E' is 0x45, 'e' 0x65).
    auto first = folder.entries.find(group->second.front());
    return first == folder.entries.end() ? nullptr : &*first;
}

// A name already listed only changes its kind: its sub-listing stays and the folded group gets no
// duplicate.
void HostFolders::Added(Folder &folder, const std::string &name, EntryKind kind) {
    auto [entry, fresh] = folder.entries.try_emplace(name);
    entry->second.kind = kind;
    if (!fresh)
        return;
    auto &group = folder.folded[Folded(name)];
    group.insert(std::lower_bound(group.begin(), group.end(), name), name);
}

// Counts the folder itself too: one with two listed sub-folders gives 3.
size_t HostFolders::CountBelow(const Folder &folder) const {
    size_t count = 1;
    for (const auto &[name, entry] : folder.entries)
        if (entry.folder)
            count += CountBelow(*entry.folder);
    return count;
}

// `name` must not refer to the entry's own key, as it is read again after the erase.
void HostFolders::Removed(Folder &folder, const std::string &name) {
    auto found = folder.entries.find(name);
    if (found == folder.entries.end())
        return;
    if (found->second.folder) {
        // Counted before the erase below, which destroys the whole subtree.
        count_ -= CountBelow(*found->second.folder);
        walks_.clear();
    }
    folder.entries.erase(found);
    auto group = folder.folded.find(Folded(name));
    if (group == folder.folded.end())
        return;
    auto &names = group->second;
    // The binary search relies on the order Added keeps.
    auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at != names.end() && *at == name)
        names.erase(at);
    if (names.empty())
        folder.folded.erase(group);
}

} // namespace phone
