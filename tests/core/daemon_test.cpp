// The daemon's inter-process protocol, its routing of network events, the single-instance
// exchange, the idle-screen icon and the icon-bar hook, inside a phone.
#include "core/dialog.h"
#include "phone/tool/script.h"
#include "tests/support/program_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace pelkan;
using Lines = std::vector<std::string>;

// A process of the test's own that notes every inter-process message as it arrives: the record
// and its payload may change once the message has been handled.
struct IpcRecorder {
    struct Seen {
        std::string name_to;
        std::string name_from;
        int submess;
        int instance_id;
        int instance_flag;
    };
    CSM_DESC descriptor{};
    std::vector<Seen> seen;
    int id = 0;

    IpcRecorder() {
        descriptor.onCreate = [](CSM_RAM *) {};
        descriptor.onMessage = [](CSM_RAM *record, GBS_MSG *msg) {
            IpcRecorder *self = static_cast<IpcRecorder *>(record->constr->owner);
            const IPC_REQ *request = static_cast<const IPC_REQ *>(msg->data0);
            if (msg->msg != MSG_IPC || request == nullptr)
                return 1;
            Seen s{request->name_to ? request->name_to : "",
                   request->name_from ? request->name_from : "", msg->submess, 0, -1};
            if (msg->submess == IPC_SINGLE_INSTANCE && request->data != nullptr) {
                const INSTANCE_PAYLOAD *payload =
                    static_cast<const INSTANCE_PAYLOAD *>(request->data);
                s.instance_id = payload->instance_id;
                s.instance_flag = payload->instance_flag;
            }
            self->seen.push_back(s);
            return 1;
        };
        descriptor.onClose = [](CSM_RAM *) {};
        descriptor.datasize = sizeof(CSM_RAM);
        descriptor.owner = this;
    }
    ~IpcRecorder() {
        if (id != 0 && fw_find_process(id) != nullptr) {
            fw_close_process(id);
            phone::CurrentPhone().kernel().RunUntilIdle();
        }
    }
    IpcRecorder(const IpcRecorder &) = delete;
    IpcRecorder &operator=(const IpcRecorder &) = delete;
    void Start() { id = fw_create_process(&descriptor, nullptr, 0); }
    std::vector<Seen> Replies() const {
        std::vector<Seen> replies;
        for (const Seen &s : seen)
            if (s.submess == IPC_SINGLE_INSTANCE && s.instance_flag == 1)
                replies.push_back(s);
        return replies;
    }
};

// A download whose socket events are observed; it never talks to the network.
class ProbeDownload : public Download {
  public:
    void onClose() override {
        handle_in_on_close = handle;
        ++closes;
        Download::onClose();
    }
    int handle_in_on_close = 0;
    int closes = 0;
};

class DaemonTest : public testing_support::ProgramTest {
  protected:
    void TearDown() override {
        // Downloads made by the test go with the registry; none may look like a live socket.
        if (pelkan::daemon)
            for (Download *d = pelkan::daemon->downloads->head.First(); d; d = d->next_registered)
                d->handle = -1;
        // The list goes first: the daemon closing while it is open has a test of its own.
        if (pelkan::daemon)
            CloseDialog();
        ProgramTest::TearDown();
    }
    void SendIpc(const IPC_REQ *request, int submess) {
        fw_send_message(MMI_TASK_ID, MSG_IPC, submess, const_cast<IPC_REQ *>(request), nullptr);
        kernel().RunUntilIdle();
    }
    void SendEvent(int event, int value) {
        fw_send_message(MMI_TASK_ID, MSG_NETWORK_EVENT, 0,
                        reinterpret_cast<void *>(static_cast<intptr_t>(event)),
                        reinterpret_cast<void *>(static_cast<intptr_t>(value)));
        kernel().RunUntilIdle();
    }
    template <typename T = Download> T *NewDownload(DOWNLOAD_STATE state, int handle = -1) {
        T *d = nullptr;
        kernel().PostToInterface([&] {
            d = new T();
            d->state = state;
            d->handle = handle;
        });
        kernel().RunUntilIdle();
        return d;
    }
    int DialogProcess() { return pelkan::daemon->dialog->id; }
    void CloseDialog() {
        kernel().PostToInterface([] { pelkan::daemon->dialog->Close(); });
        kernel().RunUntilIdle();
    }
    Lines Screen() {
        kernel().RunUntilIdle();
        return phone().display().TextDump();
    }
    Lines IdleLines(const std::string &prefix) {
        Lines picked;
        for (const std::string &line : Screen())
            if (line.rfind(prefix, 0) == 0)
                picked.push_back(line);
        return picked;
    }
    void RunSeconds(double seconds) {
        kernel().RunUntil(phone().clock().Now() +
                          static_cast<uint64_t>(seconds * phone::kTicksPerSecond));
    }
    // A phonesim command; the reason when it failed, empty when it worked.
    std::string Command(const std::string &line) {
        std::string error;
        return script_.RunLine(line, error) ? std::string() : error;
    }

