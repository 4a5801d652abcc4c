/*
 * Turns lines of text into actions on a simulated phone. A line loses its comment, is split into
 * words, and its first word picks a handler from a table filled when the runner is built; the
 * handler gets all the words and reports failure as false with a reason. Handlers usually change
 * the phone and then run its kernel until it is idle, a deadline passes or a condition holds, so a
 * line finds the effects of the one before. Running a numbered line also records its place, which
 * both failures and warnings carry. Records handed to programs are kept by the runner, since they
 * may be read long after the command is over.
 */
#include "phone/tool/script.h"

#include "phone/text/charset.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
// GCC 12 under the sanitizers warns of an uninitialised member deep inside std::regex.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <unistd.h>

namespace phone {

namespace fs = std::filesystem;

// The link names the running executable whatever the current folder is or however it was started.
// If it cannot be read the result is an empty string, and paths built on it are then relative to
// the current folder.
std::string BuildOutputFolder() {
    std::error_code ignored;
    fs::path self = fs::read_symlink("/proc/self/exe", ignored);
    return self.parent_path().string();
}

// The number only chooses the unit and the text is repeated as given: "1.0" becomes "1.0 second",
// and "0" becomes "0 seconds".
std::string SecondsText(const std::string &given, double seconds) {
    return given + (seconds == 1 ? " second" : " seconds");
}

namespace {

// Base 0 takes C notation: 16, 0x10 and 020 are all sixteen. The whole text must be used up, so
// "12x" fails, and errno catches a number too large for a long. The empty text needs its own test,
// since strtol stops at its end without complaint. `value` is overwritten even on failure.
bool ParseNumber(const std::string &text, long &value) {
    errno = 0;
    char *end = nullptr;
    value = std::strtol(text.c_str(), &end, 0);
    return errno == 0 && end && *end == '\0' && !text.empty();
}

// strtod also reads "inf" and "nan", which could not be turned into a number of ticks, hence the
// test for a finite value. Forms such as "0.5" and "1e3" are accepted; a negative duration is not.
bool ParseSeconds(const std::string &text, double &seconds) {
    errno = 0;
    char *end = nullptr;
    seconds = std::strtod(text.c_str(), &end);
    return errno == 0 && end && *end == '\0' && !text.empty() && std::isfinite(seconds) &&
           seconds >= 0;
}

// Accepts "4", "4:" and "4:\", and refuses "12" or a longer path. `drive` is untouched on failure.
bool ParseDrive(const std::string &text, int &drive) {
    if (text.size() < 1 || text[0] < '0' || text[0] > '9')
        return false;
    if (text.size() != 1 && !(text.size() == 2 && text[1] == ':') &&
        !(text.size() == 3 && text.substr(1) == ":\\"))
        return false;
    drive = text[0] - '0';
    return true;
}

// The commands that name a drive (install, quota) refuse one that is not there alike.
bool DriveIsThere(FileSystem &files, int drive, std::string &error) {
    // A write-protected card counts as being there; only an absent drive is refused.
    if (files.GetDriveState(drive) != DriveState::Absent)
        return true;
    error = "drive " + std::to_string(drive) + " is not there";
    if (drive == 4)
        error += " (the memory card is out: card on)";
    return false;
}

// Why nothing can be copied onto a drive, as the host sees the drive's folder and the folders
// above it; empty when the host sees no reason.
std::string DriveFolderProblem(const std::string &root, int drive) {
    fs::path folder = fs::path(root) / std::to_string(drive);
    // The root is looked at before the drive's folder inside it, so the outermost obstacle is the
    // one reported.
    for (const fs::path &path : {fs::path(root), folder}) {
        std::error_code failure;
        fs::file_status status = fs::status(path, failure);
        // A folder that does not exist is no obstacle in itself, and nothing below it can exist
        // either, so the search ends without a reason.
        if (!fs::exists(status))
            return "";
        if (!fs::is_directory(status))
            return path.string() + " (the folder of " +
                   (path == folder ? "drive " + std::to_string(drive) : "the phone's drives") +
                   ") is not a folder";
        // Making an entry in a folder takes both the write and the search permission, so one
        // without the other is reported too.
        if (access(path.c_str(), W_OK | X_OK) != 0)
            return path.string() + " cannot be written: " + std::strerror(errno);
    }
    return "";
}

// Whether a running process has the name (UTF-8), as inter-process names are compared: without
// regard to letter case.
bool ProcessNamed(Kernel &kernel, const std::string &name) {
    std::u16string wanted = Utf8ToUtf16(name);
    for (int id : kernel.ProcessIds()) {
        CSM_RAM *record = kernel.FindProcess(id);
        const WSHDR *own = record && record->constr ? &record->constr->name : nullptr;
        // Element 0 of the body holds the length and the characters start at element 1: a name
        // "abc" is stored as 3, a, b, c. Comparing lengths first keeps the loop below within both
        // texts. Processes without a name are passed over.
        if (own == nullptr || own->wsbody == nullptr || own->wsbody[0] != wanted.size())
            continue;
        bool same = true;
        for (size_t i = 0; same && i < wanted.size(); ++i)
            same = FoldCase(own->wsbody[i + 1]) == FoldCase(wanted[i]);
        if (same)
            return true;
    }
    return false;
}

// Copies a host folder into the phone, keeping its layout.
bool CopyFolderIn(FileSystem &files, const fs::path &source, const std::string &phone_folder,
                  std::string &error) {
    // Errors come back in `failure` instead of as exceptions. An error also ends the walk, so the
    // test after the loop is what tells a folder read to its end from one that could not be read.
    std::error_code failure;
    for (auto it = fs::recursive_directory_iterator(source, failure);
         !failure && it != fs::recursive_directory_iterator(); it.increment(failure)) {
        // Only files are copied, so a host folder with no files in it leaves no counterpart in the
        // phone.
        if (!it->is_regular_file())
            continue;
        // The path below the source is appended as it stands: img/a.png becomes img\a.png after
        // `phone_folder`, which must therefore end in a backslash.
        std::string relative = fs::relative(it->path(), source).string();
        for (char &c : relative)
            if (c == '/')
                c = '\\';
        if (!files.CopyIn(it->path().string(), phone_folder + relative)) {
            error = "cannot copy " + it->path().string() + " to " + phone_folder + relative;
            return false;
        }
    }
    if (failure) {
        error = "cannot read " + source.string() + ": " + failure.message();
        return false;
    }
    return true;
}

} // namespace

// The handlers capture this runner and the phone by address, so the runner must stay where it was
// built and the phone must outlive it. Registering assigns to a map, so a name used again below
// would replace the handler added by one of the three calls at the top.
ScriptRunner::ScriptRunner(Phone &phone) : phone_(phone) {
    AddNetworkCommands(*this, phone_);
    AddScreenCommands(*this, phone_);
    AddGuiCommands(*this, phone_);
    AddCommand("install", [this](auto &words, auto &error) { return Install(words, error); });
    AddCommand("ipc", [this](auto &words, auto &error) { return Ipc(words, error); });
    AddCommand("wait", [this](auto &words, auto &error) { return Wait(words, error); });
    AddCommand("run", [this](const std::vector<std::string> &words, std::string &error) {
        if (words.size() != 2) {
            error = "usage: run PATH";
            return false;
        }
        if (!phone_.Run(words[1], error))
            return false;
        // The program's first work is done before the next line runs, so a script can talk to it
        // without a `wait`.
        phone_.kernel().RunUntilIdle();
        return true;
    });
    AddCommand("trace", [this](const std::vector<std::string> &words, std::string &error) {
        if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) {
            error = "usage: trace on|off";
            return false;
        }
        phone_.trace().SetPrinting(words[1] == "on");
        return true;
    });
    AddCommand("help", [](const std::vector<std::string> &, std::string &) {
        for (const std::string &line : HelpLines())
            std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        return true;
    });
    AddCommand("quit", [this](const std::vector<std::string> &, std::string &) {
        // Only sets a flag and succeeds. The loop that feeds lines has to ask for it before taking
        // the next one.
        quit_ = true;
        return true;
    });
    AddCommand("card", [this](const std::vector<std::string> &words, std::string &error) {
        static const std::map<std::string, DriveState> states = {
            {"on", DriveState::Present},
            {"off", DriveState::Absent},
            {"readonly", DriveState::ReadOnly}};
        // A wrong number of words is treated like an unknown state, so one test covers both and
        // words[1] is not read when it is missing.
        auto found = words.size() == 2 ? states.find(words[1]) : states.end();
        if (found == states.end()) {
            error = "usage: card on|off|readonly";
            return false;
        }
        phone_.files().SetDriveState(4, found->second);
        phone_.trace().Add("phone", "card " + words[1]);
        return true;
    });
    AddCommand("wait-file", [this](const std::vector<std::string> &words, std::string &error) {
        return WaitFile(words, error);
    });
    AddCommand("quota", [this](const std::vector<std::string> &words, std::string &error) {
        int drive = 0;
        long bytes = 0;
        // `off` is recognised before the number parser sees it. Numbers may be hexadecimal:
        // 0x100000 sets a limit of 1048576 bytes.
        if (words.size() != 3 || !ParseDrive(words[1], drive) ||
            (words[2] != "off" && (!ParseNumber(words[2], bytes) || bytes < 0))) {
            error = "usage: quota DRIVE BYTES|off";
            return false;
        }
        if (!DriveIsThere(phone_.files(), drive, error))
            return false;
        // No value lifts the limit, while 0 is a real limit of no bytes, so the two must not be
        // merged.
        if (words[2] == "off")
            phone_.files().SetQuota(drive, std::nullopt);
        else
            phone_.files().SetQuota(drive, static_cast<uint64_t>(bytes));
        return true;
    });
}

