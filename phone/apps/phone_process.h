// A process of the phone's own applications (the idle screen, the task manager): made from a
// descriptor like any program's, with the handlers calling the object's virtual operations.
#pragma once

#include "phone/memory/program_memory.h"
#include "platform/types.h"

#include <string>
#include <vector>

namespace phone {

class Kernel;

class PhoneProcess {
  public:
    // `record_size`: the bytes of the process record, for a process that keeps words after it.
    PhoneProcess(Kernel &kernel, const std::u16string &name, int record_size = sizeof(CSM_RAM));
    virtual ~PhoneProcess() = default;
    PhoneProcess(const PhoneProcess &) = delete;
    PhoneProcess &operator=(const PhoneProcess &) = delete;

    // Creates the process; its create handler runs at the next step of the interface task.
    int Start();
    // 0 before Start and once the process has closed.
    int id() const { return id_; }
    // The process record while the process runs, else null.
    CSM_RAM *record() const;

  protected:
    Kernel &kernel() const { return kernel_; }
    virtual void OnCreate(CSM_RAM *) {}
    virtual void OnMessage(const GBS_MSG &) {}
    virtual void OnClose() {}

  private:
    static void CreateEntry(CSM_RAM *record);
    static int MessageEntry(CSM_RAM *record, GBS_MSG *message);
    static void CloseEntry(CSM_RAM *record);

    Kernel &kernel_;
    // Programs that walk the process queue read the descriptor and its name.
    ProgramRecord<CSM_DESC> descriptor_;
    ProgramBytes name_body_;
    int id_ = 0;
};

// 8-bit names compared without regard to letter case, as inter-process names are.
bool SameProcessName(const char *a, const char *b);

} // namespace phone
