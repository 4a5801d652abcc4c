#include "phone/apps/task_manager.h"

#include "phone/phone.h"

#include <cstdint>

namespace phone {

TaskManager::TaskManager(Phone &phone) : PhoneProcess(phone.kernel(), u"XTask"), phone_(phone) {}

void TaskManager::OnMessage(const GBS_MSG &message) {
    if (message.msg != MSG_IPC || message.data0 == nullptr || message.submess != kRaiseSubmessage)
        return;
    const auto *request = static_cast<const IPC_REQ *>(message.data0);
    if (!SameProcessName(request->name_to, "XTask"))
        return;
    // The data word is the process id itself, not a pointer to it.
    Raise(static_cast<int>(reinterpret_cast<intptr_t>(request->data)));
}

int TaskManager::Raise(int process_id) {
    phone_.trace().Add("xtask", "raise " + std::to_string(process_id));
    int moved = phone_.guis().RaiseProcess(process_id);
    if (moved == 0)
        phone_.trace().Add("xtask", std::to_string(process_id) + " has no GUI");
    return moved;
}

} // namespace phone
