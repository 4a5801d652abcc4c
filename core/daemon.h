// The background daemon: the program's long-lived process and the owner of all its state. Every
// message reaches it; it routes network events into the helper task, keeps one instance running,
// paints the idle-screen icon, and tears everything down when its process closes.
#pragma once

#include "core/csm.h"
#include "core/ipc.h"

namespace pelkan {

class DNRHandler;
class DownloadHandler;
class IconPack;
class LangPack;
class PelkanDialog;

// What a single-instance message says.
enum INSTANCE_FLAG : char {
    INSTANCE_ANNOUNCE = 0, // a new instance has started
    INSTANCE_REPLY = 1,    // an older instance runs: the newer one closes
};

// The single-instance payload, pointed to by the record of sub-message 0xFADE.
struct INSTANCE_PAYLOAD {
    int instance_id;
    char instance_flag; // an INSTANCE_FLAG
};

class PelkanDaemon : public DaemonCSM {
  public:
    PelkanDaemon();
    ~PelkanDaemon() override;

    void onCreate() override;
    int onMessage(GBS_MSG *msg) override;
    void onClose() override;

    void ProcessIPC(char const *from, int submess, void *data);
    void onMessageHelper(GBS_MSG *msg);
    void ProcessSocket(int handle, int event);
    void ProcessDNR(int request_id);

    PelkanDialog *dialog;
    LangPack *lang;
    IconPack *icons;
    DownloadHandler *downloads;
    DNRHandler *resolvers;
    IPC_REQ ipc;
    INSTANCE_PAYLOAD instance;

  private:
    void SendInstanceMessage(INSTANCE_FLAG flag);
    void DrawIdleIcon();
};

// The one daemon object, set by main.
extern PelkanDaemon *daemon;

// Helper-task entry: hands a copied network event to the daemon and frees the copy.
void MessageToHelper(void *daemon_object, void *message_copy);
// Helper-task entry that unloads the program once the daemon is gone.
void Killer(void *, void *);

} // namespace pelkan
