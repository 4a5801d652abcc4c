#include "phone/fs/file_system.h"

#include "phone/fs/path_resolution.h"
#include "phone/fs/write_behind.h"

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

struct OpenFile {
    int drive = -1;
    unsigned access = FILE_ACCESS_READ;
    std::string host;
    HeldWrites::Handle held; // with the host descriptor
    int descriptor() const { return held.descriptor; }
};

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
    Impl(const Kernel &running, const std::string &root) : resolver(running, root, states) {}

    std::array<DriveState, kDriveCount> states{};
    PathResolver resolver;
    std::array<std::optional<uint64_t>, kDriveCount> quotas{};
    // Bytes in the drive's files, kept only while a quota is set: measured once, then advanced
    // by each write, and measured again after anything that can shrink it.
    std::array<uint64_t, kDriveCount> used{};
    std::array<bool, kDriveCount> used_stale{};
    std::vector<std::optional<OpenFile>> handles;
    HeldWrites behind;
    // Searches by the pointer handed out in DIR_ENTRY::handle. A program may pass an entry it
    // never started, whose handle is whatever was on its stack, so a handle is only trusted when
    // it is found here.
    std::unordered_map<void *, std::unique_ptr<Search>> searches;

    // Before anything that looks at files by name: what is held back goes to the host first.
    void WriteAllPending() {
        if (!behind.AnyHeld())
            return;
        for (auto &handle : handles)
            if (handle)
                behind.WriteOut(handle->held);
    }
    void WritePendingFor(const std::string &host) {
        if (!behind.AnyHeld())
            return;
        for (auto &handle : handles)
            if (handle && handle->host == host)
                behind.WriteOut(handle->held);
    }

    // What every service that takes a name does first: the memo is made fit to trust, the host
    // gets what is held back (so that it shows every file whole), and the name is looked up.
    // Good until the next lookup; none as for PathResolver::Resolve.
    const Resolved *LookUp(const std::string &phone_path) {
        resolver.BeginCall();
        WriteAllPending();
        return resolver.Resolve(phone_path);
    }

    // What a service on a handle needs of it.
    enum class Use {
        Any,      // the handle is open
        Position, // and its drive is there
        Read,     // and it was opened for reading
        Write,    // or for writing, on a drive that takes writes
    };
    // The open file of `handle` fit for `use`; none, with the error reported, otherwise.
    OpenFile *Usable(int handle, Use use, unsigned *err) {
        OpenFile *file = File(handle);
        if (file == nullptr || (use == Use::Read && file->access == FILE_ACCESS_WRITE) ||
            (use == Use::Write && file->access == FILE_ACCESS_READ)) {
            Fail(err, FILE_ERROR_BAD_HANDLE);
            return nullptr;
        }
        if (use == Use::Any)
            return file;
        DriveState state = states[file->drive];
        if (state == DriveState::Absent) {
            Fail(err, FILE_ERROR_NOT_FOUND);
            return nullptr;
        }
        if (use == Use::Write && state == DriveState::ReadOnly) {
            Fail(err, FILE_ERROR_DENIED);
            return nullptr;
        }
        return file;
    }

    OpenFile *File(int handle) {
        if (handle < 0 || static_cast<size_t>(handle) >= handles.size() || !handles[handle])
            return nullptr;
        return &*handles[handle];
    }

    int AddHandle(OpenFile file) {
        for (size_t i = 0; i < handles.size(); ++i)
            if (!handles[i]) {
                handles[i] = std::move(file);
                return static_cast<int>(i);
            }
        handles.push_back(std::move(file));
        return static_cast<int>(handles.size() - 1);
    }

    void MarkUsageStale(int drive) {
        if (ValidDrive(drive))
            used_stale[drive] = true;
    }

    uint64_t Used(int drive) {
        if (used_stale[drive]) {
            used[drive] = Measure(resolver.DriveFolder(drive));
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
    : root_(std::move(root)), trace_(trace), impl_(std::make_unique<Impl>(kernel, root_)),
      resolver_(impl_->resolver) {
    impl_->states.fill(DriveState::Absent);
    impl_->states[0] = DriveState::Present;
    impl_->states[4] = DriveState::Present;
    impl_->used_stale.fill(true);
}

FileSystem::~FileSystem() {
    impl_->WriteAllPending();
    for (auto &file : impl_->handles)
        if (file)
            ::close(file->descriptor());
}

void FileSystem::SetDriveState(int drive, DriveState state) {
    impl_->WriteAllPending();
    // A card taken out may come back with anything on it.
    impl_->resolver.ForgetLookups();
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
    impl_->resolver.BeginCall();
    auto resolved = impl_->resolver.Resolve(phone_path);
    std::string host = resolved ? resolved->host : std::string();
    impl_->WritePendingFor(host);
    return host;
}

bool FileSystem::OpenForWriting(const std::string &host_path) const {
    return std::any_of(
        impl_->handles.begin(), impl_->handles.end(), [&](const std::optional<OpenFile> &file) {
            return file && file->access != FILE_ACCESS_READ && file->host == host_path;
        });
}

int FileSystem::Open(const std::string &path, unsigned flags, unsigned *err) {
    const Resolved *resolved = impl_->LookUp(path);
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
    OpenFile opened{resolved->drive, access, resolved->host, {}};
    opened.held.descriptor = descriptor;
    impl_->behind.Opened(opened.held);
    int handle = impl_->AddHandle(std::move(opened));
    if (modifies)
        impl_->resolver.FileChanged();
    if (!resolved->exists)
        impl_->resolver.ChangedByPhone(*resolved, PathResolver::Change::Created, EntryKind::File);
    trace_.Add("file", "open " + CharsetToUtf8(path) + " flags " + Hex(flags));
    Report(err, FILE_OK);
    return handle;
}

int FileSystem::Read(int handle, void *buffer, int length, unsigned *err) {
    OpenFile *file = impl_->Usable(handle, Impl::Use::Read, err);
    if (file == nullptr)
        return -1;
    if (length < 0 || (length > 0 && buffer == nullptr))
        return Fail(err, FILE_ERROR_IO);
    impl_->behind.WriteOut(file->held);
    auto *bytes = static_cast<char *>(buffer);
    int done = 0;
    while (done < length) {
        ssize_t count =
            ::read(file->descriptor(), bytes + done, static_cast<size_t>(length - done));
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

namespace {

// Bytes held back and then refused by the host were counted as written when they were taken; none
// of this call's bytes go after them, so the file keeps no hole.
int Refused(unsigned *err, int host_error) {
    unsigned code = ErrorOfHost(host_error);
    if (code != FILE_ERROR_NO_SPACE)
        return Fail(err, code);
    Report(err, code);
    return 0;
}

} // namespace

int FileSystem::Write(int handle, const void *buffer, int length, unsigned *err) {
    OpenFile *file = impl_->Usable(handle, Impl::Use::Write, err);
    if (file == nullptr)
        return -1;
    if (length < 0 || (length > 0 && buffer == nullptr))
        return Fail(err, FILE_ERROR_IO);
    const auto *bytes = static_cast<const char *>(buffer);
    // Without a limit to keep exact, small writes wait in the handle for a large one.
    HeldWrites::Handle &held = file->held;
    if (held.deferred_error == 0 && !impl_->quotas[file->drive] &&
        HeldWrites::HoldsBack(static_cast<size_t>(length))) {
        if (int error = impl_->behind.Take(held, bytes, static_cast<size_t>(length)))
            return Refused(err, error);
        Report(err, FILE_OK);
        return length;
    }
    return WriteThrough(handle, bytes, length, err);
}

int FileSystem::WriteThrough(int handle, const char *bytes, int length, unsigned *err) {
    OpenFile *file = impl_->File(handle);
    HeldWrites::Handle &held = file->held;
    if (held.deferred_error != 0)
        return Refused(err, impl_->behind.WriteOutAndTakeError(held));
    if (int error = impl_->behind.WriteOutAndTakeError(held))
        return Refused(err, error);
    const std::optional<uint64_t> &quota = impl_->quotas[file->drive];
    size_t allowed = static_cast<size_t>(length);
    struct stat before {};
    if (quota) {
        if (fstat(file->descriptor(), &before) != 0)
            return Fail(err, ErrorOfHost(errno));
        uint64_t used = impl_->Used(file->drive);
        uint64_t room = *quota > used ? *quota - used : 0;
        off_t position = (fcntl(file->descriptor(), F_GETFL) & O_APPEND)
                             ? before.st_size
                             : lseek(file->descriptor(), 0, SEEK_CUR);
        uint64_t end = static_cast<uint64_t>(std::max<off_t>(position, 0)) + allowed;
        uint64_t size = static_cast<uint64_t>(before.st_size);
        uint64_t growth = end > size ? end - size : 0;
        if (growth > room) {
            uint64_t over = growth - room;
            allowed = over >= allowed ? 0 : static_cast<size_t>(allowed - over);
        }
    }

    size_t done = 0;
    int host_error = 0;
    while (done < allowed) {
        ssize_t count = ::write(file->descriptor(), bytes + done, allowed - done);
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
        if (fstat(file->descriptor(), &after) == 0 && after.st_size > before.st_size)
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
    OpenFile *file = impl_->Usable(handle, Impl::Use::Any, err);
    if (file == nullptr)
        return -1;
    int error = impl_->behind.WriteOutAndTakeError(file->held);
    // A host that writes back at close (a network file system) reports its failures there.
    if (::close(file->descriptor()) != 0 && error == 0 && errno != EINTR)
        error = errno;
    impl_->behind.Closed(file->held);
    if (file->access != FILE_ACCESS_READ)
        impl_->resolver.FileChanged();
    impl_->handles[handle].reset();
    if (error != 0)
        return Fail(err, ErrorOfHost(error));
    Report(err, FILE_OK);
    return 0;
}

int FileSystem::Flush(int handle, unsigned *err) {
    OpenFile *file = impl_->Usable(handle, Impl::Use::Position, err);
    if (file == nullptr)
        return -1;
    // What the handle holds back goes to the host; syncing the host disk on every block would
    // only make downloads slow.
    int error = impl_->behind.WriteOutAndTakeError(file->held);
    if (error != 0)
        return Fail(err, ErrorOfHost(error));
    Report(err, FILE_OK);
    return 0;
}

int FileSystem::Seek(int handle, int offset, int origin, unsigned *err) {
    OpenFile *file = impl_->Usable(handle, Impl::Use::Position, err);
    if (file == nullptr)
        return -1;
    int whence = origin == FILE_SEEK_SET   ? SEEK_SET
                 : origin == FILE_SEEK_CUR ? SEEK_CUR
                 : origin == FILE_SEEK_END ? SEEK_END
                                           : -1;
    if (whence < 0)
        return Fail(err, FILE_ERROR_IO);
    impl_->behind.WriteOut(file->held);
    off_t current = lseek(file->descriptor(), 0, SEEK_CUR);
    off_t position = lseek(file->descriptor(), offset, whence);
    if (position < 0)
        return Fail(err, FILE_ERROR_IO);
    if (position > INT_MAX) {
        lseek(file->descriptor(), current, SEEK_SET);
        return Fail(err, FILE_ERROR_IO);
    }
    Report(err, FILE_OK);
    return static_cast<int>(position);
}

int FileSystem::MakeFolder(const std::string &path, unsigned *err) {
    const Resolved *resolved = impl_->LookUp(path);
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
    impl_->resolver.ChangedByPhone(*resolved, PathResolver::Change::Created, EntryKind::Folder);
    trace_.Add("file", "mkdir " + CharsetToUtf8(path));
    Report(err, FILE_OK);
    return 0;
}

int FileSystem::RemoveFolder(const std::string &path, unsigned *err) {
    const Resolved *resolved = impl_->LookUp(path);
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
    impl_->resolver.ChangedByPhone(*resolved, PathResolver::Change::Removed);
    trace_.Add("file", "rmdir " + CharsetToUtf8(path));
    Report(err, FILE_OK);
    return 0;
}

int FileSystem::Delete(const std::string &path, unsigned *err) {
    const Resolved *resolved = impl_->LookUp(path);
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
    impl_->resolver.ChangedByPhone(*resolved, PathResolver::Change::Removed);
    trace_.Add("file", "delete " + CharsetToUtf8(path));
    Report(err, FILE_OK);
    return 0;
}

int FileSystem::Move(const std::string &from, const std::string &to, unsigned *err) {
    // Held apart: the second lookup takes the place of the first. Both within one call, so
    // that the memo the first one's listing lies in is not begun afresh by the second.
    std::optional<Resolved> source, target;
    if (const Resolved *found = impl_->LookUp(from))
        source = *found;
    if (const Resolved *found = impl_->resolver.Resolve(to))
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
        impl_->resolver.ForgetLookups();
    } else {
        impl_->resolver.ChangedByPhone(*source, PathResolver::Change::Removed);
        Resolved moved = *target;
        moved.host = destination;
        // Found out afresh: the entry may be a link, which a walk must not take for a file.
        impl_->resolver.ChangedByPhone(moved, PathResolver::Change::Created, EntryKind::Unknown);
    }
    trace_.Add("file", "move " + CharsetToUtf8(from) + " " + CharsetToUtf8(to));
    Report(err, FILE_OK);
    return 0;
}

int FileSystem::Stats(const std::string &path, FSTATS *stats, unsigned *err) {
    const Resolved *resolved = impl_->LookUp(path);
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
    const Resolved *resolved = impl_->LookUp(path);
    if (!resolved || !resolved->exists) {
        Report(err, FILE_ERROR_NOT_FOUND);
        return 0;
    }
    Report(err, FILE_OK);
    return resolved->kind == EntryKind::Folder ? 1 : 0;
}

int FileSystem::FreeSpace(int drive, unsigned *err) {
    impl_->WriteAllPending();
    std::string folder = impl_->resolver.EnsureDrive(drive);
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
    impl_->resolver.BeginCall();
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
        folder = impl_->resolver.Resolve(*parsed);
    if (!folder || !folder->exists || folder->kind != EntryKind::Folder ||
        folder_name.size() >= sizeof entry->folder_name) {
        Report(err, FILE_ERROR_NOT_FOUND);
        return 0;
    }

    auto search = std::make_unique<Search>();
    search->folder_name = folder_name;
    std::u16string wanted = Folded(CharsetToUtf16(pattern));
    std::string real_drive = RealPath(impl_->resolver.DriveFolder(folder->drive));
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
    impl_->resolver.BeginCall();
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
        auto folder = impl_->resolver.Resolve(prefix);
        if (!folder)
            return false;
        if (folder->exists && folder->kind != EntryKind::Folder)
            return false;
        if (!folder->exists) {
            if (mkdir(folder->host.c_str(), 0777) != 0)
                return false;
            impl_->resolver.ChangedByPhone(*folder, PathResolver::Change::Created,
                                           EntryKind::Folder);
        }
    }
    auto target = impl_->resolver.Resolve(*parsed);
    if (!target || (target->exists && target->kind != EntryKind::File))
        return false;
    std::error_code failure;
    std::filesystem::copy_file(host_source, target->host,
                               std::filesystem::copy_options::overwrite_existing, failure);
    impl_->MarkUsageStale(parsed->drive);
    // Like a card reader's copy: the phone finds the card afresh.
    impl_->resolver.ForgetLookups();
    return !failure;
}

} // namespace phone