// Quotes may open and close inside a word: `a "b c"d` gives `a` and `b cd`. A quote left open runs
// to the end of the line, and there is no way to put a quote character itself into a word.
std::vector<std::string> ScriptRunner::SplitWords(const std::string &line) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            // Marks a word as begun even if nothing follows, so `""` yields an empty word instead
            // of vanishing.
            in_word = true;
            continue;
        }
        // The carriage return counts as a space so that a script with Windows line ends does not
        // carry it into its last word.
        if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
            if (in_word)
                words.push_back(word);
            word.clear();
            in_word = false;
            continue;
        }
        word.push_back(c);
        in_word = true;
    }
    if (in_word)
        words.push_back(word);
    return words;
}

std::vector<std::string> ScriptRunner::HelpLines() {
    std::vector<std::string> lines = {
        "install [DRIVE]            copy the built programs and their assets into the phone",
        "                           (drive 4, the memory card, unless DRIVE says 0); the",
        "                           weather pictures go to 0:\\ZBin\\Weather\\; example bookmarks",
        "                           into Pelkan's folder while it has none",
        "run PATH                   start a program image (run 4:\\ZBin\\Pelkan.elf)",
        "ipc NAME SUB [TEXT [TEXT2]] send an inter-process message as another application;",
        "                           TEXT2 follows TEXT's terminating NUL; when no running",
        "                           process has the name NAME, says so (and sends it anyway)",
        "wait SECONDS               let the phone run",
        "wait-file PATH REGEX [SECONDS] run until the phone file PATH matches REGEX (ECMAScript),",
        "                           looked at every 10 ms; 60 seconds unless given",
        "trace on|off               print the firmware's side effects as they happen",
        "card on|off|readonly       insert, remove or write-protect the memory card",
        "quota DRIVE BYTES|off      limit a drive's size, so that it can fill up",
        "host NAME ADDR             answer NAME with ADDR before asking any other source",
        "route A:P B:Q              send connections for A:P to B:Q instead",
        "gprs on|off                switch packet data on or off",
        "net-timeout connect|idle SECONDS",
        "                           how long a connection may take to be made (30), or stay",
        "                           silent (120), before the phone drops it",
    };
    // The other groups' lines go between the runner's own and the closing `help` and `quit`. No
    // phone is needed for any of them, so the list can be printed without building one.
    for (std::string &line : ScreenCommandHelpLines())
        lines.push_back(std::move(line));
    for (std::string &line : GuiCommandHelpLines())
        lines.push_back(std::move(line));
    lines.push_back("help                       these lines");
    lines.push_back("quit                       stop");
    return lines;
}

