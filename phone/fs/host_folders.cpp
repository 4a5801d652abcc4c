#include "phone/fs/host_folders.h"

#include "phone/text/charset.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace phone {

namespace {

// Enough for the folders a program walks; past it everything is forgotten and found again.
constexpr size_t kMostFolders = 512;

// Only what changes which names a folder holds, or the folder itself.
constexpr uint32_t kNotices = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                              IN_MOVE_SELF | IN_ONLYDIR;

// Signals that said a notice was queued. The host raises the signal on the watching thread
// inside the call that changed the folder (or, for another thread or process, before the
// watching thread next runs), so a lookup that finds the count unchanged knows that nothing
// it could have heard of has changed.
std::atomic<unsigned> notice_signals{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

extern "C" void CountNoticeSignal(int) {
    notice_signals.fetch_add(1, std::memory_order_relaxed);
}

// True when the counting handler is in place. Installed once, never removed: a notice signal
// left to its default action would end the process. Another owner of the signal keeps it, and
// the notices are then read before every lookup.
bool NoticeSignalsCounted() {
    static const bool counted = [] {
        struct sigaction previous {};
        if (sigaction(SIGIO, nullptr, &previous) != 0 || (previous.sa_flags & SA_SIGINFO) ||
            (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN))
            return false;
        struct sigaction action {};
        action.sa_handler = CountNoticeSignal;
        sigemptyset(&action.sa_mask);
        // The phone's own calls go on as if nothing came; waits that cannot be resumed (epoll)
        // come back early, which the phone's loops take as a wait that saw nothing.
        action.sa_flags = SA_RESTART;
        return sigaction(SIGIO, &action, nullptr) == 0;
    }();
    return counted;
}

std::u16string Folded(const std::string &name) {
    std::u16string folded;
    if (std::all_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        // Plain ASCII, the usual name, needs no decoding.
        folded.resize(name.size());
        for (size_t i = 0; i < name.size(); ++i)
            folded[i] = static_cast<char16_t>(FoldCase(static_cast<unsigned char>(name[i])));
        return folded;
    }
    folded = Utf8ToUtf16(name);
    for (auto &character : folded)
        character = static_cast<char16_t>(FoldCase(character));
    return folded;
}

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

HostFolders::HostFolders() {
    Open();
}

HostFolders::~HostFolders() {
    Close();
}

void HostFolders::Open() {
    notices_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    signalled_ = false;
    if (notices_ < 0 || !NoticeSignalsCounted())
        return;
    f_owner_ex owner{F_OWNER_TID, static_cast<pid_t>(syscall(SYS_gettid))};
    signals_seen_ = notice_signals.load(std::memory_order_acquire);
    signalled_ = fcntl(notices_, F_SETOWN_EX, &owner) == 0 &&
                 fcntl(notices_, F_SETFL, O_NONBLOCK | O_ASYNC) == 0;
    owner_ = std::this_thread::get_id();
}

void HostFolders::Close() {
    if (notices_ >= 0)
        ::close(notices_);
    notices_ = -1;
    signalled_ = false;
    tops_.clear();
    by_watch_.clear();
    count_ = 0;
}

void HostFolders::ForgetAll() {
    // Closing drops every watch at once, and with them any notice still queued.
    Close();
    Open();
}

void HostFolders::Unwatch(Folder &folder) {
    for (auto &[name, entry] : folder.entries)
        if (entry.folder)
            Unwatch(*entry.folder);
    inotify_rm_watch(notices_, folder.watch);
    by_watch_.erase(folder.watch);
    --count_;
}

void HostFolders::Forget(Folder &folder) {
    Unwatch(folder);
    if (folder.parent == nullptr) {
        std::string path = folder.path; // the key goes with the folder
        tops_.erase(path);
        return;
    }
    auto entry = folder.parent->entries.find(folder.name);
    if (entry != folder.parent->entries.end() && entry->second.folder.get() == &folder)
        entry->second.folder.reset();
}

void HostFolders::Add(Folder &folder, const std::string &name, EntryKind kind) {
    auto [entry, fresh] = folder.entries.try_emplace(name);
    entry->second.kind = kind;
    if (!fresh)
        return;
    auto &group = folder.folded[Folded(name)];
    group.insert(std::lower_bound(group.begin(), group.end(), name), name);
}

void HostFolders::Remove(Folder &folder, const std::string &name) {
    if (folder.entries.erase(name) == 0)
        return;
    auto group = folder.folded.find(Folded(name));
    if (group == folder.folded.end())
        return;
    auto &names = group->second;
    auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at != names.end() && *at == name)
        names.erase(at);
    if (names.empty())
        folder.folded.erase(group);
}

HostFolders::Named *HostFolders::Find(Folder &folder, const std::string &name) {
    auto exact = folder.entries.find(name);
    if (exact != folder.entries.end())
        return &*exact;
    if (folder.folded.empty())
        return nullptr;
    auto group = folder.folded.find(Folded(name));
    if (group == folder.folded.end() || group->second.empty())
        return nullptr;
    auto first = folder.entries.find(group->second.front());
    return first == folder.entries.end() ? nullptr : &*first;
}

unsigned HostFolders::TakeInChanges() {
    if (notices_ < 0)
        return 0;
    if (count_ > kMostFolders) {
        ForgetAll();
        return kNames | kFolders;
    }
    // Read before the notices, so that a signal for a notice that the reading misses moves
    // the count past what is remembered here.
    unsigned signals = notice_signals.load(std::memory_order_acquire);
    if (signalled_ && !notices_expected_ && signals == signals_seen_ &&
        std::this_thread::get_id() == owner_)
        return 0;
    signals_seen_ = signals;
    notices_expected_ = false;
    alignas(inotify_event) char buffer[16 * 1024];
    unsigned changes = 0;
    bool overflowed = false;
    for (;;) {
        ssize_t got = ::read(notices_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        changes |= kNames;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto *notice = reinterpret_cast<const inotify_event *>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + notice->len);
            if (notice->mask & IN_Q_OVERFLOW) {
                overflowed = true;
                continue;
            }
            auto watched = by_watch_.find(notice->wd);
            if (watched == by_watch_.end())
                continue;
            Folder &folder = *watched->second;
            if (notice->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
                Forget(folder);
                changes |= kFolders;
                continue;
            }
            if (notice->len == 0)
                continue;
            std::string name = notice->name;
            // Whatever was remembered below the old entry of that name is not there any more.
            auto old = folder.entries.find(name);
            if (old != folder.entries.end() && old->second.folder) {
                Forget(*old->second.folder);
                changes |= kFolders;
            }
            // A walk never goes through a file, and one through a link is not kept, so only a
            // file or link going away leaves the ways to folders as they were.
            if (!(notice->mask & (IN_DELETE | IN_MOVED_FROM)) || (notice->mask & IN_ISDIR))
                changes |= kFolders;
            if (notice->mask & (IN_CREATE | IN_MOVED_TO))
                Add(folder, name,
                    (notice->mask & IN_ISDIR) ? EntryKind::Folder : EntryKind::Unknown);
            else if (notice->mask & (IN_DELETE | IN_MOVED_FROM))
                Remove(folder, name);
        }
    }
    if (overflowed) {
        ForgetAll();
        changes |= kFolders;
    }
    return changes;
}

