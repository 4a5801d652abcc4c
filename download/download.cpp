#include "download/download.h"

#include "common/config.h"
#include "common/hooks.h"
#include "common/lang_pack.h"
#include "common/log.h"
#include "common/notify.h"
#include "common/paths.h"
#include "common/text_helpers.h"
#include "download/download_handler.h"
#include "http/buffer.h"
#include "http/http_message.h"
#include "http/url.h"
#include "platform/platform.h"

#include <stdio.h>
#include <string.h>

namespace pelkan {

namespace {

void SaveQueueLater() {
    save_queue_later();
}

char *JoinTexts(const char *first, const char *second) {
    size_t a = strlen(first), b = strlen(second);
    char *joined = static_cast<char *>(fw_malloc(a + b + 1));
    memcpy(joined, first, a);
    memcpy(joined + a, second, b + 1);
    return joined;
}

// The request target from a parsed URL: the path, with the query and then the fragment when
// there is a query. A URL with nothing after its host asks for "/".
char *RequestPath(const URL &url) {
    const char *path = url.path ? url.path : "";
    if (url.param == nullptr)
        return copy_text(path);
    size_t length = strlen(path) + strlen(url.param) + (url.anchor ? strlen(url.anchor) : 0) + 3;
    char *target = static_cast<char *>(fw_malloc(length));
    if (url.anchor)
        snprintf(target, length, "%s?%s#%s", path, url.param, url.anchor);
    else
        snprintf(target, length, "%s?%s", path, url.param);
    return target;
}

// A whole unsigned decimal number that fits in 32 bits, or 0 when the text is not one.
int ReadLength(const char *text, unsigned int *value) {
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text < '0' || *text > '9')
        return 0;
    unsigned long long number = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        number = number * 10 + static_cast<unsigned>(*text - '0');
        if (number > 0xFFFFFFFFull)
            return 0;
    }
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text != '\0')
        return 0;
    *value = static_cast<unsigned int>(number);
    return 1;
}

bool ContainsChunked(const char *coding) {
    static const char kChunked[] = "chunked";
    for (const char *p = coding; *p; ++p) {
        int i = 0;
        while (kChunked[i] && tolower(static_cast<unsigned char>(p[i])) == kChunked[i])
            ++i;
        if (kChunked[i] == '\0')
            return true;
    }
    return false;
}

// "bytes */N" of a 416 answer: the length of the whole resource.
int ReadUnsatisfiedRange(const char *text, unsigned int *length) {
    while (*text == ' ' || *text == '\t')
        ++text;
    static const char kUnit[] = "bytes";
    for (int i = 0; kUnit[i]; ++i, ++text)
        if (tolower(static_cast<unsigned char>(*text)) != kUnit[i])
            return 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    if (text[0] != '*' || text[1] != '/')
        return 0;
    return ReadLength(text + 2, length);
}

void DiscardInHelper(void *download, void *serial) {
    if (Socket *s = Socket::Find(download, serial))
        static_cast<Download *>(s)->Discard();
}

} // namespace

Download::Download()
    : state(DOWNLOAD_WAITING), url(nullptr), file_name(nullptr), name_given(0), full_name(nullptr),
      save_to(nullptr), referer(nullptr), cookie(nullptr), file(-1), redirects(0),
      length_announced(0), chunked(0), next_registered(nullptr) {
    accept_ranges = -1;
    size = 0;
    downloaded = 0;
    state = DOWNLOAD_WAITING;
    if (DownloadHandler::Top)
        DownloadHandler::Top->CreateDownload(this);
}

Download::~Download() {
    object_gone(this);
    if (file != -1) {
        unsigned int err = 0;
        fw_close(file, &err);
    }
    fw_free(url);
    fw_free(file_name);
    fw_free(full_name);
    fw_free(save_to);
    fw_free(referer);
    fw_free(cookie);
    if (DownloadHandler::Top)
        DownloadHandler::Top->DeleteDownload(this);
}

void Download::SetFileName(char *name) {
    fw_free(file_name);
    file_name = name;
    fw_free(full_name);
    full_name = JoinTexts(save_to ? save_to : "", file_name);
    // The log of the download that writes this file keeps its own log file.
    if (FileInUse())
        return;
    make_dirs(full_name);
    log->ChangeFileName(file_name);
}

