// File services. Paths are 8-bit texts "N:\folder\name" with a drive number; drive 0 is the
// flash and drive 4 the memory card. Names are found whatever their letter case and created with
// the case given. Every call that can fail sets the error word `err` (0 on success).
#pragma once

#include "types.h"

// Open flags (0xA): the access in the low bits, then the modifiers.
#define FILE_ACCESS_READ 0x0
#define FILE_ACCESS_WRITE 0x1
#define FILE_ACCESS_READ_WRITE 0x2
#define FILE_ACCESS_MASK 0x3
#define FILE_APPEND 0x8
#define FILE_CREATE 0x100
#define FILE_TRUNCATE 0x200
#define FILE_BINARY 0x8000

// Permission values (0xA), kept for the firmware's sake; the phone does not store them.
#define FILE_PERMISSION_READ 0x80
#define FILE_PERMISSION_WRITE 0x100

// Error words.
#define FILE_OK 0
#define FILE_ERROR_NOT_FOUND 1  // no such file or folder, no such drive, or a refused path
#define FILE_ERROR_DENIED 2     // the drive is write-protected, or the entry is in the way
#define FILE_ERROR_NO_SPACE 3   // the drive is full
#define FILE_ERROR_BAD_HANDLE 4 // the handle is not open, or not open for that access
#define FILE_ERROR_EXISTS 5     // the entry to create is already there
#define FILE_ERROR_NOT_EMPTY 6  // the folder to remove still holds entries
#define FILE_ERROR_IO 7         // the host reported another failure

// Seek origins (0xF).
#define FILE_SEEK_SET 0
#define FILE_SEEK_CUR 1
#define FILE_SEEK_END 2

#define FILE_ATTRIBUTE_READ_ONLY 0x01
#define FILE_ATTRIBUTE_FOLDER 0x10

// File information (0x84): a 40-byte record whose size follows the first word.
struct FSTATS {
    uint32_t attributes;
    uint32_t size;
    uint32_t modified; // seconds since 1970
    uint32_t reserved[7];
};

// One entry of a folder search (0x6B, 0x6C). The search keeps its own state in `handle`.
struct DIR_ENTRY {
    char folder_name[128];
    char file_name[128];
    uint32_t file_size;
    uint32_t file_attr;
    void *handle;
};

#ifdef __cplusplus
extern "C" {
#endif

// 0xA: opens a file; the handle (0 or more) or -1.
int fw_open(const char *path, unsigned int flags, unsigned int permission, unsigned int *err);
// 0xB: reads up to `length` bytes; the count (0 at the end) or -1.
int fw_read(int handle, void *buffer, int length, unsigned int *err);
// 0xC: writes `length` bytes; the count written (short when the drive is full) or -1.
int fw_write(int handle, const void *buffer, int length, unsigned int *err);
// 0xD: closes a handle; 0 or -1.
int fw_close(int handle, unsigned int *err);
// 0xE: pushes what was written to the drive; 0 or -1.
int fw_flush(int handle, unsigned int *err);
// 0xF: moves the position; the new position or -1.
int fw_seek(int handle, int offset, int origin, unsigned int *err);
// 0x10: creates one folder (its parent must exist); 0 or -1.
int fw_mkdir(const char *path, unsigned int *err);
// 0x8F: removes an empty folder; 1 when it was removed, 0 when it was not (not empty, missing,
// write-protected: the error word says which).
int fw_rmdir(const char *path, unsigned int *err);
// 0x16B: deletes a file; 0 or -1.
int fw_unlink(const char *path, unsigned int *err);
// 0x8E: moves a file or folder to a new path on the same drive; 0 or -1. A file moved onto a
// file replaces it in one step; any other entry at the new path is an error.
int fw_move(const char *from, const char *to, unsigned int *err);
// 0x84: information about a file or folder; 0 or -1.
int fw_file_stats(const char *path, FSTATS *stats, unsigned int *err);
// 0x91: 1 when the path names a folder, else 0.
int fw_is_folder(const char *path, unsigned int *err);
// 0x8A: free bytes on drive `drive` (clamped to 0x7FFFFFFF); -1 when the drive is absent.
int fw_free_space(int drive, unsigned int *err);
// 0x6B: starts a search of the entries matching `mask` ("4:\folder\*" or "4:\folder\*.url");
// fills `entry` with the first one and returns 1, or 0 when there is none.
int fw_find_first(DIR_ENTRY *entry, const char *mask, unsigned int *err);
// 0x6C: the next entry of the search; 1, or 0 when there are no more.
int fw_find_next(DIR_ENTRY *entry, unsigned int *err);
// 0x6D: ends a search; call it whatever the first call returned.
int fw_find_close(DIR_ENTRY *entry, unsigned int *err);

#ifdef __cplusplus
}
#endif
