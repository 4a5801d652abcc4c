// The background daemon: the program's long-lived process and the owner of all its state.
#pragma once

#include "core/csm.h"

namespace pelkan {

class PelkanDaemon : public DaemonCSM {
  public:
    PelkanDaemon();
    ~PelkanDaemon() override;

    void onCreate() override;
    int onMessage(GBS_MSG *msg) override;
    void onClose() override;
};

// The one daemon object, set by main.
extern PelkanDaemon *daemon;

// Runs in the helper task once the daemon is gone: frees the program's own image.
void Killer(void *, void *);

} // namespace pelkan
