// A process of the test's own: it notes every message it gets and may act on each.
#pragma once

#include "phone/phone.h"
#include "phone/services/current_phone.h"
#include "platform/platform.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace testing_support {

struct TestProcess {
    CSM_DESC descriptor{};
    std::vector<GBS_MSG> messages;
    std::function<void(const GBS_MSG &)> on_message;
    int id = 0;

    TestProcess() {
        descriptor.onCreate = [](CSM_RAM *) {};
        descriptor.onMessage = [](CSM_RAM *record, GBS_MSG *msg) {
            auto *self = static_cast<TestProcess *>(record->constr->owner);
            self->messages.push_back(*msg);
            if (self->on_message)
                self->on_message(*msg);
            return 1;
        };
        descriptor.onClose = [](CSM_RAM *) {};
        descriptor.datasize = sizeof(CSM_RAM);
        descriptor.owner = this;
    }
    // The phone outlives the test's processes; each closes its own before its descriptor goes.
    ~TestProcess() { Close(); }
    TestProcess(const TestProcess &) = delete;
    TestProcess &operator=(const TestProcess &) = delete;

    void Start() { id = fw_create_process(&descriptor, nullptr, 0); }
    void Close() {
        if (id != 0 && fw_find_process(id) != nullptr) {
            fw_close_process(id);
            phone::CurrentPhone().kernel().RunUntilIdle();
        }
    }
    // The messages of one code, in order.
    std::vector<GBS_MSG> Of(int code) const {
        std::vector<GBS_MSG> picked;
        for (const GBS_MSG &msg : messages)
            if (msg.msg == code)
                picked.push_back(msg);
        return picked;
    }
    int Count(int code) const { return static_cast<int>(Of(code).size()); }
    // The ids of the GUIs whose destruction the process was told of, in order.
    std::vector<int> Destroyed() const {
        std::vector<int> ids;
        for (const GBS_MSG &msg : Of(MSG_GUI_DESTROYED))
            ids.push_back(static_cast<int>(reinterpret_cast<intptr_t>(msg.data0)));
        return ids;
    }
};

} // namespace testing_support
