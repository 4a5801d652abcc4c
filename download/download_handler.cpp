#include "download/download_handler.h"

#include "common/hooks.h"
#include "common/log.h"
#include "common/paths.h"
#include "common/text_helpers.h"
#include "download/download.h"
#include "http/buffer.h"
#include "platform/platform.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace pelkan {

DownloadHandler *DownloadHandler::Top = nullptr;

const char QL_GeneratedDateTime[] = "GeneratedDateTime=";
const char QL_Total_downloads[] = "TotalDownloads=";
const char QL_Download[] = "Download";
const char QL_FileName[] = "FileName=";
const char QL_FullName[] = "FullName=";
const char QL_SaveTo[] = "SaveTo=";
const char QL_URL[] = "URL=";
const char QL_Referer[] = "Referer=";
const char QL_State[] = "State=";
const char QL_Size[] = "Size=";
const char QL_Downloaded[] = "Downloaded=";

namespace {

const char kQueuePath[] = "$pelkan\\List.txt";
const char kQueueTitle[] = "Pelkan downloads list";
// The new list is written beside the old one and then put in its place, so that the list on the
// card is always a whole one.
const char kQueueTemporaryPath[] = "$pelkan\\List.tmp";
// Enough for the formatted lines, which hold a short key and numbers. Texts such as URLs bypass
// this area and go straight to the buffer.
constexpr int kWorkArea = 1024;

// What a control byte in a value becomes: the queue file holds one value a line, so no value may
// hold a line end or any other control byte, whatever the download was given.
enum VALUE_KIND {
    VALUE_URL,  // "%0D": the same URL, its escape decoded again when it is requested
    VALUE_PATH, // "_", as in a file name made from a server's text
};

// Appends key, value and the line end; values go in whole, however long.
void WriteLine(Buffer *buffer, const char *key, const char *value, VALUE_KIND kind = VALUE_PATH) {
    buffer->Write(key, static_cast<int>(strlen(key)));
    const char *run = value;
    for (const char *p = value; p && *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != 0x7F)
            continue;
        buffer->Write(run, static_cast<int>(p - run));
        if (kind == VALUE_URL) {
            static const char kHex[] = "0123456789ABCDEF";
            char escape[3] = {'%', kHex[c >> 4], kHex[c & 0xF]};
            buffer->Write(escape, 3);
        } else {
            buffer->Write("_", 1);
        }
        run = p + 1;
    }
    if (run)
        buffer->Write(run, static_cast<int>(strlen(run)));
    buffer->Write("\r\n", 2);
}

// Sizes need the unsigned form: 3000000000 printed with "%d" would come out as -1294967296.
enum NUMBER_FORMAT {
    NUMBER_SIGNED,   // "%d"
    NUMBER_UNSIGNED, // "%u"
};

void WriteNumberLine(Buffer *buffer, char *area, const char *key, unsigned int value,
                     NUMBER_FORMAT format) {
    if (format == NUMBER_SIGNED)
        snprintf(area, kWorkArea, "%s%d\r\n", key, static_cast<int>(value));
    else
        snprintf(area, kWorkArea, "%s%u\r\n", key, value);
    buffer->Write(area, static_cast<int>(strlen(area)));
}

// The line is not terminated where it ends, so its length is tested first; otherwise the
// comparison could run on into the next line.
bool StartsWith(const char *line, int length, const char *key) {
    int key_length = static_cast<int>(strlen(key));
    return length >= key_length && memcmp(line, key, static_cast<size_t>(key_length)) == 0;
}

char *CopyValue(const char *line, int length, const char *key) {
    int key_length = static_cast<int>(strlen(key));
    int value_length = length - key_length;
    char *value = static_cast<char *>(fw_malloc(static_cast<size_t>(value_length) + 1));
    memcpy(value, line + key_length, static_cast<size_t>(value_length));
    value[value_length] = '\0';
    return value;
}

} // namespace

DownloadHandler::DownloadHandler() : keep_queue_file(0) {
    Top = this;
    Active = this;
    LoadQueue();
}

DownloadHandler::~DownloadHandler() {
    SaveQueue();
    if (Top == this)
        Top = nullptr;
    if (Active == this)
        Active = nullptr;
    while (Download *d = head.PopFront()) {
        d->log->CloseFile();
        // With the registry gone the download leaves nothing behind: its memory goes back to the
        // phone instead of staying lost once the program has unloaded.
        delete d;
    }
}

void DownloadHandler::CreateDownload(Download *d) {
    head.PushFront(d);
}

void DownloadHandler::DeleteDownload(Download *d) {
    if (head.Remove(d))
        d->log->DeleteFile();
    QueueSave();
}

void DownloadHandler::QueueSave() {
    fw_run_in_helper(_save_queue, this, nullptr);
}

