/*
 * Lets a C++ object live as a kernel process. The constructor fills a descriptor with static
 * handlers, and each handler finds its object again through the descriptor's owner field and calls
 * the matching virtual method. The id is set by Start and cleared on closing. A case-blind
 * comparison of process names is here too.
 */
#include "phone/apps/phone_process.h"

#include "phone/kernel/kernel.h"
#include "phone/text/charset.h"

#include <cstring>

namespace phone {

PhoneProcess::PhoneProcess(Kernel &kernel, const std::u16string &name, int record_size)
    : kernel_(kernel) {
    // The first word holds the length and the characters follow without a terminator: "Idle" takes
    // 5 words, the first being 4.
    name_body_ = ProgramBytes((name.size() + 1) * sizeof(uint16_t));
    auto *body = reinterpret_cast<uint16_t *>(name_body_.get());
    body[0] = static_cast<uint16_t>(name.size());
    std::memcpy(body + 1, name.data(), name.size() * sizeof(char16_t));
    descriptor_->onCreate = CreateEntry;
    descriptor_->onMessage = MessageEntry;
    descriptor_->onClose = CloseEntry;
    descriptor_->datasize = record_size;
    descriptor_->name =
        WSHDR{body, WSHDR_MARKER1, WSHDR_MARKER2, 0, static_cast<uint16_t>(name.size()), 0};
    descriptor_->owner = this;
}

int PhoneProcess::Start() {
    id_ = kernel_.CreateProcess(descriptor_.get());
    return id_;
}

CSM_RAM *PhoneProcess::record() const {
    return id_ != 0 ? kernel_.FindProcess(id_) : nullptr;
}

void PhoneProcess::CreateEntry(CSM_RAM *record) {
    static_cast<PhoneProcess *>(record->constr->owner)->OnCreate(record);
}

int PhoneProcess::MessageEntry(CSM_RAM *record, GBS_MSG *message) {
    static_cast<PhoneProcess *>(record->constr->owner)->OnMessage(*message);
    return 1;
}

void PhoneProcess::CloseEntry(CSM_RAM *record) {
    auto *self = static_cast<PhoneProcess *>(record->constr->owner);
    // Cleared before OnClose, so the handler already sees id() as 0 and record() as null.
    self->id_ = 0;
    self->OnClose();
}

bool SameProcessName(const char *a, const char *b) {
    if (a == nullptr || b == nullptr)
        return false;
    for (;; ++a, ++b) {
        uint32_t x = FoldCase(CharsetToUnicode(static_cast<uint8_t>(*a)));
        uint32_t y = FoldCase(CharsetToUnicode(static_cast<uint8_t>(*b)));
        if (x != y)
            return false;
        // Tested after the comparison, so a shorter name differs at its terminator and neither
        // string is read past its end.
        if (*a == '\0')
            return true;
    }
}

} // namespace phone
