// Downloads inside the phone on the scripted network: every event comes when the test raises it,
// so a stop, a failure or a deletion can be placed exactly between two events of a connection.
#include "core/daemon.h"
#include "net/dnr.h"
#include "phone/net/scripted_network.h"
#include "tests/support/program_fixture.h"
#include "ui/list.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace pelkan;
using phone::ScriptedNetwork;

constexpr uint32_t kServer = 0x0A000002; // 10.0.0.2
const char kUrl[] = "http://srv.test:40000/f.bin";

class ScriptedDownloadTest : public testing_support::ProgramTest {
  protected:
    ScriptedDownloadTest() : ProgramTest(phone::NetKind::Scripted) {}

    ScriptedNetwork &scripted() { return static_cast<ScriptedNetwork &>(phone().network()); }

    // Raises a network event and lets the phone handle it and what follows.
    void Raise(int event, int word) {
        scripted().Raise(event, word);
        kernel().RunUntilIdle();
    }
    void Receive(Download *d, const std::string &bytes) {
        scripted().Deliver(d->handle, bytes);
        Raise(NET_EVENT_DATA, d->handle);
    }
    // A download whose host answers at once, up to its connected socket with the request sent.
    Download *Connected() {
        phone().network().SetHost("srv.test", kServer);
        Download *d = StartDownload(kUrl);
        EXPECT_GT(d->handle, 0);
        Raise(NET_EVENT_CONNECTED, d->handle);
        return d;
    }
    int Count(const std::string &call) {
        const auto &journal = scripted().journal();
        return static_cast<int>(std::count(journal.begin(), journal.end(), call));
    }
    static bool Logged(const Download *d, const std::string &text) {
        auto lines = LogLines(d);
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
    int Downloads() { return DownloadHandler::Top->GetNumOfDownloads(); }
    // Connects the download's socket, hands it `answer` and ends the connection as a server
    // that closes after its answer does. Returns what the download sent.
    std::string Serve(Download *d, const std::string &answer) {
        int handle = d->handle;
        EXPECT_GT(handle, 0);
        if (handle <= 0)
            return "";
        Raise(NET_EVENT_CONNECTED, handle);
        scripted().Deliver(handle, answer);
        Raise(NET_EVENT_DATA, handle);
        // A block of 4096 bytes is read at a time; one event each.
        for (size_t read = 4096; read < answer.size(); read += 4096)
            Raise(NET_EVENT_DATA, handle);
        scripted().PeerClose(handle);
        Raise(NET_EVENT_REMOTE_CLOSED, handle);
        Raise(NET_EVENT_CLOSED, handle);
        return scripted().Socket(handle)->wire;
    }
    // Takes the download off the list, as the user does, and its file off the card, so that the
    // next case starts afresh.
    void Discard(Download *d, const std::string &file) {
        kernel().PostToInterface([d] { discard_download(d); });
        kernel().RunUntilIdle();
        std::filesystem::remove(HostFile(4, "ZBin/Pelkan/Downloads/" + file));
    }
    std::string Card(const std::string &name) {
        std::string path = HostFile(4, "ZBin/Pelkan/Downloads/" + name);
        return std::filesystem::exists(path) ? ReadHostFile(path) : "(none)";
    }
    // A download of kUrl started with `partial` already in its file and `known_size` as the size
    // that an earlier answer announced.
    Download *StartWith(const std::string &partial, unsigned known_size = 0) {
        if (!partial.empty())
            WriteHostFile(HostFile(4, "ZBin/Pelkan/Downloads/f.bin"), partial);
        phone().network().SetHost("srv.test", kServer);
        Download *d = nullptr;
        kernel().PostToInterface([&] {
            d = new Download();
            d->url = Text(kUrl);
            d->save_to = Text(CFG_DOWNLOADS_FOLDER);
            d->size = known_size;
            d->StartDownload();
        });
        kernel().RunUntilIdle();
        return d;
    }
    static std::string Resource() {
        std::string bytes(3000, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
        return bytes;
    }
    int Resolutions() {
        const auto &journal = scripted().journal();
        return static_cast<int>(
            std::count_if(journal.begin(), journal.end(),
                          [](const std::string &call) { return call.rfind("resolve ", 0) == 0; }));
    }
};

TEST_F(ScriptedDownloadTest, TheConnectLineShowsPortsAbove32767AsTheyAre) {
    Download *d = Connected();
    EXPECT_TRUE(Logged(d, "Connecting to IP 10.0.0.2, port 40000"));
    EXPECT_EQ(Count("connect 1 10.0.0.2:40000"), 1);
}

TEST_F(ScriptedDownloadTest, AStopDuringResolutionLetsALaterStartResolveAfresh) {
    scripted().ScriptResolver(ScriptedNetwork::AcceptedWith(7));
    Download *d = StartDownload(kUrl);
    ASSERT_EQ(d->http_state, HTTP_RESOLVING);
    kernel().PostToInterface([d] { d->StopDownload(); });
    kernel().RunUntilIdle();
    EXPECT_EQ(d->state, DOWNLOAD_STOPPED);
    // The answer to the stopped resolution finds no request.
    Raise(NET_EVENT_DNR_READY, 7);
    EXPECT_EQ(DNRHandler::Top->GetDNR(7), nullptr);
    EXPECT_EQ(d->handle, -1);

    phone().network().SetHost("srv.test", kServer);
    kernel().PostToInterface([d] { d->StartDownload(); });
    kernel().RunUntilIdle();
    // The stopped query, then a fresh one.
    EXPECT_EQ(Count("resolve srv.test -> 0"), 2) << testing::PrintToString(scripted().journal());
    ASSERT_GT(d->handle, 0);
    Raise(NET_EVENT_CONNECTED, d->handle);
    Receive(d, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc");
    scripted().PeerClose(d->handle);
    Raise(NET_EVENT_REMOTE_CLOSED, d->handle);
    Raise(NET_EVENT_CLOSED, scripted().last_handle());
    EXPECT_EQ(d->state, DOWNLOAD_COMPLETED);
}

TEST_F(ScriptedDownloadTest, AFailureOnTheStatusClosesTheConnectionThoughItsBodyIsUnread) {
    struct Case {
        const char *head;
        SOCK_ERROR error;
    } cases[] = {
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 10\r\n\r\n", SOCK_HTTP_CLIENT_ERROR},
        {"HTTP/1.1 503 Busy\r\nContent-Length: 10\r\n\r\n", SOCK_HTTP_SERVER_ERROR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.head);
        Download *d = Connected();
        int handle = d->handle;
        Receive(d, c.head);
        EXPECT_EQ(d->state, DOWNLOAD_ERROR);
        // The body comes after the head; nobody reads it, so the peer's close would never come.
        scripted().Deliver(handle, "0123456789");
        Raise(NET_EVENT_DATA, handle);
        EXPECT_TRUE(scripted().Socket(handle)->closed);
        EXPECT_EQ(d->handle, -1);

        // A restart opens one new socket and leaves none behind.
        kernel().PostToInterface([d] { d->StartDownload(); });
        kernel().RunUntilIdle();
        EXPECT_EQ(d->handle, scripted().last_handle());
        EXPECT_NE(d->handle, handle);
        kernel().PostToInterface([d] { discard_download(d); });
        kernel().RunUntilIdle();
    }
}

// Deleting a download while an event for its connection (or its resolution) waits to be handled:
// queued in the helper task ahead of the deletion, or still a message behind it. Nothing may
// reach the freed download (the sanitizer build tells), nothing of it may stay open, and its
// resolution may not go on to ask the resolver again or connect.
TEST_F(ScriptedDownloadTest, DeletingInAnyStateWithAnEventQueuedLeavesNothingBehind) {
    struct Case {
        const char *name;
        // Brings a new download to the state; returns the event to queue (code, word).
        std::function<std::pair<int, int>(Download *&)> reach;
    } cases[] = {
        {"resolving",
         [&](Download *&d) {
             scripted().ScriptResolver(ScriptedNetwork::AcceptedWith(9));
             d = StartDownload(kUrl);
             // The answer is there by now: a request that queried again would connect.
             phone().network().SetHost("srv.test", kServer);
             return std::make_pair(int{NET_EVENT_DNR_READY}, 9);
         }},
        {"connecting",
         [&](Download *&d) {
             phone().network().SetHost("srv.test", kServer);
             d = StartDownload(kUrl);
             return std::make_pair(int{NET_EVENT_CONNECTED}, d->handle);
         }},
        {"head",
         [&](Download *&d) {
             d = Connected();
             Receive(d, "HTTP/1.1 200 OK\r\nContent-");
             scripted().Deliver(d->handle, "Length: 4\r\n\r\nab");
             return std::make_pair(int{NET_EVENT_DATA}, d->handle);
         }},
        {"body",
         [&](Download *&d) {
             d = Connected();
             Receive(d, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab");
             scripted().Deliver(d->handle, "cd");
             scripted().PeerClose(d->handle);
             return std::make_pair(int{NET_EVENT_DATA}, d->handle);
         }},
        {"stopped",
         [&](Download *&d) {
             d = Connected();
             Receive(d, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab");
             int handle = d->handle;
             kernel().PostToInterface([d] { d->StopDownload(); });
             kernel().RunUntilIdle();
             return std::make_pair(int{NET_EVENT_CLOSED}, handle);
         }},
        {"failed",
         [&](Download *&d) {
             d = Connected();
             int handle = d->handle;
             Receive(d, "HTTP/1.1 404 Not Found\r\n\r\n");
             return std::make_pair(int{NET_EVENT_REMOTE_CLOSED}, handle);
         }},
    };
    for (bool event_first : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (event_first ? ", event ahead" : ", event behind"));
            Download *d = nullptr;
            auto [event, word] = c.reach(d);
            ASSERT_NE(d, nullptr);
            int first_socket = scripted().last_handle();
            int resolutions = Resolutions();
            kernel().PostToInterface([&, d, event = event, word = word] {
                if (event_first) {
                    // As the daemon queues it: a copy of the message for the helper task.
                    GBS_MSG *copy = static_cast<GBS_MSG *>(fw_malloc(sizeof(GBS_MSG)));
                    *copy = GBS_MSG{};
                    copy->msg = MSG_NETWORK_EVENT;
                    copy->data0 = reinterpret_cast<void *>(static_cast<intptr_t>(event));
                    copy->data1 = reinterpret_cast<void *>(static_cast<intptr_t>(word));
                    fw_run_in_helper(MessageToHelper, pelkan::daemon, copy);
                    discard_download(d);
                } else {
                    discard_download(d);
                    scripted().Raise(event, word);
                }
            });
            kernel().RunUntilIdle();
            EXPECT_EQ(Downloads(), 0);
            EXPECT_EQ(DNRHandler::Top->GetDNR(9), nullptr);
            for (int h = 1; h <= scripted().last_handle(); ++h)
                EXPECT_TRUE(scripted().Socket(h)->closed) << "socket " << h;
            EXPECT_EQ(scripted().last_handle(), first_socket) << "no socket made after";
            EXPECT_EQ(Resolutions(), resolutions) << "no query made after";
            // Whatever else the connection reports now reaches nothing.
            for (int late : {int{NET_EVENT_DATA}, int{NET_EVENT_CLOSED}})
                Raise(late, first_socket);
            kernel().RunUntil(phone().clock().Now() + 20 * phone::kTicksPerSecond);
            EXPECT_EQ(Downloads(), 0);
        }
    }
}

// A part of the file is appended only where this download's own request asked for it, and only to
// the resource that the file is a part of; anything else starts the file again from zero (once:
// a second such answer fails), and the file ends "Completed" only when it is the resource.
TEST_F(ScriptedDownloadTest, APartialAnswerContinuesTheFileOnlyWhereTheRangeAsked) {
    const std::string whole = Resource();
    auto partial_answer = [&](const std::string &range, size_t from, const char *length) {
        std::string head = "HTTP/1.1 206 Partial Content\r\n";
        if (!range.empty())
            head += "Content-Range: bytes " + range + "\r\n";
        if (length)
            head += std::string("Content-Length: ") + length + "\r\n";
        return head + "\r\n" + whole.substr(from);
    };
    const std::string full_answer = "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n" + whole;
    struct Case {
        const char *name;
        unsigned known_size;
        std::string answer;
        // What the second request is answered with, when the first makes the download start
        // again; empty when it must not.
        std::string after_restart;
        const char *log_line;
        DOWNLOAD_STATE state;
    } cases[] = {
        {"at the offset asked", 3000, partial_answer("1000-2999/3000", 1000, "2000"), "",
         "Download completed", DOWNLOAD_COMPLETED},
        {"total unknown", 0, partial_answer("1000-2999/*", 1000, nullptr), "", "Download completed",
         DOWNLOAD_COMPLETED},
        {"before the offset", 0, partial_answer("950-2999/3000", 950, "2050"), full_answer,
         "The part sent is not the one asked for: starting again from zero", DOWNLOAD_COMPLETED},
        {"past the offset", 0, partial_answer("1050-2999/3000", 1050, "1950"), full_answer,
         "The part sent is not the one asked for: starting again from zero", DOWNLOAD_COMPLETED},
        {"without Content-Range", 0, partial_answer("", 1000, "2000"), full_answer,
         "The part sent is not the one asked for: starting again from zero", DOWNLOAD_COMPLETED},
        {"length not that of the range", 0, partial_answer("1000-2999/3000", 1000, "1500"),
         full_answer, "The part sent is not the one asked for: starting again from zero",
         DOWNLOAD_COMPLETED},
        {"total not the size known", 5000, partial_answer("1000-2999/3000", 1000, "2000"),
         full_answer, "The file has another size on the server now: starting again from zero",
         DOWNLOAD_COMPLETED},
        {"total unknown, end not the size known", 5000, partial_answer("1000-2999/*", 1000, "2000"),
         full_answer, "The file has another size on the server now: starting again from zero",
         DOWNLOAD_COMPLETED},
        {"a part again after the restart", 0, partial_answer("950-2999/3000", 950, "2050"),
         partial_answer("0-2999/3000", 0, "3000"),
         "A part of the file came that was not asked for!", DOWNLOAD_ERROR},
        {"range cut short", 3000, partial_answer("1000-2999/3000", 1000, "2000").substr(0, 1500),
         "", "Connection closed before the whole file arrived!", DOWNLOAD_ERROR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Download *d = StartWith(whole.substr(0, 1000), c.known_size);
        std::string request = Serve(d, c.answer);
        EXPECT_NE(request.find("Range: bytes=1000-\r\n"), std::string::npos) << request;
        if (!c.after_restart.empty()) {
            ASSERT_TRUE(IsActiveState(d->state)) << int{d->state};
            request = Serve(d, c.after_restart);
            EXPECT_EQ(request.find("Range:"), std::string::npos) << request;
        }
        EXPECT_EQ(d->state, c.state);
        EXPECT_TRUE(Logged(d, c.log_line));
        if (c.state == DOWNLOAD_COMPLETED) {
            EXPECT_EQ(Card("f.bin"), whole);
            EXPECT_EQ(d->size, 3000u);
            EXPECT_EQ(d->downloaded, 3000u);
        } else {
            EXPECT_FALSE(Logged(d, "Download completed"));
        }
        Discard(d, "f.bin");
    }
}

// A 416 whose total is the size of the file on the card says the file is whole, but only of the
// resource the file is a part of: when an earlier answer announced another size, the resource
// changed since, and the bytes held are not its.
TEST_F(ScriptedDownloadTest, ARangeNotSatisfiableCompletesOnlyAFileOfTheSizeKnown) {
    const std::string held = Resource().substr(0, 1000);
    const std::string answer =
        "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */1000\r\n\r\n";
    struct Case {
        const char *name;
        unsigned known_size;
        DOWNLOAD_STATE state;
    } cases[] = {
        {"no size known", 0, DOWNLOAD_COMPLETED},
        {"the size known", 1000, DOWNLOAD_COMPLETED},
        {"another size known", 3000, DOWNLOAD_ERROR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Download *d = StartWith(held, c.known_size);
        std::string request = Serve(d, answer);
        EXPECT_NE(request.find("Range: bytes=1000-\r\n"), std::string::npos) << request;
        EXPECT_EQ(d->state, c.state);
        EXPECT_TRUE(Logged(d, "Got response code: 416"));
        EXPECT_EQ(Logged(d, "Download completed"), c.state == DOWNLOAD_COMPLETED);
        // Whichever way it ends, the part held stays as it was.
        EXPECT_EQ(Card("f.bin"), held);
        if (c.state == DOWNLOAD_COMPLETED) {
            EXPECT_EQ(d->downloaded, 1000u);
        }
        Discard(d, "f.bin");
    }
}

// A redirect leads the resumed request elsewhere, but the part on the card stays what it was: the
// answer found there is judged by the size known from before, as it would have been without the
// redirect, whether the Location is absolute or relative.
TEST_F(ScriptedDownloadTest, ARedirectKeepsWhatThePartHeldIsJudgedBy) {
    const std::string whole = Resource();
    const std::string full_answer = "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n" + whole;
    const std::string rest_unknown_total =
        "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1000-2999/*\r\n\r\n" +
        whole.substr(1000);
    const std::string rest_of_3000 = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes "
                                     "1000-2999/3000\r\nContent-Length: 2000\r\n\r\n" +
                                     whole.substr(1000);
    const std::string all_held =
        "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */1000\r\n\r\n";
    const std::string older = std::string(1000, 'k');
    struct Case {
        const char *name;
        const char *location;
        std::string held;
        unsigned known_size;
        std::string answer;
        // What the request after a restart from zero is answered with; empty when there is none.
        std::string after_restart;
        DOWNLOAD_STATE state;
        std::string file;
    } cases[] = {
        {"relative, the rest of another size", "/v2/f.bin", older, 5000, rest_unknown_total,
         full_answer, DOWNLOAD_COMPLETED, whole},
        {"absolute, the rest of another size", "http://srv.test:40000/v2/f.bin", older, 5000,
         rest_unknown_total, full_answer, DOWNLOAD_COMPLETED, whole},
        {"relative, all of another size held", "/v2/f.bin", older, 5000, all_held, "",
         DOWNLOAD_ERROR, older},
        {"relative, the rest of the size known", "/v2/f.bin", whole.substr(0, 1000), 3000,
         rest_of_3000, "", DOWNLOAD_COMPLETED, whole},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Download *d = StartWith(c.held, c.known_size);
        Serve(d, std::string("HTTP/1.1 302 Found\r\nLocation: ") + c.location + "\r\n\r\n");
        ASSERT_TRUE(IsActiveState(d->state)) << int{d->state};
        std::string request = Serve(d, c.answer);
        EXPECT_NE(request.find("/v2/f.bin HTTP/1.1\r\n"), std::string::npos) << request;
        EXPECT_NE(request.find("Range: bytes=1000-\r\n"), std::string::npos) << request;
        if (!c.after_restart.empty()) {
            ASSERT_TRUE(IsActiveState(d->state)) << int{d->state};
            EXPECT_TRUE(
                Logged(d, "The file has another size on the server now: starting again from zero"));
            request = Serve(d, c.after_restart);
            EXPECT_EQ(request.find("Range:"), std::string::npos) << request;
        }
        EXPECT_EQ(d->state, c.state);
        EXPECT_EQ(Logged(d, "Download completed"), c.state == DOWNLOAD_COMPLETED);
        EXPECT_EQ(Card("f.bin"), c.file);
        Discard(d, "f.bin");
    }
}

// A Location is a new URL only when it starts with one; a relative one may carry a URL in its
// query. Whatever it names, the server ends only the exchange: a URL without a host fails the
// download, which stays on the list for the user to see.
TEST_F(ScriptedDownloadTest, ARedirectGoesWhereItsLocationSaysAndNeverTakesTheDownloadAway) {
    struct Case {
        const char *name;
        const char *location;
        // In the request that follows the redirect; empty when none may follow.
        const char *asked;
        DOWNLOAD_STATE state;
        const char *log_line;
    } cases[] = {
        {"relative, a URL in its query", "/get?from=http://mirror.test/f.bin",
         "GET //get?from=http://mirror.test/f.bin HTTP/1.1\r\nHost: srv.test:40000\r\n",
         DOWNLOAD_COMPLETED, "Download completed"},
        {"absolute without a host", "http:///f.bin", "", DOWNLOAD_ERROR,
         "The server sent the download to a URL without a host!"},
        {"absolute, only a port", "http://:8080/f.bin", "", DOWNLOAD_ERROR,
         "The server sent the download to a URL without a host!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Download *d = StartWith("");
        Serve(d, std::string("HTTP/1.1 302 Found\r\nLocation: ") + c.location + "\r\n\r\n");
        if (c.asked[0] != '\0') {
            std::string request = Serve(d, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
            EXPECT_EQ(request.rfind(c.asked, 0), 0u) << request;
            // Named after the path, without the query.
            EXPECT_EQ(Card("get"), "hello");
        }
        EXPECT_EQ(d->state, c.state);
        EXPECT_TRUE(Logged(d, c.log_line));
        EXPECT_EQ(Downloads(), 1);
        Discard(d, "get");
    }
}

// What a whole answer announces is taken only when it is one thing: the file of an answer whose
// length cannot be known is no file.
TEST_F(ScriptedDownloadTest, AnAnswerWithoutOneLengthOrWithAPartNotAskedForFails) {
    struct Case {
        const char *name;
        std::string answer;
        const char *log_line;
        DOWNLOAD_STATE state;
        const char *file;
    } cases[] = {
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 5\r\n\r\nhello",
         "Bad Content-Length!", DOWNLOAD_ERROR, "(none)"},
        {"a list of two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5, 10\r\n\r\nhello",
         "Bad Content-Length!", DOWNLOAD_ERROR, "(none)"},
        {"one length twice",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello",
         "Download completed", DOWNLOAD_COMPLETED, "hello"},
        {"a part not asked for",
         "HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-4/5\r\nContent-Length: 5\r\n\r\nhello",
         "A part of the file came that was not asked for!", DOWNLOAD_ERROR, "(none)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Download *d = StartWith("");
        Serve(d, c.answer);
        EXPECT_EQ(d->state, c.state);
        EXPECT_TRUE(Logged(d, c.log_line));
        EXPECT_EQ(Card("f.bin"), c.file);
        Discard(d, "f.bin");
    }
}

// However a URL comes (typed, handed over, from a bookmark, in a Location), once the download has
// it no decoded form of it holds a control byte: line ends stay escapes, so that nothing written
// from it (the queue file, the log, the request) gets lines of its own.
TEST_F(ScriptedDownloadTest, NoURLHoldsAControlByteOnceTaken) {
    auto clean = [](const char *text) {
        for (const char *p = text; *p; ++p)
            if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F)
                return false;
        return true;
    };
    struct Case {
        const char *name;
        std::string url;
        std::string location;
        const char *request_line;
    } cases[] = {
        {"escaped line ends", "http://srv.test:40000/a%0d%0aSaveTo=4:%5CZBin%5C/f.bin", "",
         "GET /a%0d%0aSaveTo=4:%5CZBin%5C/f.bin HTTP/1.1\r\n"},
        {"line ends as they are", "http://srv.test:40000/x\r\nFullName=4:\\ZBin\\Pelkan.elf\r\n",
         "", "GET /x%0D%0AFullName=4:%5CZBin%5CPelkan.elf%0D%0A HTTP/1.1\r\n"},
        {"other control bytes", std::string("http://srv.test:40000/t\tu\x01v%7F%1b.bin"), "",
         "GET /t%09u%01v%7F%1b.bin HTTP/1.1\r\n"},
        {"in a Location", "http://srv.test:40000/f.bin",
         "http://srv.test:40000/r%0D%0AState=5%0d%0a/g.bin",
         "GET /r%0D%0AState=5%0d%0a/g.bin HTTP/1.1\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        phone().network().SetHost("srv.test", kServer);
        Download *d = StartDownload(c.url);
        std::string request;
        if (!c.location.empty()) {
            Serve(d, "HTTP/1.1 302 Found\r\nLocation: " + c.location + "\r\n\r\n");
            ASSERT_GT(d->handle, 0);
            Raise(NET_EVENT_CONNECTED, d->handle);
        } else {
            Raise(NET_EVENT_CONNECTED, d->handle);
        }
        request = scripted().Socket(d->handle)->wire;
        EXPECT_EQ(request.substr(0, request.find('\n') + 1), c.request_line);
        EXPECT_TRUE(clean(d->url)) << testing::PrintToString(std::string(d->url));
        EXPECT_TRUE(clean(d->file_name)) << testing::PrintToString(std::string(d->file_name));
        for (const std::string &line : LogLines(d))
            EXPECT_TRUE(clean(line.c_str())) << testing::PrintToString(line);
        kernel().PostToInterface([d] { discard_download(d); });
        kernel().RunUntilIdle();
    }
}

} // namespace
