#include "ui/url_input.h"

namespace pelkan {

URLInput::URLInput() {}

URLInput::~URLInput() {}

// FIXME: the dialog arrives with the phone's input dialogs; until then the URL is dropped here.
void URLInput::Show(char *, char *) {
    delete this;
}

} // namespace pelkan
