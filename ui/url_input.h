// The new-download dialog.
#pragma once

namespace pelkan {

class URLInput {
  public:
    URLInput();
    ~URLInput();
    // Opens the dialog pre-filled with the URL and the referer (none allowed); the object
    // deletes itself when the dialog closes.
    void Show(char *url, char *referer);
};

} // namespace pelkan