int Download::FileInUse() {
    DownloadHandler *registry = DownloadHandler::Top;
    return registry && full_name && registry->GetActiveDownloadByFile(full_name, this) ? 1 : 0;
}

void _start_download(void *download, void *serial) {
    if (Socket *s = Socket::Find(download, serial))
        static_cast<Download *>(s)->StartDownload();
}

void Download::Discard() {
    // Out of the list first: from now on no network event is routed to it and no screen offers it.
    if (DownloadHandler::Top)
        DownloadHandler::Top->DeleteDownload(this);
    dnr->Cancel();
    if (fw_current_task() == MMI_TASK_ID) {
        // The connection is the helper task's to close; the download goes there, after the work
        // already queued for it, none of which finds it once it is gone.
        fw_run_in_helper(DiscardInHelper, this, SerialWord());
        return;
    }
    CloseConnection();
    delete this;
}

void Download::StartDownload() {
    state = DOWNLOAD_WAITING;
    log->Print(lang_text(LANG_DOWNLOAD_STARTED), CLR_DOWNLOAD);
    if (request == nullptr) {
        URL_unescape(url);
        URL *parsed = new URL();
        parsed->Parse(url);
        if (!name_given) {
            char *name = get_fname_from_path(const_cast<char *>(parsed->path ? parsed->path : ""));
            remove_bad_chars(name);
            char *converted = utf82filename(name);
            fw_free(name);
            SetFileName(converted);
        } else {
            SetFileName(copy_text(file_name ? file_name : ""));
        }
        char *encoded = URL_reencode_escapes(url);
        fw_free(url);
        url = encoded;
        delete parsed;
        parsed = new URL();
        parsed->Parse(url);
        request = new HTTP_Request();
        request->host = copy_text(parsed->host ? parsed->host : "");
        request->path = RequestPath(*parsed);
        request->port = parsed->port;
        request->referer = referer ? URL_reencode_escapes(referer) : copy_text(url);
        if (cookie)
            request->cookie = copy_text(cookie);
        URL_unescape(url);
        delete parsed;
        // A request built anew may name another host: the address of the last one is not its.
        ip = 0;
    }
    if (request->host[0] == '\0') {
        fw_show_message(MESSAGE_AS_ERROR, "No host!");
        delete this;
        return;
    }
    if (FileInUse()) {
        // Two writers would interleave their bytes in one file: this one touches nothing, and
        // builds its request anew when it is started again.
        delete request;
        request = nullptr;
        log->Print(lang_text(LANG_FILE_IN_USE), CLR_ERROR);
        onError(SOCK_HTTP_CLIENT_ERROR);
        return;
    }
    delete request_buffer;
    request_buffer = new Buffer();
    unsigned int range = 0;
    if (is_file_exists(full_name)) {
        unsigned int present = static_cast<unsigned int>(get_file_size(full_name));
        if (present != 0) {
            downloaded = present;
            range = present;
        }
    }
    length_announced = 0;
    chunked = 0;
    decoder.Reset();
    if (!request->Write(request_buffer, range, log)) {
        // The request would not fit its lines: nothing broken is sent.
        onError(SOCK_HTTP_CLIENT_ERROR);
        return;
    }
    if (ip != 0) {
        Start(ip, request->port);
    } else {
        int address = fw_dotted_address(request->host);
        if (address != -1) {
            ip = address;
            Start(ip, request->port);
        } else {
            Start(request->host, request->port);
        }
    }
    SaveQueueLater();
}

int Download::IsStoppedOrFailed() {
    return state == DOWNLOAD_STOPPED || state == DOWNLOAD_ERROR;
}

void Download::onHTTPConnecting() {
    state = DOWNLOAD_CONNECTING;
}

void Download::onHTTPGettingInfo() {
    state = DOWNLOAD_GETTING_INFO;
}

int Download::onHTTPFailed() {
    if (state == DOWNLOAD_STOPPED)
        return 0;
    state = DOWNLOAD_ERROR;
    return 1;
}

void Download::StopDownload() {
    onHTTPStopped();
}

void Download::onHTTPConnect() {}