// A `#` starts a comment only outside quotes and at the start of the line or after a space or tab.
// In `wait 1 # pause` the text is cut to its first 7 characters, while `a#b` stays whole, so names
// and expressions may contain the sign.
bool ScriptRunner::RunLine(const std::string &line, std::string &error) {
    std::string text = line;
    size_t hash = std::string::npos;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == '#' && !quoted &&
                 (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t')) {
            hash = i;
            break;
        }
    }
    if (hash != std::string::npos)
        text.resize(hash);
    std::vector<std::string> words = SplitWords(text);
    // Blank lines and lines that are all comment succeed without doing anything.
    if (words.empty())
        return true;
    auto found = commands_.find(words[0]);
    if (found == commands_.end()) {
        error = "unknown command \"" + words[0] + "\" (see phonesim --help)";
        return false;
    }
    return found->second(words, error);
}

bool ScriptRunner::RunScriptLine(int number, const std::string &line, std::string &error) {
    std::string reason;
    place_ = "line " + std::to_string(number) + ": " + line + ": ";
    bool ran = RunLine(line, reason);
    std::string place = std::move(place_);
    // A moved-from string may still hold anything, so it is cleared explicitly; otherwise a later
    // warning outside a script could name an old line.
    place_.clear();
    // A command cut short by a stop request (a closed window) did not fail: the phone stops as
    // `quit` stops it.
    if (ran || phone_.kernel().stop_requested())
        return true;
    error = place + reason;
    return false;
}

