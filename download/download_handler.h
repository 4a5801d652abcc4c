// The registry of every download, and the queue file that keeps it across restarts.
#pragma once

#include "common/chain.h"
#include "download/download.h"
#include "download/download_registry.h"
#include "download/download_state.h"

namespace pelkan {

class DownloadHandler final : public DownloadRegistry {
  public:
    DownloadHandler();
    ~DownloadHandler() override;

    void CreateDownload(Download *d) override;
    void DeleteDownload(Download *d) override;
    Download *GetDownloadbyID(int id);
    Download *GetDownloadbyN(int n);
    int GetNumOfDownloads();
    int GetNumOfDownloadsByState(DOWNLOAD_STATE s);
    Download *GetDownloadByState(DOWNLOAD_STATE s);
    int IsAnyDownloadActive();
    Download *GetActiveDownloadByFile(const char *full_name, Download *except) override;
    void QueueSave() override;
    void LoadQueue();
    void SaveQueue();

    static DownloadHandler *Top;

    // Newest first. The registry lists the downloads; it does not own them.
    Chain<Download, &Download::next_registered> head;

  private:
    // A download made from a checked block of the queue file, behind `after` (the one loaded
    // before it) or, for the first, behind every download already listed; it takes the block's
    // texts over and is returned.
    Download *AddLoaded(char **values, Download *after);
    // Set when a damaged queue file could not be kept beside itself: it is then not replaced.
    int keep_queue_file;
};

// Helper-task entry: saves the queue of the registry given, when there is one.
void _save_queue(void *handler, void *);

extern const char QL_GeneratedDateTime[];
extern const char QL_Total_downloads[];
extern const char QL_Download[];
extern const char QL_FileName[];
extern const char QL_FullName[];
extern const char QL_SaveTo[];
extern const char QL_URL[];
extern const char QL_Referer[];
extern const char QL_State[];
extern const char QL_Size[];
extern const char QL_Downloaded[];

} // namespace pelkan
