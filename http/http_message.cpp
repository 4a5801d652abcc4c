#include "http/http_message.h"

#include "common/lang_pack.h"

#include "common/text_helpers.h"
#include "http/url.h"
#include "platform/memory.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

namespace pelkan {

namespace {

const char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1) Opera 8.50";

// The request lines in the order they are sent.
enum RequestLine {
    LINE_GET,
    LINE_HOST,
    LINE_RANGE,
    LINE_REFERER,
    LINE_COOKIE,
    LINE_USER_AGENT,
    LINE_CONNECTION,
    LINE_END,
    REQUEST_LINES
};

const char *const kRequestLineNames[REQUEST_LINES] = {
    "GET", "Host", "Range", "Referer", "Cookie", "User-Agent", "Connection", "end"};

constexpr int kRequestAreaSize = 2048;
constexpr int kErrorTextSize = 128;

const char *TextOrEmpty(const char *text) {
    return text ? text : "";
}

// Reads a number as the C library's "%d" conversion does: blanks, an optional sign and at least
// one digit. A value beyond the int range stops at its end instead of being undefined.
bool ScanNumber(const char *&p, int &number) {
    while (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f' || *p == '\r' || *p == '\n')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value <= INT_MAX)
            value = value * 10 + (*p - '0');
    if (negative)
        value = value > static_cast<long long>(INT_MAX) + 1 ? INT_MIN : -value;
    else if (value > INT_MAX)
        value = INT_MAX;
    number = static_cast<int>(value);
    return true;
}

// Matches the status line against "HTTP/%d.%d %d"; the count of numbers read, as sscanf gives it.
int ScanStatusLine(const char *line, int &major, int &minor, int &code) {
    const char *p = line;
    if (strncmp(p, "HTTP/", 5) != 0)
        return 0;
    p += 5;
    if (!ScanNumber(p, major))
        return 0;
    if (*p != '.')
        return 1;
    ++p;
    if (!ScanNumber(p, minor))
        return 1;
    while (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f')
        ++p;
    if (!ScanNumber(p, code))
        return 2;
    return 3;
}

// The end of the line that starts at `pos`: the first CR or LF, or `length`.
int LineEnd(const char *data, int pos, int length) {
    while (pos < length && data[pos] != '\r' && data[pos] != '\n')
        ++pos;
    return pos;
}

const char *SkipBlanks(const char *text) {
    while (*text == ' ' || *text == '\t')
        ++text;
    return text;
}

// A decimal number that fits in 32 bits, at `text`; `text` moves past it. 0 when there is none
// or it does not fit.
int ReadNumber(const char *&text, unsigned int *value) {
    if (*text < '0' || *text > '9')
        return 0;
    unsigned long long number = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        number = number * 10 + static_cast<unsigned>(*text - '0');
        if (number > 0xFFFFFFFFull)
            return 0;
    }
    *value = static_cast<unsigned int>(number);
    return 1;
}

// The length of a value without its trailing blanks.
size_t TrimmedLength(const char *text) {
    size_t length = strlen(text);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t'))
        --length;
    return length;
}

// A list of whole numbers separated by commas, all equal: "1000" or "1000, 1000".
HTTP_FIELD ReadLengthList(const char *text, unsigned int *length) {
    int count = 0;
    unsigned int first = 0;
    for (;;) {
        text = SkipBlanks(text);
        unsigned int value = 0;
        if (!ReadNumber(text, &value))
            return HTTP_FIELD_INVALID;
        if (count++ == 0)
            first = value;
        else if (value != first)
            return HTTP_FIELD_INVALID;
        text = SkipBlanks(text);
        if (*text == '\0')
            break;
        if (*text++ != ',')
            return HTTP_FIELD_INVALID;
    }
    *length = first;
    return HTTP_FIELD_VALID;
}

HTTP_FIELD ReadContentRange(const char *text, HTTP_Content_Range *range) {
    *range = HTTP_Content_Range{};
    text = SkipBlanks(text);
    static const char kUnit[] = "bytes";
    for (int i = 0; kUnit[i]; ++i, ++text)
        if (tolower(static_cast<unsigned char>(*text)) != kUnit[i])
            return HTTP_FIELD_INVALID;
    if (*text != ' ' && *text != '\t')
        return HTTP_FIELD_INVALID;
    text = SkipBlanks(text);
    if (*text == '*') {
        ++text;
    } else {
        if (!ReadNumber(text, &range->first) || *text++ != '-' || !ReadNumber(text, &range->last) ||
            range->first > range->last)
            return HTTP_FIELD_INVALID;
        range->has_range = 1;
    }
    if (*text++ != '/')
        return HTTP_FIELD_INVALID;
    if (*text == '*' && range->has_range) {
        ++text;
    } else {
        if (!ReadNumber(text, &range->total))
            return HTTP_FIELD_INVALID;
        range->has_total = 1;
        if (range->has_range && range->last >= range->total)
            return HTTP_FIELD_INVALID;
    }
    return *SkipBlanks(text) == '\0' ? HTTP_FIELD_VALID : HTTP_FIELD_INVALID;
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

bool SameWord(const char *text, size_t length, const char *word) {
    if (strlen(word) != length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (tolower(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(word[i]))
            return false;
    return true;
}

// The value of parameter `wanted` (lower case) of a header value made of ";"-separated parts such
// as "attachment; filename=\"a b.zip\"; size=3", as a new text: a quoted value without its quotes
// and with its escapes undone, a plain one without surrounding blanks. None when it is missing.
char *HeaderParameter(const char *value, const char *wanted) {
    for (const char *p = value;; ++p) {
        p = SkipBlanks(p);
        const char *name = p;
        while (*p && *p != '=' && *p != ';' && *p != ' ' && *p != '\t')
            ++p;
        size_t name_length = static_cast<size_t>(p - name);
        p = SkipBlanks(p);
        if (*p == '=') {
            p = SkipBlanks(p + 1);
            char *text = static_cast<char *>(fw_malloc(strlen(p) + 1));
            char *out = text;
            if (*p == '"') {
                for (++p; *p && *p != '"'; ++p) {
                    if (*p == '\\' && p[1])
                        ++p;
                    *out++ = *p;
                }
                if (*p == '"')
                    ++p;
            } else {
                while (*p && *p != ';')
                    *out++ = *p++;
                while (out > text && (out[-1] == ' ' || out[-1] == '\t'))
                    --out;
            }
            *out = '\0';
            if (SameWord(name, name_length, wanted))
                return text;
            fw_free(text);
        }
        p = strchr(p, ';');
        if (p == nullptr)
            return nullptr;
    }
}

// An extended value "charset'language'escaped-text" (RFC 8187) as UTF-8, or none for a charset
// other than UTF-8 and ISO-8859-1.
char *ExtendedValueAsUtf8(const char *value) {
    const char *quote = strchr(value, '\'');
    const char *second = quote ? strchr(quote + 1, '\'') : nullptr;
    if (second == nullptr)
        return nullptr;
    size_t charset_length = static_cast<size_t>(quote - value);
    bool utf8 = SameWord(value, charset_length, "utf-8");
    if (!utf8 && !SameWord(value, charset_length, "iso-8859-1"))
        return nullptr;
    char *text = copy_text(second + 1);
    URL_unescape(text);
    if (utf8)
        return text;
    // Each Latin-1 byte from 0x80 up is two bytes in UTF-8.
    size_t length = strlen(text);
    char *converted = static_cast<char *>(fw_malloc(2 * length + 1));
    char *out = converted;
    for (const unsigned char *p = reinterpret_cast<unsigned char *>(text); *p; ++p) {
        if (*p < 0x80) {
            *out++ = static_cast<char>(*p);
        } else {
            *out++ = static_cast<char>(0xC0 | (*p >> 6));
            *out++ = static_cast<char>(0x80 | (*p & 0x3F));
        }
    }
    *out = '\0';
    fw_free(text);
    return converted;
}

int RejectHead(Log *log, const char *format, int limit) {
    char error[kErrorTextSize];
    snprintf(error, sizeof error, format, limit);
    log->Print(error, CLR_ERROR);
    return HTTP_HEAD_REJECTED;
}

} // namespace

// ---- the request ---------------------------------------------------------------------------

HTTP_Request::HTTP_Request()
    : port(80), path(nullptr), host(nullptr), referer(nullptr), cookie(nullptr),
      user_agent(kUserAgent) {}

HTTP_Request::~HTTP_Request() {
    fw_free(path);
    fw_free(host);
    fw_free(referer);
    fw_free(cookie);
}

int HTTP_Request::Write(Buffer *out, unsigned int range_start, Log *log) {
    char *area = static_cast<char *>(fw_malloc(kRequestAreaSize));
    // Every line is measured before any is written: a line cut by the formatter would lose its
    // line end and run into the next, so a request that does not fit is not sent at all.
    for (int pass = 0; pass < 2; ++pass) {
        for (int line = 0; line < REQUEST_LINES; ++line) {
            int n = -1;
            switch (line) {
            case LINE_GET:
                n = snprintf(area, kRequestAreaSize, "GET /%s HTTP/1.1\r\n", TextOrEmpty(path));
                break;
            case LINE_HOST:
                // A server that builds an absolute URL from the Host line must find the port
                // that the request went to.
                if (port == 80)
                    n = snprintf(area, kRequestAreaSize, "Host: %s\r\n", TextOrEmpty(host));
                else
                    n = snprintf(area, kRequestAreaSize, "Host: %s:%u\r\n", TextOrEmpty(host),
                                 static_cast<unsigned int>(static_cast<unsigned short>(port)));
                break;
            case LINE_RANGE:
                if (range_start != 0)
                    n = snprintf(area, kRequestAreaSize, "Range: bytes=%u-\r\n", range_start);
                break;
            case LINE_REFERER:
                n = snprintf(area, kRequestAreaSize, "Referer: %s\r\n", TextOrEmpty(referer));
                break;
            case LINE_COOKIE:
                if (cookie)
                    n = snprintf(area, kRequestAreaSize, "Cookie: %s\r\n", cookie);
                break;
            case LINE_USER_AGENT:
                n = snprintf(area, kRequestAreaSize, "User-Agent: %s\r\n", user_agent);
                break;
            case LINE_CONNECTION:
                n = snprintf(area, kRequestAreaSize, "Connection: close\r\n");
                break;
            case LINE_END:
                n = snprintf(area, kRequestAreaSize, "\r\n");
                break;
            }
            if (n < 0)
                continue;
            if (pass == 0) {
                int limit = line == LINE_COOKIE ? HTTP_COOKIE_LINE_LIMIT : HTTP_REQUEST_LINE_LIMIT;
                if (n > limit) {
                    char error[kErrorTextSize];
                    snprintf(error, sizeof error, lang_text(LANG_REQUEST_LINE_TOO_LONG),
                             kRequestLineNames[line], n, limit);
                    log->Print(error, CLR_ERROR);
                    fw_free(area);
                    return 0;
                }
                continue;
            }
            out->Write(area, n);
            if (line != LINE_END)
                log->Print(area, CLR_REQUEST);
        }
    }
    fw_free(area);
    return 1;
}

// ---- the headers ---------------------------------------------------------------------------

// Sorted as stricmp sorts them, for the binary search: "Warning" before "WWW-Authenticate".
const RespHeader resp_headers[RESP_HEADERS_COUNT] = {
    {0, "Accept-Ranges"},
    {1, "Age"},
    {2, "Cache-Control"},
    {3, "Connection"},
    {4, "Content-Disposition"},
    {5, "Content-Encoding"},
    {6, "Content-Language"},
    {7, "Content-Length"},
    {8, "Content-Location"},
    {9, "Content-MD5"},
    {10, "Content-Range"},
    {11, "Content-Type"},
    {12, "Date"},
    {13, "ETag"},
    {14, "Expires"},
    {15, "Last-Modified"},
    {16, "Location"},
    {17, "Pragma"},
    {18, "Proxy-Authenticate"},
    {19, "Retry-After"},
    {20, "Server"},
    {21, "Set-Cookie"},
    {22, "Trailer"},
    {23, "Transfer-Encoding"},
    {24, "Upgrade"},
    {25, "Vary"},
    {26, "Via"},
    {28, "Warning"},
    {27, "WWW-Authenticate"},
};

HTTP_Response_Headers::HTTP_Response_Headers(Log *log_)
    : values(), conflicting(0), log(log_), seen(0), quiet(0) {}

HTTP_Response_Headers::~HTTP_Response_Headers() {
    for (char *value : values)
        fw_free(value);
}

int HTTP_Response_Headers::GetHeaderId(const char *name) {
    int low = 0;
    int high = RESP_HEADERS_COUNT - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int order = stricmp(name, resp_headers[middle].name);
        if (order == 0)
            return resp_headers[middle].id;
        if (order < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}

int HTTP_Response_Headers::SplitHeader(const char *line, char *name, char *value) {
    const char *colon = strchr(line, ':');
    if (colon == nullptr || colon == line || colon[1] == '\0')
        return 0;
    size_t name_length = static_cast<size_t>(colon - line);
    memcpy(name, line, name_length);
    name[name_length] = '\0';
    const char *start = colon + 1;
    while (*start == ' ')
        ++start;
    strcpy(value, start);
    return 1;
}

int HTTP_Response_Headers::Add(const char *line) {
    size_t length = strlen(line);
    char *name = static_cast<char *>(fw_malloc(length + 1));
    char *value = static_cast<char *>(fw_malloc(length + 1));
    if (!SplitHeader(line, name, value)) {
        fw_free(name);
        fw_free(value);
        return 0;
    }
    int id = GetHeaderId(name);
    fw_free(name);
    bool new_line = seen++ >= quiet;
    if (id >= 0) {
        if (values[id]) {
            size_t kept = TrimmedLength(values[id]);
            if (kept != TrimmedLength(value) || memcmp(values[id], value, kept) != 0)
                conflicting |= 1u << id;
        }
        fw_free(values[id]);
        values[id] = value;
        if (new_line)
            log->Print(line, CLR_HEADER);
    } else {
        fw_free(value);
        if (new_line)
            log->Print(line, CLR_UNKNOWN_HEADER);
    }
    return 1;
}

char *HTTP_Response_Headers::GetValue(const char *name) {
    int id = GetHeaderId(name);
    return id < 0 ? nullptr : values[id];
}

int HTTP_Response_Headers::Conflicting(const char *name) {
    int id = GetHeaderId(name);
    return id >= 0 && (conflicting & (1u << id)) ? 1 : 0;
}

// ---- the response --------------------------------------------------------------------------

HTTP_Response::HTTP_Response(Log *log_)
    : major(0), minor(0), code(0), reason(nullptr), headers(nullptr), log(log_), logged(0) {}

HTTP_Response::~HTTP_Response() {
    fw_free(reason);
    delete headers;
}

int HTTP_Response::Parse(const char *data, int length) {
    delete headers;
    headers = new HTTP_Response_Headers(log);
    headers->quiet = logged;
    if (length < 0)
        length = 0;
    // Nothing past the longest acceptable head is looked at.
    int window = length < HTTP_MAX_HEAD ? length : HTTP_MAX_HEAD;
    int area_size = (window < HTTP_MAX_LINE ? window : HTTP_MAX_LINE) + 1;
    char *area = static_cast<char *>(fw_malloc(static_cast<size_t>(area_size)));
    int result = ParseHead(data, window, area);
    fw_free(area);
    if (headers->seen > logged)
        logged = headers->seen;
    if (result == 0 && length >= HTTP_MAX_HEAD)
        return RejectHead(log, lang_text(LANG_HEAD_WITHOUT_END), HTTP_MAX_HEAD);
    return result;
}

HTTP_FIELD HTTP_Response::ContentLength(unsigned int *length) const {
    const char *value = headers ? headers->GetValue("Content-Length") : nullptr;
    if (value == nullptr)
        return HTTP_FIELD_ABSENT;
    if (headers->Conflicting("Content-Length"))
        return HTTP_FIELD_INVALID;
    return ReadLengthList(value, length);
}

HTTP_FIELD HTTP_Response::ContentRange(HTTP_Content_Range *range) const {
    const char *value = headers ? headers->GetValue("Content-Range") : nullptr;
    if (value == nullptr)
        return HTTP_FIELD_ABSENT;
    if (headers->Conflicting("Content-Range"))
        return HTTP_FIELD_INVALID;
    return ReadContentRange(value, range);
}

int HTTP_Response::IsChunked() const {
    const char *value = headers ? headers->GetValue("Transfer-Encoding") : nullptr;
    return value && ContainsChunked(value) ? 1 : 0;
}

int HTTP_Response::AcceptsRanges() const {
    return headers && headers->GetValue("Accept-Ranges") ? 1 : 0;
}

char *HTTP_Response::DispositionFileName() const {
    const char *value = headers ? headers->GetValue("Content-Disposition") : nullptr;
    if (value == nullptr)
        return nullptr;
    if (char *extended = HeaderParameter(value, "filename*")) {
        char *name = ExtendedValueAsUtf8(extended);
        fw_free(extended);
        if (name)
            return name;
    }
    return HeaderParameter(value, "filename");
}

int HTTP_Response::ParseHead(const char *data, int length, char *area) {
    int end = LineEnd(data, 0, length);
    if (end > HTTP_MAX_LINE)
        return RejectHead(log, lang_text(LANG_HEAD_LINE_TOO_LONG), HTTP_MAX_LINE);
    // A status line without its line end may still be cut short.
    if (end == length)
        return 0;
    memcpy(area, data, static_cast<size_t>(end));
    area[end] = '\0';
    if (ScanStatusLine(area, major, minor, code) < 3)
        return 0;
    if (strlen(area) >= 14) {
        fw_free(reason);
        reason = copy_text(area + 13);
    }

    int pos = end;
    while (pos < length && (data[pos] == '\r' || data[pos] == '\n'))
        ++pos;

    for (;;) {
        end = LineEnd(data, pos, length);
        if (end - pos > HTTP_MAX_LINE)
            return RejectHead(log, lang_text(LANG_HEAD_LINE_TOO_LONG), HTTP_MAX_LINE);
        // A line without its line end may still grow: it is neither kept nor logged yet.
        if (end == length)
            return 0;
        memcpy(area, data + pos, static_cast<size_t>(end - pos));
        area[end - pos] = '\0';

        // The line end, and a blank line after it when the head ends here. LFs past the second
        // belong to the body.
        int crs = 0;
        int lfs = 0;
        int run = end;
        while (run < length) {
            if (data[run] == '\n' && lfs < 2)
                ++lfs;
            else if (data[run] == '\r' && crs < 2 && lfs < 2)
                ++crs;
            else
                break;
            ++run;
        }

        if (!headers->Add(area))
            return 0;
        if (crs >= 2 || lfs >= 2) {
            // A run that reaches the end of the data before its second LF may go on in the next
            // block ("\r\n\r" then "\n"): the body's start is not known yet.
            if (run == length && lfs < 2)
                return 0;
            return run;
        }
        if (run == length)
            return 0;
        pos = run;
    }
}

} // namespace pelkan