// The id is compared with the current connection handle, not with a place in the list;
// GetDownloadbyN takes the place.
Download *DownloadHandler::GetDownloadbyID(int id) {
    return head.Find([id](const Download *d) { return d->handle == id; });
}

Download *DownloadHandler::GetDownloadbyN(int n) {
    return head.At(n);
}

int DownloadHandler::GetNumOfDownloads() {
    return head.Count();
}

int DownloadHandler::GetNumOfDownloadsByState(DOWNLOAD_STATE s) {
    int count = 0;
    for (Download *d = head.First(); d; d = head.Next(d))
        if (d->state == s)
            ++count;
    return count;
}

Download *DownloadHandler::GetDownloadByState(DOWNLOAD_STATE s) {
    return head.Find([s](const Download *d) { return d->state == s; });
}

int DownloadHandler::IsAnyDownloadActive() {
    return head.Find([](const Download *d) { return IsActiveState(d->state); }) ? 1 : 0;
}

// A download may have no full_name yet, so that is tested before the comparison. The full_name
// passed in must not be null.
Download *DownloadHandler::GetActiveDownloadByFile(const char *full_name, Download *except) {
    return head.Find([full_name, except](const Download *d) {
        return d != except && IsActiveState(d->state) && d->full_name &&
               stricmp(d->full_name, full_name) == 0;
    });
}

void _save_queue(void *handler, void *) {
    if (handler)
        static_cast<DownloadHandler *>(handler)->SaveQueue();
}

void DownloadHandler::SaveQueue() {
    if (keep_queue_file)
        return;
    char *area = static_cast<char *>(fw_malloc(kWorkArea));
    Buffer *buffer = new Buffer();
    char *path = getSymbolicPath(kQueuePath);
    char *temporary = getSymbolicPath(kQueueTemporaryPath);

    TDate date;
    TTime time;
    fw_get_date_time(&date, &time);
    WriteLine(buffer, kQueueTitle, nullptr);
    snprintf(area, kWorkArea, "%s%02d.%02d.%02d %02d:%02d:%02d\r\n", QL_GeneratedDateTime, date.day,
             date.month, static_cast<int>(date.year), time.hour, time.min, time.sec);
    buffer->Write(area, static_cast<int>(strlen(area)));
    snprintf(area, kWorkArea, "%s%d\r\n\r\n", QL_Total_downloads, GetNumOfDownloads());
    buffer->Write(area, static_cast<int>(strlen(area)));
    int number = 1;
    for (Download *d = head.First(); d; d = head.Next(d), ++number) {
        snprintf(area, kWorkArea, "%s %d:\r\n", QL_Download, number);
        buffer->Write(area, static_cast<int>(strlen(area)));
        WriteLine(buffer, QL_FileName, d->file_name);
        WriteLine(buffer, QL_FullName, d->full_name);
        WriteLine(buffer, QL_SaveTo, d->save_to);
        WriteLine(buffer, QL_URL, d->url, VALUE_URL);
        if (d->referer)
            WriteLine(buffer, QL_Referer, d->referer, VALUE_URL);
        WriteNumberLine(buffer, area, QL_State, d->state, NUMBER_SIGNED);
        WriteNumberLine(buffer, area, QL_Size, d->size, NUMBER_UNSIGNED);
        WriteNumberLine(buffer, area, QL_Downloaded, d->downloaded, NUMBER_UNSIGNED);
        buffer->Write("\r\n", 2);
    }

    unsigned int err = 0;
    int file = fw_open(temporary, FILE_BINARY | FILE_CREATE | FILE_TRUNCATE | FILE_ACCESS_WRITE,
                       FILE_PERMISSION_READ | FILE_PERMISSION_WRITE, &err);
    if (file != -1) {
        int written = fw_write(file, buffer->data, buffer->size, &err);
        int flushed = fw_flush(file, &err);
        fw_close(file, &err);
        // Only a whole new list takes the old one's place; a short one (a full card) is dropped
        // and the old list stays.
        if (written == buffer->size && flushed == 0)
            fw_move(temporary, path, &err);
        else
            fw_unlink(temporary, &err);
    }
    fw_free(temporary);
    fw_free(path);
    fw_free(area);
    delete buffer;
}

