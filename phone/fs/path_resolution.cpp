/*
 * Turns a phone path into the host entry it names by walking from the drive's folder down one
 * component at a time. Both forms of Resolve end in the same steps: StartWalk picks the drive's
 * folder, Step takes one component, and Finish takes the last one and fills in the answer. While a
 * walk holds a memo listing, names are looked up there; once it has lost the listing, at a link or
 * an unreadable folder, each further step asks the host. ForgetLookups ends the life of the
 * listings, the remembered walks and the real drive paths together, so a pointer taken from the
 * memo must not be kept across it.
 */
#include "phone/fs/path_resolution.h"

#include "phone/kernel/kernel.h"
#include "phone/text/charset.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <sys/stat.h>

namespace phone {

std::optional<PhonePath> ParsePath(const std::string &path) {
    if (path.size() < 3 || path[0] < '0' || path[0] > '9' || path[1] != ':' || path[2] != '\\')
        return std::nullopt;
    PhonePath parsed;
    parsed.drive = path[0] - '0';
    parsed.components.reserve(8);
    const char *at = path.data() + 3;
    const char *end = path.data() + path.size();
    while (at < end) {
        const char *stop = static_cast<const char *>(std::memchr(at, '\\', end - at));
        if (stop == nullptr)
            stop = end;
        std::string_view component(at, static_cast<size_t>(stop - at));
        at = stop + 1;
        if (component.empty() || component == ".")
            continue;
        // Refused outright, not worked out: 0:\a\..\b yields nothing although it would stay on the
        // drive.
        if (component == "..")
            return std::nullopt;
        // Names are mostly plain ASCII, the same in both sets.
        bool ascii = std::all_of(component.begin(), component.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        std::string host = ascii ? std::string(component) : CharsetToUtf8(std::string(component));
        // A host separator inside a component would let one phone name reach another folder.
        if (host.find('/') != std::string::npos)
            return std::nullopt;
        parsed.components.push_back(std::move(host));
    }
    return parsed;
}

// Folds unit by unit, so the length stays the same. Two names count as equal only when both sides
// went through here.
std::u16string Folded(const std::u16string &text) {
    std::u16string folded = text;
    for (auto &character : folded)
        character = static_cast<char16_t>(FoldCase(character));
    return folded;
}

// A folder that cannot be opened gives an empty list, just like an empty folder.
std::vector<std::string> ListFolder(const std::string &folder) {
    std::vector<std::string> names;
    DIR *listing = opendir(folder.c_str());
    if (listing == nullptr)
        return names;
    while (dirent *entry = readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    closedir(listing);
    // The order of readdir is not defined; sorting makes the choice among names that differ only
    // in case the same each time.
    std::sort(names.begin(), names.end());
    return names;
}

std::string RealPath(const std::string &path) {
    char *resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return {};
    std::string result = resolved;
    std::free(resolved);
    return result;
}

bool Inside(const std::string &real, const std::string &real_drive) {
    if (real == real_drive)
        return true;
    // The test below would look for a second slash right after "/" and refuse /a.
    if (real_drive == "/")
        return true;
    // The slash after the prefix keeps siblings out: for /r/0, the path /r/0/a is inside and /r/01
    // is not.
    return real.size() > real_drive.size() && real.compare(0, real_drive.size(), real_drive) == 0 &&
           real[real_drive.size()] == '/';
}

// The kernel and the states are held by reference and must outlive the resolver; the root is
// copied into the drive folders.
PathResolver::PathResolver(const Kernel &kernel, const std::string &root,
                           const std::array<DriveState, kDriveCount> &states)
    : kernel_(kernel), states_(states) {
    for (int drive = 0; drive < kDriveCount; ++drive)
        drive_folders_[drive] = root + "/" + std::to_string(drive);
}

std::string PathResolver::EnsureDrive(int drive) {
    if (!ValidDrive(drive) || states_[drive] == DriveState::Absent)
        return {};
    std::string folder = DriveFolder(drive);
    struct stat status;
    if (stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return folder;
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    // The folder is looked at again instead of reading `failure`, so one that appeared in the
    // meantime is accepted, and a plain file of that name gives an empty result.
    if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return {};
    return folder;
}

void PathResolver::BeginAfresh() {
    ForgetLookups();
    // Within a job, BeginCall now keeps the memo until the kernel's count of rests moves on or the
    // memo grows too large.
    folders_rest_ = kernel_.rests();
}

void PathResolver::ForgetLookups() {
    ++generation_;
    folders_.Forget();
    for (auto &real : real_drives_)
        real.clear();
}

void PathResolver::ChangedByPhone(const Resolved &entry, Change change, EntryKind kind) {
    ++generation_;
    if (entry.listing == nullptr) {
        ForgetLookups();
        return;
    }
    // Skips the slash after the parent: with host /r/0/A/b.txt and parent_length 6, the name is
    // b.txt. A drive's root has no listing and so never gets here.
    std::string name = entry.host.substr(entry.parent_length + 1);
    if (change == Change::Created)
        HostFolders::Added(*entry.listing, name, kind);
    else
        folders_.Removed(*entry.listing, name);
}

std::optional<std::pair<std::string, EntryKind>> PathResolver::FindOnHost(const std::string &folder,
                                                                          std::string_view name) {
    struct stat status;
    std::string exact = folder + "/";
    exact += name;
    // lstat, so that a link is reported as a link and Step can check where it leads.
    if (lstat(exact.c_str(), &status) == 0)
        return std::make_pair(std::string(name), KindOfMode(status.st_mode));
    std::u16string wanted = Folded(Utf8ToUtf16(std::string(name)));
    // A candidate that vanished since the listing fails lstat, and the next match is tried.
    for (const auto &candidate : ListFolder(folder))
        if (Folded(Utf8ToUtf16(candidate)) == wanted &&
            lstat((folder + "/" + candidate).c_str(), &status) == 0)
            return std::make_pair(candidate, KindOfMode(status.st_mode));
    return std::nullopt;
}

std::optional<PathResolver::Walk> PathResolver::StartWalk(int drive) {
    if (!ValidDrive(drive) || states_[drive] == DriveState::Absent)
        return std::nullopt;
    const std::string &folder = drive_folders_[drive];
    // A drive folder that can be listed is there; any other is made when missing.
    HostFolders::Folder *listed = folders_.Top(drive, folder);
    if (listed == nullptr) {
        if (EnsureDrive(drive).empty())
            return std::nullopt;
        listed = folders_.Top(drive, folder);
    }
    // Found once and kept until the memo is dropped. Without it no link could be checked, so the
    // walk is refused when it stays empty.
    if (real_drives_[drive].empty())
        real_drives_[drive] = RealPath(folder);
    if (real_drives_[drive].empty())
        return std::nullopt;
    Walk walk;
    walk.drive = drive;
    walk.host = folder;
    walk.listed = listed;
    walk.real_drive = &real_drives_[drive];
    return walk;
}

// True does not mean found: a missing component is still appended, so that the caller gets a path
// to create. False is kept for a link that is refused.
bool PathResolver::Step(Walk &walk, std::string_view component, bool last) {
    walk.host += '/';
    // Nothing can lie below a missing entry or a file, so the rest is appended as given: after a
    // missing New, a.txt gives /r/0/New/a.txt.
    if (!walk.found || walk.kind != EntryKind::Folder) {
        walk.found = false;
        walk.host += component;
        return true;
    }
    if (HostFolders::Folder *listed = walk.listed) {
        HostFolders::Named *entry = folders_.Find(*listed, component);
        // Cleared first, and set again only for a folder that the walk goes on into; a stale
        // listing would answer for the wrong folder.
        walk.listed = nullptr;
        if (entry != nullptr) {
            walk.host += entry->first;
            if (entry->second.kind == EntryKind::Unknown) {
                struct stat status;
                if (lstat(walk.host.c_str(), &status) == 0)
                    entry->second.kind = KindOfMode(status.st_mode);
            }
            walk.kind = entry->second.kind;
            if (walk.kind == EntryKind::Folder && !last)
                walk.listed = folders_.Enter(*entry, walk.host);
        }
        // A name that is listed but whose lstat failed keeps the kind Unknown and counts as not
        // found.
        walk.found = entry != nullptr && walk.kind != EntryKind::Unknown;
    } else {
        std::string folder = walk.host;
        folder.pop_back();
        auto entry = FindOnHost(folder, component);
        if (entry) {
            walk.host += entry->first;
            walk.kind = entry->second;
        }
        walk.found = entry.has_value();
    }
    if (!walk.found) {
        // The host still ends in the slash only when no spelling was appended above; this avoids
        // adding the name twice.
        if (walk.host.back() == '/')
            walk.host += component;
        return true;
    }
    if (walk.kind == EntryKind::Link) {
        // A dangling link is refused too: creating through it would write wherever it
        // points.
        std::string real = RealPath(walk.host);
        struct stat status;
        if (real.empty() || !Inside(real, *walk.real_drive) || stat(real.c_str(), &status) != 0)
            return false;
        walk.kind = KindOfMode(status.st_mode);
        // Past a link the host paths name other folders than the ones remembered, and the
        // link may come to point elsewhere: what lies behind it is asked of the host.
        walk.listed = nullptr;
    }
    return true;
}

bool PathResolver::Finish(Walk &walk, std::string_view name, Resolved &result) {
    result.drive = walk.drive;
    // The parent's length, existence and listing are taken before Step, which lengthens the host
    // and clears the listing.
    result.parent_length = walk.host.size();
    result.given_name.assign(name);
    result.parent_exists = walk.found && walk.kind == EntryKind::Folder;
    result.listing = result.parent_exists ? walk.listed : nullptr;
    result.is_root = false;
    if (!Step(walk, name, true))
        return false;
    // Swapped, so that both keep their room for the next lookup.
    result.host.swap(walk.host);
    result.exists = walk.found;
    result.kind = walk.found ? walk.kind : EntryKind::Unknown;
    return true;
}

std::optional<Resolved> PathResolver::Resolve(const PhonePath &path) {
    auto walk = StartWalk(path.drive);
    if (!walk)
        return std::nullopt;
    Resolved result;
    if (path.components.empty()) {
        result.drive = path.drive;
        result.host = std::move(walk->host);
        result.parent_length = result.host.size();
        result.is_root = true;
        result.parent_exists = true;
        result.exists = true;
        result.kind = EntryKind::Folder;
        return result;
    }
    // Stops before the last component, which Finish takes: for a\b\c, a and b are stepped through
    // here.
    for (size_t i = 0; i + 1 < path.components.size(); ++i)
        if (!Step(*walk, path.components[i], false))
            return std::nullopt;
    if (!Finish(*walk, path.components.back(), result))
        return std::nullopt;
    return result;
}

bool PathResolver::WalkToFolder(std::string_view folder, Walk &walk) {
    if (const HostFolders::Place *place = folders_.Walked(folder)) {
        // The first character is a digit, since only folders that ParsePath accepted are
        // remembered.
        walk.drive = folder[0] - '0';
        walk.host.assign(place->host);
        // Already filled, because the walk that was remembered went through StartWalk, and
        // ForgetLookups clears both together.
        walk.real_drive = &real_drives_[walk.drive];
        walk.listed = place->folder;
        walk.kind = EntryKind::Folder;
        walk.found = true;
        return true;
    }
    auto parsed = ParsePath(std::string(folder));
    if (!parsed)
        return false;
    auto started = StartWalk(parsed->drive);
    if (!started)
        return false;
    walk = std::move(*started);
    for (const auto &component : parsed->components)
        if (!Step(walk, component, false))
            return false;
    // A missing folder, or one reached through a link, is not remembered but still returns true;
    // Finish then reports whether the parent exists.
    if (walk.found && walk.kind == EntryKind::Folder && walk.listed != nullptr)
        folders_.RememberWalk(folder, walk.host, walk.listed);
    return true;
}
const Resolved *PathResolver::Resolve(const std::string &phone_path) {
    // A program asks for names in the same few folders again and again: a plain last name
    // is looked up in the walk to its folder, which is remembered. Anything else ("." or
    // "..", letters the host spells otherwise, a drive's root) goes the whole way.
    size_t end = phone_path.size();
    while (end > 3 && phone_path[end - 1] == '\\')
        --end;
    size_t split = end > 3 ? phone_path.rfind('\\', end - 1) : std::string::npos;
    std::string_view name;
    // For 0:\a\b.txt the split is at 4, giving the name b.txt and the folder 0:\a\. For 0:\b it is
    // at 2, the least that leaves a whole drive prefix.
    if (split != std::string::npos && split >= 2)
        name = std::string_view(phone_path).substr(split + 1, end - split - 1);
    bool plain = !name.empty() && name != "." && name != ".." &&
                 std::all_of(name.begin(), name.end(), [](char c) {
                     return static_cast<unsigned char>(c) < 0x80 && c != '/';
                 });
    if (!plain) {
        auto parsed = ParsePath(phone_path);
        if (!parsed)
            return nullptr;
        auto whole = Resolve(*parsed);
        if (!whole)
            return nullptr;
        answer_ = std::move(*whole);
        return &answer_;
    }
    // The folder part may still hold "." or letters beyond ASCII, or be malformed; ParsePath deals
    // with that when the walk is not remembered.
    if (!WalkToFolder(std::string_view(phone_path).substr(0, split + 1), walk_))
        return nullptr;
    if (!Finish(walk_, name, answer_))
        return nullptr;
    return &answer_;
}

} // namespace phone
