// One phone: its clock, kernel, file system, program loader and trace. The firmware services are
// free functions, so they reach the phone that is running through Phone::Current().
#pragma once

#include "phone/fs/file_system.h"
#include "phone/kernel/clock.h"
#include "phone/kernel/kernel.h"
#include "phone/kernel/trace.h"
#include "phone/loader/image_loader.h"

#include <memory>
#include <string>

namespace phone {

enum class ClockKind { Real, Virtual };

struct PhoneOptions {
    std::string root = "./phone";
    ClockKind clock = ClockKind::Real;
    int screen_width = 240;
    int screen_height = 320;
};

class Phone {
  public:
    explicit Phone(PhoneOptions options);
    ~Phone();
    Phone(const Phone &) = delete;
    Phone &operator=(const Phone &) = delete;

    // The phone the services act on; null when none exists.
    static Phone *Current() { return current_; }

    const PhoneOptions &options() const { return options_; }
    Clock &clock() { return *clock_; }
    Kernel &kernel() { return kernel_; }
    FileSystem &files() { return files_; }
    ImageLoader &loader() { return loader_; }
    Trace &trace() { return trace_; }

    // Loads a program image from the phone's drives and calls its entry in the interface task.
    // Returns false with the reason when the image cannot be loaded.
    bool Run(const std::string &path, std::string &error);

  private:
    static Phone *current_;
    PhoneOptions options_;
    std::unique_ptr<Clock> clock_;
    Trace trace_;
    Kernel kernel_;
    FileSystem files_;
    ImageLoader loader_;
};

// The running phone, for service implementations; aborts when there is none, since a program
// calling a service without a phone is a fault of the test or tool that set it up.
Phone &CurrentPhone();

} // namespace phone
