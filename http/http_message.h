// The messages of the HTTP/1.1 client: the request a download sends and the parser of the
// response head. Every request line and every header line is written to the download's log.
#pragma once

#include "common/log.h"
#include "http/buffer.h"

namespace pelkan {

// Limits of the request lines, in formatted characters including the line end.
constexpr int HTTP_REQUEST_LINE_LIMIT = 511;
constexpr int HTTP_COOKIE_LINE_LIMIT = 1023;

// Limits of the response head: a status or header line longer than HTTP_MAX_LINE bytes (line end
// not counted), or a head whose end is not within HTTP_MAX_HEAD bytes, rejects the head.
constexpr int HTTP_MAX_LINE = 8192;
constexpr int HTTP_MAX_HEAD = 65536;
// HTTP_Response::Parse's answer for a head that more data cannot make acceptable.
constexpr int HTTP_HEAD_REJECTED = -1;

// What a header field of a response says: nothing (it did not come), a value to go by, or a
// value that cannot be trusted (malformed, or repeated with another value).
enum HTTP_FIELD {
    HTTP_FIELD_INVALID = -1,
    HTTP_FIELD_ABSENT = 0,
    HTTP_FIELD_VALID = 1,
};

// A "Content-Range" value: "bytes FIRST-LAST/TOTAL", "bytes FIRST-LAST/*" (total unknown) or,
// in a 416 answer, "bytes */TOTAL" (no range, only the resource's length).
struct HTTP_Content_Range {
    int has_range;
    unsigned int first;
    unsigned int last;
    int has_total;
    unsigned int total;
};

class HTTP_Request {
  public:
    HTTP_Request();
    ~HTTP_Request();

    // Appends the request text to `out` and writes its lines, but for the final blank line, to
    // `log`. `range_start` is the size of the part of the file already held; 0 sends no Range
    // line. When a line would exceed its limit nothing is written, the log gets a line saying so,
    // and the result is 0; otherwise 1.
    int Write(Buffer *out, unsigned int range_start, Log *log);

    short port;
    char *path; // the request target without its leading "/"
    char *host;
    char *referer;
    char *cookie;           // none: no Cookie line
    const char *user_agent; // fixed, not owned

  private:
    HTTP_Request(const HTTP_Request &) = delete;
    HTTP_Request &operator=(const HTTP_Request &) = delete;
};

// The known response headers: id and name, in stricmp order of the names.
struct RespHeader {
    int id;
    const char *name;
};
constexpr int RESP_HEADERS_COUNT = 29;
extern const RespHeader resp_headers[RESP_HEADERS_COUNT];

class HTTP_Response_Headers {
  public:
    explicit HTTP_Response_Headers(Log *log);
    ~HTTP_Response_Headers();

    // The id of a known header, whatever the letter case of `name`, or -1.
    static int GetHeaderId(const char *name);
    // Splits "Name: value" into the caller's texts, each at least as long as the line. 1 on
    // success; 0 when the line has no ":" or has it first or last.
    static int SplitHeader(const char *line, char *name, char *value);
    // Takes one header line: a known header's value is kept (the last of repeated ones counts),
    // an unknown one is only logged. 1 for a header line, 0 otherwise.
    int Add(const char *line);
    // The kept value of header `name` (owned by this object), or none.
    char *GetValue(const char *name);
    // 1 when header `name` came more than once with values that differ (trailing blanks aside):
    // the last one is kept, but it is not the only thing the server said.
    int Conflicting(const char *name);

    char *values[RESP_HEADERS_COUNT];
    // One bit per header id, set by a repeat whose value differs from the value kept before it.
    unsigned int conflicting;
    Log *log;
    // Header lines taken so far, and how many of the first ones an earlier parse of the same
    // head has logged already: a head is parsed again from its start after every block.
    int seen;
    int quiet;

  private:
    HTTP_Response_Headers(const HTTP_Response_Headers &) = delete;
    HTTP_Response_Headers &operator=(const HTTP_Response_Headers &) = delete;
};

class HTTP_Response {
  public:
    explicit HTTP_Response(Log *log);
    ~HTTP_Response();

    // Parses the head at the start of `data`, from its beginning on every call; the data of a
    // later call continues that of the earlier one, and each header line is logged once. Returns
    // the length of the head (status line, header lines and the blank line), where the body starts;
    // 0 while the head is not complete or not acceptable yet; HTTP_HEAD_REJECTED, after a log line,
    // when it can never be accepted (a line or the head too long).
    int Parse(const char *data, int length);

    // What the parsed head says, read from its header values; no header is trusted beyond its
    // syntax. "Content-Length": one decimal number below 2^32; a list of equal numbers, or equal
    // repeated lines, count as one, and differing ones make it invalid.
    HTTP_FIELD ContentLength(unsigned int *length) const;
    // "Content-Range": a range with FIRST <= LAST (and LAST < TOTAL when the total is known), or
    // the unsatisfied form with its total.
    HTTP_FIELD ContentRange(HTTP_Content_Range *range) const;
    // 1 when "Transfer-Encoding" names the chunked coding.
    int IsChunked() const;
    // 1 when the head has "Accept-Ranges", whatever its value.
    int AcceptsRanges() const;
    // The file name that "Content-Disposition" gives, in UTF-8, as a new text, or none: the
    // "filename*" parameter (its UTF-8 or ISO-8859-1 value, escapes decoded) when there is one
    // that can be read, else "filename" (unquoted). Nothing else is done to it: the name is the
    // server's, and its user makes it safe.
    char *DispositionFileName() const;

    int major;
    int minor;
    int code;
    char *reason;
    HTTP_Response_Headers *headers; // created anew by every parse
    Log *log;                       // not owned
    int logged;                     // header lines of this head written to the log

  private:
    HTTP_Response(const HTTP_Response &) = delete;
    HTTP_Response &operator=(const HTTP_Response &) = delete;

    int ParseHead(const char *data, int length, char *area);
};

} // namespace pelkan
