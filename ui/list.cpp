#include "ui/list.h"

namespace pelkan {

List::List() : gui_id(0) {}

List::~List() {}

// FIXME: the list's menu arrives with the phone's menus; until then nothing is shown and the
// dialog process stays without a GUI.
void List::Show() {}

} // namespace pelkan
