// A download's log: coloured lines in memory, optionally mirrored into a log file.
#pragma once

#include "common/chain.h"
#include "platform/types.h"

namespace pelkan {

// A line's colour: an index into the phone's palette.
enum CLR_ID : unsigned char {
    CLR_ERROR = 2,
    CLR_HEADER = 3,
    CLR_PROGRESS = 4,
    CLR_REQUEST = 6,
    CLR_DOWNLOAD = 7,
    CLR_UNKNOWN_HEADER = 9,
    CLR_SOCKET = 21,
};

// The lines a log holds at most. Past it an old line is reused for the newest, so that a download
// restarted over and over, or a server sending head after head of short header lines, cannot fill
// the phone's memory with one log.
constexpr int LOG_MAX_LINES = 2000;
// The first lines of a log are never reused: they hold what explains a failure ("Download
// started", the host and address, the request, the status line and the answer's header lines).
// One try of a download takes some 25 lines, so these keep the first tries and a chain of
// redirects; the lines after them are reused, oldest first.
constexpr int LOG_KEPT_LINES = 200;
static_assert(LOG_KEPT_LINES < LOG_MAX_LINES, "a full log must have lines to reuse");

class Log {
  public:
    struct LogLine {
        int number;
        CLR_ID color;
        WSHDR *text;
        // A circle in the order of writing: the last line's next is the first line.
        LogLine *next;
        LogLine *prev;
    };
    using Lines = Chain<LogLine, &LogLine::next, &LogLine::prev>;

    Log();
    ~Log();

    void Print(const char *text, CLR_ID color);
    void _add_line(WSHDR *text, CLR_ID color);
    int PrintToFile(const char *text);
    void ChangeFileName(char *name);
    void DeleteFile();
    void CloseFile();

    // How many lines were dropped just after `line`: the numbers of the lines that were there
    // and are gone; 0 when the next line follows it, and after the last line.
    static int DroppedAfter(const LogLine *line);
    // The oldest line that may still be reused (the first after the kept lines), or the first
    // line while there are no more.
    LogLine *FirstReusable() const;

    // Lines are only ever added at the end; once LOG_MAX_LINES are held, each new line takes the
    // record of the oldest line after the first LOG_KEPT_LINES, which moves to the end (its new
    // number tells a reader that it was reused, and the gap in the numbers after the kept lines
    // how many are gone). Other records stay where they are for the log's whole life.
    Lines lines;
    int line_count;
    char *file_path;
    int file_handle;
};

} // namespace pelkan