bool ScriptRunner::RunScript(std::istream &in, std::string &error) {
    std::string line;
    int number = 0;
    // Both stop conditions are asked before a line is read, so what follows `quit` stays in the
    // stream. Blank and comment lines are counted too, which keeps the numbers equal to those an
    // editor shows.
    while (!quit_ && !phone_.kernel().stop_requested() && std::getline(in, line))
        if (!RunScriptLine(++number, line, error))
            return false;
    return true;
}

void ScriptRunner::Warn(const std::string &text) const {
    std::fprintf(stderr, "phonesim: %s%s\n", place_.c_str(), text.c_str());
}

bool ScriptRunner::Install(const std::vector<std::string> &words, std::string &error) {
    int drive = 4;
    if (words.size() > 2 || (words.size() == 2 && !ParseDrive(words[1], drive))) {
        error = "usage: install [DRIVE]";
        return false;
    }
    if (!DriveIsThere(phone_.files(), drive, error))
        return false;
    fs::path output = BuildOutputFolder();
    std::string zbin = std::to_string(drive) + ":\\ZBin\\";
    int installed = 0;
    // PHONESIM_IMAGES names another folder of images: the ARM ones (scripts/phonesim-arm).
    const char *images = std::getenv("PHONESIM_IMAGES");
    // Only the images can come from the other folder; the assets below are taken from beside the
    // executable in either case. An empty variable counts as unset.
    fs::path image_folder = images != nullptr && *images != '\0' ? fs::path(images) : output;
    for (const char *image : {"Pelkan.elf", "weather.elf"}) {
        fs::path source = image_folder / image;
        // One missing image is passed over, so a build with a single program can be installed;
        // only when neither is found does the command fail.
        if (!fs::exists(source))
            continue;
        if (!phone_.files().CopyIn(source.string(), zbin + image)) {
            error = "cannot copy " + source.string() + " into the phone";
            // The copy itself only says that it failed, so the host's folders are examined
            // afterwards for a reason a person can act on.
            std::string problem = DriveFolderProblem(phone_.options().root, drive);
            if (!problem.empty())
                error += ": " + problem;
            return false;
        }
        ++installed;
    }
    if (installed == 0) {
        error = "no program images in " + image_folder.string();
        return false;
    }
    // Assets: Pelkan's go to its folder on the drive; the weather pictures to the flash, the
    // folder the weather program's settings name until the user names another.
    const std::pair<const char *, std::string> asset_folders[] = {
        {"pelkan", zbin + "Pelkan\\"}, {"weather", "0:\\ZBin\\Weather\\"}};
    for (const auto &[folder, target] : asset_folders) {
        fs::path source = output / "assets" / folder;
        if (fs::is_directory(source) && !CopyFolderIn(phone_.files(), source, target, error))
            return false;
    }
    // The example bookmarks only on a card without bookmarks: those of a person who has used
    // Pelkan, and the examples they deleted or changed, stay as they are.
    const std::string bookmarks = zbin + "Pelkan\\Bookmarks\\";
    fs::path examples = output / "assets" / "bookmarks";
    // The folder's presence is what counts, not its contents: an empty bookmarks folder also keeps
    // the examples out.
    if (fs::is_directory(examples) && !phone_.files().IsFolder(bookmarks, nullptr) &&
        !CopyFolderIn(phone_.files(), examples, bookmarks, error))
        return false;
    phone_.trace().Add("phone", "installed into " + zbin);
    return true;
}

