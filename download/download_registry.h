// What a download asks of the registry that lists it. The registry (DownloadHandler) is built on
// the downloads and reads their fields; a download needs only this much of it, so the two do not
// depend on each other.
#pragma once

namespace pelkan {

class Download;

class DownloadRegistry {
  public:
    virtual ~DownloadRegistry() = default;

    // Puts `d` in front of the list.
    virtual void CreateDownload(Download *d) = 0;
    // Takes `d` out of the list and queues a save of the queue file.
    virtual void DeleteDownload(Download *d) = 0;
    // The first active download other than `except` whose full_name names the file `full_name`
    // (letter case aside, as the file system finds names), or none.
    virtual Download *GetActiveDownloadByFile(const char *full_name, Download *except) = 0;
    // Queues a save of the queue file to the helper task: a download's state changed.
    virtual void QueueSave() = 0;

    // The registry of the running program, or none (a download made without one).
    static inline DownloadRegistry *Active = nullptr;
};

} // namespace pelkan