  private:
    phone::ScriptRunner script_{phone()};
};

// ---- the protocol ----------------------------------------------------------------------------

TEST_F(DaemonTest, OnlyMessagesForItsNameWithAKnownSubMessageOpenTheList) {
    struct Case {
        const char *name;
        bool with_record;
        const char *name_to;
        int submess;
        bool opens;
    } cases[] = {
        {"its name", true, "PelkanD", IPC_URL_HANDOVER, true},
        {"its name in lower case", true, "pelkand", IPC_URL_HANDOVER, true},
        {"its name in capitals", true, "PELKAND", IPC_URL_HANDOVER, true},
        {"no record", false, "PelkanD", IPC_URL_HANDOVER, false},
        {"another addressee", true, "Pelkan", IPC_URL_HANDOVER, false},
        {"no addressee", true, nullptr, IPC_URL_HANDOVER, false},
        {"the refresh sub-message", true, "PelkanD", IPC_REFRESH_LIST, false},
        {"another sub-message", true, "PelkanD", 7, false},
        {"a single-instance message without payload", true, "PelkanD", IPC_SINGLE_INSTANCE, false},
    };
    IpcRecorder recorder;
    recorder.Start();
    kernel().RunUntilIdle();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        recorder.seen.clear();
        IPC_REQ request{c.name_to, "Browser", nullptr};
        SendIpc(c.with_record ? &request : nullptr, c.submess);
        if (c.opens) {
            EXPECT_NE(DialogProcess(), 0);
            // The list, and no new-download dialog over it.
            Lines screen = Screen();
            ASSERT_FALSE(screen.empty());
            EXPECT_EQ(screen.front(), "Pelkan");
            EXPECT_EQ(screen.back(), "[Options] | [Close]");
        } else {
            EXPECT_EQ(DialogProcess(), 0);
            EXPECT_EQ(Screen().front(), "Idle");
        }
        // Nothing of this kind is ever answered.
        EXPECT_TRUE(recorder.Replies().empty());
        CloseDialog();
    }
}

TEST_F(DaemonTest, HandedOverUrlTakesTheRefererOnlyWhenItBeginsWithHttp) {
    struct Case {
        const char *name;
        std::string texts; // URL, NUL, whatever follows
        const char *referer;
    } cases[] = {
        {"http referer", std::string("http://a.test/f.zip\0http://ref.test/page\0", 41),
         "http://ref.test/page"},
        {"https referer", std::string("http://a.test/f.zip\0https://ref.test/\0", 38),
         "https://ref.test/"},
        {"ftp address", std::string("http://a.test/f.zip\0ftp://ref.test/\0", 36), nullptr},
        {"capitals", std::string("http://a.test/f.zip\0HTTP://REF.TEST/\0", 37), nullptr},
        {"nothing after", std::string("http://a.test/f.zip\0\0", 21), nullptr},
        {"shorter than http", std::string("http://a.test/f.zip\0htt\0", 24), nullptr},
    };
    // The list is open, so the dialog object is the active one.
    IPC_REQ open{"PelkanD", "Browser", nullptr};
    SendIpc(&open, IPC_URL_HANDOVER);
    ASSERT_NE(DialogProcess(), 0);
    ASSERT_EQ(PelkanDialog::Active, pelkan::daemon->dialog);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string buffer = c.texts;
        IPC_REQ request{"PelkanD", "Browser", buffer.data()};
        std::string url_seen, referer_seen = "(none)";
        kernel().PostToInterface([&] {
            int before = kernel().SetActingProcess(pelkan::daemon->id);
            GBS_MSG msg{};
            msg.msg = MSG_IPC;
            msg.submess = IPC_URL_HANDOVER;
            msg.data0 = &request;
            pelkan::daemon->onMessage(&msg);
            kernel().SetActingProcess(before);
            // What waits for the dialog process, before it handles anything.
            PelkanDialog *dialog = PelkanDialog::Active;
            url_seen = dialog->url ? dialog->url : "(none)";
            if (dialog->referer)
                referer_seen = dialog->referer;
        });
        kernel().RunUntilIdle();
        EXPECT_EQ(url_seen, "http://a.test/f.zip");
        EXPECT_EQ(referer_seen, c.referer ? c.referer : "(none)");
        // The sender's texts were copied: they may go once the message is handled.
        std::fill(buffer.begin(), buffer.end(), 'x');
        // The dialog process has opened the dialog with both texts on its own message: no other
        // message came.
        Lines screen = Screen();
        ASSERT_FALSE(screen.empty());
        EXPECT_EQ(screen.front(), "New download");
        EXPECT_NE(std::find(screen.begin(), screen.end(), "> http://a.test/f.zip|"), screen.end());
        auto referer = std::find(screen.begin(), screen.end(), "  Referer:");
        ASSERT_NE(referer, screen.end());
        ASSERT_NE(referer + 1, screen.end());
        EXPECT_EQ(*(referer + 1), std::string("  ") + (c.referer ? c.referer : ""));
        EXPECT_EQ(PelkanDialog::Active->url, nullptr);
        EXPECT_EQ(PelkanDialog::Active->referer, nullptr);
        // Back to the list for the next case.
        ASSERT_EQ(Command("key red"), "");
        ASSERT_EQ(Screen().front(), "Pelkan");
    }
}

