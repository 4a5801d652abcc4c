// The C names of the library functions inside a device image. The declarations come from the
// toolchain's headers, so a definition that does not match them does not compile.
#include "device/libc/libc.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Called only from inside the image, which exports nothing but its entry.
#define DEVICE_LIBC_EXPORT                                                                         \
    extern "C" __attribute__((visibility("hidden"), optimize("no-tree-loop-distribute-patterns")))

// Copies whole words only when both addresses are multiples of 4: 10 aligned bytes go as two words
// and two single bytes. The areas must not overlap.
DEVICE_LIBC_EXPORT void *memcpy(void *destination, const void *source, size_t count) {
    return device_libc::memory_copy(destination, source, count);
}

// Copies from the back when the destination starts inside the source, so bytes are read before
// they are overwritten.
DEVICE_LIBC_EXPORT void *memmove(void *destination, const void *source, size_t count) {
    return device_libc::memory_move(destination, source, count);
}

// Only the low byte of the value is stored: 0x141 fills with 0x41.
DEVICE_LIBC_EXPORT void *memset(void *destination, int value, size_t count) {
    return device_libc::memory_set(destination, value, count);
}

DEVICE_LIBC_EXPORT void *memchr(const void *memory, int value, size_t count) {
    return device_libc::memory_find(memory, value, count);
}

// The result is the difference of the first unequal bytes taken as unsigned: 0x90 against 0x20
// gives 112.
DEVICE_LIBC_EXPORT int memcmp(const void *first, const void *second, size_t count) {
    return device_libc::memory_compare(first, second, count);
}

DEVICE_LIBC_EXPORT size_t strlen(const char *text) {
    return device_libc::string_length(text);
}

DEVICE_LIBC_EXPORT char *strcpy(char *destination, const char *source) {
    return device_libc::string_copy(destination, source);
}

DEVICE_LIBC_EXPORT char *strncpy(char *destination, const char *source, size_t count) {
    return device_libc::string_copy_n(destination, source, count);
}

DEVICE_LIBC_EXPORT char *strcat(char *destination, const char *source) {
    return device_libc::string_append(destination, source);
}

// The destination needs room for its text, up to count characters and a terminator: "ab" with a
// count of 3 needs 6 bytes.
DEVICE_LIBC_EXPORT char *strncat(char *destination, const char *source, size_t count) {
    return device_libc::string_append_n(destination, source, count);
}

DEVICE_LIBC_EXPORT int strcmp(const char *first, const char *second) {
    return device_libc::string_compare(first, second);
}

DEVICE_LIBC_EXPORT int strncmp(const char *first, const char *second, size_t count) {
    return device_libc::string_compare_n(first, second, count);
}

DEVICE_LIBC_EXPORT char *strchr(const char *text, int character) {
    return device_libc::string_find_char(text, character);
}

// Scans on to the terminator and keeps the latest match: '/' in "a/b/c" is found at index 3.
DEVICE_LIBC_EXPORT char *strrchr(const char *text, int character) {
    return device_libc::string_find_last_char(text, character);
}

// An empty wanted text matches at the start.
DEVICE_LIBC_EXPORT char *strstr(const char *text, const char *wanted) {
    return device_libc::string_find(text, wanted);
}

// A minus sign negates modulo the type's range, so "-1" gives ULONG_MAX, as does an overflow.
DEVICE_LIBC_EXPORT unsigned long strtoul(const char *text, char **end, int base) {
    return device_libc::string_to_unsigned_long(text, end, base);
}

// Base 0 follows the prefix: "0x1F" gives 31, "010" gives 8.
DEVICE_LIBC_EXPORT long strtol(const char *text, char **end, int base) {
    return device_libc::string_to_long(text, end, base);
}

DEVICE_LIBC_EXPORT int atoi(const char *text) {
    return static_cast<int>(device_libc::string_to_long(text, nullptr, 10));
}

DEVICE_LIBC_EXPORT int snprintf(char *buffer, size_t size, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // The count is that of the whole text, even when cut: "12345" with size 4 stores "123" and
    // returns 5.
    int count = device_libc::format(buffer, size, format, arguments);
    va_end(arguments);
    return count;
}

// The firmware offers it; a bounded snprintf is what program code should call.
DEVICE_LIBC_EXPORT int sprintf(char *buffer, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // SIZE_MAX switches the bound off, so the caller must provide enough room.
    int count = device_libc::format(buffer, SIZE_MAX, format, arguments);
    va_end(arguments);
    return count;
}
