// The file opener: hands a file to the application registered for its kind. A ".bcfg" file goes
// to the configuration editor, which shows it on its screen (config_editor_screen.h); any other
// file is shown by the phone's own viewer (see file_viewer.h). What it opens is recorded in the
// trace.
#pragma once

#include <string>

namespace phone {

class ConfigEditor;
class FileSystem;
class GuiController;
class Trace;

class FileOpener {
  public:
    FileOpener(FileSystem &files, Trace &trace, GuiController &guis, ConfigEditor &config_editor)
        : files_(files), trace_(trace), guis_(guis), config_editor_(config_editor) {}

    // Opens the file at the 8-bit phone path; false when there is none, when no application takes
    // it, or when the one for it cannot open it (a .bcfg file the configuration editor cannot
    // read).
    bool Open(const std::string &path);

  private:
    FileSystem &files_;
    Trace &trace_;
    GuiController &guis_;
    ConfigEditor &config_editor_;
};

} // namespace phone
