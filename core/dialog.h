// The foreground dialog process: it exists while the downloads list and the screens opened from
// it are on the phone's screen. The daemon owns one object for its whole life; the object makes
// a new process each time the list is shown again.
#pragma once

#include "core/csm.h"

namespace pelkan {

class List;

class PelkanDialog : public DialogCSM {
  public:
    PelkanDialog();
    ~PelkanDialog() override;

    void onCreate() override;
    int onMessage(GBS_MSG *msg) override;
    void onClose() override;

    // Shows the downloads list; a URL (followed, after its NUL, by an optional referer) is
    // offered to the new-download dialog when the process handles the message that Show sends it.
    void Show(char *url);
    void Close();
    // Asks the dialog process to redraw its list; callable from either task.
    void RefreshList();

    static PelkanDialog *Active;

    List *list;
    IPC_REQ raise_ipc;
    IPC_REQ refresh_ipc;
    IPC_REQ open_ipc;
    char *url;
    char *referer;
};

} // namespace pelkan
