// The names in the host folders that the phone has looked into, as it found them: the phone's one
// memo of lookups. A lookup is answered from it without asking the host again.
//
// What it trusts: that nothing but the phone changes the names in a drive for as long as the memo
// lives, and that the phone tells it of every change it makes itself (or forgets it). The file
// system lets it live only while the phone is busy (see FileSystem), so a change made behind the
// phone's back is seen from the phone's next rest on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace phone {

// What a host entry is, as far as lookups care. Unknown until someone asks.
enum class EntryKind : uint8_t { Unknown, Folder, File, Link, Other };

EntryKind KindOfMode(unsigned mode);

class HostFolders {
    // Names are looked up as they stand in the caller's path, without a copy.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>{}(name);
        }
    };
    template <typename Value>
    using ByName = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;
    struct FoldedHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view name) const {
            return std::hash<std::u16string_view>{}(name);
        }
    };

  public:
    struct Folder;
    struct Entry {
        EntryKind kind = EntryKind::Unknown;
        // The listing of the sub-folder, once a lookup has gone into it.
        std::unique_ptr<Folder> folder;
    };
    // An entry under its host spelling.
    using Named = std::pair<const std::string, Entry>;

    struct Folder {
        ByName<Entry> entries;
        // Folded name -> the host names that fold to it, in byte order.
        std::unordered_map<std::u16string, std::vector<std::string>, FoldedHash, std::equal_to<>>
            folded;
    };

    // Drops everything remembered.
    void Forget();
    // How many folders are remembered.
    size_t size() const { return count_; }

    // The listing of drive `drive`'s own folder, the host folder `path`, read now when it is not
    // remembered; none when it cannot be read (the caller asks the host).
    Folder *Top(int drive, const std::string &path);
    // The listing of the sub-folder `entry` (found in a remembered folder, of kind Folder), with
    // `path` its host path, read now when needed; none as for Top.
    Folder *Enter(Named &entry, const std::string &path);
    // The entry that `name` means in `folder`: the exact spelling when it is there, else the
    // first one in byte order that differs only in letter case. Its kind may still be Unknown;
    // the caller that finds out sets it.
    Named *Find(Folder &folder, std::string_view name);

    // A folder a walk reached from its drive's own folder without a link: its host path and its
    // listing. Kept by the phone's spelling of the folder's path, up to its last backslash, so
    // that a lookup of a name in a folder it has walked to before costs no walk.
    struct Place {
        std::string host;
        Folder *folder = nullptr;
    };
    const Place *Walked(std::string_view phone_folder) const;
    void RememberWalk(std::string_view phone_folder, const std::string &host, Folder *folder);

    // The phone's own changes, made under the host spelling `name` in `folder`. A name removed
    // takes what was remembered below it along, and the walks (which may have gone through it).
    static void Added(Folder &folder, const std::string &name, EntryKind kind);
    void Removed(Folder &folder, const std::string &name);

  private:
    // The listing of the host folder `path`, or none when it cannot be read.
    std::unique_ptr<Folder> List(const std::string &path);
    size_t CountBelow(const Folder &folder) const;

    std::unordered_map<int, std::unique_ptr<Folder>> tops_;
    size_t count_ = 0;
    ByName<Place> walks_;
    std::u16string folding_; // a name being folded for a lookup, kept to save its allocation
};

} // namespace phone
