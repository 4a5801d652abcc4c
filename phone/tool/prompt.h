// Commands typed at a terminal, one by one after a `phone> ` prompt, while the phone keeps running
// between them: a download goes on while its user thinks about the next command.
#pragma once

#include "phone/tool/script.h"

#include <cstdio>
#include <deque>
#include <string>

namespace phone {

class Prompt final : public EventSource {
  public:
    // Reads from the descriptor `input` (a terminal) and writes the prompt to `output`.
    Prompt(Phone &phone, ScriptRunner &runner, int input, std::FILE *output);
    ~Prompt() override;
    Prompt(const Prompt &) = delete;
    Prompt &operator=(const Prompt &) = delete;

    // Runs commands until `quit`, the end of the input or a stop request. A command that fails
    // says why and the prompt comes back; returns how many failed.
    int Run();

    bool Poll(int timeout_ms) override;
    // A person may type at any moment: a virtual clock moves on only after a pause.
    bool AwaitsOutsideWork() const override { return !ended_; }
    int WaitDescriptor() const override { return ended_ ? -1 : input_; }

  private:
    Phone &phone_;
    ScriptRunner &runner_;
    int input_;
    std::FILE *output_;
    std::string partial_; // what was typed after the last complete line
    std::deque<std::string> lines_;
    bool ended_ = false;
};

} // namespace phone
