// The state of a download as the screens show it.
#pragma once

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

// What the downloads list shows of a download's progress: its state, the figure of the bytes
// held as the list prints it (bytes below 1 Kb, then whole Kb, then hundredths of a Mb) and the
// share of the whole when the size is known. Bytes that change none of these are not worth a
// redraw.
struct ShownProgress {
    int state;
    unsigned int figure;
    int percentage;

    bool operator==(const ShownProgress &) const = default;
};

inline ShownProgress ShowProgress(int state, unsigned int downloaded, unsigned int size) {
    unsigned int figure;
    if (downloaded < 1024)
        figure = downloaded;
    else if (downloaded < 1048576)
        figure = 1024 + downloaded / 1024;
    else
        figure = 2048 + downloaded / 1048576 * 100 +
                 static_cast<unsigned int>((downloaded % 1048576) * 100ull / 1048576);
    int percentage =
        size ? static_cast<int>(static_cast<unsigned long long>(downloaded) * 100 / size) : 0;
    return {state, figure, percentage};
}

} // namespace pelkan
