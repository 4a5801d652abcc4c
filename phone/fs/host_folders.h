// The names in the host folders that the phone has looked into, kept in step with the host by
// the kernel's change notices: a lookup is answered from memory and still sees at once what the
// phone, a test or a person at the host did to a folder since. Without notices (the host has
// none to spare) nothing is remembered and every lookup asks the host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace phone {

// What a host entry is, as far as lookups care. Unknown until someone asks.
enum class EntryKind : uint8_t { Unknown, Folder, File, Link, Other };

EntryKind KindOfMode(unsigned mode);

class HostFolders {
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
        Folder *parent = nullptr;
        std::string name; // in the parent
        int watch = -1;
        std::string path;      // on the host
        std::string real_path; // found on demand, for the drives' own folders
        std::unordered_map<std::string, Entry> entries;
        // Folded name -> the host names that fold to it, in byte order.
        std::unordered_map<std::u16string, std::vector<std::string>> folded;
    };

    HostFolders();
    ~HostFolders();
    HostFolders(const HostFolders &) = delete;
    HostFolders &operator=(const HostFolders &) = delete;

    // What TakeInChanges found: names that came or went, and whether any of them could change
    // the way to a folder (anything but a file or link that went away), or folders were
    // forgotten, so that the Folder pointers handed out before are no longer good.
    enum Changes : unsigned { kNames = 1, kFolders = 2 };
    // Takes in the notices that arrived since the last call. Called before every lookup, so
    // that what is remembered is what the host holds. Costs nothing while the host has sent
    // nothing: each notice also raises a signal on the thread that made this object, and the
    // notices are read only after one came.
    unsigned TakeInChanges();
    // The caller has just changed a folder itself: the next TakeInChanges reads the notices
    // even if their signal is not in yet (a debugger or an emulator may hold it back).
    void ExpectNotices() { notices_expected_ = true; }

    // The folder at the host path `path` (a drive's own folder), listed now when it is not
    // remembered; none when it is not there or cannot be watched: the caller asks the host.
    Folder *Top(const std::string &path);
    // The sub-folder `entry` (found in `folder`, of kind Folder), listed now when needed, with
    // `path` its host path; none as for Top.
    Folder *Enter(Folder &folder, Named &entry, const std::string &path);
    // The entry that `name` means in `folder`: the exact spelling when it is there, else the
    // first one in byte order that differs only in letter case. Its kind may still be Unknown;
    // the caller that finds out sets it.
    static Named *Find(Folder &folder, const std::string &name);
    // The real path of a drive's folder, found once.
    static const std::string &RealPathOf(Folder &top);

  private:
    // Forgets everything, and starts listening afresh.
    void ForgetAll();
    // Watches and lists `folder` and puts it in `slot` (a top when none); none on failure.
    Folder *Watch(std::unique_ptr<Folder> folder, Entry *slot);
    void Forget(Folder &folder);
    void Unwatch(Folder &folder);
    static void Add(Folder &folder, const std::string &name, EntryKind kind);
    static void Remove(Folder &folder, const std::string &name);
    void Open();
    void Close();

    int notices_ = -1;
    // Whether notices raise signals, on the thread that opened them; how many came when the
    // notices were last read.
    bool signalled_ = false;
    std::thread::id owner_;
    unsigned signals_seen_ = 0;
    bool notices_expected_ = false;
    size_t count_ = 0;
    std::unordered_map<std::string, std::unique_ptr<Folder>> tops_;
    std::unordered_map<int, Folder *> by_watch_;
};

} // namespace phone
