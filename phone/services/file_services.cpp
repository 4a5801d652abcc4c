// The file services: each forwards to the drives of the running phone. A program may pass no
// error word when it does not care about the reason.
#include "phone/phone.h"
#include "phone/services/current_phone.h"
#include "platform/files.h"

#include <string>

namespace {

// Passes the file calls of programs on to the file system of the running phone, one method for
// each call. Paths and masks go through Text first, while handles, buffers, directory entries and
// the error word are handed over as they came. Results are returned unchanged, except in fw_rmdir.
// Nothing is remembered between calls, so a phone must be running for each of them.
phone::FileSystem &Files() {
    return phone::CurrentPhone().files();
}

std::string Text(const char *text) {
    // Building a std::string from a null pointer is undefined, so a null path becomes an empty one
    // and the file system decides how to answer.
    return text != nullptr ? std::string(text) : std::string();
}

} // namespace

extern "C" {

int fw_open(const char *path, unsigned int flags, unsigned int, unsigned int *err) {
    return Files().Open(Text(path), flags, err);
}

int fw_read(int handle, void *buffer, int length, unsigned int *err) {
    return Files().Read(handle, buffer, length, err);
}

int fw_write(int handle, const void *buffer, int length, unsigned int *err) {
    return Files().Write(handle, buffer, length, err);
}

int fw_close(int handle, unsigned int *err) {
    return Files().Close(handle, err);
}

int fw_flush(int handle, unsigned int *err) {
    return Files().Flush(handle, err);
}

int fw_seek(int handle, int offset, int origin, unsigned int *err) {
    return Files().Seek(handle, offset, origin, err);
}

int fw_mkdir(const char *path, unsigned int *err) {
    return Files().MakeFolder(Text(path), err);
}

int fw_rmdir(const char *path, unsigned int *err) {
    // The result is turned round here: RemoveFolder reports success as 0, while callers of
    // fw_rmdir get 1 for success and 0 for failure. fw_mkdir and fw_unlink pass their results
    // through as they are.
    return Files().RemoveFolder(Text(path), err) == 0 ? 1 : 0;
}

int fw_unlink(const char *path, unsigned int *err) {
    return Files().Delete(Text(path), err);
}

int fw_move(const char *from, const char *to, unsigned int *err) {
    return Files().Move(Text(from), Text(to), err);
}

int fw_file_stats(const char *path, FSTATS *stats, unsigned int *err) {
    return Files().Stats(Text(path), stats, err);
}

int fw_is_folder(const char *path, unsigned int *err) {
    return Files().IsFolder(Text(path), err);
}

int fw_free_space(int drive, unsigned int *err) {
    return Files().FreeSpace(drive, err);
}

int fw_find_first(DIR_ENTRY *entry, const char *mask, unsigned int *err) {
    return Files().FindFirst(entry, Text(mask), err);
}

int fw_find_next(DIR_ENTRY *entry, unsigned int *err) {
    return Files().FindNext(entry, err);
}

int fw_find_close(DIR_ENTRY *entry, unsigned int *err) {
    return Files().FindClose(entry, err);
}

} // extern "C"
