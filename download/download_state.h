// The state of a download as the screens show it.
#pragma once

#include "common/hooks.h"

namespace pelkan {

enum DOWNLOAD_STATE : unsigned char {
    DOWNLOAD_WAITING = 0,
    DOWNLOAD_ERROR = 1,
    DOWNLOAD_CONNECTING = 2,
    DOWNLOAD_GETTING_INFO = 3,
    DOWNLOAD_DOWNLOADING = 4,
    DOWNLOAD_COMPLETED = 5,
    DOWNLOAD_STOPPED = 6,
};

// Waiting, connecting, getting info and downloading count as active.
inline bool IsActiveState(int state) {
    return state == DOWNLOAD_WAITING || state == DOWNLOAD_CONNECTING ||
           state == DOWNLOAD_GETTING_INFO || state == DOWNLOAD_DOWNLOADING;
}

// Asks the open dialog process, if any, to redraw the downloads list.
inline void RefreshDownloadsList() {
    refresh_list();
}

} // namespace pelkan
