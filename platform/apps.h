// The phone's own applications that programs hand work to.
#pragma once

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

// 0x94: opens the file with the application registered for its kind (a ".bcfg" file with the
// configuration editor, a picture or a text with the phone's viewer, which the right soft key
// closes). `type` and `argument` null. 1 when an application took it, 0 otherwise (a file of
// no known kind, for which the phone says so on the screen).
int fw_open_file(const WSHDR *path, const char *type, void *argument);

#ifdef __cplusplus
}
#endif
