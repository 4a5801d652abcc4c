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

// The lines a log holds at most. Past it the oldest line is reused for the newest, so that a
// download restarted over and over, or a server sending head after head of short header lines,
// cannot fill the phone's memory with one log.
constexpr int LOG_MAX_LINES = 2000;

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

    // Lines are only ever added at the end; once LOG_MAX_LINES are held, each new line takes the
    // record of the oldest (its number tells a reader that it was reused). A record stays where
    // it is for the log's whole life.
    Lines lines;
    char *file_path;
    int file_handle;
};

} // namespace pelkan
