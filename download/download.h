// One file to fetch over HTTP: the request from the URL, resume with "Range", redirects, the
// file name, the body into the file, and the end as completed, stopped or failed.
#pragma once

#include "common/lang_pack.h"
#include "download/chunked_decoder.h"
#include "download/download_state.h"
#include "http/http_abstract.h"
#include "http/http_message.h"

namespace pelkan {

class Download : public HttpAbstract {
  public:
    Download();
    ~Download() override;

    void StartDownload();
    void StopDownload();
    // Keeps `text` (taken over) as its URL: decoded, as the screens show it, with every byte
    // that cannot go on the wire as it is (a control byte typed, handed over or sent) kept as its
    // escape. Every URL a download holds comes through here, so none holds a control byte.
    void TakeURL(char *text);
    // Its URL or folder was changed from outside (the info screen): the bytes on the card are
    // those of what it named before. It forgets its sizes, its request and whether ranges are
    // taken, and takes the name that the new URL and folder give, a free one when that file is
    // there, so that its next start begins afresh and leaves the file on the card as it is.
    void Retarget();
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

    // Redirects followed in a row, and restarts from zero; more than kMaxRedirects fails the
    // download.
    int redirects;
    // The offset that the current request's "Range" line asked from; 0 when it sent none.
    unsigned int range_asked;
    // Where the body of the current answer belongs in the file: the file must hold exactly this
    // many bytes when the first byte of the body is appended.
    unsigned int body_start;
    // What the current response promised, so that a short body is told from a whole one:
    // length_announced says that `size` is the whole resource's length as the server announced it.
    int length_announced;
    int chunked;
    ChunkedDecoder decoder;
    // The link of the registry's chain (DownloadHandler).
    Download *next_registered;
    // What the downloads list was last told of this download.
    ShownProgress shown;

    static constexpr int kMaxRedirects = 20;
    // Numbers tried for a free file name: "name(1).ext" up to this.
    static constexpr int kMaxNameNumber = 999;

  private:
    // The screens hear that the download changed; with `QUEUE_SAVED` its state changed too, and
    // the queue file is saved.
    enum Keeping : bool { SCREENS_ONLY = false, QUEUE_SAVED = true };
    void Changed(Keeping keeping = SCREENS_ONLY);
    // Changed(), only when what the downloads list shows of it is no longer what it was told.
    void Progressed();
    void TakeBody(char *bytes, int count);
    // The file that this download wrote before its last start from outside (by the user or the
    // queue): a server that names it names the download's own file, not another one.
    char *own_file;
    // What to do with an answer whose head is complete.
    enum ANSWER_VERDICT {
        ANSWER_FILE_HELD,    // a 416 saying the file on the card is the whole resource
        ANSWER_FAIL,         // the download fails for `reason`
        ANSWER_REDIRECT,     // a redirect status
        ANSWER_RESTART,      // the part sent does not continue the file: start again from zero
        ANSWER_REST_OF_FILE, // a 206 that continues the file where the request asked
        ANSWER_WHOLE_FILE,   // the whole resource, from its first byte
    };
    struct Verdict {
        ANSWER_VERDICT what;
        LANG_TEXT_ID reason;
        SOCK_ERROR error;
    };
    // What an answer's head says, read once.
    struct Answer {
        int code;
        HTTP_FIELD length_field;
        unsigned int length;
        HTTP_FIELD range_field;
        HTTP_Content_Range range;
        // The length of the file on the card when the answer came.
        unsigned int held;
    };
    Answer ReadAnswer();
    // Decides from the answer and what the download asked for; changes nothing.
    Verdict JudgeAnswer(const Answer &answer) const;
    // Whether a resource of `total` bytes can be the one the file on the card is a part of: the
    // size an earlier answer announced, when one did.
    bool OfTheSizeKnown(unsigned int total) const { return size == 0 || total == size; }
    int TakeWholeFile();
    void RestartFromZero(LANG_TEXT_ID reason);
    // The one completion rule: 1 when the file is the whole resource; else 0, with the text of
    // what is wrong.
    int IsWhole(LANG_TEXT_ID *fault);

    void SetFileName(char *name);
    // Takes `name` (cleaned, owned) that the server chose. An empty name leaves the name as it
    // is; a name that another file or another download holds is numbered until it is free.
    // 0 when no free name was found.
    int TakeServerName(char *name);
    // 1 when the file `name` would make is not this download's to write: it is another file on
    // the card, or another active download writes it.
    int NameTaken(const char *name);
    // 1 when another active download writes the file that full_name names.
    int FileInUse();
    int WriteBlock(char *bytes, int count);
    // Every failure of the download ends here: the reason goes into its log, the file is closed,
    // the download says "Error", and the connection goes.
    void Fail(LANG_TEXT_ID reason, SOCK_ERROR error = SOCK_HTTP_CLIENT_ERROR);
    static int WriteDecoded(void *download, char *bytes, int count);
};

// Helper-task entry: StartDownload on that download, if the download (of that serial) exists.
void _start_download(void *download, void *serial);

} // namespace pelkan
