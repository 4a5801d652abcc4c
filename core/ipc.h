// The inter-process protocol of the program, which its two processes (the daemon and the dialog)
// and other applications speak: the name its messages are addressed to and their sub-messages.
#pragma once

namespace pelkan {

// The name every message of the protocol is addressed to.
inline constexpr char PELKAN_IPC_NAME[] = "PelkanD";

// Sub-messages of the inter-process protocol under the name "PelkanD".
enum IPC_SUBMESSAGE {
    IPC_URL_HANDOVER = 0,
    IPC_REFRESH_LIST = 1,
    IPC_RAISE = 2,
    // The dialog object to its own process alone (never to another application): a handed-over
    // URL waits to be opened.
    IPC_OPEN_URL = 3,
    IPC_SINGLE_INSTANCE = 0xFADE,
};

} // namespace pelkan
