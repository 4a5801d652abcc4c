// One bookmark file: the URL as UTF-8 bytes and nothing else, no header, no line end.
#pragma once

namespace pelkan {

class URLFile {
  public:
    URLFile();
    ~URLFile();
    // Takes the file as the URL, without the blanks and line ends around it: 1 and `url` set, or
    // 0 when it cannot be read.
    int Read(const char *path);
    // Stores `url` without its terminator in place of anything the file held: 1, or 0 when the
    // file cannot be created or not every byte reached it.
    int Write(const char *path);

    char *url; // owned; null until read or set
};

} // namespace pelkan
