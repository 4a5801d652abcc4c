// The redraw service until the GUI stack offers its own: with no screen to redraw it does nothing.
#include "platform/screen.h"

extern "C" __attribute__((weak)) void fw_redraw_screen(void) {}
