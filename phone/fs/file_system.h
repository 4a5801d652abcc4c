// The phone's drives: drive N:\ is the folder ROOT/N/ on the host. Phone paths use backslashes
// and the firmware's 8-bit character set; host names are UTF-8. Lookup ignores letter case,
// creation keeps it. A path that would leave its drive (by "..", or through a link that points
// outside) is refused as if it did not exist.
#pragma once

#include "phone/fs/path_resolution.h"
#include "platform/files.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace phone {

class Kernel;
class Trace;

// Lookups are answered from what the phone has already seen of a folder while the phone is busy
// (the work the kernel runs between two of its rests), and asked of the host afresh after every
// rest and for every call made from outside that work. The phone's own changes are taken in at
// once; a change made behind the phone's back is seen by the next lookup after the phone waited,
// or made from outside (see phone/fs/host_folders.h).
class FileSystem {
  public:
    FileSystem(std::string root, Trace &trace, const Kernel &kernel);
    ~FileSystem();
    FileSystem(const FileSystem &) = delete;
    FileSystem &operator=(const FileSystem &) = delete;

    const std::string &root() const { return root_; }

    // Drives 0 (flash) and 4 (memory card) exist by default; their folders are made on demand.
    void SetDriveState(int drive, DriveState state);
    DriveState GetDriveState(int drive) const;
    // Limits the drive to `bytes` in all (used + free); nullopt removes the limit.
    void SetQuota(int drive, std::optional<uint64_t> bytes);

    // The host path of a phone path when it lies inside a present drive and every component that
    // exists is found (case-insensitively); components that do not exist yet keep their case.
    // Empty when the path is malformed, outside its drive, or the drive is absent.
    std::string HostPath(const std::string &phone_path) const;
    // Grows whenever HostPath might answer otherwise, or a file found by it might hold other
    // bytes, than at the last look: the lookups are begun afresh (after the phone rested, and
    // for every call from outside its work), or the phone changed a name or opened or closed a
    // file for writing. What is derived from a file (a decoded picture) may be kept while it
    // stays the same and the file is not open for writing.
    // Inline: a painter asks for it with every picture it draws, after every message.
    uint64_t LookupGeneration() const {
        resolver_.BeginCall();
        return resolver_.generation();
    }
    // True while the phone holds the host file open for writing: its bytes change with every
    // write, which moves no generation.
    bool OpenForWriting(const std::string &host_path) const;

    // The services of platform/files.h, with the same arguments and results.
    int Open(const std::string &path, unsigned flags, unsigned *err);
    int Read(int handle, void *buffer, int length, unsigned *err);
    int Write(int handle, const void *buffer, int length, unsigned *err);
    int Close(int handle, unsigned *err);
    int Flush(int handle, unsigned *err);
    int Seek(int handle, int offset, int origin, unsigned *err);
    int MakeFolder(const std::string &path, unsigned *err);
    int RemoveFolder(const std::string &path, unsigned *err);
    int Delete(const std::string &path, unsigned *err);
    int Move(const std::string &from, const std::string &to, unsigned *err);
    int Stats(const std::string &path, FSTATS *stats, unsigned *err);
    int IsFolder(const std::string &path, unsigned *err);
    int FreeSpace(int drive, unsigned *err);
    int FindFirst(DIR_ENTRY *entry, const std::string &mask, unsigned *err);
    int FindNext(DIR_ENTRY *entry, unsigned *err);
    int FindClose(DIR_ENTRY *entry, unsigned *err);

    // Hands every write the phone holds back to the host (the phone does so by itself before it
    // looks at a file by name, and when a file is flushed or closed).
    void WriteBehind();

    // Handles still open (a program that forgets to close leaks them); tests check for zero.
    int OpenHandleCount() const;

    // Host-side copy into the phone, as a card reader would: ignores write protection, creates
    // the folders. Used by `install`. False when the drive is absent or the copy fails.
    bool CopyIn(const std::string &host_source, const std::string &phone_path);

  private:
    struct Impl;
    // Write's rarer way, for a handle found usable: what the handle held goes first, then these
    // bytes straight to the host, within the drive's limit. Apart, so that a write that is only
    // held pays for none of its frame.
    int WriteThrough(int handle, const char *bytes, int length, unsigned *err);
    std::string root_;
    Trace &trace_;
    std::unique_ptr<Impl> impl_;
    // Impl's, reached without it for LookupGeneration.
    PathResolver &resolver_;
};

} // namespace phone
