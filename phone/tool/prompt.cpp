/*
 * Feeds lines read from a file descriptor to a ScriptRunner while the phone keeps running. As a
 * kernel event source, Prompt gathers bytes in Poll and queues whole lines; NextLine runs the
 * kernel until one is queued, the input ends or a stop is requested. Run prompts for each line and
 * carries on after a failure, while RunScript stops at the first.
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
    if (got < 0)
        // A closed terminal reads as an error (EIO) rather than as the end.
        ended_ = errno != EINTR && errno != EAGAIN;
    else if (got == 0)
        ended_ = true;
    else
        partial_.append(bytes, static_cast<size_t>(got));
    size_t before = lines_.size();
    // One read may bring several lines or a part of one; an unfinished part stays in partial_ for
    // the next read.
    for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
        lines_.push_back(partial_.substr(0, end));
        partial_.erase(0, end + 1);
    }
    // The last line may lack its newline; it still counts as a line once the input ends.
    if (ended_ && !partial_.empty()) {
        lines_.push_back(partial_);
        partial_.clear();
    }
    return lines_.size() > before || ended_;
}

bool Prompt::NextLine(std::string &line) {
    Kernel &kernel = phone_.kernel();
    while (lines_.empty() && !ended_ && !kernel.stop_requested()) {
        awaiting_line_ = true;
        // In slices, so that a virtual clock is never sent to the end of time.
        kernel.RunUntilCondition([this] { return !lines_.empty() || ended_; },
                                 phone_.clock().Now() + kTicksPerSecond);
        awaiting_line_ = false;
    }
    // A requested stop wins over lines already queued, whereas the end of input lets the queue
    // empty first.
    if (lines_.empty() || kernel.stop_requested())
        return false;
    line = std::move(lines_.front());
    lines_.pop_front();
    return true;
}

int Prompt::Run() {
    Kernel &kernel = phone_.kernel();
    int failures = 0;
    while (!runner_.quit_requested() && !kernel.stop_requested()) {
        std::fputs("phone> ", output_);
        std::fflush(output_);
        std::string line;
        if (!NextLine(line))
            break;
        std::string error;
        if (!runner_.RunLine(line, error)) {
            std::fprintf(stderr, "phonesim: %s\n", error.c_str());
            ++failures;
        }
    }
    if (ended_)
        std::fputs("\n", output_);
    std::fflush(output_);
    return failures;
}

bool Prompt::RunScript(std::string &error) {
    int number = 0;
    std::string line;
    // quit_requested is tested first, so no further line is awaited after a quit.
    while (!runner_.quit_requested() && NextLine(line))
        if (!runner_.RunScriptLine(++number, line, error))
            return false;
    return true;
}

} // namespace phone
