// Wide-string services. A WSHDR is allocated and freed by the firmware; its characters are 16-bit.
// The firmware's 8-bit set is the one the programs use (Windows-1251 for letters, with the
// firmware's own substitutions); characters it cannot hold become "_".
#pragma once

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

// 0x125: a new, empty wide string with room for `max_length` characters.
WSHDR *fw_ws_alloc(int max_length);
// 0x129: frees a wide string from 0x125.
void fw_ws_free(WSHDR *ws);
// 0x126: cuts the string to `length` characters (no effect when it is shorter).
void fw_ws_truncate(WSHDR *ws, int length);
// 0x1C: appends one character; returns the new length, or -1 when the string is full.
int fw_ws_append_char(WSHDR *ws, int character);
// 0x1D: inserts one character before position `position` (1-based); returns the new length or -1.
int fw_ws_insert_char(WSHDR *ws, int character, int position);
// 0x123: length in characters of a wide string.
int fw_ws_length(const WSHDR *ws);
// 0x121: appends the characters of `from` to `ws`, cut at its room; returns the new length.
int fw_ws_append(WSHDR *ws, const WSHDR *from);
// 0x16C: replaces the contents by an 8-bit text in the firmware's set, at most `max_length`
// characters.
int fw_str_to_ws(WSHDR *ws, const char *text, int max_length);
// 0x1E3: replaces the contents by a UTF-8 text, at most `max_length` characters; invalid bytes
// become U+FFFD.
int fw_utf8_to_ws(WSHDR *ws, const char *utf8, int max_length);
// 0xA3: writes the string as 8-bit text in the firmware's set into `out`, at most `max_length`
// characters plus the terminator; returns the number of characters written.
int fw_ws_to_str(const WSHDR *ws, char *out, int max_length);
// 0x1E2: writes the string as UTF-8 into `out`, at most `max_bytes` bytes plus the terminator,
// never cutting a character; returns the number of bytes written.
int fw_ws_to_utf8(const WSHDR *ws, char *out, int max_bytes);
// 0x124: replaces the contents by a formatted text. The format is 8-bit; "%s" takes an 8-bit text,
// "%w" a WSHDR*, "%c" a character, the number conversions those of the C library. The result is
// cut at the string's room. Returns the new length.
int fw_ws_printf(WSHDR *ws, const char *format, ...);

#ifdef __cplusplus
}
#endif
