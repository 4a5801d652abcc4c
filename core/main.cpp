// The program's entry, called by the phone's loader.
#include "common/config.h"
#include "core/daemon.h"

extern "C" __attribute__((visibility("default"))) int main() {
    pelkan::InitConfig();
    pelkan::daemon = new pelkan::PelkanDaemon();
    pelkan::daemon->Create();
    return 0;
}
