// The task manager, reached by the inter-process name "XTask": sub-message 2 brings the process
// whose id is the data word to the front, by moving its GUIs to the top of the GUI stack. Other
// sub-messages are not handled.
#pragma once

#include "phone/apps/phone_process.h"

namespace phone {

class GuiStack;
class Trace;

class TaskManager : public PhoneProcess {
  public:
    static constexpr int kRaiseSubmessage = 2;

    TaskManager(Kernel &kernel, GuiStack &guis, Trace &trace);
    // Brings the process's GUIs to the top; returns how many moved.
    int Raise(int process_id);

  private:
    void OnMessage(const GBS_MSG &message) override;

    GuiStack &guis_;
    Trace &trace_;
};

} // namespace phone
