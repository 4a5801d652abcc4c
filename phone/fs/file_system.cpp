#include "phone/fs/file_system.h"

#include "phone/fs/host_folders.h"

#include "phone/kernel/kernel.h"
#include "phone/kernel/trace.h"
#include "phone/text/charset.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace phone {

namespace {

constexpr int kDriveCount = 10;
constexpr uint64_t kLargestFreeSpace = 0x7FFFFFFF;

void Report(unsigned *err, unsigned code) {
    if (err != nullptr)
        *err = code;
}

int Fail(unsigned *err, unsigned code) {
    Report(err, code);
    return -1;
}

unsigned ErrorOfHost(int host_error) {
    switch (host_error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return FILE_ERROR_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EINVAL:
    case EBUSY:
        return FILE_ERROR_DENIED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FILE_ERROR_NO_SPACE;
    case EEXIST:
        return FILE_ERROR_EXISTS;
    case ENOTEMPTY:
        return FILE_ERROR_NOT_EMPTY;
    default:
        return FILE_ERROR_IO;
    }
}

bool ValidDrive(int drive) {
    return drive >= 0 && drive < kDriveCount;
}

// A phone path taken apart: the drive and the components as host names (UTF-8), in the case
// the caller gave.
struct PhonePath {
    int drive = -1;
    std::vector<std::string> components;
};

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

std::u16string Folded(const std::u16string &text) {
    std::u16string folded = text;
    for (auto &character : folded)
        character = static_cast<char16_t>(FoldCase(character));
    return folded;
}

// The phone's spelling of a host name, or nothing when the 8-bit set cannot hold it, or when
// it could not be named in a phone path or a search entry.
std::optional<std::string> PhoneNameOf(const std::string &host_name) {
    std::string name;
    for (char16_t character : Utf8ToUtf16(host_name)) {
        int byte = UnicodeToCharset(character);
        if (byte <= 0 || byte == '\\')
            return std::nullopt;
        name.push_back(static_cast<char>(byte));
    }
    if (name.size() >= sizeof(DIR_ENTRY::file_name))
        return std::nullopt;
    return name;
}

// '*' matches any run of characters, '?' any one; the rest compares without letter case.
bool MatchesPattern(const std::u16string &pattern, const std::u16string &name) {
    size_t p = 0, n = 0, star = std::u16string::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = n;
        } else if (star != std::u16string::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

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
    if (real_drive == "/")
        return true;
    return real.size() > real_drive.size() && real.compare(0, real_drive.size(), real_drive) == 0 &&
           real[real_drive.size()] == '/';
}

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

struct OpenFile {
    int descriptor = -1;
    int drive = -1;
    unsigned access = FILE_ACCESS_READ;
    std::string host;
    // Written by the program, not yet handed to the host: a download writes a few kilobytes per
    // event, the host gets them in large writes.
    std::vector<char> pending;
    // How much the handle holds back before it writes; grows while the program keeps writing.
    size_t behind = 0;
    // The host's error for held-back bytes it refused, which were reported written when they
    // were taken: the next write, flush or close of the handle says so.
    int deferred_error = 0;
};

// What a handle holds back before it writes to the host: at first, and at most. A file written
// block after block gets a larger share, so the host is asked less often; all handles together
// stay within a budget. Writes of the first size or more go to the host at once.
constexpr size_t kWriteBehind = 64 * 1024;
constexpr size_t kLargestWriteBehind = 1024 * 1024;
constexpr size_t kWriteBehindBudget = 4 * 1024 * 1024;

struct FoundEntry {
    std::string name; // phone spelling
    uint32_t size = 0;
    uint32_t attributes = 0;
};

struct Search {
    std::string folder_name;
    std::vector<FoundEntry> entries;
    size_t next = 0;
};

uint32_t ClampedSize(off_t size) {
    // Compared as 64-bit: where off_t is 32 bits wide, UINT32_MAX cast to it would be -1.
    return static_cast<int64_t>(size) > int64_t{UINT32_MAX} ? UINT32_MAX
                                                            : static_cast<uint32_t>(size);
}

std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

} // namespace

struct FileSystem::Impl {
    explicit Impl(const Kernel &running) : kernel(running) {}

    const Kernel &kernel;
    std::string root;
    std::array<DriveState, kDriveCount> states{};
    std::array<std::optional<uint64_t>, kDriveCount> quotas{};
    // Bytes in the drive's files, kept only while a quota is set: measured once, then advanced
    // by each write, and measured again after anything that can shrink it.
    std::array<uint64_t, kDriveCount> used{};
    std::array<bool, kDriveCount> used_stale{};
    std::vector<std::optional<OpenFile>> handles;
    // Searches by the pointer handed out in DIR_ENTRY::handle. A program may pass an entry it
    // never started, whose handle is whatever was on its stack, so a handle is only trusted when
    // it is found here.
    std::unordered_map<void *, std::unique_ptr<Search>> searches;

    // Each drive's folder on the host.
    std::array<std::string, kDriveCount> drive_folders;
    const std::string &DriveFolder(int drive) const { return drive_folders[drive]; }