// A message consists of two names, an optional payload and a record that points to them. All of
// these go into `kept_` and are not removed here.
bool ScriptRunner::Ipc(const std::vector<std::string> &words, std::string &error) {
    long submessage = 0;
    if (words.size() < 3 || words.size() > 5 || !ParseNumber(words[2], submessage)) {
        error = "usage: ipc NAME SUB [TEXT [TEXT2]]";
        return false;
    }
    // What the program is handed lives where it can read it, as long as the phone runs.
    auto keep = [this](const std::string &text) {
        // Adding to the end of a deque does not move the elements already there, so texts kept
        // earlier stay in place while later ones are added.
        kept_.push_back(ProgramBytes::TextOf(text));
        return kept_.back().chars();
    };
    char *name_to = keep(words[1]);
    char *name_from = keep("phonesim");
    void *data = nullptr;
    if (words.size() >= 4) {
        // With TEXT `ab` and TEXT2 `cd` the payload is a, b, NUL, c, d. An empty TEXT still gives
        // a payload with its NUL, whereas leaving TEXT out leaves the pointer null.
        std::string payload = words[3];
        payload.push_back('\0');
        if (words.size() == 5)
            payload += words[4];
        data = keep(payload);
    }
    ProgramBytes record(sizeof(IPC_REQ));
    IPC_REQ request{name_to, name_from, data};
    std::memcpy(record.get(), &request, sizeof request);
    // The record goes in last, and the send below takes its address from the end of the deque, so
    // nothing else may be kept between the two.
    kept_.push_back(std::move(record));
    phone_.trace().Add("ipc", "to " + words[1] + " sub " + std::to_string(submessage));
    // Sent all the same, as the firmware would; but a misspelt name is worth a word.
    if (!ProcessNamed(phone_.kernel(), words[1]))
        Warn("no running process is named \"" + words[1] + "\" (sent all the same)");
    phone_.kernel().SendMessage(MMI_TASK_ID, MSG_IPC, static_cast<int>(submessage),
                                kept_.back().get(), nullptr);
    phone_.kernel().RunUntilIdle();
    return true;
}