// ---- network events -----------------------------------------------------------------------

TEST_F(DaemonTest, NetworkEventsReachTheDownloadThatOwnsTheSocket) {
    ProbeDownload *d = NewDownload<ProbeDownload>(DOWNLOAD_STOPPED, 5);
    Download *other = NewDownload(DOWNLOAD_STOPPED, 6);

    SendEvent(0x90, 5);
    Lines lines = LogLines(d);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Socket 5: [0x90]");
    EXPECT_EQ(static_cast<int>(d->log->lines.Last()->color), 21);
    EXPECT_TRUE(LogLines(other).empty());

    // Closed: the handle is gone before the download hears of it.
    SendEvent(NET_EVENT_CLOSED, 5);
    EXPECT_EQ(d->closes, 1);
    EXPECT_EQ(d->handle_in_on_close, -1);
    EXPECT_EQ(d->handle, -1);
    EXPECT_EQ(LogLines(d).back(), "Socket closed");
    EXPECT_EQ(static_cast<int>(d->log->lines.Last()->color), 21);

    // Events for the old handle, or for sockets no download owns, are dropped without a line.
    size_t logged = LogLines(d).size();
    for (int event : {0x90, int{NET_EVENT_CLOSED}, int{NET_EVENT_CONNECTED}, int{NET_EVENT_DATA}})
        for (int handle : {5, 9, 0})
            SendEvent(event, handle);
    EXPECT_EQ(LogLines(d).size(), logged);
    EXPECT_EQ(d->closes, 1);
    EXPECT_TRUE(LogLines(other).empty());
    // A resolver answer for no request goes the same way.
    SendEvent(NET_EVENT_DNR_READY, 5);
    EXPECT_EQ(LogLines(d).size(), logged);
}

// ---- one instance ---------------------------------------------------------------------------

TEST_F(DaemonTest, AnotherInstanceStartingIsAnsweredAndShownTheList) {
    IpcRecorder recorder;
    recorder.Start();
    kernel().RunUntilIdle();
    const int own = pelkan::daemon->id;
    ASSERT_NE(own, 0);

    // Its own announcement coming back, or a flag it does not know: nothing.
    struct Case {
        int id;
        char flag;
    } ignored[] = {{own, 0}, {own, 1}, {own + 1000, 2}};
    for (const Case &c : ignored) {
        INSTANCE_PAYLOAD payload{c.id, c.flag};
        IPC_REQ request{"PelkanD", "PelkanD", &payload};
        SendIpc(&request, IPC_SINGLE_INSTANCE);
        EXPECT_EQ(DialogProcess(), 0) << c.id << " " << int{c.flag};
        EXPECT_NE(fw_find_process(own), nullptr);
    }
    recorder.seen.clear();

    INSTANCE_PAYLOAD announcement{own + 1000, 0};
    IPC_REQ request{"PelkanD", "PelkanD", &announcement};
    SendIpc(&request, IPC_SINGLE_INSTANCE);
    auto replies = recorder.Replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].name_to, "PelkanD");
    EXPECT_EQ(replies[0].name_from, "PelkanD");
    EXPECT_EQ(replies[0].instance_id, own);
    EXPECT_NE(DialogProcess(), 0);
    EXPECT_EQ(Screen().front(), "Pelkan");
    // The daemon stays.
    EXPECT_NE(fw_find_process(own), nullptr);
    EXPECT_EQ(pelkan::daemon->id, own);
}

