// One file to fetch over HTTP: the request from the URL, resume with "Range", redirects, the
// file name, the body into the file, and the end as completed, stopped or failed.
#pragma once

#include "common/lang_pack.h"
#include "download/chunked_decoder.h"
#include "download/download_state.h"
#include "http/http_abstract.h"

namespace pelkan {

class Download : public HttpAbstract {
  public:
    Download();
    ~Download() override;

    void StartDownload();
    void StopDownload();
    // Takes the download off the list for good, whatever its state: out of the registry at once
    // (no event is routed to it from then on), its resolution cancelled, then, in the helper
    // task, its connection closed and the object freed. Nothing queued for it reaches it after.
    void Discard();

    void onHTTPConnect() override;
    int onHTTPHeaders() override;
    void onHTTPData(char *bytes, int count) override;
    void onHTTPRedirect() override;
    void onHTTPStopped() override;
    void onHTTPFinish() override;
    int IsStoppedOrFailed() override;
    void onHTTPConnecting() override;
    void onHTTPGettingInfo() override;
    int onHTTPFailed() override;

    DOWNLOAD_STATE state;
    char *url;
    char *file_name;
    int name_given;
    char *full_name;
    char *save_to;
    char *referer;
    char *cookie;
    int file;

    // Redirects followed in a row; more than kMaxRedirects fails the download.
    int redirects;
    // What the current response promised, so that a short body is told from a whole one.
    int length_announced;
    int chunked;
    ChunkedDecoder decoder;
    // The link of the registry's chain (DownloadHandler).
    Download *next_registered;

    static constexpr int kMaxRedirects = 20;

  private:
    void SetFileName(char *name);
    // 1 when another active download writes the file that full_name names.
    int FileInUse();
    int WriteBlock(char *bytes, int count);
    void Fail(LANG_TEXT_ID reason);
    void FailOnStatus(SOCK_ERROR error);
    // For a 416 answer: 1 when its "Content-Range" says the resource is as long as the file on
    // the card (size and downloaded then say so too).
    int WholeFileHeld(const char *content_range);
    static int WriteDecoded(void *download, char *bytes, int count);
};

// Helper-task entry: StartDownload on that download, if the download (of that serial) exists.
void _start_download(void *download, void *serial);

} // namespace pelkan
