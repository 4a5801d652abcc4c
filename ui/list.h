// The downloads list screen.
#pragma once

namespace pelkan {

class List {
  public:
    List();
    ~List();
    // Shows the list and keeps its GUI's id.
    void Show();

    int gui_id; // 0 while the list is not shown
};

} // namespace pelkan
