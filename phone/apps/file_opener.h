// The file opener: hands a file to the application registered for its kind. A ".bcfg" file goes
// to the configuration editor (which scripts drive); any other file is shown by the phone's own
// viewer (see file_viewer.h). What it opens is recorded in the trace.
#pragma once

#include <string>

namespace phone {

class FileSystem;
class GuiController;
class Trace;

class FileOpener {
  public:
    FileOpener(FileSystem &files, Trace &trace, GuiController &guis)
        : files_(files), trace_(trace), guis_(guis) {}

    // Opens the file at the 8-bit phone path; false when there is none.
    bool Open(const std::string &path);

  private:
    FileSystem &files_;
    Trace &trace_;
    GuiController &guis_;
};

} // namespace phone
