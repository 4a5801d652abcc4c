// phonesim: the phone on Linux, headless, from a script, at a prompt, or in a window.
#include "phone/phone.h"
#include "phone/tool/prompt.h"
#include "phone/tool/script.h"
#include "phone/window/phone_window.h"
#include "phone/window/sdl_library.h"
#include "phone/window/sdl_sound.h"
#include "phone/window/window_link.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The kernel that a signal should stop, or null while there is none. RunPhone sets and clears it,
// possibly on the phone's thread, while the handler may run on another; hence the atomic.
std::atomic<phone::Kernel *> running_kernel{nullptr};
volatile std::sig_atomic_t interrupted = 0;

// The flag is set before the pointer is read, while RunPhone stores the pointer before it reads
// the flag. So a signal during boot is not lost: whichever side comes second sees what the other
// has done.
void RequestStop(int) {
    interrupted = 1;
    if (phone::Kernel *kernel = running_kernel.load())
        kernel->RequestStop();
}

void PrintHelp() {
    std::printf(
        "usage: phonesim [--root DIR] [--screen WxH] [--clock real|virtual] [--net local|real]\n"
        "                [--headless] [--scale N] [--script FILE|-]\n\n"
        "  --root DIR        the phone's drives live in DIR/0, DIR/4, ... (default ./phone)\n"
        "  --screen WxH      screen size in pixels, from 64x64 to 2048x2048 (default\n"
        "                    240x320; the phone's small and middle screens are 132x176\n"
        "                    and 176x220)\n"
        "  --clock KIND      real time (default), or a virtual clock that jumps to the\n"
        "                    next timer whenever nothing else can run\n"
        "  --net KIND        local (default): connections only to 127.0.0.0/8 after the\n"
        "                    address map, names only from the host table and the hosts\n"
        "                    file; real: the machine's network and name servers\n"
        "  --headless        no window; the screen is still rendered for `shot`/`screen`\n"
        "  --scale N         the window shows each pixel of the screen N x N, N from 1\n"
        "                    to 8 (default 2)\n"
        "  --script FILE|-   run the commands of FILE (or standard input), then stop\n"
        "  --help            this text\n\n"
        "Without --headless, when there is a display, the phone opens a window: its screen\n"
        "with a keypad beside it. Keys: the arrows; Enter the centre key; F1 and F2 the soft\n"
        "keys; F3 the green key; F4 and Escape the red one; 0-9, * and #. Hold a key for a\n"
        "second for a long press, or click the drawn keys. Other letters and signs are typed\n"
        "into the focused field. Closing the window stops the phone as `quit` does. Sounds\n"
        "play through the computer's loudspeaker; the keypad's \"vibration\" mark lights\n"
        "while the motor runs.\n\n"
        "Without --script, with standard input a terminal, phonesim reads the commands one\n"
        "by one at a `phone> ` prompt (`help` lists them; `quit` or Ctrl-D stops) while\n"
        "the phone runs between them; --script -, or standard input that is not a\n"
        "terminal, gives them without a prompt. The phone runs while it waits for a line\n"
        "from a pipe or a terminal.\n\n"
        "Script commands, one a line, # starts a comment:\n");
    for (const auto &line : phone::ScriptRunner::HelpLines())
        std::printf("  %s\n", line.c_str());
    std::printf("\nA command that fails says why and makes phonesim exit with status 1; faults\n"
                "the phone noticed in a program make it exit with status 2.\n");
}

// The %c catches anything after the height: "240x320" fills two fields and passes, "240x320px"
// fills three and fails, "240x" fills one and fails. Width and height may be overwritten even when
// the answer is false.
bool ParseScreen(const char *text, int &width, int &height) {
    char tail = 0;
    return std::sscanf(text, "%dx%d%c", &width, &height, &tail) == 2 && width >= 64 &&
           height >= 64 && width <= 2048 && height <= 2048;
}

// What the phone does between boot and switch-off.
struct Session {
    phone::PhoneOptions options;
    std::string script; // a path, "-" for standard input, empty for none
    // Not owned: it points at std::cin or at the file stream in main, which stay alive until
    // RunPhone has returned. Null means there is no script.
    std::istream *script_input = nullptr;
};

// Boots the phone on the calling thread, runs the session and reports the faults; the phone
// switches off (its programs saving their state) as this returns. The exit status.
int RunPhone(const Session &session, phone::WindowLink *link, phone::SoundOutput *loudspeaker) {
    phone::Phone phone(session.options);
    phone::ScriptRunner runner(phone);
    std::optional<phone::WindowFeed> feed;
    if (link)
        feed.emplace(phone, *link);
    phone.apps().sound_player().SetOutput(loudspeaker);
    phone::Kernel &kernel = phone.kernel();
    running_kernel = &kernel;
    if (interrupted)
        kernel.RequestStop();

    int status = 0;
    std::string error;
    if (session.script_input) {
        if (!runner.RunScript(*session.script_input, error)) {
            std::fprintf(stderr, "phonesim: %s\n", error.c_str());
            status = 1;
        }
    } else if (session.script.empty() && isatty(STDIN_FILENO)) {
        phone::Prompt prompt(phone, runner, STDIN_FILENO, stdout);
        if (prompt.Run() > 0)
            status = 1;
    } else {
        // Standard input that is not a file may keep its next line waiting (a pipe, a
        // terminal): the phone runs meanwhile, as it does at the prompt.
        phone::Prompt script(phone, runner, STDIN_FILENO, nullptr);
        if (!script.RunScript(error)) {
            std::fprintf(stderr, "phonesim: %s\n", error.c_str());
            status = 1;
        }
    }
    for (const auto &fault : kernel.faults()) {
        std::fprintf(stderr, "phonesim: fault: %s\n", fault.c_str());
        if (status == 0)
            status = 2;
    }
    running_kernel = nullptr;
    return status;
}

} // namespace

