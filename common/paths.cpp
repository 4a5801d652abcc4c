#include "common/paths.h"

#include "common/config.h"
#include "common/text_helpers.h"
#include "platform/files.h"
#include "platform/memory.h"

#include <string.h>

namespace pelkan {

namespace {

struct SymbolicName {
    char first, second; // the letters that identify the name after its dollar sign
    int consumed;       // the dollar sign and the whole name
    const char *sub_folder;
};

// "$pelkan" is the program folder itself: it has no sub-folder, and the backslash that follows it
// in the source takes the place of the root's own.
const SymbolicName kNames[] = {
    {'b', 'o', 10, "Bookmarks"}, {'i', 'm', 4, "img"},    {'l', 'o', 5, "Logs"},
    {'p', 'e', 7, nullptr},      {'s', 'o', 7, "Sounds"},
};

// The configured folder may come from a file that holds no terminator within its 128 bytes.
size_t root_length() {
    size_t length = 0;
    while (length < sizeof CFG_PELKAN_FOLDER && CFG_PELKAN_FOLDER[length] != '\0')
        ++length;
    return length;
}

const SymbolicName *name_at(const char *dollar) {
    if (dollar[1] == '\0')
        return nullptr;
    for (const SymbolicName &name : kNames)
        if (dollar[1] == name.first && dollar[2] == name.second)
            return &name;
    return nullptr;
}

// Writes the expansion into `out` when it is given; returns its length either way.
size_t expand(const char *path, char *out) {
    const size_t root = root_length();
    size_t written = 0;
    auto put = [&](const char *text, size_t length) {
        if (out)
            memcpy(out + written, text, length);
        written += length;
    };
    const char *p = path;
    while (*p) {
        const SymbolicName *name = *p == '$' ? name_at(p) : nullptr;
        if (name == nullptr) {
            put(p++, 1);
            continue;
        }
        if (name->sub_folder) {
            put(CFG_PELKAN_FOLDER, root);
            put(name->sub_folder, strlen(name->sub_folder));
        } else if (root > 0) {
            put(CFG_PELKAN_FOLDER, root - 1);
        }
        // The rest of the name is skipped unread, but never past the end of the source.
        for (int i = 0; i < name->consumed && *p; ++i)
            ++p;
    }
    if (out)
        out[written] = '\0';
    return written;
}

} // namespace

char *getSymbolicPath(const char *path) {
    char *result = static_cast<char *>(fw_malloc(expand(path, nullptr) + 1));
    expand(path, result);
    make_dirs(result);
    return result;
}

int is_file(const char *name, const char *extension) {
    size_t n = strlen(name);
    size_t e = strlen(extension);
    if (n < e + 1)
        return 0;
    if (name[n - e - 1] != '.')
        return 0;
    const unsigned char *tail = reinterpret_cast<const unsigned char *>(name + n - e);
    const unsigned char *wanted = reinterpret_cast<const unsigned char *>(extension);
    for (size_t i = 0; i < e; ++i)
        if (tolower(tail[i]) != tolower(wanted[i]))
            return 0;
    return 1;
}

int is_file_exists(const char *path) {
    FSTATS stats;
    unsigned int err;
    return fw_file_stats(path, &stats, &err) == -1 ? 0 : 1;
}

unsigned int get_file_size(const char *path) {
    FSTATS stats;
    unsigned int err;
    if (fw_file_stats(path, &stats, &err) == -1)
        return 0;
    return stats.size;
}

int cut_to_parent(char *path) {
    char *cut = nullptr;
    for (char *p = path; *p; ++p)
        if (*p == '\\' && p[1] != '\0')
            cut = p + 1;
    if (cut == nullptr)
        return 0;
    *cut = '\0';
    return 1;
}

namespace {

bool is_control(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// One name of a path, `length` characters from `name`.
bool is_plain_name(const char *name, size_t length) {
    if (length == 0 || (length == 1 && name[0] == '.') ||
        (length == 2 && name[0] == '.' && name[1] == '.'))
        return false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (is_control(c) || c == '\\' || c == '/' || c == ':')
            return false;
    }
    return true;
}

} // namespace

int is_download_folder(const char *folder) {
    if (folder == nullptr || folder[0] < '0' || folder[0] > '9' || folder[1] != ':' ||
        folder[2] != '\\')
        return 0;
    const char *name = folder + 3;
    while (*name) {
        const char *end = strchr(name, '\\');
        size_t length = end ? static_cast<size_t>(end - name) : strlen(name);
        if (!is_plain_name(name, length))
            return 0;
        if (end == nullptr)
            break;
        name = end + 1;
    }
    return 1;
}

int is_plain_file_name(const char *name) {
    return name && is_plain_name(name, strlen(name)) ? 1 : 0;
}

char *download_path(const char *folder, const char *name) {
    if (!is_download_folder(folder) || !is_plain_file_name(name))
        return nullptr;
    size_t a = strlen(folder), b = strlen(name);
    char *path = static_cast<char *>(fw_malloc(a + b + 1));
    memcpy(path, folder, a);
    memcpy(path + a, name, b + 1);
    return path;
}

void make_dirs(const char *path) {
    char buffer[256];
    size_t length = strlen(path);
    if (length > sizeof buffer - 1)
        length = sizeof buffer - 1;
    memcpy(buffer, path, length);
    buffer[length] = '\0';
    for (size_t i = 0; i < length; ++i) {
        if (buffer[i] != '\\')
            continue;
        char cut = buffer[i + 1];
        buffer[i + 1] = '\0';
        unsigned int err;
        fw_mkdir(buffer, &err);
        buffer[i + 1] = cut;
    }
}

} // namespace pelkan
