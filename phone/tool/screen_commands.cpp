// The screen's and the phone settings' script commands: screen, shot, call, media, time, config,
// open.
#include "phone/phone.h"
#include "phone/text/charset.h"
#include "phone/tool/script.h"

#include <cstdio>

namespace phone {

namespace {

// Takes exactly two words and compares them with regard to case, so `call ON` or a bare `call`
// gives false and the caller prints its usage. `on` is written only when the answer is true.
bool OnOff(const std::vector<std::string> &words, bool &on) {
    if (words.size() != 2 || (words[1] != "on" && words[1] != "off"))
        return false;
    on = words[1] == "on";
    return true;
}

bool ScreenCommand(Phone &phone, const std::vector<std::string> &words, std::string &error) {
    if (words.size() != 1) {
        error = "usage: screen";
        return false;
    }
    SettleScreen(phone);
    for (const std::string &line : phone.display().TextDump())
        std::printf("%s\n", line.c_str());
    // Output to a pipe is buffered in whole blocks, so without the flush a program that reads the
    // dump could still be waiting for it when the next command starts.
    std::fflush(stdout);
    return true;
}

bool ShotCommand(Phone &phone, const std::vector<std::string> &words, std::string &error) {
    if (words.size() != 2) {
        error = "usage: shot FILE";
        return false;
    }
    // The arguments are checked before this, so a mistyped command does not move the phone on.
    SettleScreen(phone);
    if (!phone.screen().WriteShot(words[1], error))
        return false;
    phone.trace().Add("screen", "shot " + words[1]);
    return true;
}

// Changes the phone's state and leaves a trace line, but does not itself run the kernel; `media`
// works the same way. Work that is queued waits for a later command that runs the phone, such as
// `wait`.
bool CallCommand(Phone &phone, const std::vector<std::string> &words, std::string &error) {
    bool on = false;
    if (!OnOff(words, on)) {
        error = "usage: call on|off";
        return false;
    }
    phone.state().SetCalling(on);
    phone.trace().Add("phone", "call " + words[1]);
    return true;
}

bool MediaCommand(Phone &phone, const std::vector<std::string> &words, std::string &error) {
    bool on = false;
    if (!OnOff(words, on)) {
        error = "usage: media on|off";
        return false;
    }
    phone.state().SetMediaPlaying(on);
    phone.trace().Add("phone", "media " + words[1]);
    return true;
}

// The idle screen's clock shows a new time at once, not at its next minute's redraw.
void ShowNewTime(Phone &phone) {
    // The redraw is only queued here, and the run below carries it out before the command returns.
    // Without that run the old time could still be on the screen when the next line is read.
    phone.kernel().PostToInterface([&phone] { phone.apps().idle().Redraw(); });
    phone.kernel().RunUntilIdle();
}

bool TimeCommand(Phone &phone, const std::vector<std::string> &words, std::string &error) {
    // The two forms differ in their number of words: `time host` has two, a date and a time make
    // three. This one is taken first, so `host` never reaches the date parser.
    if (words.size() == 2 && words[1] == "host") {
        phone.state().UseHostTime();
        phone.trace().Add("phone", "time host");
        ShowNewTime(phone);
        return true;
    }
    DateTime start;
    // The count is tested first because the parser is handed words[1] and words[2], which a
    // shorter line does not have.
    if (words.size() != 3 || !ParseDateTime(words[1], words[2], start)) {
        error = "usage: time YYYY-MM-DD HH:MM[:SS]|host";
        return false;
    }
    // The new time is stored together with the clock's present reading, from which the time that
    // has passed since is counted. That is how the date runs on instead of standing still.
    phone.state().SetTime(start, phone.clock().Now());
    phone.trace().Add("phone", "time " + words[1] + " " + words[2]);
    ShowNewTime(phone);
    return true;
}

bool ConfigCommand(Phone &phone, const std::vector<std::string> &words, std::string &error) {
    if (words.size() != 4) {
        error = "usage: config PATH TITLE VALUE";
        return false;
    }
    // Only the path is converted to the phone's character set here; the title and the value are
    // handed over as they were typed.
    if (!phone.apps().config_editor().SetItem(Utf8ToCharset(words[1]), words[2], words[3], error))
        return false;
    // Lets the processes handle what the change has queued, so that the next line finds them
    // already told.
    phone.kernel().RunUntilIdle();
    return true;
}

bool OpenCommand(Phone &phone, const std::vector<std::string> &words, std::string &error) {
    if (words.size() != 2) {
        error = "usage: open PATH";
        return false;
    }
    // Work left from earlier commands is finished first, so that the opener starts from a phone at
    // rest. The second run carries out what opening has queued, and so must come before the screen
    // is read for the error text.
    phone.kernel().RunUntilIdle();
    bool opened = phone.apps().file_opener().Open(Utf8ToCharset(words[1]));
    phone.kernel().RunUntilIdle();
    if (!opened) {
        // The editor tells a person why on the screen; a script hears it here.
        error =
            "cannot open " + words[1] + MissingFileReason(phone.files(), Utf8ToCharset(words[1]));
        // The error grows to several lines: the reason first, then one for each line of the
        // screen.
        for (const std::string &line : phone.display().TextDump())
            error += "\n" + line;
    }
    return opened;
}

} // namespace

// Running until idle does the queued work but does not wait for a paint that is due later. Such a
// paint needs time to pass, so the second run goes on until none is pending. It ends one tick
// after the paint interval at the latest, so a program that keeps asking for paints cannot hold up
// the command.
void SettleScreen(Phone &phone) {
    phone.kernel().RunUntilIdle();
    GuiController &guis = phone.gui_controller();
    if (guis.PaintPending())
        phone.kernel().RunUntilCondition([&guis] { return !guis.PaintPending(); },
                                         phone.clock().Now() + GuiController::kPaintTicks + 1);
}

// Descriptions start after 27 characters, and continuation lines are indented by as many spaces,
// so that they line up with the lines the runner adds around them.
std::vector<std::string> ScreenCommandHelpLines() {
    return {
        "screen                     print the screen as text: the GUI on top and what it shows",
        "shot FILE                  save the screen as a PNG file (a host path)",
        "call on|off                a voice call is in progress, or not",
        "media on|off               the media player plays, or not",
        "time YYYY-MM-DD HH:MM[:SS]|host",
        "                           set the phone's date and time (it runs on from there), or",
        "                           go back to the host's local time",
        "config PATH TITLE VALUE    set the item TITLE of the .bcfg file PATH as the phone's",
        "                           configuration editor does (a number within its limits, a",
        "                           text, X,Y, on/off), then tell every process (0xDEAF);",
        "                           a program writes its file when it first starts",
        "open PATH                  hand the file PATH to the phone's file opener, as an",
        "                           application would: a .bcfg file opens the configuration",
        "                           editor's screen (its items by groups; Edit, Change, Save)",
    };
}

// Each table entry becomes a closure that holds its own copy of the function pointer but only a
// reference to the phone, so the phone must outlive the runner. A name that is registered twice
// keeps the later handler.
void AddScreenCommands(ScriptRunner &runner, Phone &phone) {
    using Handler = bool (*)(Phone &, const std::vector<std::string> &, std::string &);
    const std::pair<const char *, Handler> commands[] = {
        {"screen", ScreenCommand}, {"shot", ShotCommand}, {"call", CallCommand},
        {"media", MediaCommand},   {"time", TimeCommand}, {"config", ConfigCommand},
        {"open", OpenCommand},
    };
    for (const auto &[name, handler] : commands)
        runner.AddCommand(
            name, [&phone, handler](const std::vector<std::string> &words, std::string &error) {
                return handler(phone, words, error);
            });
}

} // namespace phone