namespace {

// The queue file's own name and where a damaged one is kept; the names of the kept copies are
// tried in turn until one is free.
const char kQueueName[] = "List.txt";
const char kKeptQueuePath[] = "$pelkan\\List%s.bad";
constexpr int kKeptCopies = 100;

enum QUEUE_KEY {
    KEY_FILE_NAME,
    KEY_FULL_NAME,
    KEY_SAVE_TO,
    KEY_URL,
    KEY_REFERER,
    KEY_STATE,
    KEY_SIZE,
    KEY_DOWNLOADED,
    KEY_COUNT,
};

const char *const kKeys[KEY_COUNT] = {QL_FileName, QL_FullName, QL_SaveTo, QL_URL,
                                      QL_Referer,  QL_State,    QL_Size,   QL_Downloaded};

// One block of the file as it was read, before it becomes a download: nothing of it reaches a
// download until the whole block has been checked.
struct QueueEntry {
    char *values[KEY_COUNT]; // owned; none for a key the block does not give
    const char *problem;     // why the block cannot become a download, or none
};

bool HasControlByte(const char *text, int length) {
    for (int i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

bool IsQueueTitle(const char *line, int length) {
    return length == static_cast<int>(sizeof kQueueTitle - 1) &&
           memcmp(line, kQueueTitle, sizeof kQueueTitle - 1) == 0;
}

bool IsBlockTitle(const char *line, int length) {
    return StartsWith(line, length, QL_Download) && length > 0 && line[length - 1] == ':';
}

// What a block needs to become a download: a URL to start from, a known state, and, once
// completed, the file it holds, inside the folder that the block names by the rule a new
// download follows. The block's own "FullName=" is never taken on trust.
const char *EntryProblem(const QueueEntry &entry) {
    if (entry.problem)
        return entry.problem;
    const char *url = entry.values[KEY_URL];
    if (url == nullptr || url[0] == '\0')
        return "no URL";
    const char *state = entry.values[KEY_STATE];
    // The states are 0 to 6, written as one digit.
    if (state && (state[0] < '0' || state[0] > '6' || state[1] != '\0'))
        return "an unknown state";
    if (state && state[0] - '0' == DOWNLOAD_COMPLETED) {
        char *full_name = download_path(entry.values[KEY_SAVE_TO], entry.values[KEY_FILE_NAME]);
        if (full_name == nullptr)
            return "a completed file outside its folder";
        fw_free(full_name);
    }
    return nullptr;
}

void FreeEntry(QueueEntry *entry) {
    for (char *&value : entry->values) {
        fw_free(value);
        value = nullptr;
    }
    entry->problem = nullptr;
}

void Trace(const char *format, const char *a, const char *b) {
    char line[256];
    snprintf(line, sizeof line, format, a, b);
    fw_trace_line(line);
}

// Writes the text of a queue file that could not be read whole beside it, under a name not yet
// taken; the name written (owned), or none when no copy could be made.
char *KeepDamagedQueue(const char *text, int length) {
    for (int n = 0; n < kKeptCopies; ++n) {
        char suffix[8] = "";
        if (n > 0)
            snprintf(suffix, sizeof suffix, "(%d)", n);
        char pattern[sizeof kKeptQueuePath + sizeof suffix];
        snprintf(pattern, sizeof pattern, kKeptQueuePath, suffix);
        char *kept = getSymbolicPath(pattern);
        if (is_file_exists(kept)) {
            fw_free(kept);
            continue;
        }
        unsigned int err = 0;
        int file = fw_open(kept, FILE_BINARY | FILE_CREATE | FILE_TRUNCATE | FILE_ACCESS_WRITE,
                           FILE_PERMISSION_READ | FILE_PERMISSION_WRITE, &err);
        if (file == -1) {
            fw_free(kept);
            return nullptr;
        }
        int written = fw_write(file, text, length, &err);
        int flushed = fw_flush(file, &err);
        fw_close(file, &err);
        if (written == length && flushed == 0)
            return kept;
        fw_unlink(kept, &err);
        fw_free(kept);
        return nullptr;
    }
    return nullptr;
}

} // namespace

Download *DownloadHandler::AddLoaded(char **values, Download *after) {
    Download *d = new Download();
    // The file keeps the list's order: each block read goes behind the one read before it, found
    // without a walk, so that a long list loads in time that grows with its length alone. A new
    // download is registered first in the list, so taking it off again is one step.
    head.Remove(d);
    if (after == nullptr)
        head.PushBack(d);
    else
        head.InsertAfter(after, d);
    // The file is the folder's and the name's, or none when they break the rule: then the next
    // start takes the name from the URL again, or fails, and nothing is written.
    d->full_name = download_path(values[KEY_SAVE_TO], values[KEY_FILE_NAME]);
    d->file_name = values[KEY_FILE_NAME];
    d->save_to = values[KEY_SAVE_TO];
    d->url = values[KEY_URL];
    d->referer = values[KEY_REFERER];
    if (const char *state = values[KEY_STATE])
        d->state = static_cast<DOWNLOAD_STATE>(state[0] - '0');
    if (const char *size = values[KEY_SIZE])
        d->size = static_cast<unsigned int>(strtoul(size, nullptr, 10));
    if (const char *downloaded = values[KEY_DOWNLOADED])
        d->downloaded = static_cast<unsigned int>(strtoul(downloaded, nullptr, 10));
    fw_free(values[KEY_FULL_NAME]);
    fw_free(values[KEY_STATE]);
    fw_free(values[KEY_SIZE]);
    fw_free(values[KEY_DOWNLOADED]);
    for (int k = 0; k < KEY_COUNT; ++k)
        values[k] = nullptr;
    return d;
}

void DownloadHandler::LoadQueue() {
    char *path = getSymbolicPath(kQueuePath);
    unsigned int err = 0;
    FSTATS stats;
    if (fw_file_stats(path, &stats, &err) == -1) {
        fw_free(path);
        return;
    }
    int file = fw_open(path, FILE_BINARY, FILE_PERMISSION_READ, &err);
    if (file == -1) {
        fw_free(path);
        return;
    }
    int file_size = static_cast<int>(stats.size);
    char *text = static_cast<char *>(fw_malloc(static_cast<size_t>(file_size) + 1));
    int count = fw_read(file, text, file_size, &err);
    fw_close(file, &err);
    if (count < 0)
        count = 0;
    text[count] = '\0';

    // Lines end with CR LF or with LF alone (a file edited on another computer); a blank line
    // followed by more text opens the next block. A file that does not read whole, line by line,
    // as the file this registry writes is "damaged": what can be read of it is loaded, and the
    // file is kept for the user before any save replaces it.
    bool damaged = count != file_size;
    QueueEntry entry = {};
    bool in_block = false, block_pending = false;
    int blocks = 0, declared = -1;
    bool first_line = true;
    const char *p = text, *end = text + count;
    Download *last_loaded = nullptr;
    auto finish_block = [&] {
        if (!in_block)
            return;
        in_block = false;
        if (const char *problem = EntryProblem(entry)) {
            char number[16];
            snprintf(number, sizeof number, "%d", blocks);
            Trace("Pelkan: List.txt block %s left out: %s", number, problem);
            damaged = true;
            FreeEntry(&entry);
            return;
        }
        last_loaded = AddLoaded(entry.values, last_loaded);
        entry.problem = nullptr;
    };
    while (p < end) {
        const char *newline =
            static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)));
        const char *line_end = newline ? newline : end;
        const char *next = newline ? newline + 1 : end;
        int length = static_cast<int>(line_end - p);
        if (length > 0 && p[length - 1] == '\r')
            --length;
        if (first_line && !IsQueueTitle(p, length))
            damaged = true;
        first_line = false;
        if (length == 0) {
            finish_block();
            block_pending = true;
            p = next;
            continue;
        }
        if (block_pending) {
            block_pending = false;
            in_block = true;
            ++blocks;
        }
        if (in_block) {
            int key = 0;
            while (key < KEY_COUNT && !StartsWith(p, length, kKeys[key]))
                ++key;
            if (key == KEY_COUNT) {
                if (!IsBlockTitle(p, length) && entry.problem == nullptr)
                    entry.problem = "a line that is no key";
            } else if (entry.values[key]) {
                // A block never gives a key twice: a second one is a line that a value broke.
                entry.problem = "a key given twice";
            } else if (HasControlByte(p, length)) {
                entry.problem = "a control byte in a value";
            } else {
                entry.values[key] = CopyValue(p, length, kKeys[key]);
            }
        } else if (StartsWith(p, length, QL_Total_downloads)) {
            declared = atoi(p + strlen(QL_Total_downloads));
        } else if (!StartsWith(p, length, QL_GeneratedDateTime) && !IsQueueTitle(p, length)) {
            // Lines before the first blank line belong to no download.
            damaged = true;
        }
        p = next;
    }
    finish_block();
    if (count > 0 && declared != blocks)
        damaged = true;

    if (damaged) {
        if (char *kept = KeepDamagedQueue(text, count)) {
            const char *name = kept + strlen(kept);
            while (name > kept && name[-1] != '\\')
                --name;
            Trace("Pelkan: %s could not be read whole; it is kept as %s", kQueueName, name);
            char message[128];
            snprintf(message, sizeof message, "Downloads list damaged! Kept as %s", name);
            fw_show_message(MESSAGE_AS_ERROR, message);
            fw_free(kept);
        } else {
            // With no copy made, the file stays as it is: this run saves nothing over it.
            keep_queue_file = 1;
            Trace("Pelkan: %s could not be read whole nor kept; %s is not saved this run",
                  kQueueName, kQueueName);
            fw_show_message(MESSAGE_AS_ERROR, "Downloads list damaged! It is not saved");
        }
    }
    fw_free(text);

    for (Download *d = head.First(); d; d = head.Next(d)) {
        if (d->file_name)
            d->log->ChangeFileName(d->file_name);
        if (IsActiveState(d->state))
            d->state = DOWNLOAD_STOPPED;
    }
    downloads_changed();
    fw_free(path);
}

} // namespace pelkan
