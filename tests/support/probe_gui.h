// A GUI of a test's own: it shows its name, which is its text dump, and lets the test follow the
// focus. No program is behind it. Its code is built with type information, as the phone's is
// (support/probe_gui.cpp), so that the sanitizers' type checks know it when the phone calls it.
#pragma once

#include "phone/gui/gui.h"

#include <functional>
#include <string>

namespace testing_support {

class ProbeGui : public phone::Gui {
  public:
    ProbeGui(int owner, phone::GuiController &controller, const std::string &name);
    ~ProbeGui() override;
    // Called with true when the GUI comes to the top, false when it is covered.
    void SetFocusHandler(std::function<void(bool)> handler) { focus_handler_ = std::move(handler); }

    // It always shows what it was made with.
    bool LayOut(phone::Layout &layout) override;
    bool TellFocus(bool focused) override;
    void OnFocus() override;
    void OnUnfocus() override;

  private:
    std::function<void(bool)> focus_handler_;
};

} // namespace testing_support
