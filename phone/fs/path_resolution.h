// From a phone path to the host entry it names: the drives' folders, the walk down the components
// (case-insensitive, refusing what leaves the drive), and when the memo of lookups that the walk
// is answered from may be trusted (see phone/fs/host_folders.h for the memo itself).
#pragma once

#include "phone/fs/host_folders.h"
#include "phone/kernel/kernel.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace phone {

enum class DriveState { Present, Absent, ReadOnly };

constexpr int kDriveCount = 10;

inline bool ValidDrive(int drive) {
    return drive >= 0 && drive < kDriveCount;
}

// A phone path taken apart: the drive and the components as host names (UTF-8), in the case
// the caller gave.
struct PhonePath {
    int drive = -1;
    std::vector<std::string> components;
};

// Nothing when the path is malformed, names ".." or holds a host separator in a component.
std::optional<PhonePath> ParsePath(const std::string &path);

std::u16string Folded(const std::u16string &text);
// The names in a host folder, without "." and "..", in byte order.
std::vector<std::string> ListFolder(const std::string &folder);
// The host's real path of `path`, links resolved; empty when there is none.
std::string RealPath(const std::string &path);
// Whether the real path `real` lies in (or is) the real drive folder `real_drive`.
bool Inside(const std::string &real, const std::string &real_drive);

// A phone path matched against the host: where it is, and how much of it exists.
struct Resolved {
    int drive = -1;
    std::string host;         // the entry, in the host's spelling where it exists
    size_t parent_length = 0; // of the start of `host` that names the folder holding it
    std::string given_name;   // the last component as the caller spelt it
    bool exists = false;      // every component was found
    bool parent_exists = false;
    bool is_root = false;
    EntryKind kind = EntryKind::Unknown; // of the entry (links followed) when it exists
    // The memo's listing of the folder that holds the entry, when the walk to it passed no link;
    // good until the service that asked returns.
    HostFolders::Folder *listing = nullptr;
};

class PathResolver {
  public:
    // Drive N lies in ROOT/N; `states` are the file system's, read at every walk.
    PathResolver(const Kernel &kernel, const std::string &root,
                 const std::array<DriveState, kDriveCount> &states);

    const std::string &DriveFolder(int drive) const { return drive_folders_[drive]; }
    // The drive's folder, made when missing; empty when the drive is absent or cannot be made.
    std::string EnsureDrive(int drive);

    // Called first by every service that looks a name up. What the memo holds is taken as true
    // only while the phone is busy, in the work the kernel runs between two of its rests: a call
    // from outside that work (a test, a script command), or the first one after the phone
    // waited, looks at the host afresh. So a change made behind the phone's back while it waited
    // or between its runs, when a test or a person at the host changes a card, is seen by the
    // next lookup.
    void BeginCall() {
        // Asked several times per unit of work (a picture drawn after every message): the memo
        // kept costs these comparisons, not a call.
        if (kernel_.InJob() && kernel_.rests() == folders_rest_ && folders_.size() <= kMostFolders)
            return;
        BeginAfresh();
    }

    // Grows with every change of what a lookup may answer (see FileSystem::LookupGeneration).
    uint64_t generation() const { return generation_; }
    // A file's bytes may have changed, though no name did.
    void FileChanged() { ++generation_; }

    // The one place where what the memo holds is dropped whole.
    void ForgetLookups();

    enum class Change { Created, Removed };
    // Every change the phone makes to the names on a drive comes here: the memo takes it in when
    // it holds the folder of the name (reached without a link, since a folder behind a link may
    // also be remembered under its own path), and forgets everything otherwise.
    void ChangedByPhone(const Resolved &entry, Change change, EntryKind kind = EntryKind::Unknown);

    // Nothing when the drive is absent or the path leaves the drive.
    std::optional<Resolved> Resolve(const PhonePath &path);
    // The entry a phone path names, good until the next lookup; none when the path is
    // malformed, the drive absent or the path leaves the drive.
    const Resolved *Resolve(const std::string &phone_path);

  private:
    // Where a walk down a phone path has got to.
    struct Walk {
        int drive = -1;
        std::string host; // in the host's spelling as far as it was found
        const std::string *real_drive = nullptr;
        // The memo's listing of `host` while it is a folder reached without a link.
        HostFolders::Folder *listed = nullptr;
        EntryKind kind = EntryKind::Folder;
        bool found = true;
    };

    // The entry that `name` means in the host folder `folder`, asked of the host: the exact
    // spelling when it is there, else the first one (in byte order) that differs only in
    // letter case.
    static std::optional<std::pair<std::string, EntryKind>> FindOnHost(const std::string &folder,
                                                                       std::string_view name);
    // The memo dropped at a call that may not trust it.
    void BeginAfresh();
    // A walk at the drive's own folder; none when the drive is absent or has no folder.
    std::optional<Walk> StartWalk(int drive);
    // The walk one component further (the last one is only looked up, not listed); false when
    // the path leaves the drive.
    bool Step(Walk &walk, std::string_view component, bool last);
    // The entry `walk` has reached the folder of, through its last component `name`.
    bool Finish(Walk &walk, std::string_view name, Resolved &result);
    // The walk to the folder part `folder` of a phone path (up to and with its last backslash);
    // false when there is none.
    bool WalkToFolder(std::string_view folder, Walk &walk);

    const Kernel &kernel_;
    const std::array<DriveState, kDriveCount> &states_;
    // Each drive's folder on the host.
    std::array<std::string, kDriveCount> drive_folders_;
    // The memo of lookups, and the rest of the kernel it was begun after.
    HostFolders folders_;
    uint64_t folders_rest_ = 0;
    // Enough for the folders a busy phone walks; past it everything is found again.
    static constexpr size_t kMostFolders = 512;
    // The drives' real paths, found once per memo, to tell links that leave a drive.
    std::array<std::string, kDriveCount> real_drives_;
    uint64_t generation_ = 1;
    // Kept from lookup to lookup for the room their texts have grown.
    Walk walk_;
    Resolved answer_;
};

} // namespace phone
