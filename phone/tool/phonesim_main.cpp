// phonesim: the phone on Linux, headless, from a script, or in a window.
#include "phone/phone.h"
#include "phone/tool/script.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {

volatile std::sig_atomic_t stop_requested = 0;

void RequestStop(int) {
    stop_requested = 1;
}

void PrintHelp() {
    std::printf(
        "usage: phonesim [--root DIR] [--screen WxH] [--clock real|virtual] [--net local|real]\n"
        "                [--headless] [--script FILE|-]\n\n"
        "  --root DIR        the phone's drives live in DIR/0, DIR/4, ... (default ./phone)\n"
        "  --screen WxH      screen size in pixels (default 240x320)\n"
        "  --clock KIND      real time (default), or a virtual clock that jumps to the\n"
        "                    next timer whenever nothing else can run\n"
        "  --net KIND        local (default): connections only to 127.0.0.0/8 after the\n"
        "                    address map, names only from the host table and the hosts\n"
        "                    file; real: the machine's network and name servers\n"
        "  --headless        no window; the screen is still rendered for `shot`/`screen`\n"
        "  --script FILE|-   run the commands of FILE (or standard input), then stop\n"
        "  --help            this text\n\n"
        "Script commands, one a line, # starts a comment:\n");
    for (const auto &line : phone::ScriptRunner::HelpLines())
        std::printf("  %s\n", line.c_str());
    std::printf("\nA command that fails says why and makes phonesim exit with status 1; faults\n"
                "the phone noticed in a program make it exit with status 2.\n");
}

bool ParseScreen(const char *text, int &width, int &height) {
    char tail = 0;
    return std::sscanf(text, "%dx%d%c", &width, &height, &tail) == 2 && width >= 64 &&
           height >= 64 && width <= 2048 && height <= 2048;
}

} // namespace

int main(int argc, char **argv) {
    phone::PhoneOptions options;
    std::string script;
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        auto value = [&](const char *name) -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "phonesim: %s needs a value\n", name);
                std::exit(1);
            }
            return argv[++i];
        };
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
        } else if (argument == "--script") {
            script = value("--script");
        } else {
            std::fprintf(stderr, "phonesim: unknown option %s (see --help)\n", argument.c_str());
            return 1;
        }
    }
    (void)headless;
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);

    phone::Phone phone(options);
    phone::ScriptRunner runner(phone);
    int status = 0;
    if (!script.empty()) {
        std::string error;
        bool ok;
        if (script == "-") {
            ok = runner.RunScript(std::cin, error);
        } else {
            std::ifstream in(script);
            if (!in) {
                std::fprintf(stderr, "phonesim: cannot read the script %s\n", script.c_str());
                return 1;
            }
            ok = runner.RunScript(in, error);
        }
        if (!ok) {
            std::fprintf(stderr, "phonesim: %s\n", error.c_str());
            status = 1;
        }
    } else {
        // No script: the phone runs until it is told to stop.
        while (!stop_requested)
            phone.kernel().RunUntil(phone.clock().Now() + phone::kTicksPerSecond / 4);
    }
    for (const auto &fault : phone.kernel().faults()) {
        std::fprintf(stderr, "phonesim: fault: %s\n", fault.c_str());
        if (status == 0)
            status = 2;
    }
    return status;
}
