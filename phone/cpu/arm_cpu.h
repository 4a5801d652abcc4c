// The phone's ARM CPU, emulated by unicorn: runs the code of ARM program images (ARMv5TE, ARM
// state and Thumb) in the phone built with the device's ABI, where the phone's addresses are 32
// bits wide. The CPU sees memory at the phone's own addresses, but only three kinds of it: an
// image's segments and the program stack, mapped when they are made, and the arena of the
// firmware's memory for programs (phone/memory), mapped once; any other access is a fault. A
// software interrupt is a firmware service: the service function of that number runs with the
// program's arguments, and may call program code again (nested runs). A fault stops the run and is
// reported with the image, the address, the nearest symbol and its kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct uc_struct;
struct uc_context;

namespace phone {

struct GuestSymbol {
    uint32_t address;
    uint32_t size;
    std::string name;
};

// A loaded ARM image as the CPU knows it: [begin, end) holds its segments.
struct GuestImage {
    uintptr_t begin = 0;
    uintptr_t end = 0;
    std::string path;
    std::vector<GuestSymbol> symbols; // sorted by address
    bool faulted = false;
    // "name+0x1c" for the function that holds `address`, or the image offset when none does.
    std::string SymbolAt(uintptr_t address) const;
};

class ArmCpu {
  public:
    // The process's one CPU, made on first use.
    static ArmCpu &Get();
    ~ArmCpu();
    ArmCpu(const ArmCpu &) = delete;
    ArmCpu &operator=(const ArmCpu &) = delete;

    // What runs the images: the instruction set and the emulator, for logs.
    static std::string Description();

    // Makes the image's memory (page-aligned, already holding its segments) the CPU's.
    void AddImage(GuestImage image);
    // Takes the image's memory away from the CPU (the caller frees it).
    void RemoveImage(uintptr_t begin);
    GuestImage *ImageAt(uintptr_t address);
    bool IsCode(uintptr_t address);

    // Runs the guest function at `address` with `count` argument words until it returns to the
    // phone; its r0. A fault returns 0, marks the image faulted and reports it; a faulted image's
    // code does not run again.
    uint32_t Run(uintptr_t address, const uint32_t *words, size_t count);

    // Told of every fault once: the image and the message.
    using FaultHandler = std::function<void(GuestImage &image, const std::string &message)>;
    void SetFaultHandler(FaultHandler handler) { fault_handler_ = std::move(handler); }

    // The guest address that calls the firmware service whose phone function is at `address`
    // (a function address a program is given), or `address` itself when it is none.
    uint32_t GuestAddressOf(uintptr_t address) const;

    // From a service the running guest called: stops the run with a fault of `kind` at the data
    // address; false when no guest code runs.
    bool StopRunWithFault(const std::string &kind, uintptr_t address);
    // Whether program code may touch `address`: an image, the program stack, the arena (null
    // passes: it is no record).
    bool Sees(uintptr_t address);
    // Reports the program of the code at `address` as faulted: the firmware was to hand it the
    // record at `record`, which it cannot see. Its code does not run again.
    void Refuse(uintptr_t address, uintptr_t record);

    // How many times the phone ran guest code, and how many services the guest called.
    uint64_t runs() const { return runs_; }
    uint64_t service_calls() const { return service_calls_; }

  private:
    ArmCpu();
    struct Frame {
        GuestImage *image;
        uintptr_t entry;
    };
    struct Fault {
        std::string kind;
        uintptr_t data_address = 0;
        bool has_data_address = false;
        // Where the program's code was, when that is not the pc: a service's caller.
        uintptr_t code_address = 0;
    };
    static void OnInterrupt(uc_struct *engine, uint32_t number, void *self);
    static bool OnUnmapped(uc_struct *engine, int type, uint64_t address, int size, int64_t value,
                           void *self);
    void OnService(uint32_t number);
    void StopWith(Fault fault);
    void UpdateSpan();
    void Report(GuestImage *image, uintptr_t pc, const Fault &fault);

    uc_struct *engine_ = nullptr;
    std::vector<GuestImage> images_;
    // The program stack with a guard below it, the firmware's entries (one `svc` per service),
    // and the address a run returns to.
    uintptr_t stack_guard_ = 0;
    uintptr_t stack_bottom_ = 0;
    uintptr_t stack_top_ = 0;
    uintptr_t entries_ = 0;
    uintptr_t return_address_ = 0;
    std::vector<uint32_t> service_numbers_; // entry i calls service_numbers_[i]
    std::vector<Frame> frames_;
    std::vector<uc_context *> contexts_;
    std::unique_ptr<Fault> pending_fault_;
    FaultHandler fault_handler_;
    uint64_t runs_ = 0;
    uint64_t service_calls_ = 0;
};

} // namespace phone
