#include "common/lang_pack.h"

#include "common/paths.h"
#include "common/text_helpers.h"
#include "platform/files.h"
#include "platform/memory.h"

#include <string.h>

namespace pelkan {

const char *const lang_builtin_texts[LANG_ALL_TEXTS] = {
    "Options",
    "Select",
    "Back",
    "Close",
    "Cancel",
    "Error",
    "Unknown",
    "Bookmarks",
    "Select folder",
    "New download",
    "Start",
    "Stop",
    "Delete",
    "Delete succesful",
    "Settings",
    "About",
    "View log",
    "Edit bookmark",
    "Add bookmark",
    "Rename folder",
    "Add folder",
    "Delete bookmark",
    "Delete folder",
    "Download state:",
    "File size:",
    "Loaded size:",
    "Open file",
    "Sended:",
    "Received:",
    "Total sended:",
    "Total received:",
    "Waiting",
    "Connecting",
    "Getting info",
    "Downloading",
    "Completed",
    "Stopped",
    "Info",
    "Traffic",
    "Name:",
    "Download to:",
    "File name:",
    "Can't read bookmark!",
    "Folder is not empty!",
    "Enter name, please!",
    "Enter URL, please!",
    "Enter downloads folder, please!",
    "This folder is allready exists!",
    "This file is allready exists!",
    "Socket connected",
    "Socket remote closed",
    "Socket closed",
    "Socket create error!",
    "Socket connect error!",
    "Socket send error!",
    "Socket close error!",
    "Invalid socket!",
    "Enable GPRS first!",
    "Download started",
    "Download stopped",
    "Download completed",
    "Resolving host...",
    "DNR not ready! Wait 5 seconds...",
    "DNR Error: %d",
    "DNR out of tries!",
    "Connecting to IP %d.%d.%d.%d, port %d",
    "HTTP Parser returned %d b (data size %d b)",
    "Got response code: %d",
    "Got response reason: \"%s\"",
    "Ranges not supported, file will be deleted!",
    // Failures reported beyond the first 70 texts.
    "Connection closed before the response!",
    "Connection closed before the whole file arrived!",
    "Cannot write the file!",
    "Too many redirects!",
    "Bad Content-Length!",
    "Bad chunked body!",
    "Response head rejected: no end within %d bytes",
    "Response head rejected: line longer than %d bytes",
    "Request not sent: %s line of %d bytes, at most %d fit",
    "Another download is writing this file!",
    "Can't write bookmark!",
    "Can't create or rename folder!",
    "The server answered with an error!",
    "Not enough free space for the file!",
    "A part of the file came that was not asked for!",
    "The part sent is not the one asked for: starting again from zero",
    "The file has another size on the server now: starting again from zero",
    "The file on the card does not end where the answer starts!",
    "The file's length is not the length announced!",
    "Name can't hold \\ or : or be only dots!",
    "... %d lines dropped ...",
    "No length announced: the end of the connection may not be the end of the file!",
    "The server sent the download to a URL without a host!",
};

const char lang_filler_text[] = "Error! Update lang.txt!";

const char *const icon_file_names[ICON_COUNT] = {
    "about.png",       "bookmark.png", "complete.png", "delete.png",   "delete_succesful.png",
    "downloading.png", "error.png",    "folder.png",   "get_info.png", "idle.png",
    "log.png",         "logo.png",     "new.png",      "pause.png",    "settings.png",
    "start.png",       "traffic.png",
};

LangPack *LangPack::Active = nullptr;
IconPack *IconPack::Active = nullptr;

namespace {

// Widths and precisions beyond this are refused: no text on the phone needs them, and a huge
// one would make the formatter build a huge text.
constexpr int kMaximumDigits = 3;

const char *skip_digits(const char *p, bool *ok) {
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        ++p;
        ++digits;
    }
    if (digits > kMaximumDigits)
        *ok = false;
    return p;
}

// Reads the conversion whose "%" is at `p` and moves `p` past it. Returns 'd' for an int
// conversion (d or i), 's' for a text, '%' for a literal percent sign and 0 for anything a
// translation may not use: other conversions, size modifiers, "*" widths (they take an argument
// of their own), argument positions, and a "%" at the end.
char read_conversion(const char *&p) {
    ++p;
    if (*p == '%') {
        ++p;
        return '%';
    }
    bool sign_or_zero = false;
    for (; *p && strchr("-+ 0", *p); ++p)
        if (*p != '-')
            sign_or_zero = true;
    bool ok = true;
    p = skip_digits(p, &ok);
    if (*p == '.')
        p = skip_digits(p + 1, &ok);
    char conversion = *p;
    if (conversion == '\0')
        return 0;
    ++p;
    if (!ok)
        return 0;
    switch (conversion) {
    case 'd':
    case 'i':
        return 'd';
    case 's':
        // Sign and zero flags mean nothing for a text.
        return sign_or_zero ? 0 : 's';
    default:
        return 0;
    }
}

// The next conversion that takes an argument, moving `p` past it: 'd', 's', 0 for one that is not
// allowed, or 'E' at the end of the format.
char next_conversion(const char *&p) {
    while (*p) {
        if (*p != '%') {
            ++p;
            continue;
        }
        char conversion = read_conversion(p);
        if (conversion != '%')
            return conversion;
    }
    return 'E';
}

bool has_conversions(const char *text) {
    return strchr(text, '%') != nullptr;
}

} // namespace