TEST_F(DaemonTest, ARunningInstanceAnsweringClosesThisOne) {
    const int own = pelkan::daemon->id;
    INSTANCE_PAYLOAD reply{own + 1000, 1};
    IPC_REQ request{"PelkanD", "PelkanD", &reply};
    SendIpc(&request, IPC_SINGLE_INSTANCE);
    EXPECT_EQ(fw_find_process(own), nullptr);
    EXPECT_EQ(pelkan::daemon, nullptr);
}

// The daemon's close asks for the list's process to close and deletes the dialog object at once;
// the process's close handler, which runs later, must find no object to call.
TEST_F(DaemonTest, ClosingWithTheListOpenClosesTheListProcessToo) {
    IPC_REQ open{"PelkanD", "Browser", nullptr};
    SendIpc(&open, IPC_URL_HANDOVER);
    const int list_process = DialogProcess();
    const int own = pelkan::daemon->id;
    ASSERT_NE(list_process, 0);
    kernel().PostToInterface([] { pelkan::daemon->Close(); });
    kernel().RunUntilIdle();
    EXPECT_EQ(fw_find_process(own), nullptr);
    EXPECT_EQ(fw_find_process(list_process), nullptr);
    EXPECT_EQ(pelkan::daemon, nullptr);
    EXPECT_EQ(Screen().front(), "Idle");
}

// ---- the idle screen ------------------------------------------------------------------------

TEST_F(DaemonTest, IdleIconShowsWhetherADownloadIsActive) {
    CFG_IDLE_ICON_X = 0;
    CFG_IDLE_ICON_Y = 35;
    Download *d = NewDownload(DOWNLOAD_DOWNLOADING);

    // Switched off: the idle screen redraws and the daemon hears of it, but draws nothing.
    CFG_SHOW_IDLE_ICON = 0;
    RunSeconds(1);
    ASSERT_EQ(Screen().front(), "Idle");
    EXPECT_EQ(IdleLines("image "), Lines{});

    // Any message the daemon gets while the idle screen is on top paints the icon.
    CFG_SHOW_IDLE_ICON = 1;
    fw_send_message(MMI_TASK_ID, 0x7001, 0, nullptr, nullptr);
    Lines images = IdleLines("image ");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].rfind("image 0,35 ", 0), 0u) << images[0];
    EXPECT_NE(images[0].find("\\img\\downloading.png"), std::string::npos) << images[0];

    struct Case {
        DOWNLOAD_STATE state;
        int x, y;
        const char *where;
        const char *icon;
    } cases[] = {
        {DOWNLOAD_STOPPED, 0, 35, "image 0,35 ", "\\img\\logo.png"},
        {DOWNLOAD_COMPLETED, 10, 60, "image 10,60 ", "\\img\\logo.png"},
        {DOWNLOAD_WAITING, 0, 35, "image 0,35 ", "\\img\\downloading.png"},
        {DOWNLOAD_ERROR, 0, 35, "image 0,35 ", "\\img\\logo.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.icon);
        d->state = c.state;
        CFG_IDLE_ICON_X = c.x;
        CFG_IDLE_ICON_Y = c.y;
        // Each redraw clears the screen's pictures and tells every process.
        RunSeconds(1);
        images = IdleLines("image ");
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].rfind(c.where, 0), 0u) << images[0];
        EXPECT_NE(images[0].find(c.icon), std::string::npos) << images[0];
        EXPECT_EQ(images[0].find("unreadable"), std::string::npos) << images[0];
    }
}

TEST_F(DaemonTest, IconBarHookFollowsTheSettingAndTheDownloads) {
    Download *d = NewDownload(DOWNLOAD_STOPPED);
    struct Case {
        int show;
        DOWNLOAD_STATE state;
        Lines bar;
    } cases[] = {
        {0, DOWNLOAD_STOPPED, {}},
        {0, DOWNLOAD_DOWNLOADING, {}},
        {1, DOWNLOAD_STOPPED, {"iconbar 2500"}},
        {1, DOWNLOAD_COMPLETED, {"iconbar 2500"}},
        {1, DOWNLOAD_DOWNLOADING, {"iconbar 2501"}},
        {1, DOWNLOAD_CONNECTING, {"iconbar 2501"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.show);
        SCOPED_TRACE(static_cast<int>(c.state));
        CFG_SHOW_TRAY_ICON = c.show;
        d->state = c.state;
        RunSeconds(1);
        EXPECT_EQ(IdleLines("iconbar "), c.bar);
    }
    // The hook called as the idle screen calls it, with the list it builds.
    CFG_SHOW_TRAY_ICON = 1;
    TRAY_ICON_OFF = 1234;
    d->state = DOWNLOAD_STOPPED;
    RunSeconds(1);
    EXPECT_EQ(IdleLines("iconbar "), Lines{"iconbar 1234"});
}

} // namespace
