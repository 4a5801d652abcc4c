// Runs phonesim script commands against a phone: one command a line, "#" starts a comment.
#pragma once

#include "phone/memory/program_memory.h"
#include "phone/phone.h"

#include <deque>
#include <functional>
#include <istream>
#include <map>
#include <string>
#include <vector>

namespace phone {

// A command waiting on a real clock looks at the clock once per few units of work while work
// runs (a download runs millions), and every time the phone has been idle.
class ClockReadLimit {
  public:
    explicit ClockReadLimit(const Kernel &kernel) : kernel_(kernel), steps_(kernel.steps()) {}
    bool MayReadClock() {
        uint64_t now = kernel_.steps();
        // No unit of work since the last call: the phone waited, and time has moved.
        bool waited = now == steps_;
        steps_ = now;
        if (!waited && ++calls_ < kCallsBetweenReads)
            return false;
        calls_ = 0;
        return true;
    }

  private:
    static constexpr int kCallsBetweenReads = 16;
    const Kernel &kernel_;
    uint64_t steps_;
    int calls_ = 0;
};

class ScriptRunner {
  public:
    explicit ScriptRunner(Phone &phone);

    // Runs one line; false (with the reason) when the command failed.
    bool RunLine(const std::string &line, std::string &error);
    // Runs every line until one fails, `quit` or a stop request; false when one failed, with the
    // reason and line.
    bool RunScript(std::istream &in, std::string &error);
    // Runs the script's line of that number; false when it failed, with the reason and line.
    bool RunScriptLine(int number, const std::string &line, std::string &error);
    bool quit_requested() const { return quit_; }

    // Splits a line into words; double quotes group words and are removed. Backslashes are
    // ordinary characters, since phone paths are full of them.
    static std::vector<std::string> SplitWords(const std::string &line);

    // Lines for --help: every command with its arguments and what it does.
    static std::vector<std::string> HelpLines();

    // A word about a command that did not fail, on standard error, placed as a failure would be
    // ("line N: LINE: " in a script).
    void Warn(const std::string &text) const;

    using Command = std::function<bool(const std::vector<std::string> &, std::string &)>;
    void AddCommand(const std::string &name, Command command) { commands_[name] = command; }

  private:
    bool Install(const std::vector<std::string> &words, std::string &error);
    bool Ipc(const std::vector<std::string> &words, std::string &error);
    bool Wait(const std::vector<std::string> &words, std::string &error);
    bool WaitFile(const std::vector<std::string> &words, std::string &error);

    Phone &phone_;
    std::map<std::string, Command> commands_;
    // Inter-process records and texts stay alive for the whole run: every process may read them.
    std::deque<ProgramBytes> kept_;
    bool quit_ = false;
    // Where the command that runs stands in its script, as messages name it; empty at the prompt.
    std::string place_;
};

// The network's commands (host, route, gprs, net-timeout), in net_commands.cpp.
void AddNetworkCommands(ScriptRunner &runner, Phone &phone);

// The screen's and the phone settings' commands (screen, shot, call, media, time, config), in
// screen_commands.cpp, and their lines for --help.
// Before the screen is looked at, what is queued (a GUI being made, a redraw) runs, and so does
// a paint that the paint limit holds back: the screen shows what the programs last asked for.
// Looking itself runs no program code.
void SettleScreen(Phone &phone);
void AddScreenCommands(ScriptRunner &runner, Phone &phone);
std::vector<std::string> ScreenCommandHelpLines();

// The GUI's commands (key, type, wait-until), in gui_commands.cpp, and their lines for --help.
void AddGuiCommands(ScriptRunner &runner, Phone &phone);
std::vector<std::string> GuiCommandHelpLines();

// A duration in a message, as the script gave it: "1 second", "0.5 seconds", "60 seconds".
std::string SecondsText(const std::string &given, double seconds);

// Where the built programs and their assets are: beside the phonesim executable.
std::string BuildOutputFolder();

} // namespace phone