int Download::onHTTPHeaders() {
    char line[256];
    snprintf(line, sizeof line, lang_text(LANG_RESPONSE_CODE), response->code);
    log->Print(line, CLR_PROGRESS);
    snprintf(line, sizeof line, lang_text(LANG_RESPONSE_REASON),
             response->reason && response->reason[0] ? response->reason : "[No reason specified]");
    log->Print(line, CLR_PROGRESS);
    int code = response->code;
    HTTP_Response_Headers *headers = response->headers;
    if (code == 416 && WholeFileHeld(headers->GetValue("Content-Range"))) {
        // The file on the card is the whole resource: nothing is left to fetch.
        redirects = 0;
        accept_ranges = 1;
        CloseConnection();
        onHTTPFinish();
        return 0;
    }
    if (code >= 400 && code <= 499) {
        FailOnStatus(SOCK_HTTP_CLIENT_ERROR);
        return 0;
    }
    if (code >= 500 && code <= 599) {
        FailOnStatus(SOCK_HTTP_SERVER_ERROR);
        return 0;
    }
    if (code == 301 || code == 302 || code == 303 || code == 307) {
        onHTTPRedirect();
        return 0;
    }
    redirects = 0;
    char *disposition = headers->GetValue("Content-Disposition");
    if (disposition && !name_given) {
        char *name = Get_Param_Value(disposition, "filename", PARAM_UNQUOTED, ';');
        if (name) {
            remove_bad_chars(name);
            char *converted = utf82filename(name);
            fw_free(name);
            SetFileName(converted);
            if (FileInUse()) {
                delete request;
                request = nullptr;
                Fail(LANG_FILE_IN_USE);
                return 0;
            }
        }
    }
    // A whole answer to a request for the rest starts the file anew: appending it to the part
    // already held would corrupt the file.
    if (code != 206 && downloaded != 0) {
        log->Print(lang_text(LANG_RANGES_NOT_SUPPORTED), CLR_DOWNLOAD);
        downloaded = 0;
        unsigned int err = 0;
        fw_unlink(full_name, &err);
    }
    char *length_text = headers->GetValue("Content-Length");
    if (length_text) {
        unsigned int announced = 0;
        if (!ReadLength(length_text, &announced) ||
            (code == 206 && announced > 0xFFFFFFFFu - downloaded)) {
            Fail(LANG_BAD_CONTENT_LENGTH);
            return 0;
        }
        if (code == 206) {
            accept_ranges = 1;
            size = announced + downloaded;
        } else {
            size = announced;
        }
        unsigned int err = 0;
        int free_space = fw_free_space(full_name[0] - '0', &err);
        // What is still to come must fit, not the whole file.
        if (free_space < 0 || announced >= static_cast<unsigned int>(free_space)) {
            FailOnStatus(SOCK_HTTP_CLIENT_ERROR);
            return 0;
        }
        length_announced = 1;
    }
    if (code != 206)
        accept_ranges = headers->GetValue("Accept-Ranges") ? 1 : 0;
    char *coding = headers->GetValue("Transfer-Encoding");
    chunked = coding && ContainsChunked(coding);
    RefreshDownloadsList();
    return 1;
}

int Download::WriteDecoded(void *download, char *bytes, int count) {
    return static_cast<Download *>(download)->WriteBlock(bytes, count);
}

int Download::WriteBlock(char *bytes, int count) {
    unsigned int err = 0;
    if (file == -1) {
        file = fw_open(full_name, FILE_BINARY | FILE_CREATE | FILE_APPEND | FILE_ACCESS_WRITE,
                       FILE_PERMISSION_WRITE, &err);
        if (file == -1) {
            Fail(LANG_CANNOT_WRITE_FILE);
            return 0;
        }
    }
    int written = fw_write(file, bytes, count, &err);
    if (written > 0)
        downloaded += static_cast<unsigned int>(written);
    // The firmware may take a block and find out only later that the card will not hold it.
    if (written == count && (CFG_FFLUSH == 0 || fw_flush(file, &err) == 0))
        return 1;
    // The blocks refused may be earlier ones, counted when they were taken: what counts is
    // what the file holds.
    fw_close(file, &err);
    file = -1;
    downloaded = get_file_size(full_name);
    Fail(LANG_CANNOT_WRITE_FILE);
    return 0;
}

void Download::onHTTPData(char *bytes, int count) {
    state = DOWNLOAD_DOWNLOADING;
    if (chunked) {
        if (!decoder.Feed(bytes, count, WriteDecoded, this) && state != DOWNLOAD_ERROR)
            Fail(LANG_BAD_CHUNKED_BODY);
        return;
    }
    if (length_announced) {
        // Bytes past the announced length are not the file's.
        unsigned int room = size > downloaded ? size - downloaded : 0;
        if (static_cast<unsigned int>(count) > room)
            count = static_cast<int>(room);
        if (count == 0)
            return;
    }
    WriteBlock(bytes, count);
}