int main(int argc, char **argv) {
    // The phone takes buffers of up to a megabyte and gives them back with every connection and
    // every file written (socket inboxes, held-back writes), many at once when many downloads
    // run: kept in the process, freed memory is used again rather than handed back to the host
    // and faulted in afresh, page by page.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
    Session session;
    bool headless = false;
    int scale = 2;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        auto value = [&](const char *name) -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "phonesim: %s needs a value\n", name);
                std::exit(1);
            }
            return argv[++i];
        };
        phone::PhoneOptions &options = session.options;
        if (argument == "--help" || argument == "-h") {
            PrintHelp();
            return 0;
        } else if (argument == "--root") {
            options.root = value("--root");
        } else if (argument == "--screen") {
            if (!ParseScreen(value("--screen"), options.screen_width, options.screen_height)) {
                std::fprintf(stderr, "phonesim: --screen takes WxH, from 64x64 to 2048x2048\n");
                return 1;
            }
        } else if (argument == "--clock") {
            std::string kind = value("--clock");
            if (kind != "real" && kind != "virtual") {
                std::fprintf(stderr, "phonesim: --clock takes real or virtual\n");
                return 1;
            }
            options.clock = kind == "virtual" ? phone::ClockKind::Virtual : phone::ClockKind::Real;
        } else if (argument == "--net") {
            std::string kind = value("--net");
            if (kind != "real" && kind != "local") {
                std::fprintf(stderr, "phonesim: --net takes local or real\n");
                return 1;
            }
            options.net = kind == "real" ? phone::NetKind::Real : phone::NetKind::Local;
        } else if (argument == "--headless") {
            headless = true;
        } else if (argument == "--scale") {
            char tail = 0;
            if (std::sscanf(value("--scale"), "%d%c", &scale, &tail) != 1 || scale < 1 ||
                scale > 8) {
                std::fprintf(stderr, "phonesim: --scale takes a whole number from 1 to 8\n");
                return 1;
            }
        } else if (argument == "--script") {
            session.script = value("--script");
        } else {
            std::fprintf(stderr, "phonesim: unknown option %s (see --help)\n", argument.c_str());
            return 1;
        }
    }
    // Every drive is a folder in the root: a root that is not a folder would fail each command
    // in turn, none saying why.
    if (std::error_code failure; std::filesystem::exists(session.options.root, failure) &&
                                 !std::filesystem::is_directory(session.options.root, failure)) {
        std::fprintf(stderr, "phonesim: --root %s is not a folder\n", session.options.root.c_str());
        return 1;
    }
    // A script read from a file runs line after line; standard input that is not a terminal is
    // a script as well, with --script - or without.
    std::ifstream script_file;
    struct stat input {};
    bool input_is_file = fstat(STDIN_FILENO, &input) == 0 && S_ISREG(input.st_mode);
    if (session.script.empty() && !isatty(STDIN_FILENO))
        session.script = "-";
    if (session.script == "-") {
        if (input_is_file)
            session.script_input = &std::cin;
    } else if (!session.script.empty()) {
        script_file.open(session.script);
        if (!script_file) {
            std::fprintf(stderr, "phonesim: cannot read the script %s\n", session.script.c_str());
            return 1;
        }
        session.script_input = &script_file;
    }
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);

    std::unique_ptr<phone::PhoneWindow> window;
    if (!headless) {
        std::string why;
        window = phone::PhoneWindow::Open(session.options.screen_width,
                                          session.options.screen_height, scale, why);
        if (!window)
            std::fprintf(stderr, "phonesim: running headless: %s\n", why.c_str());
    }
    if (!window)
        return RunPhone(session, nullptr, nullptr);

    std::string why;
    std::unique_ptr<phone::SdlSound> loudspeaker = phone::SdlSound::Open(why);
    if (loudspeaker)
        loudspeaker->Start();
    else
        std::fprintf(stderr, "phonesim: no sound: %s\n", why.c_str());
    // The window keeps the program's main thread, as windowing systems want; the phone, and so
    // every program on it, runs on a thread of its own.
    phone::WindowLink link;
    window->Attach(link);
    int status = 0;
    std::thread phone_thread([&] {
        status = RunPhone(session, &link, loudspeaker.get());
        link.PhoneStopped();
    });
    window->Run(link);
    phone_thread.join();
    loudspeaker.reset();
    window.reset();
    phone::Sdl().Quit();
    return status;
}