int lang_format_matches(const char *text, const char *model) {
    for (;;) {
        char wanted = next_conversion(model);
        char given = next_conversion(text);
        if (wanted == 0 || given == 0 || wanted != given)
            return 0;
        if (wanted == 'E')
            return 1;
    }
}

LangPack::LangPack() : loaded(0) {
    for (char *&text : texts)
        text = nullptr;
    Setup();
}

LangPack::~LangPack() {
    CRYPTO_free();
    if (Active == this)
        Active = nullptr;
}

void LangPack::CRYPTO_free() {
    if (loaded != 1)
        return;
    for (char *&text : texts) {
        fw_free(text);
        text = nullptr;
    }
    loaded = 0;
}

void LangPack::Setup() {
    CRYPTO_free();
    Active = this;
    char *path = getSymbolicPath("$pelkan\\lang.txt");
    FSTATS stats;
    unsigned int err;
    int file = -1;
    char *buffer = nullptr;
    if (fw_file_stats(path, &stats, &err) != -1)
        file = fw_open(path, FILE_BINARY, FILE_PERMISSION_READ, &err);
    fw_free(path);
    if (file != -1) {
        buffer = static_cast<char *>(fw_malloc(static_cast<size_t>(stats.size) + 1));
        if (buffer == nullptr)
            fw_close(file, &err);
    }
    if (buffer == nullptr) {
        for (int id = 0; id < LANG_ALL_TEXTS; ++id)
            texts[id] = const_cast<char *>(lang_builtin_texts[id]);
        return;
    }

    int got = fw_read(file, buffer, static_cast<int>(stats.size), &err);
    size_t size = got > 0 ? static_cast<size_t>(got) : 0;
    buffer[size] = '\0';

    // Line ends and blank lines take no id, so CR LF pairs do not shift the numbering. A line is
    // kept whole, however long.
    int stored = 0;
    const char *line = buffer;
    for (size_t i = 0; stored < LANG_ALL_TEXTS; ++i) {
        char c = buffer[i];
        bool end_of_text = i >= size || c == '\0';
        if (!end_of_text && c != '\r' && c != '\n')
            continue;
        size_t length = static_cast<size_t>(buffer + i - line);
        if (length > 0) {
            char *text = static_cast<char *>(fw_malloc(length + 1));
            memcpy(text, line, length);
            text[length] = '\0';
            texts[stored++] = text;
        }
        if (end_of_text)
            break;
        line = buffer + i + 1;
    }
    fw_free(buffer);
    loaded = 1;
    fw_close(file, &err);

    // Callers hand these texts to the formatter with the built-in text's arguments; a
    // translation that would take others is not used.
    for (int id = 0; id < stored; ++id) {
        const char *model = lang_builtin_texts[id];
        if (has_conversions(model) && !lang_format_matches(texts[id], model)) {
            fw_free(texts[id]);
            texts[id] = copy_text(model);
        }
    }
    for (int id = stored; id < LANG_TEXT_COUNT; ++id) {
        texts[id] = static_cast<char *>(fw_malloc(64));
        memcpy(texts[id], lang_filler_text, sizeof lang_filler_text);
    }
    // A file made for the first 70 texts leaves the later ones in English, not as the filler.
    for (int id = stored > LANG_TEXT_COUNT ? stored : LANG_TEXT_COUNT; id < LANG_ALL_TEXTS; ++id)
        texts[id] = copy_text(lang_builtin_texts[id]);
}

IconPack::IconPack() {
    for (char *&path : paths)
        path = nullptr;
    Setup();
}

IconPack::~IconPack() {
    CRYPTO_free();
    if (Active == this)
        Active = nullptr;
}

void IconPack::CRYPTO_free() {
    for (char *&path : paths) {
        fw_free(path);
        path = nullptr;
    }
}

void IconPack::Setup() {
    CRYPTO_free();
    char *folder = getSymbolicPath("$img\\");
    Active = this;
    size_t folder_length = strlen(folder);
    for (int id = 0; id < ICON_COUNT; ++id) {
        size_t name_length = strlen(icon_file_names[id]);
        char *path = static_cast<char *>(fw_malloc(folder_length + name_length + 1));
        memcpy(path, folder, folder_length);
        memcpy(path + folder_length, icon_file_names[id], name_length + 1);
        paths[id] = path;
    }
    fw_free(folder);
}

} // namespace pelkan
