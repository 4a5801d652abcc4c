// One phone: its clock, kernel, file system, network, screen, GUIs, its own applications, the
// program loader and the trace, each handed the parts it works with. The firmware services
// (phone/services/) reach the phone they act on through phone/services/current_phone.h.
#pragma once

#include "phone/apps/phone_apps.h"
#include "phone/apps/phone_state.h"
#include "phone/fs/file_system.h"
#include "phone/gui/display.h"
#include "phone/gui/gui_controller.h"
#include "phone/gui/gui_stack.h"
#include "phone/kernel/clock.h"
#include "phone/kernel/kernel.h"
#include "phone/kernel/trace.h"
#include "phone/loader/image_loader.h"
#include "phone/net/network.h"
#include "phone/screen/screen.h"

#include <memory>
#include <string>

namespace phone {

enum class ClockKind { Real, Virtual };
// Real: sockets go where they are sent and names go to the system resolver. Local: real sockets,
// but only to 127.0.0.0/8 (after the address map), and names only from the host table and the
// hosts file. Scripted: the test drives every byte and event (phone/net/scripted_network.h).
enum class NetKind { Real, Local, Scripted };

struct PhoneOptions {
    std::string root = "./phone";
    ClockKind clock = ClockKind::Real;
    int screen_width = 240;
    int screen_height = 320;
    NetKind net = NetKind::Local;
    double net_connect_timeout_seconds = 30; // a connection not made by then ends with 143
    double net_idle_timeout_seconds = 120;   // nor one on which nothing moved for that long
    std::string hosts_file = "/etc/hosts";   // the local network's only source besides the table
};

class Phone {
  public:
    explicit Phone(PhoneOptions options);
    ~Phone();
    Phone(const Phone &) = delete;
    Phone &operator=(const Phone &) = delete;

    const PhoneOptions &options() const { return options_; }
    Clock &clock() { return *clock_; }
    Kernel &kernel() { return kernel_; }
    FileSystem &files() { return files_; }
    ImageLoader &loader() { return loader_; }
    Trace &trace() { return trace_; }
    PhoneState &state() { return state_; }
    Screen &screen() { return screen_; }
    // What the screen shows; its text dump is the `screen` command's.
    Display &display() { return display_; }
    GuiStack &guis() { return guis_; }
    GuiController &gui_controller() { return *gui_controller_; }
    PhoneApps &apps() { return *apps_; }
    Network &network() { return *network_; }

    // Loads a program image from the phone's drives and calls its entry in the interface task.
    // Returns false with the reason when the image cannot be loaded.
    bool Run(const std::string &path, std::string &error);

  private:
    PhoneOptions options_;
    std::unique_ptr<Clock> clock_;
    Trace trace_;
    Kernel kernel_;
    FileSystem files_;
    ImageLoader loader_;
    std::unique_ptr<Network> network_;
    PhoneState state_;
    Screen screen_;
    Display display_;
    GuiStack guis_;
    std::unique_ptr<GuiController> gui_controller_;
    // Last: its processes and GUIs go before the screen and the stack they live in.
    std::unique_ptr<PhoneApps> apps_;
};

} // namespace phone