HostFolders::Folder *HostFolders::Watch(std::unique_ptr<Folder> folder, Entry *slot) {
    if (notices_ < 0)
        return nullptr;
    int watch = inotify_add_watch(notices_, folder->path.c_str(), kNotices);
    if (watch < 0)
        return nullptr;
    // The same folder under another path (a bind mount, a drive that is a link to another):
    // its notices name the first path only, so this one is not remembered.
    if (by_watch_.count(watch) != 0)
        return nullptr;
    // The watch stands before the reading starts, so a change made meanwhile arrives as a
    // notice and corrects whatever the reading saw.
    DIR *listing = opendir(folder->path.c_str());
    if (listing == nullptr) {
        inotify_rm_watch(notices_, watch);
        return nullptr;
    }
    folder->watch = watch;
    while (dirent *entry = readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            Add(*folder, entry->d_name, KindOfDirectoryEntry(entry->d_type));
    }
    closedir(listing);
    by_watch_[watch] = folder.get();
    ++count_;
    Folder *made = folder.get();
    if (slot == nullptr)
        tops_[made->path] = std::move(folder);
    else
        slot->folder = std::move(folder);
    return made;
}

HostFolders::Folder *HostFolders::Top(const std::string &path) {
    auto known = tops_.find(path);
    if (known != tops_.end())
        return known->second.get();
    auto folder = std::make_unique<Folder>();
    folder->path = path;
    return Watch(std::move(folder), nullptr);
}

HostFolders::Folder *HostFolders::Enter(Folder &folder, Named &entry, const std::string &path) {
    if (entry.second.folder)
        return entry.second.folder.get();
    auto child = std::make_unique<Folder>();
    child->parent = &folder;
    child->name = entry.first;
    child->path = path;
    return Watch(std::move(child), &entry.second);
}

const std::string &HostFolders::RealPathOf(Folder &top) {
    if (top.real_path.empty()) {
        if (char *resolved = realpath(top.path.c_str(), nullptr)) {
            top.real_path = resolved;
            std::free(resolved);
        }
    }
    return top.real_path;
}

} // namespace phone