    // The drive's folder, made when missing; empty when the drive is absent or cannot be made.
    std::string EnsureDrive(int drive) {
        if (!ValidDrive(drive) || states[drive] == DriveState::Absent)
            return {};
        std::string folder = DriveFolder(drive);
        struct stat status;
        if (stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            return folder;
        std::error_code failure;
        std::filesystem::create_directories(folder, failure);
        if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            return {};
        return folder;
    }

    // The memo of lookups, and the rest of the kernel it was begun after.
    HostFolders folders;
    uint64_t folders_rest = 0;
    // Enough for the folders a busy phone walks; past it everything is found again.
    static constexpr size_t kMostFolders = 512;
    // The drives' real paths, found once per memo, to tell links that leave a drive.
    std::array<std::string, kDriveCount> real_drives;

    // Called first by every service that looks a name up. What the memo holds is taken as true
    // only while the phone is busy, in the work the kernel runs between two of its rests: a call
    // from outside that work (a test, a script command), or the first one after the phone
    // waited, looks at the host afresh. So a change made behind the phone's back while it waited
    // or between its runs, when a test or a person at the host changes a card, is seen by the
    // next lookup.
    void BeginCall() {
        uint64_t rest = kernel.rests();
        if (kernel.InJob() && rest == folders_rest && folders.size() <= kMostFolders)
            return;
        ForgetLookups();
        folders_rest = rest;
    }

    // Grows with every change of what a lookup may answer (see LookupGeneration).
    uint64_t generation = 1;

    // The one place where what the memo holds is dropped whole.
    void ForgetLookups() {
        ++generation;
        folders.Forget();
        for (auto &real : real_drives)
            real.clear();
    }

    enum class Change { Created, Removed };
    // Every change the phone makes to the names on a drive comes here: the memo takes it in when
    // it holds the folder of the name (reached without a link, since a folder behind a link may
    // also be remembered under its own path), and forgets everything otherwise.
    void ChangedByPhone(const Resolved &entry, Change change, EntryKind kind = EntryKind::Unknown) {
        ++generation;
        if (entry.listing == nullptr) {
            ForgetLookups();
            return;
        }
        std::string name = entry.host.substr(entry.parent_length + 1);
        if (change == Change::Created)
            HostFolders::Added(*entry.listing, name, kind);
        else
            folders.Removed(*entry.listing, name);
    }

    // The entry that `name` means in the host folder `folder`, asked of the host: the exact
    // spelling when it is there, else the first one (in byte order) that differs only in
    // letter case.
    static std::optional<std::pair<std::string, EntryKind>> FindOnHost(const std::string &folder,
                                                                       std::string_view name) {
        struct stat status;
        std::string exact = folder + "/";
        exact += name;
        if (lstat(exact.c_str(), &status) == 0)
            return std::make_pair(std::string(name), KindOfMode(status.st_mode));
        std::u16string wanted = Folded(Utf8ToUtf16(std::string(name)));
        for (const auto &candidate : ListFolder(folder))
            if (Folded(Utf8ToUtf16(candidate)) == wanted &&
                lstat((folder + "/" + candidate).c_str(), &status) == 0)
                return std::make_pair(candidate, KindOfMode(status.st_mode));
        return std::nullopt;
    }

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

    // A walk at the drive's own folder; none when the drive is absent or has no folder.
    std::optional<Walk> StartWalk(int drive) {
        if (!ValidDrive(drive) || states[drive] == DriveState::Absent)
            return std::nullopt;
        const std::string &folder = drive_folders[drive];
        // A drive folder that can be listed is there; any other is made when missing.
        HostFolders::Folder *listed = folders.Top(drive, folder);
        if (listed == nullptr) {
            if (EnsureDrive(drive).empty())
                return std::nullopt;
            listed = folders.Top(drive, folder);
        }
        if (real_drives[drive].empty())
            real_drives[drive] = RealPath(folder);
        if (real_drives[drive].empty())
            return std::nullopt;
        Walk walk;
        walk.drive = drive;
        walk.host = folder;
        walk.listed = listed;
        walk.real_drive = &real_drives[drive];
        return walk;
    }

    // The walk one component further (the last one is only looked up, not listed); false when
    // the path leaves the drive.
    bool Step(Walk &walk, std::string_view component, bool last) {
        walk.host += '/';
        if (!walk.found || walk.kind != EntryKind::Folder) {
            walk.found = false;
            walk.host += component;
            return true;
        }
        if (HostFolders::Folder *listed = walk.listed) {
            HostFolders::Named *entry = folders.Find(*listed, component);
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
                    walk.listed = folders.Enter(*entry, walk.host);
            }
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

    // The entry `walk` has reached the folder of, through its last component `name`.
    bool Finish(Walk &walk, std::string_view name, Resolved &result) {
        result.drive = walk.drive;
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

    // Nothing when the drive is absent or the path leaves the drive.
    std::optional<Resolved> Resolve(const PhonePath &path) {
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
        for (size_t i = 0; i + 1 < path.components.size(); ++i)
            if (!Step(*walk, path.components[i], false))
                return std::nullopt;
        if (!Finish(*walk, path.components.back(), result))
            return std::nullopt;
        return result;
    }

    // The walk to the folder part `folder` of a phone path (up to and with its last backslash);
    // false when there is none.
    bool WalkToFolder(std::string_view folder, Walk &walk) {
        if (const HostFolders::Place *place = folders.Walked(folder)) {
            walk.drive = folder[0] - '0';
            walk.host.assign(place->host);
            walk.real_drive = &real_drives[walk.drive];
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
        if (walk.found && walk.kind == EntryKind::Folder && walk.listed != nullptr)
            folders.RememberWalk(folder, walk.host, walk.listed);
        return true;
    }
    // Kept from lookup to lookup for the room their texts have grown.
    Walk walk_;
    Resolved answer_;

    // The entry a phone path names, good until the next lookup; none when the path is
    // malformed, the drive absent or the path leaves the drive.
    const Resolved *Resolve(const std::string &phone_path) {
        // A program asks for names in the same few folders again and again: a plain last name
        // is looked up in the walk to its folder, which is remembered. Anything else ("." or
        // "..", letters the host spells otherwise, a drive's root) goes the whole way.
        size_t end = phone_path.size();
        while (end > 3 && phone_path[end - 1] == '\\')
            --end;
        size_t split = end > 3 ? phone_path.rfind('\\', end - 1) : std::string::npos;
        std::string_view name;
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
        if (!WalkToFolder(std::string_view(phone_path).substr(0, split + 1), walk_))
            return nullptr;
        if (!Finish(walk_, name, answer_))
            return nullptr;
        return &answer_;
    }

    size_t dirty_handles = 0;
    size_t behind_total = 0; // the hold-back shares of every open handle together

    // Hands what the handle holds back to the host. A refusal is kept for the handle's next
    // write, flush or close, whoever asked for the bytes to go.
    void WritePending(OpenFile &file) {
        if (file.pending.empty())
            return;
        size_t done = 0;
        int error = 0;
        while (done < file.pending.size()) {
            ssize_t count =
                ::write(file.descriptor, file.pending.data() + done, file.pending.size() - done);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                error = count < 0 ? errno : ENOSPC;
                break;
            }
            done += static_cast<size_t>(count);
        }
        file.pending.clear();
        --dirty_handles;
        if (error != 0 && file.deferred_error == 0)
            file.deferred_error = error;
    }
    // What is held back goes to the host; the host's error for it or for anything held back
    // before, which is then reported, or 0.
    int WriteOutPending(OpenFile &file) {
        WritePending(file);
        int error = file.deferred_error;
        file.deferred_error = 0;
        return error;
    }
    // Before anything that looks at files by name: what is held back goes to the host first.
    void WriteAllPending() {
        if (dirty_handles == 0)
            return;
        for (auto &handle : handles)
            if (handle && !handle->pending.empty())
                WritePending(*handle);
    }
    void WritePendingFor(const std::string &host) {
        if (dirty_handles == 0)
            return;
        for (auto &handle : handles)
            if (handle && !handle->pending.empty() && handle->host == host)
                WritePending(*handle);
    }

    OpenFile *File(int handle) {
        if (handle < 0 || static_cast<size_t>(handle) >= handles.size() || !handles[handle])
            return nullptr;
        return &*handles[handle];
    }

    int AddHandle(OpenFile file) {
        for (size_t i = 0; i < handles.size(); ++i)
            if (!handles[i]) {
                handles[i] = file;
                return static_cast<int>(i);
            }
        handles.push_back(file);
        return static_cast<int>(handles.size() - 1);
    }

    void MarkUsageStale(int drive) {
        if (ValidDrive(drive))
            used_stale[drive] = true;
    }

    uint64_t Used(int drive) {
        if (used_stale[drive]) {
            used[drive] = Measure(DriveFolder(drive));
            used_stale[drive] = false;
        }
        return used[drive];
    }

    static uint64_t Measure(const std::string &folder) {
        namespace fs = std::filesystem;
        uint64_t total = 0;
        std::error_code failure;
        // Links are not followed: what they point at is counted where it lies, if on the drive.
        for (fs::recursive_directory_iterator it(folder, failure), end; !failure && it != end;
             it.increment(failure)) {
            std::error_code entry_failure;
            if (fs::is_regular_file(it->symlink_status(entry_failure)) && !entry_failure) {
                uintmax_t size = it->file_size(entry_failure);
                if (!entry_failure)
                    total += size;
            }
        }
        return total;
    }

    Search *FindSearch(const DIR_ENTRY *entry) {
        if (entry == nullptr)
            return nullptr;
        auto found = searches.find(entry->handle);
        return found == searches.end() ? nullptr : found->second.get();
    }

    static bool FillNext(Search &search, DIR_ENTRY *entry) {
        if (search.next >= search.entries.size())
            return false;
        const FoundEntry &found = search.entries[search.next++];
        std::snprintf(entry->folder_name, sizeof entry->folder_name, "%s",
                      search.folder_name.c_str());
        std::snprintf(entry->file_name, sizeof entry->file_name, "%s", found.name.c_str());
        entry->file_size = found.size;
        entry->file_attr = found.attributes;
        return true;
    }
};

FileSystem::FileSystem(std::string root, Trace &trace, const Kernel &kernel)
    : root_(std::move(root)), trace_(trace), impl_(std::make_unique<Impl>(kernel)) {
    impl_->root = root_;
    for (int drive = 0; drive < kDriveCount; ++drive)
        impl_->drive_folders[drive] = root_ + "/" + std::to_string(drive);
    impl_->states.fill(DriveState::Absent);
    impl_->states[0] = DriveState::Present;
    impl_->states[4] = DriveState::Present;
    impl_->used_stale.fill(true);
}

FileSystem::~FileSystem() {
    impl_->WriteAllPending();
    for (auto &file : impl_->handles)
        if (file)
            ::close(file->descriptor);
}

void FileSystem::SetDriveState(int drive, DriveState state) {
    impl_->WriteAllPending();
    // A card taken out may come back with anything on it.
    impl_->ForgetLookups();
    if (ValidDrive(drive))
        impl_->states[drive] = state;
}

DriveState FileSystem::GetDriveState(int drive) const {
    return ValidDrive(drive) ? impl_->states[drive] : DriveState::Absent;
}

void FileSystem::SetQuota(int drive, std::optional<uint64_t> bytes) {
    impl_->WriteAllPending();
    if (!ValidDrive(drive))
        return;
    impl_->quotas[drive] = bytes;
    impl_->used_stale[drive] = true;
}

std::string FileSystem::HostPath(const std::string &phone_path) const {
    impl_->BeginCall();
    auto resolved = impl_->Resolve(phone_path);
    std::string host = resolved ? resolved->host : std::string();
    impl_->WritePendingFor(host);
    return host;
}

uint64_t FileSystem::LookupGeneration() const {
    impl_->BeginCall();
    return impl_->generation;
}

bool FileSystem::OpenForWriting(const std::string &host_path) const {
    return std::any_of(
        impl_->handles.begin(), impl_->handles.end(), [&](const std::optional<OpenFile> &file) {
            return file && file->access != FILE_ACCESS_READ && file->host == host_path;
        });
}

int FileSystem::Open(const std::string &path, unsigned flags, unsigned *err) {
    impl_->BeginCall();
    impl_->WriteAllPending();
    auto resolved = impl_->Resolve(path);
    if (!resolved)
        return Fail(err, FILE_ERROR_NOT_FOUND);
    unsigned access = flags & FILE_ACCESS_MASK;
    if (access == FILE_ACCESS_MASK)
        return Fail(err, FILE_ERROR_DENIED);
    bool modifies =
        access != FILE_ACCESS_READ || (flags & (FILE_CREATE | FILE_TRUNCATE | FILE_APPEND)) != 0;
    if (modifies && impl_->states[resolved->drive] == DriveState::ReadOnly)
        return Fail(err, FILE_ERROR_DENIED);
    int host_flags = O_CLOEXEC | (access == FILE_ACCESS_READ    ? O_RDONLY
                                  : access == FILE_ACCESS_WRITE ? O_WRONLY
                                                                : O_RDWR);
    if (flags & FILE_APPEND)
        host_flags |= O_APPEND;
    if (resolved->exists) {
        // Folders, and pipes or devices that a host user may have put there, are not files.
        if (resolved->kind != EntryKind::File)
            return Fail(err, FILE_ERROR_DENIED);
        if (flags & FILE_TRUNCATE)
            host_flags |= O_TRUNC;
    } else {
        if (!(flags & FILE_CREATE) || !resolved->parent_exists)
            return Fail(err, FILE_ERROR_NOT_FOUND);
        // Exclusive, so that nothing put there since the lookup is followed.
        host_flags |= O_CREAT | O_EXCL;
    }
    int descriptor = ::open(resolved->host.c_str(), host_flags, 0666);
    if (descriptor < 0)
        return Fail(err, ErrorOfHost(errno));
    // Measured again only while a quota is set, so an empty file truncated costs nothing else.
    if (host_flags & O_TRUNC)
        impl_->MarkUsageStale(resolved->drive);
    int handle =
        impl_->AddHandle({descriptor, resolved->drive, access, resolved->host, {}, kWriteBehind});
    impl_->behind_total += kWriteBehind;
    if (modifies)
        ++impl_->generation;
    if (!resolved->exists)
        impl_->ChangedByPhone(*resolved, Impl::Change::Created, EntryKind::File);
    trace_.Add("file", "open " + CharsetToUtf8(path) + " flags " + Hex(flags));
    Report(err, FILE_OK);
    return handle;
}

int FileSystem::Read(int handle, void *buffer, int length, unsigned *err) {
    OpenFile *file = impl_->File(handle);
    if (file == nullptr || file->access == FILE_ACCESS_WRITE)
        return Fail(err, FILE_ERROR_BAD_HANDLE);
    if (impl_->states[file->drive] == DriveState::Absent)
        return Fail(err, FILE_ERROR_NOT_FOUND);
    if (length < 0 || (length > 0 && buffer == nullptr))
        return Fail(err, FILE_ERROR_IO);
    impl_->WritePending(*file);
    auto *bytes = static_cast<char *>(buffer);
    int done = 0;
    while (done < length) {
        ssize_t count = ::read(file->descriptor, bytes + done, static_cast<size_t>(length - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            if (done == 0)
                return Fail(err, ErrorOfHost(errno));
            break;
        }
        if (count == 0)
            break;
        done += static_cast<int>(count);
    }
    Report(err, FILE_OK);
    return done;
}

int FileSystem::Write(int handle, const void *buffer, int length, unsigned *err) {
    OpenFile *file = impl_->File(handle);
    if (file == nullptr || file->access == FILE_ACCESS_READ)
        return Fail(err, FILE_ERROR_BAD_HANDLE);
    DriveState state = impl_->states[file->drive];
    if (state == DriveState::Absent)
        return Fail(err, FILE_ERROR_NOT_FOUND);
    if (state == DriveState::ReadOnly)
        return Fail(err, FILE_ERROR_DENIED);
    if (length < 0 || (length > 0 && buffer == nullptr))
        return Fail(err, FILE_ERROR_IO);

    // Bytes held back and then refused by the host were counted as written when they were
    // taken; none of this call's bytes go after them, so the file keeps no hole.
    auto refused = [&](int host_error) {
        unsigned code = ErrorOfHost(host_error);
        if (code != FILE_ERROR_NO_SPACE)
            return Fail(err, code);
        Report(err, code);
        return 0;
    };
    if (file->deferred_error != 0)
        return refused(impl_->WriteOutPending(*file));

    const std::optional<uint64_t> &quota = impl_->quotas[file->drive];
    // Without a limit to keep exact, small writes wait in the handle for a large one.
    if (!quota && static_cast<size_t>(length) < kWriteBehind) {
        if (file->pending.size() + static_cast<size_t>(length) > file->behind) {
            if (file->behind < kLargestWriteBehind &&
                impl_->behind_total + file->behind <= kWriteBehindBudget) {
                impl_->behind_total += file->behind;
                file->behind *= 2;
            }
            if (int error = impl_->WriteOutPending(*file))
                return refused(error);
        }
        if (file->pending.empty()) {
            ++impl_->dirty_handles;
            file->pending.reserve(file->behind);
        }
        const char *bytes = static_cast<const char *>(buffer);
        file->pending.insert(file->pending.end(), bytes, bytes + length);
        Report(err, FILE_OK);
        return length;
    }
    if (int error = impl_->WriteOutPending(*file))
        return refused(error);
    size_t allowed = static_cast<size_t>(length);
    struct stat before {};
    if (quota) {
        if (fstat(file->descriptor, &before) != 0)
            return Fail(err, ErrorOfHost(errno));
        uint64_t used = impl_->Used(file->drive);
        uint64_t room = *quota > used ? *quota - used : 0;
        off_t position = (fcntl(file->descriptor, F_GETFL) & O_APPEND)
                             ? before.st_size
                             : lseek(file->descriptor, 0, SEEK_CUR);
        uint64_t end = static_cast<uint64_t>(std::max<off_t>(position, 0)) + allowed;
        uint64_t size = static_cast<uint64_t>(before.st_size);
        uint64_t growth = end > size ? end - size : 0;
        if (growth > room) {
            uint64_t over = growth - room;
            allowed = over >= allowed ? 0 : static_cast<size_t>(allowed - over);
        }
    }

    const auto *bytes = static_cast<const char *>(buffer);
    size_t done = 0;
    int host_error = 0;
    while (done < allowed) {
        ssize_t count = ::write(file->descriptor, bytes + done, allowed - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            host_error = count < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(count);
    }
    if (quota) {
        struct stat after;
        if (fstat(file->descriptor, &after) == 0 && after.st_size > before.st_size)
            impl_->used[file->drive] += static_cast<uint64_t>(after.st_size - before.st_size);
    }
    if (host_error != 0) {
        unsigned code = ErrorOfHost(host_error);
        if (done == 0 && code != FILE_ERROR_NO_SPACE)
            return Fail(err, code);
        Report(err, code);
    } else {
        Report(err, done < static_cast<size_t>(length) ? FILE_ERROR_NO_SPACE : FILE_OK);
    }
    return static_cast<int>(done);
}

int FileSystem::Close(int handle, unsigned *err) {
    OpenFile *file = impl_->File(handle);
    if (file == nullptr)
        return Fail(err, FILE_ERROR_BAD_HANDLE);
    int error = impl_->WriteOutPending(*file);
    // A host that writes back at close (a network file system) reports its failures there.
    if (::close(file->descriptor) != 0 && error == 0 && errno != EINTR)
        error = errno;
    impl_->behind_total -= file->behind;
    if (file->access != FILE_ACCESS_READ)
        ++impl_->generation;
    impl_->handles[handle].reset();
    if (error != 0)
        return Fail(err, ErrorOfHost(error));
    Report(err, FILE_OK);
    return 0;
}

int FileSystem::Flush(int handle, unsigned *err) {
    OpenFile *file = impl_->File(handle);
    if (file == nullptr)
        return Fail(err, FILE_ERROR_BAD_HANDLE);
    if (impl_->states[file->drive] == DriveState::Absent)
        return Fail(err, FILE_ERROR_NOT_FOUND);
    // What the handle holds back goes to the host; syncing the host disk on every block would
    // only make downloads slow.
    int error = impl_->WriteOutPending(*file);
    if (error != 0)
        return Fail(err, ErrorOfHost(error));
    Report(err, FILE_OK);
    return 0;
}

int FileSystem::Seek(int handle, int offset, int origin, unsigned *err) {
    OpenFile *file = impl_->File(handle);
    if (file == nullptr)
        return Fail(err, FILE_ERROR_BAD_HANDLE);
    if (impl_->states[file->drive] == DriveState::Absent)
        return Fail(err, FILE_ERROR_NOT_FOUND);
    int whence = origin == FILE_SEEK_SET   ? SEEK_SET
                 : origin == FILE_SEEK_CUR ? SEEK_CUR
                 : origin == FILE_SEEK_END ? SEEK_END
                                           : -1;
    if (whence < 0)
        return Fail(err, FILE_ERROR_IO);
    impl_->WritePending(*file);
    off_t current = lseek(file->descriptor, 0, SEEK_CUR);
    off_t position = lseek(file->descriptor, offset, whence);
    if (position < 0)
        return Fail(err, FILE_ERROR_IO);
    if (position > INT_MAX) {
        lseek(file->descriptor, current, SEEK_SET);
        return Fail(err, FILE_ERROR_IO);
    }
    Report(err, FILE_OK);
    return static_cast<int>(position);
}

int FileSystem::MakeFolder(const std::string &path, unsigned *err) {
    impl_->BeginCall();
    impl_->WriteAllPending();
    auto resolved = impl_->Resolve(path);
    if (!resolved)
        return Fail(err, FILE_ERROR_NOT_FOUND);
    if (impl_->states[resolved->drive] == DriveState::ReadOnly)
        return Fail(err, FILE_ERROR_DENIED);
    if (resolved->exists)
        return Fail(err, FILE_ERROR_EXISTS);
    if (!resolved->parent_exists)
        return Fail(err, FILE_ERROR_NOT_FOUND);
    if (mkdir(resolved->host.c_str(), 0777) != 0)
        return Fail(err, ErrorOfHost(errno));
    impl_->ChangedByPhone(*resolved, Impl::Change::Created, EntryKind::Folder);
    trace_.Add("file", "mkdir " + CharsetToUtf8(path));
    Report(err, FILE_OK);
    return 0;
}

int FileSystem::RemoveFolder(const std::string &path, unsigned *err) {
    impl_->BeginCall();
    impl_->WriteAllPending();
    auto resolved = impl_->Resolve(path);
    if (!resolved)
        return Fail(err, FILE_ERROR_NOT_FOUND);
    if (impl_->states[resolved->drive] == DriveState::ReadOnly)
        return Fail(err, FILE_ERROR_DENIED);
    if (!resolved->exists)
        return Fail(err, FILE_ERROR_NOT_FOUND);
    if (resolved->is_root || resolved->kind != EntryKind::Folder)
        return Fail(err, FILE_ERROR_DENIED);
    if (rmdir(resolved->host.c_str()) != 0)
        return Fail(err, errno == EEXIST ? FILE_ERROR_NOT_EMPTY : ErrorOfHost(errno));
    impl_->ChangedByPhone(*resolved, Impl::Change::Removed);
    trace_.Add("file", "rmdir " + CharsetToUtf8(path));
    Report(err, FILE_OK);
    return 0;
}

int FileSystem::Delete(const std::string &path, unsigned *err) {
    impl_->BeginCall();
    impl_->WriteAllPending();
    auto resolved = impl_->Resolve(path);
    if (!resolved)
        return Fail(err, FILE_ERROR_NOT_FOUND);
    if (impl_->states[resolved->drive] == DriveState::ReadOnly)
        return Fail(err, FILE_ERROR_DENIED);
    if (!resolved->exists)
        return Fail(err, FILE_ERROR_NOT_FOUND);
    if (resolved->kind == EntryKind::Folder)
        return Fail(err, FILE_ERROR_DENIED);
    if (unlink(resolved->host.c_str()) != 0)
        return Fail(err, ErrorOfHost(errno));
    impl_->MarkUsageStale(resolved->drive);
    impl_->ChangedByPhone(*resolved, Impl::Change::Removed);
    trace_.Add("file", "delete " + CharsetToUtf8(path));
    Report(err, FILE_OK);
    return 0;
}

int FileSystem::Move(const std::string &from, const std::string &to, unsigned *err) {
    impl_->BeginCall();
    impl_->WriteAllPending();
    // Held apart: the second lookup takes the place of the first.
    std::optional<Resolved> source, target;
    if (const Resolved *found = impl_->Resolve(from))
        source = *found;
    if (const Resolved *found = impl_->Resolve(to))
        target = *found;
    if (!source || !target)
        return Fail(err, FILE_ERROR_NOT_FOUND);
    if (source->drive != target->drive)
        return Fail(err, FILE_ERROR_DENIED);
    if (impl_->states[source->drive] == DriveState::ReadOnly)
        return Fail(err, FILE_ERROR_DENIED);
    if (!source->exists)
        return Fail(err, FILE_ERROR_NOT_FOUND);
    if (source->is_root || target->is_root)
        return Fail(err, FILE_ERROR_DENIED);
    std::string destination = target->host;
    if (target->exists) {
        // The same entry under another letter case is a rename of its case, not a clash.
        struct stat source_entry, target_entry;
        bool same = lstat(source->host.c_str(), &source_entry) == 0 &&
                    lstat(target->host.c_str(), &target_entry) == 0 &&
                    source_entry.st_dev == target_entry.st_dev &&
                    source_entry.st_ino == target_entry.st_ino;
        bool file_over_file = S_ISREG(source_entry.st_mode) && S_ISREG(target_entry.st_mode);
        if (!same && !file_over_file)
            return Fail(err, FILE_ERROR_EXISTS);
        // A file moved over a file takes its place in one step, so that a reader always finds
        // one whole file under the name.
        destination = same
                          ? target->host.substr(0, target->parent_length) + "/" + target->given_name
                          : target->host;
        if (!same)
            impl_->MarkUsageStale(target->drive);
    } else if (!target->parent_exists) {
        return Fail(err, FILE_ERROR_NOT_FOUND);
    }
    if (destination == source->host) {
        Report(err, FILE_OK);
        return 0;
    }
    if (rename(source->host.c_str(), destination.c_str()) != 0)
        return Fail(err, ErrorOfHost(errno));
    // The entry stays on its drive, so the drive's usage is unchanged.
    if (source->kind == EntryKind::Folder) {
        // What was remembered below it now lies elsewhere.
        impl_->ForgetLookups();
    } else {
        impl_->ChangedByPhone(*source, Impl::Change::Removed);
        Resolved moved = *target;
        moved.host = destination;
        // Found out afresh: the entry may be a link, which a walk must not take for a file.
        impl_->ChangedByPhone(moved, Impl::Change::Created, EntryKind::Unknown);
    }
    trace_.Add("file", "move " + CharsetToUtf8(from) + " " + CharsetToUtf8(to));
    Report(err, FILE_OK);
    return 0;
}

int FileSystem::Stats(const std::string &path, FSTATS *stats, unsigned *err) {
    impl_->BeginCall();
    impl_->WriteAllPending();
    auto resolved = impl_->Resolve(path);
    if (!resolved || !resolved->exists)
        return Fail(err, FILE_ERROR_NOT_FOUND);
    if (stats == nullptr)
        return Fail(err, FILE_ERROR_IO);
    struct stat status;
    if (stat(resolved->host.c_str(), &status) != 0)
        return Fail(err, FILE_ERROR_NOT_FOUND);
    bool folder = S_ISDIR(status.st_mode);
    stats->size = folder ? 0 : ClampedSize(status.st_size);
    stats->attributes = folder ? FILE_ATTRIBUTE_FOLDER : 0;
    stats->modified = static_cast<uint32_t>(status.st_mtime);
    Report(err, FILE_OK);
    return 0;
}

int FileSystem::IsFolder(const std::string &path, unsigned *err) {
    impl_->BeginCall();
    impl_->WriteAllPending();
    auto resolved = impl_->Resolve(path);
    if (!resolved || !resolved->exists) {
        Report(err, FILE_ERROR_NOT_FOUND);
        return 0;
    }
    Report(err, FILE_OK);
    return resolved->kind == EntryKind::Folder ? 1 : 0;
}

int FileSystem::FreeSpace(int drive, unsigned *err) {
    impl_->WriteAllPending();
    std::string folder = impl_->EnsureDrive(drive);
    if (folder.empty())
        return Fail(err, FILE_ERROR_NOT_FOUND);
    uint64_t free_bytes = 0;
    if (const auto &quota = impl_->quotas[drive]) {
        uint64_t used = impl_->Used(drive);
        free_bytes = *quota > used ? *quota - used : 0;
    } else {
        struct statvfs host;
        if (statvfs(folder.c_str(), &host) != 0)
            return Fail(err, ErrorOfHost(errno));
        free_bytes = static_cast<uint64_t>(host.f_bavail) * host.f_frsize;
    }
    Report(err, FILE_OK);
    return static_cast<int>(std::min(free_bytes, kLargestFreeSpace));
}

int FileSystem::FindFirst(DIR_ENTRY *entry, const std::string &mask, unsigned *err) {
    impl_->BeginCall();
    impl_->WriteAllPending();
    if (entry == nullptr) {
        Report(err, FILE_ERROR_IO);
        return 0;
    }
    // A search the program left open on this entry would otherwise be lost.
    if (impl_->FindSearch(entry) != nullptr)
        impl_->searches.erase(entry->handle);
    entry->handle = nullptr;

    size_t split = mask.rfind('\\');
    if (split == std::string::npos) {
        Report(err, FILE_ERROR_NOT_FOUND);
        return 0;
    }
    std::string folder_path = mask.substr(0, split + 1);
    std::string pattern = mask.substr(split + 1);
    if (pattern.empty())
        pattern = "*";
    std::string folder_name = folder_path;
    while (!folder_name.empty() && folder_name.back() == '\\')
        folder_name.pop_back();
    auto parsed = ParsePath(folder_path);
    std::optional<Resolved> folder;
    if (parsed)
        folder = impl_->Resolve(*parsed);
    if (!folder || !folder->exists || folder->kind != EntryKind::Folder ||
        folder_name.size() >= sizeof entry->folder_name) {
        Report(err, FILE_ERROR_NOT_FOUND);
        return 0;
    }

    auto search = std::make_unique<Search>();
    search->folder_name = folder_name;
    std::u16string wanted = Folded(CharsetToUtf16(pattern));
    std::string real_drive = RealPath(impl_->DriveFolder(folder->drive));
    for (const auto &host_name : ListFolder(folder->host)) {
        auto name = PhoneNameOf(host_name);
        if (!name || !MatchesPattern(wanted, Folded(CharsetToUtf16(*name))))
            continue;
        std::string host = folder->host + "/" + host_name;
        struct stat status;
        if (lstat(host.c_str(), &status) != 0)
            continue;
        if (S_ISLNK(status.st_mode)) {
            std::string real = RealPath(host);
            if (real.empty() || !Inside(real, real_drive) || stat(host.c_str(), &status) != 0)
                continue;
        }
        bool is_folder = S_ISDIR(status.st_mode);
        search->entries.push_back({*name, is_folder ? 0 : ClampedSize(status.st_size),
                                   is_folder ? FILE_ATTRIBUTE_FOLDER : 0u});
    }
    Search *started = search.get();
    impl_->searches.emplace(started, std::move(search));
    entry->handle = started;
    Report(err, FILE_OK);
    return Impl::FillNext(*started, entry) ? 1 : 0;
}

int FileSystem::FindNext(DIR_ENTRY *entry, unsigned *err) {
    Search *search = impl_->FindSearch(entry);
    if (search == nullptr) {
        Report(err, FILE_ERROR_BAD_HANDLE);
        return 0;
    }
    Report(err, FILE_OK);
    return Impl::FillNext(*search, entry) ? 1 : 0;
}

int FileSystem::FindClose(DIR_ENTRY *entry, unsigned *err) {
    if (impl_->FindSearch(entry) != nullptr)
        impl_->searches.erase(entry->handle);
    if (entry != nullptr)
        entry->handle = nullptr;
    Report(err, FILE_OK);
    return 0;
}

void FileSystem::WriteBehind() {
    impl_->WriteAllPending();
}

int FileSystem::OpenHandleCount() const {
    return static_cast<int>(
        std::count_if(impl_->handles.begin(), impl_->handles.end(),
                      [](const std::optional<OpenFile> &file) { return file.has_value(); }));
}

bool FileSystem::CopyIn(const std::string &host_source, const std::string &phone_path) {
    impl_->BeginCall();
    impl_->WriteAllPending();
    auto parsed = ParsePath(phone_path);
    struct stat source;
    if (!parsed || parsed->components.empty() || stat(host_source.c_str(), &source) != 0 ||
        !S_ISREG(source.st_mode))
        return false;
    // Each folder on the way is found in whatever case it has, or made in the case given.
    PhonePath prefix{parsed->drive, {}};
    for (size_t i = 0; i + 1 < parsed->components.size(); ++i) {
        prefix.components.push_back(parsed->components[i]);
        auto folder = impl_->Resolve(prefix);
        if (!folder)
            return false;
        if (folder->exists && folder->kind != EntryKind::Folder)
            return false;
        if (!folder->exists) {
            if (mkdir(folder->host.c_str(), 0777) != 0)
                return false;
            impl_->ChangedByPhone(*folder, Impl::Change::Created, EntryKind::Folder);
        }
    }
    auto target = impl_->Resolve(*parsed);
    if (!target || (target->exists && target->kind != EntryKind::File))
        return false;
    std::error_code failure;
    std::filesystem::copy_file(host_source, target->host,
                               std::filesystem::copy_options::overwrite_existing, failure);
    impl_->MarkUsageStale(parsed->drive);
    // Like a card reader's copy: the phone finds the card afresh.
    impl_->ForgetLookups();
    return !failure;
}

} // namespace phone
