#include "core/daemon.h"

#include "core/image.h"
#include "platform/memory.h"
#include "platform/process.h"

namespace pelkan {

PelkanDaemon *daemon = nullptr;

namespace {
void kill_data(void *image, fw_free_function free_function) {
    free_function(image);
}
} // namespace

PelkanDaemon::PelkanDaemon() {}

PelkanDaemon::~PelkanDaemon() {
    if (daemon == this)
        daemon = nullptr;
    fw_run_in_helper(Killer, nullptr, nullptr);
}

void PelkanDaemon::onCreate() {
    SetName(const_cast<char *>("PelkanD"));
}

int PelkanDaemon::onMessage(GBS_MSG *) {
    return 1;
}

void PelkanDaemon::onClose() {
    delete this;
}

void Killer(void *, void *) {
    kill_data(ELF_BEGIN, fw_free_address());
}

} // namespace pelkan

namespace pelkan {

void addIconBar(short *) {}

} // namespace pelkan
