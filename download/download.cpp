#include "download/download.h"

#include "common/config.h"
#include "common/file_names.h"
#include "common/hooks.h"
#include "common/lang_pack.h"
#include "common/log.h"
#include "common/notify.h"
#include "common/paths.h"
#include "common/text_helpers.h"
#include "download/download_registry.h"
#include "http/buffer.h"
#include "http/http_message.h"
#include "http/url.h"
#include "platform/platform.h"

#include <stdio.h>
#include <string.h>

namespace pelkan {

namespace {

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

// The file name that the last segment of a path gives (a URL's path, or a relative redirect's
// location, whose query and fragment are no part of it): its escapes decoded, converted from
// UTF-8 and cleaned.
char *NameOfPath(const char *path) {
    size_t end = 0;
    while (path[end] && path[end] != '?' && path[end] != '#')
        ++end;
    char *piece = static_cast<char *>(fw_malloc(end + 1));
    memcpy(piece, path, end);
    piece[end] = '\0';
    char *last = get_fname_from_path(piece);
    fw_free(piece);
    URL_unescape(last);
    char *converted = utf82filename(last);
    fw_free(last);
    char *clean = clean_file_name(converted);
    fw_free(converted);
    return clean;
}

void DiscardInHelper(void *download, void *serial) {
    if (Socket *s = Socket::Find(download, serial))
        static_cast<Download *>(s)->Discard();
}

} // namespace

Download::Download()
    : state(DOWNLOAD_WAITING), url(nullptr), file_name(nullptr), name_given(0), full_name(nullptr),
      save_to(nullptr), referer(nullptr), cookie(nullptr), file(-1), redirects(0), range_asked(0),
      body_start(0), length_announced(0), chunked(0), next_registered(nullptr),
      shown(ShowProgress(DOWNLOAD_WAITING, 0, 0)), own_file(nullptr) {
    // HttpAbstract has set size, downloaded and accept_ranges to what a new download starts with.
    if (DownloadRegistry::Active)
        DownloadRegistry::Active->CreateDownload(this);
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
    fw_free(own_file);
    if (DownloadRegistry::Active)
        DownloadRegistry::Active->DeleteDownload(this);
}

void Download::SetFileName(char *name) {
    fw_free(file_name);
    file_name = name;
    fw_free(full_name);
    // Where a download may write is one rule, the same for the queue file's downloads: a folder
    // or name that breaks it leaves the download without a file, and its start fails.
    full_name = download_path(save_to, file_name);
    if (full_name == nullptr)
        return;
    // The log of the download that writes this file keeps its own log file.
    if (FileInUse())
        return;
    make_dirs(full_name);
    log->ChangeFileName(file_name);
}

int Download::TakeServerName(char *name) {
    if (name[0] == '\0') {
        fw_free(name);
        return 1;
    }
    char *chosen = name;
    for (int n = 1; NameTaken(chosen); ++n) {
        if (chosen != name)
            fw_free(chosen);
        if (n > kMaxNameNumber) {
            fw_free(name);
            return 0;
        }
        chosen = numbered_file_name(name, n);
    }
    if (chosen != name)
        fw_free(name);
    SetFileName(chosen);
    return 1;
}

int Download::NameTaken(const char *name) {
    char *path = download_path(save_to, name);
    if (path == nullptr)
        return 1;
    int taken = 0;
    bool own =
        (full_name && stricmp(path, full_name) == 0) || (own_file && stricmp(path, own_file) == 0);
    if (!own) {
        DownloadRegistry *registry = DownloadRegistry::Active;
        taken = is_file_exists(path) ||
                (registry && registry->GetActiveDownloadByFile(path, this) != nullptr);
    }
    fw_free(path);
    return taken;
}

int Download::FileInUse() {
    DownloadRegistry *registry = DownloadRegistry::Active;
    return registry && full_name && registry->GetActiveDownloadByFile(full_name, this) ? 1 : 0;
}

void _start_download(void *download, void *serial) {
    if (Socket *s = Socket::Find(download, serial))
        static_cast<Download *>(s)->StartDownload();
}

void Download::Discard() {
    // Out of the list first: from now on no network event is routed to it and no screen offers it.
    if (DownloadRegistry::Active)
        DownloadRegistry::Active->DeleteDownload(this);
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

void Download::TakeURL(char *text) {
    char *encoded = URL_reencode_escapes(text ? text : "");
    fw_free(text);
    URL_unescape(encoded);
    fw_free(url);
    url = encoded;
}

void Download::StartDownload() {
    if (redirects == 0) {
        fw_free(own_file);
        own_file = full_name ? copy_text(full_name) : nullptr;
    }
    state = DOWNLOAD_WAITING;
    log->Print(lang_text(LANG_DOWNLOAD_STARTED), CLR_DOWNLOAD);
    if (request == nullptr) {
        // One parse, of the form that is sent: escapes that were there stay, and every byte
        // that cannot go on the wire as it is (a control byte typed, handed over or sent in a
        // Location) becomes one.
        char *encoded = URL_reencode_escapes(url);
        URL parsed;
        parsed.Parse(encoded);
        if (!name_given) {
            char *name = NameOfPath(parsed.path ? parsed.path : "");
            // A URL that a redirect gave is the server's choice, and so is its name. A download
            // that has a file keeps it, and takes no other file that its URL's name finds; a new
            // one takes the file its name finds, which it resumes.
            if (redirects == 0 && (full_name == nullptr || name[0] == '\0')) {
                SetFileName(name);
            } else if (!TakeServerName(name)) {
                delete request;
                request = nullptr;
                fw_free(encoded);
                Fail(LANG_FILE_EXISTS);
                return;
            }
        } else {
            SetFileName(copy_text(file_name ? file_name : ""));
        }
        request = new HTTP_Request();
        request->host = copy_text(parsed.host ? parsed.host : "");
        request->path = RequestPath(parsed);
        request->port = parsed.port;
        request->referer = referer ? URL_reencode_escapes(referer) : copy_text(encoded);
        if (cookie)
            request->cookie = copy_text(cookie);
        TakeURL(encoded);
        // A request built anew may name another host: the address of the last one is not its.
        ip = 0;
    }
    if (request->host[0] == '\0') {
        if (redirects > 0) {
            // The server's Location named no host: its answer ends this exchange, as any answer
            // may, but only the user takes a download off the list.
            delete request;
            request = nullptr;
            Fail(LANG_REDIRECT_WITHOUT_HOST);
            return;
        }
        fw_show_message(MESSAGE_AS_ERROR, "No host!");
        delete this;
        return;
    }
    if (full_name == nullptr) {
        // Nothing is written; the request is built anew, with the name, at the next start.
        delete request;
        request = nullptr;
        Fail(LANG_CANNOT_WRITE_FILE);
        return;
    }
    if (FileInUse()) {
        // Two writers would interleave their bytes in one file: this one touches nothing, and
        // builds its request anew when it is started again.
        delete request;
        request = nullptr;
        Fail(LANG_FILE_IN_USE);
        return;
    }
    delete request_buffer;
    request_buffer = new Buffer();
    range_asked = 0;
    if (is_file_exists(full_name)) {
        unsigned int present = static_cast<unsigned int>(get_file_size(full_name));
        if (present != 0) {
            downloaded = present;
            range_asked = present;
        }
    }
    body_start = 0;
    length_announced = 0;
    chunked = 0;
    decoder.Reset();
    if (!request->Write(request_buffer, range_asked, log)) {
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
    if (DownloadRegistry::Active)
        DownloadRegistry::Active->QueueSave();
}

void Download::Retarget() {
    delete request;
    request = nullptr;
    size = 0;
    downloaded = 0;
    // Whether ranges are taken was learned of what it named before.
    accept_ranges = -1;
    // Nothing on the card is its own any more.
    fw_free(own_file);
    own_file = nullptr;
    fw_free(full_name);
    full_name = nullptr;
    char *name = nullptr;
    if (name_given) {
        name = copy_text(file_name ? file_name : "");
    } else {
        char *encoded = URL_reencode_escapes(url);
        {
            URL parsed;
            parsed.Parse(encoded);
            name = NameOfPath(parsed.path ? parsed.path : "");
        }
        fw_free(encoded);
    }
    if (name[0] == '\0')
        SetFileName(name);
    else
        TakeServerName(name);
}

int Download::IsStoppedOrFailed() {
    return state == DOWNLOAD_STOPPED || state == DOWNLOAD_ERROR;
}

void Download::onHTTPConnecting() {
    state = DOWNLOAD_CONNECTING;
    Changed();
}

void Download::onHTTPGettingInfo() {
    state = DOWNLOAD_GETTING_INFO;
    Progressed();
}

int Download::onHTTPFailed() {
    int failed = state != DOWNLOAD_STOPPED;
    if (failed)
        state = DOWNLOAD_ERROR;
    Changed(QUEUE_SAVED);
    return failed;
}

void Download::Changed(Keeping keeping) {
    if (keeping == QUEUE_SAVED && DownloadRegistry::Active)
        DownloadRegistry::Active->QueueSave();
    shown = ShowProgress(state, downloaded, size);
    downloads_changed();
}

void Download::Progressed() {
    if (!(ShowProgress(state, downloaded, size) == shown))
        Changed();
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
    Answer answer = ReadAnswer();
    Verdict verdict = JudgeAnswer(answer);
    switch (verdict.what) {
    case ANSWER_FILE_HELD:
        // The file on the card is the whole resource: nothing is left to fetch.
        size = answer.range.total;
        downloaded = answer.range.total;
        length_announced = 1;
        redirects = 0;
        accept_ranges = 1;
        CloseConnection();
        onHTTPFinish();
        return 0;
    case ANSWER_FAIL:
        Fail(verdict.reason, verdict.error);
        return 0;
    case ANSWER_REDIRECT:
        onHTTPRedirect();
        return 0;
    case ANSWER_RESTART:
        RestartFromZero(verdict.reason);
        return 0;
    case ANSWER_REST_OF_FILE:
    case ANSWER_WHOLE_FILE:
        break;
    }
    redirects = 0;
    if (verdict.what == ANSWER_WHOLE_FILE && !TakeWholeFile())
        return 0;
    unsigned int announced = 0;
    if (verdict.what == ANSWER_REST_OF_FILE) {
        const HTTP_Content_Range &range = answer.range;
        accept_ranges = 1;
        body_start = range.first;
        // What is still to come: the range sent, up to the end of the resource.
        announced = range.last - range.first + 1;
        size = range.has_total ? range.total : range.last + 1;
        length_announced = 1;
    } else {
        accept_ranges = response->AcceptsRanges();
        body_start = 0;
        if (answer.length_field == HTTP_FIELD_VALID) {
            announced = answer.length;
            size = announced;
            length_announced = 1;
        } else if (answer.code < 200 || answer.code == 204 || answer.code == 304) {
            // No body belongs to these answers: the file they give is empty.
            size = 0;
            length_announced = 1;
        }
    }
    if (length_announced) {
        unsigned int err = 0;
        int free_space = fw_free_space(full_name[0] - '0', &err);
        // What is still to come must fit, not the whole file.
        if (free_space < 0 || announced >= static_cast<unsigned int>(free_space)) {
            Fail(LANG_NO_FREE_SPACE);
            return 0;
        }
    }
    chunked = response->IsChunked();
    Changed();
    return 1;
}

Download::Answer Download::ReadAnswer() {
    Answer answer;
    answer.code = response->code;
    answer.length = 0;
    answer.length_field = response->ContentLength(&answer.length);
    answer.range_field = response->ContentRange(&answer.range);
    answer.held = is_file_exists(full_name) ? get_file_size(full_name) : 0;
    return answer;
}

Download::Verdict Download::JudgeAnswer(const Answer &answer) const {
    int code = answer.code;
    const HTTP_Content_Range &range = answer.range;
    HTTP_FIELD length_field = answer.length_field;
    // The file on the card is the whole resource only if it is of this one: a total other than
    // the size known from before says the resource changed since the part was written.
    if (code == 416 && answer.range_field == HTTP_FIELD_VALID && !range.has_range &&
        range.total != 0 && answer.held == range.total && OfTheSizeKnown(range.total))
        return {ANSWER_FILE_HELD, LANG_ERROR_STATUS, SOCK_HTTP_CLIENT_ERROR};
    if (code >= 400 && code <= 499)
        return {ANSWER_FAIL, LANG_ERROR_STATUS, SOCK_HTTP_CLIENT_ERROR};
    if (code >= 500 && code <= 599)
        return {ANSWER_FAIL, LANG_ERROR_STATUS, SOCK_HTTP_SERVER_ERROR};
    if (code == 301 || code == 302 || code == 303 || code == 307)
        return {ANSWER_REDIRECT, LANG_ERROR_STATUS, SOCK_HTTP_CLIENT_ERROR};
    if (length_field == HTTP_FIELD_INVALID)
        return {ANSWER_FAIL, LANG_BAD_CONTENT_LENGTH, SOCK_HTTP_CLIENT_ERROR};
    if (code != 206)
        return {ANSWER_WHOLE_FILE, LANG_ERROR_STATUS, SOCK_HTTP_CLIENT_ERROR};
    // A part of the file belongs only where this download's own request asked for it, and only
    // to the resource the file already is a part of.
    if (range_asked == 0)
        return {ANSWER_FAIL, LANG_RANGE_NOT_ASKED, SOCK_HTTP_CLIENT_ERROR};
    if (answer.range_field != HTTP_FIELD_VALID || !range.has_range || range.first != range_asked ||
        (length_field == HTTP_FIELD_VALID && answer.length != range.last - range.first + 1))
        return {ANSWER_RESTART, LANG_RANGE_ELSEWHERE, SOCK_HTTP_CLIENT_ERROR};
    // "bytes=N-" asks for the rest up to the end: without a total, the part's end is the end.
    unsigned int end = range.has_total ? range.total : range.last + 1;
    if (!OfTheSizeKnown(end))
        return {ANSWER_RESTART, LANG_RANGE_OTHER_SIZE, SOCK_HTTP_CLIENT_ERROR};
    return {ANSWER_REST_OF_FILE, LANG_ERROR_STATUS, SOCK_HTTP_CLIENT_ERROR};
}

int Download::TakeWholeFile() {
    if (downloaded != 0)
        log->Print(lang_text(LANG_RANGES_NOT_SUPPORTED), CLR_DOWNLOAD);
    downloaded = 0;
    // The part whose rest was asked for is not continued: it goes, whatever name the answer
    // gives the file.
    if (range_asked != 0) {
        unsigned int err = 0;
        fw_unlink(full_name, &err);
    }
    if (!name_given) {
        if (char *given = response->DispositionFileName()) {
            char *converted = utf82filename(given);
            fw_free(given);
            char *name = clean_file_name(converted);
            fw_free(converted);
            if (!TakeServerName(name)) {
                Fail(LANG_FILE_EXISTS);
                return 0;
            }
        }
    }
    // A whole answer starts the file anew: appending it to bytes already there would corrupt
    // the file. The file is this download's own by now (the one its request was about, the one
    // it wrote before, or a free name), so it goes.
    if (get_file_size(full_name) != 0) {
        unsigned int err = 0;
        fw_unlink(full_name, &err);
    }
    return 1;
}

void Download::RestartFromZero(LANG_TEXT_ID reason) {
    log->Print(lang_text(reason), CLR_ERROR);
    // Restarts count with the redirects: a server that answers every request so ends the
    // download instead of keeping it busy for ever.
    if (++redirects > kMaxRedirects) {
        Fail(LANG_TOO_MANY_REDIRECTS);
        return;
    }
    http_state = HTTP_REDIRECTING;
    CloseConnection();
    unsigned int err = 0;
    fw_unlink(full_name, &err);
    if (is_file_exists(full_name)) {
        // The part held cannot go, so no request for the whole file can be made.
        Fail(LANG_CANNOT_WRITE_FILE);
        return;
    }
    downloaded = 0;
    size = 0;
    StartDownload();
}

int Download::WriteDecoded(void *download, char *bytes, int count) {
    return static_cast<Download *>(download)->WriteBlock(bytes, count);
}

int Download::WriteBlock(char *bytes, int count) {
    unsigned int err = 0;
    if (file == -1) {
        // Bytes are appended only where they belong: the file must end where the body starts.
        if (get_file_size(full_name) != body_start) {
            downloaded = get_file_size(full_name);
            Fail(LANG_FILE_NOT_AT_OFFSET);
            return 0;
        }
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
    TakeBody(bytes, count);
    // Every block changes the bytes held, but the list shows them in steps.
    Progressed();
}

void Download::TakeBody(char *bytes, int count) {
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

void Download::Fail(LANG_TEXT_ID reason, SOCK_ERROR error) {
    log->Print(lang_text(reason), CLR_ERROR);
    if (file != -1) {
        unsigned int err = 0;
        fw_close(file, &err);
        file = -1;
    }
    redirects = 0;
    onError(error);
    // The rest of this answer is of no use, and unread it would keep the connection open for
    // ever: the connection goes now.
    CloseConnection();
}

int Download::IsWhole(LANG_TEXT_ID *fault) {
    // A chunked body says itself where it ends, and without it the length the server announced
    // for the whole resource does; the end of a connection alone may come anywhere. Either way
    // the file holds exactly what was appended to it where the body started.
    if (!chunked && !length_announced) {
        *fault = LANG_NO_LENGTH;
        return 0;
    }
    unsigned int held = get_file_size(full_name);
    if ((chunked && !decoder.Finished()) || (length_announced && held < size)) {
        *fault = LANG_BODY_CUT_SHORT;
        return 0;
    }
    if (held != downloaded || (length_announced && held != size)) {
        *fault = LANG_FILE_LENGTH_WRONG;
        return 0;
    }
    return 1;
}

void Download::onHTTPRedirect() {
    http_state = HTTP_REDIRECTING;
    char *location = response->headers->GetValue("Location");
    if (location == nullptr)
        return;
    if (++redirects > kMaxRedirects) {
        Fail(LANG_TOO_MANY_REDIRECTS);
        return;
    }
    // The old connection goes before the new one opens; its late events must not reach this
    // download, so the handle is forgotten at once.
    CloseConnection();
    // Absolute only when it starts with the scheme: a relative one may carry a URL in its query.
    if (strncmp(location, "http://", 7) == 0) {
        delete request;
        request = nullptr;
        fw_free(url);
        url = copy_text(location);
        StartDownload();
        return;
    }
    fw_free(request->path);
    // Sent as the server wrote it, but for the bytes that no request line may hold raw.
    request->path = URL_reencode_escapes(location);
    if (!name_given && !TakeServerName(NameOfPath(location))) {
        Fail(LANG_FILE_EXISTS);
        return;
    }
    downloaded = 0;
    // The size known is what a part on the card is judged by when its rest is asked for
    // (OfTheSizeKnown), wherever the request goes: it goes only when no part is resumed.
    if (full_name == nullptr || get_file_size(full_name) == 0)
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
    Changed(QUEUE_SAVED);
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
    LANG_TEXT_ID fault = LANG_BODY_CUT_SHORT;
    if (!IsWhole(&fault)) {
        // What did arrive stays for a resume.
        Fail(fault);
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
    Changed(QUEUE_SAVED);
}

} // namespace pelkan
