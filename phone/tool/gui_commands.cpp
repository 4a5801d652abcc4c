// The GUI's script commands: key, type, wait-until.
#include "phone/gui/key_names.h"
#include "phone/phone.h"
#include "phone/text/charset.h"
#include "phone/tool/script.h"
#include "platform/gui.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex.h>

#include <chrono>

namespace phone {

namespace {

// GuiCommandHelpLines repeats this number in its text, so the two change together.
constexpr int kDefaultWaitSeconds = 10;

// Every line gets its own newline, which is what lets `^` and `$` work line by line in wait-until.
std::string ScreenText(Phone &phone) {
    std::string text;
    for (const std::string &line : phone.display().TextDump()) {
        text += line;
        text += '\n';
    }
    return text;
}

bool KeyCommand(Phone &phone, const std::vector<std::string> &words, std::string &error) {
    // With fewer than two words end() stands in for the lookup, so a missing name and an unknown
    // one fail the same test.
    auto found = words.size() >= 2 ? KeyNames().find(words[1]) : KeyNames().end();
    if (found == KeyNames().end() || words.size() > 3 ||
        (words.size() == 3 && words[2] != "long")) {
        error = "usage: key lsoft|rsoft|green|red|enter|up|down|left|right|0-9|star|hash [long]";
        return false;
    }
    int code = found->second;
    bool held = words.size() == 3;
    // The GUI being made and the paint of the last key come first, as they would on the phone.
    phone.kernel().RunUntilIdle();
    GuiController &guis = phone.gui_controller();
    // The key's events are posted as one function, so the controller is called in the order press,
    // long press, release. code and held are copied into it.
    phone.kernel().PostToInterface([&guis, code, held] {
        guis.Key(code, KEY_PRESS);
        if (held)
            guis.Key(code, KEY_LONG_PRESS);
        guis.Key(code, KEY_RELEASE);
    });
    phone.trace().Add("key", words[1] + (held ? " long" : ""));
    phone.kernel().RunUntilIdle();
    return true;
}

// The words are joined again with single spaces and typed as UTF-16. A negative result of Type
// means nothing took the text; a count short of the whole, say 5 of 8, means the field filled up.
// Both fail the command, and only a complete text is traced.
bool TypeCommand(Phone &phone, const std::vector<std::string> &words, std::string &error) {
    if (words.size() < 2) {
        error = "usage: type TEXT";
        return false;
    }
    std::string joined = words[1];
    for (size_t i = 2; i < words.size(); ++i)
        joined += " " + words[i];
    std::u16string text = Utf8ToUtf16(joined);
    phone.kernel().RunUntilIdle();
    int typed = phone.gui_controller().Type(text);
    phone.kernel().RunUntilIdle();
    if (typed < 0) {
        error = "nothing on the screen takes text (no editable field has the focus)";
        return false;
    }
    if (typed < static_cast<int>(text.size())) {
        error = "the field is full: " + std::to_string(typed) + " of " +
                std::to_string(text.size()) + " characters were typed";
        return false;
    }
    phone.trace().Add("key", "type " + joined);
    return true;
}

// Compiles the pattern, then runs the phone until the screen matches or the deadline passes.
// SECONDS is measured on the phone's clock, while the spacing of the comparisons uses the host's
// steady clock.
bool WaitUntilCommand(Phone &phone, const std::vector<std::string> &words, std::string &error) {
    double seconds = kDefaultWaitSeconds;
    bool usage = words.size() < 2 || words.size() > 3;
    if (!usage && words.size() == 3) {
        // strtod sets errno on a range error but does not clear it on success, so an old value
        // must go first.
        errno = 0;
        char *end = nullptr;
        seconds = std::strtod(words[2].c_str(), &end);
        // A tail after the number, as in `5s`, leaves *end set; `inf` and `nan` parse in full and
        // are caught by isfinite.
        usage =
            errno != 0 || end == nullptr || *end != '\0' || !std::isfinite(seconds) || seconds < 0;
    }
    if (usage) {
        error = "usage: wait-until REGEX [SECONDS]";
        return false;
    }
    // POSIX extended expressions; with REG_NEWLINE, ^ and $ match at every line of the screen.
    regex_t compiled;
    int failure = regcomp(&compiled, words[1].c_str(), REG_EXTENDED | REG_NEWLINE | REG_NOSUB);
    if (failure != 0) {
        char reason[128];
        regerror(failure, &compiled, reason, sizeof reason);
        error = "not a regular expression: " + words[1] + " (" + reason + ")";
        return false;
    }
    // Frees what regcomp allocated on each return from here on; the regex_t itself stays on the
    // stack.
    std::unique_ptr<regex_t, void (*)(regex_t *)> pattern(&compiled, regfree);
    // Adding 0.5 rounds to the nearest tick instead of cutting down: 108.7 becomes 109.
    uint64_t deadline =
        phone.clock().Now() + static_cast<uint64_t>(seconds * kTicksPerSecond + 0.5);
    // The screen is compared as it stands, only when it changed, and on a real clock at most
    // every few milliseconds and whenever the phone rests: a dump after every unit of work would
    // cost more than the work it waits for.
    auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    uint64_t looked_rest = phone.kernel().rests();
    uint64_t compared_generation = 0;
    bool matched_then = false;
    // Dumps the screen and runs the pattern only when the display's generation has moved;
    // otherwise the last answer is returned, which keeps repeated calls cheap.
    auto matches = [&] {
        uint64_t generation = phone.display().generation();
        if (generation != compared_generation) {
            compared_generation = generation;
            matched_then = regexec(pattern.get(), ScreenText(phone).c_str(), 0, nullptr, 0) == 0;
        }
        return matched_then;
    };
    ClockReadLimit limit(phone.kernel());
    // The last matches() after the deadline is needed because the condition may have turned away
    // its final checks as too soon, leaving a late change of the screen uncompared.
    bool matched = phone.kernel().RunUntilCondition(
                       [&] {
                           // On a virtual clock time moves only between checks, so every
                           // step is looked at; on a real one even the clock is read only every
                           // few.
                           if (phone.clock().IsVirtual())
                               return matches();
                           // A rest since the last look passes both limits below. Three
                           // milliseconds after a comparison, a check without a rest returns
                           // false, while one with a rest goes on to matches().
                           bool rested = phone.kernel().rests() != looked_rest;
                           if (!rested && !limit.MayReadClock())
                               return false;
                           auto now = std::chrono::steady_clock::now();
                           if (!rested && now - last < std::chrono::milliseconds(5))
                               return false;
                           last = now;
                           looked_rest = phone.kernel().rests();
                           return matches();
                       },
                       deadline) ||
                   matches();
    if (!matched) {
        error = "the screen did not show /" + words[1] + "/ within " +
                SecondsText(words.size() == 3 ? words[2] : std::to_string(kDefaultWaitSeconds),
                            seconds) +
                "; it shows:\n" + ScreenText(phone);
        return false;
    }
    return true;
}

} // namespace

std::vector<std::string> GuiCommandHelpLines() {
    return {
        "key NAME [long]            press a key: lsoft rsoft green red enter up down left",
        "                           right 0-9 star hash; long holds it down",
        "type TEXT                  type into the focused field of the dialog on top (fails",
        "                           when none takes text, or when not all of it fits)",
        "wait-until REGEX [SECONDS] run the phone until the screen's text (as `screen` prints",
        "                           it) matches the extended REGEX (^ and $ at every line);",
        "                           fail after SECONDS (10)",
    };
}

// handler is copied into each lambda, since the table ends with this function; phone is held by
// reference and must outlive the runner's use of the commands.
void AddGuiCommands(ScriptRunner &runner, Phone &phone) {
    using Handler = bool (*)(Phone &, const std::vector<std::string> &, std::string &);
    const std::pair<const char *, Handler> commands[] = {
        {"key", KeyCommand},
        {"type", TypeCommand},
        {"wait-until", WaitUntilCommand},
    };
    for (const auto &[name, handler] : commands)
        runner.AddCommand(
            name, [&phone, handler](const std::vector<std::string> &words, std::string &error) {
                return handler(phone, words, error);
            });
}

} // namespace phone
