// The wait screen: a GUI the program draws itself, which shows the status log of the connection
// until the forecast opens over it; closing it ends the program.
#pragma once

#include "platform/gui.h"

namespace weather {

// The wait screen's rectangle.
extern RECT Canvas;
extern const GUI_METHODS gui_methods;

// Calls `free_function` on `p`.
void kill_data(void *p, fw_free_function free_function);

} // namespace weather
