// Commands read from a descriptor that may keep the phone waiting for the next line (a terminal,
// a pipe), while the phone keeps running between them: a download goes on while its user thinks
// about the next command, or while the program that writes the script works out its next line.
// At a terminal the commands follow a `phone> ` prompt; a script gets none.
#pragma once

#include "phone/tool/script.h"

#include <cstdio>
#include <deque>
#include <string>

namespace phone {

class Prompt final : public EventSource {
  public:
    // Reads from the descriptor `input`; writes the prompt to `output`, or none when it is null.
    Prompt(Phone &phone, ScriptRunner &runner, int input, std::FILE *output);
    ~Prompt() override;
    Prompt(const Prompt &) = delete;
    Prompt &operator=(const Prompt &) = delete;

    // At a terminal: runs commands until `quit`, the end of the input or a stop request. A
    // command that fails says why and the prompt comes back; returns how many failed.
    int Run();
    // A script: runs its lines as ScriptRunner::RunScript runs a file's, until one fails (false,
    // with the reason and line), `quit`, the end of the input or a stop request.
    bool RunScript(std::string &error);

    bool Poll(int timeout_ms) override;
    // A person may type at any moment: a virtual clock moves on only after a pause. A script's
    // writer is waited for only when its next line is: a `wait` in it still jumps.
    bool AwaitsOutsideWork() const override { return output_ ? !ended_ : awaiting_line_; }
    int WaitDescriptor() const override { return ended_ ? -1 : input_; }

  private:
    // Runs the phone until a whole line has come; false when none will (the input ended, or
    // the phone is stopping).
    bool NextLine(std::string &line);

    Phone &phone_;
    ScriptRunner &runner_;
    int input_;
    std::FILE *output_;
    std::string partial_; // what was typed after the last complete line
    std::deque<std::string> lines_;
    bool ended_ = false;
    bool awaiting_line_ = false;
};

} // namespace phone