bool ScriptRunner::WaitFile(const std::vector<std::string> &words, std::string &error) {
    double seconds = 60;
    if (words.size() < 3 || words.size() > 4 ||
        (words.size() == 4 && !ParseSeconds(words[3], seconds))) {
        error = "usage: wait-file PATH REGEX [SECONDS]";
        return false;
    }
    std::regex pattern;
    try {
        // The expression is compiled before any waiting, so a faulty one fails at once and not
        // after the whole time has passed.
        pattern = std::regex(words[2], std::regex::ECMAScript);
    } catch (const std::regex_error &failure) {
        error = std::string("not a regular expression: ") + failure.what();
        return false;
    }
    const std::string &path = words[1];
    // The expression is matched again only when the text changed: reading a file is cheap, a
    // search through a long queue file is not.
    std::optional<std::string> last_text;
    bool last_result = false;
    auto matches = [&] {
        phone_.files().WriteBehind();
        std::string host = phone_.files().HostPath(path);
        std::ifstream in(host, std::ios::binary);
        // A file that is not there yet is simply no match, so the wait may begin before a program
        // creates it.
        if (host.empty() || !in)
            return false;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // No text has been seen at first, which differs even from an empty one, so the first look
        // at a file does search it.
        if (last_text != text) {
            last_result = std::regex_search(text, pattern);
            last_text = std::move(text);
        }
        return last_result;
    };
    // The file is looked at every few milliseconds of real time, not after every unit of work,
    // and whenever the phone rests, before it waits.
    auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    uint64_t looked_rest = phone_.kernel().rests();
    ClockReadLimit limit(phone_.kernel());
    // Asked before every unit of work: the kind of clock, which never changes, is asked once.
    const bool virtual_clock = phone_.clock().IsVirtual();
    // The cheap tests come first. On a real clock, while work runs, only every 16th call gets to
    // read the clock, and the file is read only if 10 ms have passed since the last look. A rest
    // since then skips both limits. A virtual clock skips them too, as real milliseconds say
    // nothing about its time.
    auto condition = [&] {
        bool rested = phone_.kernel().rests() != looked_rest;
        if (!virtual_clock && !rested && !limit.MayReadClock())
            return false;
        auto now = std::chrono::steady_clock::now();
        if (!virtual_clock && !rested && now - last < std::chrono::milliseconds(10))
            return false;
        // Both marks move only when the file is really looked at, so calls that were turned away
        // do not put off the next look.
        last = now;
        looked_rest = phone_.kernel().rests();
        return matches();
    };
    // Adding a half rounds to the nearest tick: 2.4 ticks become 2, and 2.6 become 3.
    uint64_t ticks = static_cast<uint64_t>(seconds * kTicksPerSecond + 0.5);
    // The condition may have declined to look just before the deadline, so the file is read once
    // more before the wait is called a failure.
    if (phone_.kernel().RunUntilCondition(condition, phone_.clock().Now() + ticks) || matches())
        return true;
    error = "no match in " + path + " within " +
            SecondsText(words.size() == 4 ? words[3] : "60", seconds);
    return false;
}

bool ScriptRunner::Wait(const std::vector<std::string> &words, std::string &error) {
    double seconds = 0;
    if (words.size() != 2 || !ParseSeconds(words[1], seconds)) {
        error = "usage: wait SECONDS";
        return false;
    }
    // The same rounding as in `wait-file`. The deadline counts from the present reading, so `wait
    // 0` sets it at the present moment.
    uint64_t ticks = static_cast<uint64_t>(seconds * kTicksPerSecond + 0.5);
    phone_.kernel().RunUntil(phone_.clock().Now() + ticks);
    return true;
}

} // namespace phone
