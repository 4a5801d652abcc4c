/*
 * Turns an inter-process request into a change of the GUI stack: OnMessage picks out the raise
 * requests addressed to this process's name, and Raise moves the GUIs and traces the result.
 */
#include "phone/apps/task_manager.h"

#include "phone/gui/gui_stack.h"
#include "phone/kernel/trace.h"

#include <cstdint>

namespace phone {

TaskManager::TaskManager(Kernel &kernel, GuiStack &guis, Trace &trace)
    : PhoneProcess(kernel, u"XTask"), guis_(guis), trace_(trace) {}

void TaskManager::OnMessage(const GBS_MSG &message) {
    // Checked before the cast, since data0 is read as an IPC_REQ only for MSG_IPC.
    if (message.msg != MSG_IPC || message.data0 == nullptr || message.submess != kRaiseSubmessage)
        return;
    const auto *request = static_cast<const IPC_REQ *>(message.data0);
    if (!SameProcessName(request->name_to, "XTask"))
        return;
    // The data word is the process id itself, not a pointer to it.
    Raise(static_cast<int>(reinterpret_cast<intptr_t>(request->data)));
}

int TaskManager::Raise(int process_id) {
    trace_.Add("xtask", "raise " + std::to_string(process_id));
    int moved = guis_.RaiseProcess(process_id);
    // Not a failure: a process without GUIs is only noted, and 0 returned.
    if (moved == 0)
        trace_.Add("xtask", std::to_string(process_id) + " has no GUI");
    return moved;
}

} // namespace phone
