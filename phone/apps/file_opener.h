// The file opener: hands a file to the application registered for its kind. The phone has few
// applications of its own, so what it opens is recorded in the trace, where a test or a person
// running a script sees it.
#pragma once

#include <string>

namespace phone {

class FileSystem;
class Trace;

class FileOpener {
  public:
    FileOpener(FileSystem &files, Trace &trace) : files_(files), trace_(trace) {}

    // Opens the file at the 8-bit phone path; false when there is none.
    bool Open(const std::string &path);

  private:
    FileSystem &files_;
    Trace &trace_;
};

} // namespace phone
