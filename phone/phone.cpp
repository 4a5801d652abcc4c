#include "phone/phone.h"

#include "phone/cpu/program_call.h"
#include "phone/net/real_network.h"
#include "phone/net/scripted_network.h"
#include "phone/services/current_phone.h"

#include <algorithm>

namespace phone {

namespace {
std::unique_ptr<Clock> MakeClock(ClockKind kind) {
    if (kind == ClockKind::Virtual)
        return std::make_unique<VirtualClock>();
    return std::make_unique<RealClock>();
}

std::unique_ptr<Network> MakeNetwork(const PhoneOptions &options, Kernel &kernel, Trace &trace) {
    std::unique_ptr<Network> network;
    if (options.net == NetKind::Scripted)
        network = std::make_unique<ScriptedNetwork>(kernel, trace);
    else
        network = std::make_unique<RealNetwork>(kernel, trace, options.net == NetKind::Local,
                                                options.hosts_file);
    auto ticks = [](double seconds) {
        return static_cast<uint64_t>(std::max(seconds, 0.0) * kTicksPerSecond + 0.5);
    };
    network->SetTimeouts(ticks(options.net_connect_timeout_seconds),
                         ticks(options.net_idle_timeout_seconds));
    return network;
}
} // namespace

Phone::Phone(PhoneOptions options)
    : options_(std::move(options)), clock_(MakeClock(options_.clock)), kernel_(*clock_),
      files_(options_.root, trace_, kernel_), loader_(files_, kernel_, trace_),
      screen_(options_.screen_width, options_.screen_height, files_), display_(screen_),
      guis_(trace_) {
    ServePhone(*this);
    network_ = MakeNetwork(options_, kernel_, trace_);
    gui_controller_ = std::make_unique<GuiController>(kernel_, guis_, display_, trace_);
    // A new phone has the folders every phone has: programs live in ZBin, settings in ZBin\etc.
    for (const char *folder : {"0:\\ZBin", "0:\\ZBin\\etc", "4:\\ZBin", "4:\\ZBin\\etc"}) {
        unsigned err = 0;
        files_.MakeFolder(folder, &err);
    }
    // The phone's own applications: the idle screen first, at the bottom of the process queue.
    apps_ = std::make_unique<PhoneApps>(kernel_, files_, trace_, state_, screen_, *gui_controller_);
}

Phone::~Phone() {
    kernel_.Shutdown();
    loader_.UnloadAll();
    StopServingPhone(*this);
}

bool Phone::Run(const std::string &path, std::string &error) {
    ImageLoader::Entry entry = loader_.Load(path, error);
    if (entry == nullptr)
        return false;
    trace_.Add("process", "run " + path);
    // The loader calls the entry as the interface task would, in order with queued work.
    kernel_.PostToInterface([entry] { CallProgram(entry); });
    return true;
}

} // namespace phone
