/*
 * Keeps the downloads in a chain linked through the objects themselves, and mirrors that chain in
 * a text list on the card so that it survives a restart. The constructor makes itself reachable
 * through Top, installs the save hook and reads the list; the destructor writes the list and then
 * frees what is still linked. In between, saves asked for by the hook or by a deletion run in the
 * helper task. SaveQueue and LoadQueue share one line format, so a change to one needs the
 * matching change in the other.
 */
#include "download/download_handler.h"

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
// The new list is written beside the old one and then put in its place, so that the list on the
// card is always a whole one.
const char kQueueTemporaryPath[] = "$pelkan\\List.tmp";
// Enough for the formatted lines, which hold a short key and numbers. Texts such as URLs bypass
// this area and go straight to the buffer.
constexpr int kWorkArea = 1024;

// Appends key and value and the line end; values go in whole, however long.
void WriteLine(Buffer *buffer, const char *key, const char *value) {
    buffer->Write(key, static_cast<int>(strlen(key)));
    // A null value leaves the key alone on its line. Loading "FullName=" then gives an empty
    // string, not null.
    if (value)
        buffer->Write(value, static_cast<int>(strlen(value)));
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

// Takes over value and frees the old text, so a key repeated within one block leaves the last
// value and no lost memory.
void ReplaceText(char **field, char *value) {
    fw_free(*field);
    *field = value;
}

} // namespace

namespace {

void QueueSave() {
    fw_run_in_helper(_save_queue, DownloadHandler::Top, nullptr);
}

} // namespace

// Top is set before the load, so code that runs while downloads are being created can already
// reach this registry.
DownloadHandler::DownloadHandler() {
    Top = this;
    save_queue_hook = QueueSave;
    LoadQueue();
}

DownloadHandler::~DownloadHandler() {
    // Must come before the loop below, which empties the chain; saved later, the list would be
    // written without downloads.
    SaveQueue();
    // A registry that is no longer the current one leaves Top and the hook to its successor.
    if (Top == this) {
        Top = nullptr;
        save_queue_hook = nullptr;
    }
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

// Unlinks the download but does not free it. One that is not in the chain keeps its log, though a
// save is queued all the same.
void DownloadHandler::DeleteDownload(Download *d) {
    if (head.Remove(d))
        d->log->DeleteFile();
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

// Builds the whole text in memory first, so the card is touched only once the list is complete.
void DownloadHandler::SaveQueue() {
    char *area = static_cast<char *>(fw_malloc(kWorkArea));
    Buffer *buffer = new Buffer();
    char *path = getSymbolicPath(kQueuePath);
    char *temporary = getSymbolicPath(kQueueTemporaryPath);

    TDate date;
    TTime time;
    fw_get_date_time(&date, &time);
    WriteLine(buffer, "Pelkan downloads list", nullptr);
    snprintf(area, kWorkArea, "%s%02d.%02d.%02d %02d:%02d:%02d\r\n", QL_GeneratedDateTime, date.day,
             date.month, static_cast<int>(date.year), time.hour, time.min, time.sec);
    buffer->Write(area, static_cast<int>(strlen(area)));
    // The count is for the reader of the file: LoadQueue ignores it and goes by the blocks. The
    // empty line written after it matters, since it opens the first block.
    snprintf(area, kWorkArea, "%s%d\r\n\r\n", QL_Total_downloads, GetNumOfDownloads());
    buffer->Write(area, static_cast<int>(strlen(area)));
    int number = 1;
    for (Download *d = head.First(); d; d = head.Next(d), ++number) {
        snprintf(area, kWorkArea, "%s %d:\r\n", QL_Download, number);
        buffer->Write(area, static_cast<int>(strlen(area)));
        WriteLine(buffer, QL_FileName, d->file_name);
        WriteLine(buffer, QL_FullName, d->full_name);
        WriteLine(buffer, QL_SaveTo, d->save_to);
        WriteLine(buffer, QL_URL, d->url);
        // Left out when null, so that after loading the referer is still unset instead of empty.
        if (d->referer)
            WriteLine(buffer, QL_Referer, d->referer);
        WriteNumberLine(buffer, area, QL_State, d->state, NUMBER_SIGNED);
        WriteNumberLine(buffer, area, QL_Size, d->size, NUMBER_UNSIGNED);
        WriteNumberLine(buffer, area, QL_Downloaded, d->downloaded, NUMBER_UNSIGNED);
        buffer->Write("\r\n", 2);
    }

    unsigned int err = 0;
    // If the temporary file cannot be opened, nothing else is tried and the old list stays.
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

// Without a readable list the registry simply stays as it is.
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
    if (count < 0)
        count = 0;
    // The read may return less than the file size, so the text ends at what really arrived; the
    // extra byte allocated leaves room for this even after a full read.
    text[count] = '\0';
    text[file_size] = '\0';
    char *end = text + count;

    Download *current = nullptr;
    char *p = text;
    while (p < end && *p) {
        char *eol = find_eol(p);
        int length = static_cast<int>(eol - p);
        if (length == 0) {
            p += 2;
            continue;
        }
        // Lines before the first blank line belong to no download: they are passed over.
        if (current) {
            // Lines that match no key, such as "Download 1:", are passed over, and the order of
            // the keys within a block does not matter.
            if (StartsWith(p, length, QL_FileName))
                ReplaceText(&current->file_name, CopyValue(p, length, QL_FileName));
            else if (StartsWith(p, length, QL_FullName))
                ReplaceText(&current->full_name, CopyValue(p, length, QL_FullName));
            else if (StartsWith(p, length, QL_SaveTo))
                ReplaceText(&current->save_to, CopyValue(p, length, QL_SaveTo));
            else if (StartsWith(p, length, QL_URL))
                ReplaceText(&current->url, CopyValue(p, length, QL_URL));
            else if (StartsWith(p, length, QL_Referer))
                ReplaceText(&current->referer, CopyValue(p, length, QL_Referer));
            else if (StartsWith(p, length, QL_State))
                current->state = static_cast<DOWNLOAD_STATE>(atoi(p + strlen(QL_State)) & 0xFF);
            else if (StartsWith(p, length, QL_Size))
                current->size =
                    static_cast<unsigned int>(strtoul(p + strlen(QL_Size), nullptr, 10));
            else if (StartsWith(p, length, QL_Downloaded))
                current->downloaded =
                    static_cast<unsigned int>(strtoul(p + strlen(QL_Downloaded), nullptr, 10));
        }
        p = eol + 2;
        // Tested before p[0] is read, because skipping two characters after a last line without a
        // line end can pass the end of the text.
        if (p >= end)
            break;
        // An empty line opens a new download only if more text follows. With no downloads saved,
        // the list ends in the empty line after "TotalDownloads=0", p + 2 equals end, and nothing
        // is created; the empty line after the last block is treated likewise.
        if (p[0] == '\r' && p[1] == '\n' && p + 2 < end && p[2] != '\0') {
            current = new Download();
            p += 2;
        }
    }
    fw_free(text);

    for (Download *d = head.First(); d; d = head.Next(d)) {
        if (d->file_name)
            d->log->ChangeFileName(d->file_name);
        // No transfer outlives a restart, so a download saved as 4 (downloading) or 0 (waiting)
        // comes back as 6 (stopped), while completed and failed ones keep their state.
        if (IsActiveState(d->state))
            d->state = DOWNLOAD_STOPPED;
    }
    RefreshDownloadsList();
    fw_close(file, &err);
    fw_free(path);
}

} // namespace pelkan