void Download::Fail(LANG_TEXT_ID reason) {
    log->Print(lang_text(reason), CLR_ERROR);
    if (file != -1) {
        unsigned int err = 0;
        fw_close(file, &err);
        file = -1;
    }
    FailOnStatus(SOCK_HTTP_CLIENT_ERROR);
}

void Download::FailOnStatus(SOCK_ERROR error) {
    redirects = 0;
    onError(error);
    // The rest of this answer is of no use, and unread it would keep the connection open for
    // ever: the connection goes now.
    CloseConnection();
}

int Download::WholeFileHeld(const char *content_range) {
    unsigned int length = 0;
    if (content_range == nullptr || !ReadUnsatisfiedRange(content_range, &length))
        return 0;
    if (length == 0 || !is_file_exists(full_name) || get_file_size(full_name) != length)
        return 0;
    size = length;
    downloaded = length;
    return 1;
}

void Download::onHTTPRedirect() {
    http_state = HTTP_REDIRECTING;
    char *location = response->headers->GetValue("Location");
    if (location == nullptr)
        return;
    if (++redirects > kMaxRedirects) {
        log->Print(lang_text(LANG_TOO_MANY_REDIRECTS), CLR_ERROR);
        redirects = 0;
        onError(SOCK_HTTP_CLIENT_ERROR);
        return;
    }
    // The old connection goes before the new one opens; its late events must not reach this
    // download, so the handle is forgotten at once.
    CloseConnection();
    if (strstr(location, "http://")) {
        delete request;
        request = nullptr;
        fw_free(url);
        url = copy_text(location);
        StartDownload();
        return;
    }
    fw_free(request->path);
    request->path = copy_text(location);
    if (!name_given)
        SetFileName(get_fname_from_path(location));
    downloaded = 0;
    size = 0;
    StartDownload();
}

void Download::onHTTPStopped() {
    state = DOWNLOAD_STOPPED;
    redirects = 0;
    // The exchange ends here, whatever its phase: a resolution under way gives no answer, and a
    // later start begins a new exchange instead of finding this one still running.
    dnr->Cancel();
    http_state = HTTP_IDLE;
    CloseConnection();
    if (file != -1) {
        unsigned int err = 0;
        fw_close(file, &err);
        file = -1;
    }
    log->Print(lang_text(LANG_DOWNLOAD_STOPPED), CLR_DOWNLOAD);
    SaveQueueLater();
    RefreshDownloadsList();
}

void Download::onHTTPFinish() {
    if (file != -1) {
        unsigned int err = 0;
        int closed = fw_close(file, &err);
        file = -1;
        // Blocks the firmware took may still be refused when the file is closed: the file is
        // not whole, and holds less than was counted.
        if (closed != 0) {
            downloaded = get_file_size(full_name);
            Fail(LANG_CANNOT_WRITE_FILE);
            return;
        }
    }
    redirects = 0;
    // A body that stopped short of what the server announced is not a finished file; what did
    // arrive stays for a resume.
    if ((chunked && !decoder.Finished()) || (length_announced && downloaded < size)) {
        log->Print(lang_text(LANG_BODY_CUT_SHORT), CLR_ERROR);
        onError(SOCK_HTTP_CLIENT_ERROR);
        return;
    }
    // An empty body opened no file; a completed download leaves one all the same.
    if (!is_file_exists(full_name)) {
        unsigned int err = 0;
        int made = fw_open(full_name, FILE_BINARY | FILE_CREATE | FILE_ACCESS_WRITE,
                           FILE_PERMISSION_WRITE, &err);
        if (made == -1) {
            Fail(LANG_CANNOT_WRITE_FILE);
            return;
        }
        fw_close(made, &err);
    }
    state = DOWNLOAD_COMPLETED;
    http_state = HTTP_IDLE;
    StartVibra();
    Play_Sound("$sounds\\complete.wav");
    log->Print(lang_text(LANG_DOWNLOAD_COMPLETED), CLR_DOWNLOAD);
    SaveQueueLater();
    RefreshDownloadsList();
}

} // namespace pelkan
