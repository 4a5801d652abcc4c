/*
 * Reads commands from a terminal while the phone goes on running. The prompt registers itself with
 * the kernel as an event source; Poll gathers input and splits it into queued lines, and Run takes
 * them one at a time, running the kernel whenever the queue is empty.
 */
#include "phone/tool/prompt.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace phone {

Prompt::Prompt(Phone &phone, ScriptRunner &runner, int input, std::FILE *output)
    : phone_(phone), runner_(runner), input_(input), output_(output) {
    phone_.kernel().AddEventSource(this);
}

Prompt::~Prompt() {
    phone_.kernel().RemoveEventSource(this);
}

bool Prompt::Poll(int timeout_ms) {
    if (ended_)
        return false;
    pollfd ready{input_, POLLIN, 0};
    if (::poll(&ready, 1, timeout_ms) <= 0)
        return false;
    char bytes[4096];
    ssize_t got = ::read(input_, bytes, sizeof bytes);
    // An interrupted read or one with nothing to give leaves the input open for a later try.
    if (got < 0)
        // A closed terminal reads as an error (EIO) rather than as the end.
        ended_ = errno != EINTR && errno != EAGAIN;
    else if (got == 0)
        ended_ = true;
    else
        partial_.append(bytes, static_cast<size_t>(got));
    size_t before = lines_.size();
    // One read may bring several lines or part of one: "ab\ncd" queues "ab" and keeps "cd" for the
    // next read.
    for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
        lines_.push_back(partial_.substr(0, end));
        partial_.erase(0, end + 1);
    }
    // A last line without a newline still counts as a command.
    if (ended_ && !partial_.empty()) {
        lines_.push_back(partial_);
        partial_.clear();
    }
    return lines_.size() > before || ended_;
}

int Prompt::Run() {
    Kernel &kernel = phone_.kernel();
    int failures = 0;
    bool show_prompt = true;
    while (!runner_.quit_requested() && !kernel.stop_requested()) {
        if (show_prompt) {
            std::fputs("phone> ", output_);
            std::fflush(output_);
            show_prompt = false;
        }
        if (lines_.empty() && !ended_) {
            // In slices, so that a virtual clock is never sent to the end of time.
            kernel.RunUntilCondition([this] { return !lines_.empty() || ended_; },
                                     phone_.clock().Now() + kTicksPerSecond);
            continue;
        }
        // Reached only at the end of input, after the lines queued before it have been run.
        if (lines_.empty())
            break;
        std::string line = std::move(lines_.front());
        lines_.pop_front();
        std::string error;
        if (!runner_.RunLine(line, error)) {
            std::fprintf(stderr, "phonesim: %s\n", error.c_str());
            ++failures;
        }
        show_prompt = true;
    }
    // The end of input leaves the cursor behind the prompt, so the line is finished here.
    if (ended_)
        std::fputs("\n", output_);
    std::fflush(output_);
    return failures;
}

} // namespace phone
