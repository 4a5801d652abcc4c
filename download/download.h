// One file to fetch over HTTP: the request from the URL, resume with "Range", redirects, the
// file name, the body into the file, and the end as completed, stopped or failed.
#pragma once

#include "download/chunked_decoder.h"
#include "http/http_abstract.h"

namespace pelkan {

class Download : public HttpAbstract {
  public:
    Download();
    ~Download() override;

    void StartDownload();
    void StopDownload();

    void onHTTPConnect() override;
    int onHTTPHeaders() override;
    void onHTTPData(char *bytes, int count) override;
    void onHTTPRedirect() override;
    void onHTTPStopped() override;
    void onHTTPFinish() override;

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

    static constexpr int kMaxRedirects = 20;

  private:
    void SetFileName(char *name);
    int WriteBlock(char *bytes, int count);
    void Fail(int lang_id);
    static int WriteDecoded(void *download, char *bytes, int count);
};

void _start_download(void *download, void *);

} // namespace pelkan
