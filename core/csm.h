// Process objects: the firmware knows a process by its descriptor and record; the program by an
// object whose virtual operations the descriptor's handlers call.
#pragma once

#include "platform/types.h"

namespace pelkan {

class AbstractCSM {
  public:
    AbstractCSM();
    // An object that goes while its process is still closing leaves the process without an
    // object: the handlers that follow find none and only free the descriptor.
    virtual ~AbstractCSM();

    virtual void onCreate() = 0;
    virtual int onMessage(GBS_MSG *msg) = 0;
    virtual void onClose() = 0;
    virtual void Create() = 0;

    // Converts the 8-bit text into the process name, once the process exists.
    void SetName(char *text);
    // Asks the firmware to close the process, if there is one; reported back through onClose.
    void Close();

    WSHDR *name;
    int id;
    CSM_RAM *record;
};

// A background process.
class DaemonCSM : public AbstractCSM {
  public:
    ~DaemonCSM() override;
    void Create() override;
};

// A foreground process.
class DialogCSM : public AbstractCSM {
  public:
    ~DialogCSM() override;
    void Create() override;
};

// The descriptor's handlers.
void csm_oncreate(CSM_RAM *record);
int csm_onmessage(CSM_RAM *record, GBS_MSG *msg);
void csm_onclose(CSM_RAM *record);

// The template every process descriptor is copied from.
extern const CSM_DESC csm_desc_template;

// The icon-bar hook the daemon offers (the daemon's own part).
void addIconBar(short *icons);

} // namespace pelkan
