// A module that imports what the firmware does not offer: the image check must refuse it.
#include <stdlib.h>

extern "C" __attribute__((visibility("default"))) const char *planted_import() {
    return getenv("HOME");
}
