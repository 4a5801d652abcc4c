// A whole download on the scripted network, against a server that tells the truth about the bytes
// of one resource and nothing else: it may answer a Range request with a part at any offset, give
// lengths twice (equal or not) and totals that differ from what the download knows, name the file
// and redirect with any bytes, use the chunked coding, and end the connection at any point. Some
// runs start from a part of the file already on the card, as a resumed download does. However it
// answers, a download that ends "Completed" holds the resource byte for byte (or, after a 416 that
// names a false total, the file it held, of that total and of the size known), its file holds
// what it counted, and the queue file written after the run loads back as the same list.
#include "download/download.h"
#include "download/download_handler.h"
#include "fuzz/targets/fuzz_check.h"
#include "fuzz/targets/fuzz_files.h"
#include "fuzz/targets/fuzz_phone.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/net.h"
#include "platform/process.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace {

const char kFolder[] = "4:\\ZBin\\Pelkan\\Downloads\\";
const char kPartial[] = "4:\\ZBin\\Pelkan\\Downloads\\f.bin";
const char kQueue[] = "4:\\ZBin\\Pelkan\\List.txt";
constexpr int kMostAnswers = 4;

char *Text(const std::string &text) {
    char *copy = static_cast<char *>(fw_malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Runs `work` in the helper task, as the daemon runs every network event, and what follows it.
void InHelper(phone::Phone &phone, std::function<void()> work) {
    fw_run_in_helper([](void *job, void *) { (*static_cast<std::function<void()> *>(job))(); },
                     &work, nullptr);
    phone.kernel().RunUntilIdle();
}

std::string PhoneFile(const char *path) {
    unsigned int err = 0;
    int handle = fw_open(path, FILE_BINARY, FILE_PERMISSION_READ, &err);
    if (handle < 0)
        return "";
    std::string text;
    char block[4096];
    for (int got; (got = fw_read(handle, block, sizeof block, &err)) > 0;)
        text.append(block, static_cast<size_t>(got));
    fw_close(handle, &err);
    return text;
}

std::string Resource(size_t length, char seed) {
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(seed + (i * 7 + i / 251) % 26);
    return bytes;
}

// The fuzzer's bytes, taken one at a time; 0 once they are used up.
struct Input {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    unsigned Word() { return static_cast<unsigned>(Byte()) << 8 | Byte(); }
    // Up to `most` bytes, none of them a line end: what the server writes stays on its line.
    std::string Bytes(size_t most) {
        std::string bytes;
        size_t count = Byte() % (most + 1);
        for (size_t i = 0; i < count && at < size; ++i) {
            char c = static_cast<char>(data[at++]);
            if (c != '\r' && c != '\n')
                bytes.push_back(c);
        }
        return bytes;
    }
};

// One answer of the server, built from the input: the head says what the input chose, the body is
// the resource from where the head says it starts (or, without a Content-Range, from where the
// request asked), cut where the input says. `false_total` becomes the total of a 416 that names
// another length than the resource's, else 0.
std::string Answer(Input &in, const std::string &resource, unsigned asked, unsigned &false_total) {
    false_total = 0;
    std::string head;
    size_t from = 0;
    size_t length = resource.size();
    uint8_t status = in.Byte() % 6;
    uint8_t shape = in.Byte();
    unsigned shift = in.Byte() + 1u;
    if (status == 2 || status == 3) {
        // A redirect: absolute to the same server, or relative, with any bytes in the path.
        std::string path = in.Bytes(40);
        head = std::string(status == 2 ? "HTTP/1.1 302 Found\r\n" : "HTTP/1.1 301 Moved\r\n") +
               "Location: " + (shape & 1 ? "http://10.0.0.2/" : "/") + path + "\r\n\r\n";
        return head;
    }
    if (status == 4) {
        size_t total = shape & 1 ? length : length + shift;
        if (total != length)
            false_total = static_cast<unsigned>(total);
        return "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" +
               std::to_string(total) + "\r\n\r\n";
    }
    if (status == 5)
        return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    if (status == 1) {
        head = "HTTP/1.1 206 Partial Content\r\n";
        // Where the part starts: as asked, before or after it, at the start, or not said.
        switch (shape % 5) {
        case 0:
            from = asked;
            break;
        case 1:
            from = asked > shift ? asked - shift : 0;
            break;
        case 2:
            from = asked + shift;
            break;
        case 3:
            from = 0;
            break;
        default:
            from = asked;
            break;
        }
        if (from >= length)
            from = length > 0 ? length - 1 : 0;
        if (shape % 5 != 4 && length > 0) {
            // The total: the resource's, unknown, or another one.
            std::string total = std::to_string(length);
            if ((shape >> 3) % 3 == 1)
                total = "*";
            head += "Content-Range: bytes " + std::to_string(from) + "-" +
                    std::to_string(length - 1) + "/" + total + "\r\n";
        }
    } else {
        head = "HTTP/1.1 200 OK\r\n";
    }
    std::string body = resource.substr(from);
    std::string own = std::to_string(body.size());
    std::string other = std::to_string(body.size() + shift);
    // The length: once, not at all, twice the same, two that differ (either order), a list.
    switch ((shape >> 5) % 6) {
    case 0:
        head += "Content-Length: " + own + "\r\n";
        break;
    case 1:
        break;
    case 2:
        head += "Content-Length: " + own + "\r\nContent-Length: " + own + "\r\n";
        break;
    case 3:
        head += "Content-Length: " + own + "\r\nContent-Length: " + other + "\r\n";
        break;
    case 4:
        head += "Content-Length: " + other + "\r\nContent-Length: " + own + "\r\n";
        break;
    default:
        head += "Content-Length: " + own + ", " + other + "\r\n";
        break;
    }
    uint8_t extras = in.Byte();
    if (extras & 1) {
        std::string name = in.Bytes(40);
        head += (extras & 2 ? "Content-Disposition: attachment; filename*=UTF-8''"
                            : "Content-Disposition: attachment; filename=") +
                name + "\r\n";
    }
    bool chunked = extras & 4;
    if (chunked) {
        head += "Transfer-Encoding: chunked\r\n";
        std::string coded;
        for (size_t at = 0; at < body.size(); at += 1000) {
            std::string piece = body.substr(at, 1000);
            char size[16];
            snprintf(size, sizeof size, "%zx\r\n", piece.size());
            coded += size + piece + "\r\n";
        }
        body = coded + "0\r\n\r\n";
    }
    // Where the server stops: after all of it, or after a part of the body.
    unsigned cut = extras >> 3;
    if (cut != 31)
        body = body.substr(0, body.size() * cut / 31);
    return head + "\r\n" + body;
}

// What the list keeps of a download, as the queue file holds it.
struct Entry {
    std::string file_name, full_name, save_to, url, referer;
    int state;
    unsigned size, downloaded;
};

std::string Field(const char *text) {
    return text ? text : "";
}

Entry EntryOf(const pelkan::Download *d) {
    return {Field(d->file_name),
            Field(d->full_name),
            Field(d->save_to),
            Field(d->url),
            Field(d->referer),
            d->state,
            d->size,
            d->downloaded};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 8)
        return 0;
    phone::Phone &phone = fuzzing::FuzzPhone();
    auto &net = static_cast<phone::ScriptedNetwork &>(phone.network());
    Input in{data, size};
    uint32_t seed = in.Word();
    uint8_t flags = in.Byte();
    size_t length = in.Word() % 6000 + 1;
    const std::string resource = Resource(length, 'a');
    fuzzing::RemovePhoneFile(kQueue);
    fuzzing::RemovePhoneFile(kPartial);

    // A part already on the card: of this resource, or of an older one that had another length.
    bool resumed = flags & 1;
    bool changed = flags & 2;
    unsigned known_size = 0;
    if (resumed) {
        size_t old_length = changed ? length + 1 + in.Byte() : length;
        std::string old = changed ? Resource(old_length, 'k') : resource;
        size_t part = in.Word() % (old_length + 1);
        fuzzing::WritePhoneFile(kPartial, old.data(), part);
        if (changed || (flags & 4))
            known_size = static_cast<unsigned>(old_length);
    }

    std::string written_file;
    {
        pelkan::DownloadHandler registry;
        auto *d = new pelkan::Download();
        d->url = Text("http://10.0.0.2/f.bin");
        d->save_to = Text(kFolder);
        d->size = known_size;
        InHelper(phone, [d] { d->StartDownload(); });

        // Of the last answer: the total a 416 named falsely, and what the card and the download
        // held before it.
        unsigned false_total = 0;
        unsigned size_before = 0;
        std::string card_before;
        for (int answer = 0; answer < kMostAnswers && d->handle >= 0; ++answer) {
            int handle = d->handle;
            InHelper(phone, [d] { d->onConnected(); });
            size_before = d->size;
            std::string stream = Answer(in, resource, d->range_asked, false_total);
            card_before = false_total != 0 && d->full_name ? PhoneFile(d->full_name) : "";
            size_t offset = 0;
            while (offset < stream.size() && d->handle == handle) {
                seed = seed * 1103515245u + 12345u;
                size_t block = 1 + (seed >> 16) % 1500;
                if (block > stream.size() - offset)
                    block = stream.size() - offset;
                net.Deliver(handle, stream.substr(offset, block));
                offset += block;
                // The phone raises "data" once per socket until it is read; a block may need
                // several reads.
                for (int reads = 0; reads < 4 && d->handle == handle; ++reads)
                    InHelper(phone, [d] { d->onDataRead(); });
            }
            // The server's end, as the daemon hands it on: remote close, then the socket's close.
            InHelper(phone, [d, &net, handle] {
                if (d->handle != handle)
                    return;
                net.PeerClose(handle);
                d->onRemoteClose();
                d->handle = -1;
                d->onClose();
            });
        }
        InHelper(phone, [d] {
            if (d->IsStoppedOrFailed() || d->state == pelkan::DOWNLOAD_COMPLETED)
                return;
            d->StopDownload();
        });

        FUZZ_CHECK(d->file == -1);
        if (d->full_name) {
            written_file = d->full_name;
            std::string held = PhoneFile(d->full_name);
            if (d->state == pelkan::DOWNLOAD_COMPLETED && false_total != 0) {
                // A 416 says that the file on the card is all of the resource; one that names a
                // false total lies about the only thing a client can go by. It completes only a
                // file of that length and of the size known before, untouched.
                FUZZ_CHECK(held == card_before);
                FUZZ_CHECK(held.size() == false_total);
                FUZZ_CHECK(size_before == 0 || size_before == false_total);
            } else if (d->state == pelkan::DOWNLOAD_COMPLETED) {
                // Otherwise completed means the resource, whatever was said on the way.
                FUZZ_CHECK(held == resource);
            }
            if (d->state == pelkan::DOWNLOAD_COMPLETED)
                FUZZ_CHECK(d->downloaded == held.size());
            if (d->length_announced)
                FUZZ_CHECK(held.size() <= d->size);
            // The file stays in the downloads folder, under one plain name.
            FUZZ_CHECK(std::strncmp(d->full_name, kFolder, sizeof kFolder - 1) == 0);
            FUZZ_CHECK(std::strchr(d->full_name + sizeof kFolder - 1, '\\') == nullptr);
        }
        for (const char *p = d->url; *p; ++p)
            FUZZ_CHECK(static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7F);

        // The list as the queue file keeps it, then loaded again.
        Entry before = EntryOf(d);
        registry.SaveQueue();
        pelkan::DownloadHandler loaded;
        FUZZ_CHECK(loaded.GetNumOfDownloads() == 1);
        Entry after = EntryOf(loaded.GetDownloadbyN(0));
        FUZZ_CHECK(after.file_name == before.file_name);
        FUZZ_CHECK(after.full_name == before.full_name);
        FUZZ_CHECK(after.save_to == before.save_to);
        FUZZ_CHECK(after.url == before.url);
        FUZZ_CHECK(after.referer == before.referer);
        FUZZ_CHECK(after.state == before.state);
        FUZZ_CHECK(after.size == before.size);
        FUZZ_CHECK(after.downloaded == before.downloaded);
        // Both registries go now: the loaded one first, so that the last save is the first's.
    }
    phone.kernel().RunUntilIdle();
    if (!written_file.empty())
        fuzzing::RemovePhoneFile(written_file.c_str());
    fuzzing::RemovePhoneFile(kPartial);
    fuzzing::RemovePhoneFile(kQueue);
    return 0;
}
