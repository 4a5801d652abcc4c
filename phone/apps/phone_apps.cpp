/*
 * Builds the applications in member order, the configuration editor before the file opener that
 * refers to it, then starts the idle screen first and gives the kernel what its Start returns.
 */
#include "phone/apps/phone_apps.h"

#include "phone/gui/gui_controller.h"
#include "phone/kernel/kernel.h"

namespace phone {

PhoneApps::PhoneApps(Kernel &kernel, FileSystem &files, Trace &trace, const PhoneState &state,
                     Screen &screen, GuiController &guis)
    : idle_(kernel, guis, screen, state), task_manager_(kernel, guis.stack(), trace),
      config_editor_(files, kernel, trace, guis), sound_player_(kernel, files, trace),
      file_opener_(files, trace, guis, config_editor_) {
    kernel.SetIdleProcess(idle_.Start());
    task_manager_.Start();
}

} // namespace phone
