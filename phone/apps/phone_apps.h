// The phone's own applications, started when the phone boots: the idle screen (at the bottom of
// the process queue) and the task manager; beside them the configuration editor, the sound
// player and the file opener, which have no process of their own.
#pragma once

#include "phone/apps/config_editor.h"
#include "phone/apps/file_opener.h"
#include "phone/apps/idle_screen.h"
#include "phone/apps/sound_player.h"
#include "phone/apps/task_manager.h"

namespace phone {

class FileSystem;
class GuiController;
class Kernel;
class PhoneState;
class Screen;
class Trace;

class PhoneApps {
  public:
    PhoneApps(Kernel &kernel, FileSystem &files, Trace &trace, const PhoneState &state,
              Screen &screen, GuiController &guis);
    PhoneApps(const PhoneApps &) = delete;
    PhoneApps &operator=(const PhoneApps &) = delete;

    IdleScreen &idle() { return idle_; }
    TaskManager &task_manager() { return task_manager_; }
    ConfigEditor &config_editor() { return config_editor_; }
    SoundPlayer &sound_player() { return sound_player_; }
    FileOpener &file_opener() { return file_opener_; }

  private:
    IdleScreen idle_;
    TaskManager task_manager_;
    ConfigEditor config_editor_;
    SoundPlayer sound_player_;
    FileOpener file_opener_;
};

} // namespace phone
