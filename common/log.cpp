#include "common/log.h"

#include "common/config.h"
#include "common/hooks.h"
#include "common/paths.h"
#include "common/text_helpers.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/notify.h"
#include "platform/process.h"
#include "platform/text.h"

#include <stdio.h>
#include <string.h>

namespace pelkan {

namespace {

const char kLogsFolder[] = "$logs\\";
const char kFirstFileName[] = "temp.log";

// Moves the log file to its new path, clearing the way first. The new path may name the log's
// own file in another spelling (names are found whatever their letter case, by rules the program
// does not know), so the file is moved aside before anything at the new path is deleted. 0 when
// the file could not take the new path: it is back at its old one then, and nothing is left aside.
int move_log_file(const char *from, const char *to) {
    size_t length = strlen(from);
    char *aside = static_cast<char *>(fw_malloc(length + 2));
    memcpy(aside, from, length);
    aside[length] = '~';
    aside[length + 1] = '\0';
    unsigned int err;
    fw_unlink(aside, &err);
    bool moved = fw_move(from, aside, &err) == 0;
    fw_unlink(to, &err);
    int done = 1;
    if (moved && fw_move(aside, to, &err) != 0) {
        done = 0;
        // A log that cannot go back where it was is not kept under a name nobody knows.
        if (fw_move(aside, from, &err) != 0)
            fw_unlink(aside, &err);
    }
    fw_free(aside);
    return done;
}

} // namespace

Log::Log() : line_count(0), file_path(nullptr), file_handle(-1) {
    char *folder = getSymbolicPath(kLogsFolder);
    size_t length = strlen(folder);
    file_path = static_cast<char *>(fw_malloc(length + 32));
    memcpy(file_path, folder, length);
    memcpy(file_path + length, kFirstFileName, sizeof kFirstFileName);
    fw_free(folder);
    unsigned int err;
    fw_unlink(file_path, &err);
}

Log::~Log() {
    object_gone(this);
    CloseFile();
    Lines gone = lines.TakeAll();
    while (LogLine *line = gone.PopFront()) {
        fw_ws_free(line->text);
        delete line;
    }
    fw_free(file_path);
}

void Log::Print(const char *text, CLR_ID color) {
    size_t length = strlen(text);
    WSHDR *ws = fw_ws_alloc(static_cast<int>(length) + 6);
    ascii2ws(ws, text);
    if (length == 0 || (text[length - 1] != '\r' && text[length - 1] != '\n'))
        fw_ws_insert_char(ws, '\n', fw_ws_length(ws) + 1);
    _add_line(ws, color);

    if (CFG_LOG_TO_FILE) {
        if (CFG_LOG_DATE_TIME) {
            TDate date;
            TTime time;
            fw_get_date_time(&date, &time);
            const char *format = "[%02d.%02d.%02d-%02d:%02d:%02d] %s";
            int year = static_cast<int>(date.year);
            int size = snprintf(nullptr, 0, format, date.day, date.month, year, time.hour, time.min,
                                time.sec, text);
            if (size >= 0) {
                char *stamped = static_cast<char *>(fw_malloc(static_cast<size_t>(size) + 1));
                snprintf(stamped, static_cast<size_t>(size) + 1, format, date.day, date.month, year,
                         time.hour, time.min, time.sec, text);
                PrintToFile(stamped);
                fw_free(stamped);
            }
        } else {
            PrintToFile(text);
        }
    }

    repaint_log();
}

void Log::_add_line(WSHDR *text, CLR_ID color) {
    // A reader in the other task compares numbers across the step from the last line back to the
    // first: the number, the text and the links change together.
    fw_lock_scheduler();
    LogLine *last = lines.Last();
    WSHDR *dropped = nullptr;
    if (line_count >= LOG_MAX_LINES) {
        // The oldest line after the kept ones makes room: its record becomes the newest line.
        LogLine *reused = lines.Remove(lines.At(LOG_KEPT_LINES));
        dropped = reused->text;
        reused->text = text;
        reused->color = color;
        reused->number = last->number + 1;
        lines.PushBack(reused);
    } else {
        LogLine *line = new LogLine;
        line->text = text;
        line->color = color;
        line->number = last ? last->number + 1 : 0;
        lines.PushBack(line);
        ++line_count;
    }
    fw_unlock_scheduler();
    if (dropped)
        fw_ws_free(dropped);
}

int Log::DroppedAfter(const LogLine *line) {
    // The step from the last line back to the first is where the numbers fall: nothing follows.
    if (line->next->number <= line->number)
        return 0;
    return line->next->number - line->number - 1;
}

Log::LogLine *Log::FirstReusable() const {
    return line_count > LOG_KEPT_LINES ? lines.At(LOG_KEPT_LINES) : lines.First();
}

int Log::PrintToFile(const char *text) {
    unsigned int err = 0;
    if (file_handle == -1) {
        int handle =
            fw_open(file_path, FILE_BINARY | FILE_CREATE | FILE_APPEND | FILE_ACCESS_READ_WRITE,
                    FILE_PERMISSION_WRITE, &err);
        if (handle < 0)
            return err != 0 ? static_cast<int>(err) : FILE_ERROR_IO;
        file_handle = handle;
        if (err != 0)
            return static_cast<int>(err);
    }
    unsigned int text_err = 0;
    fw_write(file_handle, text, static_cast<int>(strlen(text)), &text_err);
    fw_write(file_handle, "\r\n", 2, &err);
    return static_cast<int>(text_err != 0 ? text_err : err);
}

void Log::ChangeFileName(char *name) {
    char *folder = getSymbolicPath(kLogsFolder);
    char *clean = copy_text(name);
    remove_bad_chars(clean);
    size_t size = strlen(folder) + strlen(clean) + 9;
    char *new_path = static_cast<char *>(fw_malloc(size));
    snprintf(new_path, size, "%s%s.log", folder, clean);
    fw_free(clean);
    fw_free(folder);
    // The same name set again leaves the file where it is; a file that cannot take the new name
    // keeps its old one, so that it is still found (and deleted with its download).
    if (strcmp(new_path, file_path) != 0 && !move_log_file(file_path, new_path)) {
        fw_free(new_path);
        return;
    }
    fw_free(file_path);
    file_path = new_path;
}

void Log::DeleteFile() {
    unsigned int err;
    if (file_handle != -1)
        fw_close(file_handle, &err);
    file_handle = -1;
    fw_unlink(file_path, &err);
}

void Log::CloseFile() {
    unsigned int err;
    if (file_handle != -1)
        fw_close(file_handle, &err);
    file_handle = -1;
}

} // namespace pelkan
