/*
 * Runs ARM programs in a unicorn engine that sees the host's memory at the host's own addresses.
 * Run starts a program function; when the program calls a firmware entry, the svc there reaches
 * OnInterrupt and then OnService, which calls the host function and puts its result in R0. That
 * function may call Run again, so frames_ and contexts_ keep one level for each active run. Faults
 * found on the way wait in pending_fault_ until Run hands them to Report, which marks the image as
 * faulted, and Run does not start a faulted image again.
 */
#include "phone/cpu/arm_cpu.h"

#include "phone/cpu/program_call.h"
#include "phone/cpu/service_call.h"
#include "phone/memory/program_memory.h"

#include <unicorn/unicorn.h>

#include <sys/mman.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace phone {

GuestCodeSpan guest_code_span;

namespace {

constexpr uintptr_t kPage = 4096;
// A task's stack on the phone is small; a program that needs more than this has a fault.
constexpr size_t kStackBytes = 512 * 1024;
// An access that lands in this many bytes below the stack is reported as a stack overflow.
constexpr size_t kGuardBytes = 64 * 1024;
// The low 24 bits carry the service number: service 0x27 becomes 0xEF000027.
constexpr uint32_t kArmSvc = 0xEF000000u;
constexpr uint32_t kArmReturn = 0xE12FFF1Eu; // bx lr
// The CPU's exceptions as unicorn numbers them for ARM.
constexpr uint32_t kExceptionUndefined = 1;
constexpr uint32_t kExceptionSoftwareInterrupt = 2;
constexpr uint32_t kExceptionPrefetchAbort = 3;
constexpr uint32_t kExceptionDataAbort = 4;
constexpr uint32_t kExceptionBreakpoint = 7;
// The firmware's fault, found before the program touches the record: it stops the program all the
// same, since the program cannot go on without it.
constexpr const char *kUnseenRecord = "the firmware handed a record outside the program's memory";

// Rounds up to a whole page: 4097 becomes 8192, while 4096 stays as it is.
uintptr_t PageUp(uintptr_t address) {
    return (address + kPage - 1) & ~(kPage - 1);
}

// For failures of the engine itself, which throw. Faults of a program go through Fault and Report
// instead.
void Check(uc_err err, const char *what) {
    if (err != UC_ERR_OK)
        throw std::runtime_error(std::string("the ARM CPU cannot ") + what + ": " +
                                 uc_strerror(err));
}

std::string Hex(uintptr_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIxPTR, value);
    return text;
}

} // namespace

// The symbols must be sorted by address, which are offsets into the image. The last symbol at or
// below the offset is the candidate: one at 0x100 with size 0x20 names offset 0x110 as its name
// "+0x10", but 0x120 is past its end and is given as an image offset. A symbol of size 0 matches
// its first byte only.
std::string GuestImage::SymbolAt(uintptr_t address) const {
    uint32_t offset = static_cast<uint32_t>(address - begin);
    auto after = std::upper_bound(
        symbols.begin(), symbols.end(), offset,
        [](uint32_t value, const GuestSymbol &symbol) { return value < symbol.address; });
    char text[32];
    if (after != symbols.begin()) {
        const GuestSymbol &symbol = *(after - 1);
        if (offset < symbol.address + std::max<uint32_t>(symbol.size, 1)) {
            std::snprintf(text, sizeof text, "+0x%x", offset - symbol.address);
            return symbol.name + text;
        }
    }
    std::snprintf(text, sizeof text, "image offset 0x%x", offset);
    return text;
}

ArmCpu &ArmCpu::Get() {
    static ArmCpu cpu;
    return cpu;
}

std::string ArmCpu::Description() {
    unsigned major = 0, minor = 0;
    uc_version(&major, &minor);
    return "ARMv5TE, ARM and Thumb state (unicorn's ARM926 model), on unicorn " +
           std::to_string(major) + "." + std::to_string(minor) + " (built against " +
           std::to_string(UC_VERSION_MAJOR) + "." + std::to_string(UC_VERSION_MINOR) + "." +
           std::to_string(UC_VERSION_PATCH) + ")";
}

// Each block is mapped for the CPU at its host address, so a pointer means the same to the
// firmware and to a program and can be passed in a register unchanged.
ArmCpu::ArmCpu() {
    Check(uc_open(UC_ARCH_ARM, UC_MODE_ARM, &engine_), "start");
    Check(uc_ctl_set_cpu_model(engine_, UC_CPU_ARM_926), "be an ARM926");
    // The firmware's memory that programs see, at its own addresses, once: the rest of the
    // phone's memory is not there for the CPU at all.
    Arena &arena = ProgramArena();
    Check(uc_mem_map_ptr(engine_, arena.begin(), arena.capacity(), UC_PROT_READ | UC_PROT_WRITE,
                         reinterpret_cast<void *>(arena.begin())),
          "map the firmware's memory for programs");
    // The stack, above a guard that is mapped neither here nor in the CPU.
    size_t total = kGuardBytes + kStackBytes;
    // The guard and the stack are reserved in one piece without access, then only the upper part
    // is opened. The guard's addresses stay taken, so no later mapping can land directly below the
    // stack.
    void *memory =
        mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED)
        throw std::runtime_error("no memory for the program stack");
    stack_guard_ = reinterpret_cast<uintptr_t>(memory);
    stack_bottom_ = stack_guard_ + kGuardBytes;
    stack_top_ = stack_bottom_ + kStackBytes;
    mprotect(reinterpret_cast<void *>(stack_bottom_), kStackBytes, PROT_READ | PROT_WRITE);
    Check(uc_mem_map_ptr(engine_, stack_bottom_, kStackBytes, UC_PROT_READ | UC_PROT_WRITE,
                         reinterpret_cast<void *>(stack_bottom_)),
          "map the stack");
    // The firmware's entries: a run's return address first, then `svc N; bx lr` per service.
    size_t entries_bytes = PageUp(8 * (kServiceCount + 1));
    memory =
        mmap(nullptr, entries_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::runtime_error("no memory for the firmware entries");
    entries_ = reinterpret_cast<uintptr_t>(memory);
    auto *words = static_cast<uint32_t *>(memory);
    words[0] = kArmReturn;
    words[1] = kArmReturn;
    // Run uses this address both as the link register and as the place where emulation ends, so a
    // function's ordinary return finishes the run.
    return_address_ = entries_;
    // Two words for each service, after the first pair. The service at index i starts at entries_
    // + 8 * (i + 1), so index 0 is at +8; GuestAddressOf relies on the same arithmetic.
    for (size_t i = 0; i < kServiceCount; ++i) {
        words[2 + 2 * i] = kArmSvc | kServiceTable[i].number;
        words[3 + 2 * i] = kArmReturn;
        service_numbers_.push_back(kServiceTable[i].number);
    }
    // Filled in while writable, then closed to writes for the host; the CPU may read and execute
    // the entries but not write them.
    mprotect(memory, entries_bytes, PROT_READ);
    Check(uc_mem_map_ptr(engine_, entries_, entries_bytes, UC_PROT_READ | UC_PROT_EXEC, memory),
          "map the firmware entries");
    uc_hook hook;
    // The range 1 to 0, with its begin above its end, makes unicorn apply the hook to every
    // address.
    Check(uc_hook_add(engine_, &hook, UC_HOOK_INTR, reinterpret_cast<void *>(&ArmCpu::OnInterrupt),
                      this, 1, 0),
          "watch interrupts");
    Check(uc_hook_add(engine_, &hook, UC_HOOK_MEM_UNMAPPED,
                      reinterpret_cast<void *>(&ArmCpu::OnUnmapped), this, 1, 0),
          "watch memory");
    UpdateSpan();
}

ArmCpu::~ArmCpu() {
    for (uc_context *context : contexts_)
        uc_context_free(context);
    uc_close(engine_);
    guest_code_span = GuestCodeSpan{};
}

// Computes the span anew from the entries and all images, so it must follow each change of
// images_. It runs from the lowest begin to the highest end and covers the gaps between images
// too, so an address inside it is not necessarily code.
void ArmCpu::UpdateSpan() {
    GuestCodeSpan span;
    span.low = entries_;
    span.high = entries_ + PageUp(8 * (kServiceCount + 1));
    for (const GuestImage &image : images_) {
        span.low = std::min(span.low, image.begin);
        span.high = std::max(span.high, image.end);
    }
    guest_code_span = span;
}

// The CPU works directly on the image's host memory, so that memory has to stay valid until
// RemoveImage. Unicorn maps whole pages only: begin and the length must be multiples of 4096.
void ArmCpu::AddImage(GuestImage image) {
    Check(uc_mem_map_ptr(engine_, image.begin, image.end - image.begin, UC_PROT_ALL,
                         reinterpret_cast<void *>(image.begin)),
          "map the image");
    images_.push_back(std::move(image));
    UpdateSpan();
}

// Takes exactly the begin address given to AddImage; any other address changes nothing.
void ArmCpu::RemoveImage(uintptr_t begin) {
    auto found = std::find_if(images_.begin(), images_.end(),
                              [begin](const GuestImage &image) { return image.begin == begin; });
    if (found == images_.end())
        return;
    uc_mem_unmap(engine_, found->begin, found->end - found->begin);
    images_.erase(found);
    UpdateSpan();
}

// The end address is not part of an image. Null means that no image holds the address.
GuestImage *ArmCpu::ImageAt(uintptr_t address) {
    for (GuestImage &image : images_)
        if (address >= image.begin && address < image.end)
            return &image;
    return nullptr;
}

bool ArmCpu::IsCode(uintptr_t address) {
    // Bit 0 of a code address marks Thumb state and is not part of the location.
    address &= ~uintptr_t{1};
    if (address >= entries_ && address < entries_ + 8 * (kServiceCount + 1))
        return true;
    return ImageAt(address) != nullptr;
}

// Turns the host address of a firmware function into the entry a program can call: the function at
// index 2 becomes entries_ + 24. Other values pass through unchanged, so it can be applied to
// every argument and result.
uint32_t ArmCpu::GuestAddressOf(uintptr_t address) const {
    for (size_t i = 0; i < kServiceCount; ++i)
        if (kServiceTable[i].address == address)
            return static_cast<uint32_t>(entries_ + 8 * (i + 1));
    return static_cast<uint32_t>(address);
}

// Runs a function until it returns and gives its R0, or 0 when its image has faulted before or a
// fault ends this run. The first four words go into registers, the rest onto the stack. Bit 0 of
// the address is cleared only for the lookup, since unicorn needs it to start in Thumb state.
uint32_t ArmCpu::Run(uintptr_t address, const uint32_t *words, size_t count) {
    GuestImage *image = ImageAt(address & ~uintptr_t{1});
    if (image != nullptr && image->faulted)
        return 0;
    ++runs_;
    bool nested = !frames_.empty();
    if (nested) {
        // One context for each level of nesting, allocated when that depth is first reached and
        // then reused. With one outer run active, its registers go into contexts_[0].
        if (contexts_.size() < frames_.size()) {
            uc_context *context = nullptr;
            Check(uc_context_alloc(engine_, &context), "keep a context");
            contexts_.push_back(context);
        }
        Check(uc_context_save(engine_, contexts_[frames_.size() - 1]), "save its context");
    }
    uint32_t sp = static_cast<uint32_t>(stack_top_);
    if (nested) {
        // A nested run works below the interrupted program's stack pointer, so the words that
        // program still needs are kept. The ARM calling convention wants SP to be a multiple of 8
        // at a call.
        uc_reg_read(engine_, UC_ARM_REG_SP, &sp);
        sp &= ~7u;
    }
    // Arguments past the fourth go on the stack, the fifth lowest.
    size_t on_stack = count > 4 ? count - 4 : 0;
    // Rounded up to keep that alignment: seven arguments leave three for the stack, 12 bytes,
    // which take 16.
    sp -= static_cast<uint32_t>(((on_stack * 4) + 7) & ~size_t{7});
    // No register has been written yet, so there is nothing to restore. In a nested call the
    // pending fault stops the outer run, which then reports it.
    if (sp < stack_bottom_ + 256) {
        StopWith(Fault{"stack overflow", 0, false});
        return 0;
    }
    for (size_t i = 0; i < on_stack; ++i)
        reinterpret_cast<uint32_t *>(static_cast<uintptr_t>(sp))[i] = GuestAddressOf(words[4 + i]);
    int registers[] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3};
    for (size_t i = 0; i < 4; ++i) {
        // Registers without an argument are set to 0, so nothing left from an earlier run shows in
        // them.
        uint32_t value = i < count ? GuestAddressOf(words[i]) : 0;
        uc_reg_write(engine_, registers[i], &value);
    }
    uint32_t lr = static_cast<uint32_t>(return_address_);
    uc_reg_write(engine_, UC_ARM_REG_SP, &sp);
    uc_reg_write(engine_, UC_ARM_REG_LR, &lr);
    frames_.push_back(Frame{image, address});
    uc_err err = uc_emu_start(engine_, address, return_address_, 0, 0);
    // PC and R0 are read before the outer context is restored, which overwrites both.
    uint32_t pc = 0;
    uc_reg_read(engine_, UC_ARM_REG_PC, &pc);
    uint32_t result = 0;
    uc_reg_read(engine_, UC_ARM_REG_R0, &result);
    frames_.pop_back();
    // Moved out, which leaves pending_fault_ null, so an outer run does not take this fault for
    // its own.
    std::unique_ptr<Fault> fault = std::move(pending_fault_);
    // Unicorn's error code serves only when no hook recorded a fault; a hook's record can also
    // name the address that was touched.
    if (err != UC_ERR_OK && fault == nullptr) {
        fault = std::make_unique<Fault>();
        switch (err) {
        case UC_ERR_INSN_INVALID:
            fault->kind = "undefined instruction";
            break;
        case UC_ERR_READ_UNMAPPED:
        case UC_ERR_WRITE_UNMAPPED:
        case UC_ERR_READ_PROT:
        case UC_ERR_WRITE_PROT:
            fault->kind = "access outside the program's memory";
            break;
        case UC_ERR_FETCH_UNMAPPED:
        case UC_ERR_FETCH_PROT:
            fault->kind = "a jump outside the program's code";
            break;
        case UC_ERR_READ_UNALIGNED:
        case UC_ERR_WRITE_UNALIGNED:
        case UC_ERR_FETCH_UNALIGNED:
            fault->kind = "unaligned access";
            break;
        default:
            fault->kind = std::string("CPU error (") + uc_strerror(err) + ")";
            break;
        }
    }
    // Done after a fault too, because the firmware function that made the nested call still
    // returns through the outer run. The frame is already popped, so the index is the one used for
    // saving.
    if (nested)
        Check(uc_context_restore(engine_, contexts_[frames_.size() - 1]), "restore its context");
    if (fault != nullptr) {
        // A fault raised inside a service brings the program's own address, as the PC then points
        // into the firmware's entries.
        if (fault->code_address != 0)
            pc = static_cast<uint32_t>(fault->code_address);
        // The image that holds the PC is blamed, which can differ from the one the run began in
        // when a program jumps from one image to another.
        GuestImage *at = ImageAt(pc);
        Report(at != nullptr ? at : image, pc, *fault);
        // The code that called into the faulted image (through a service) stops as well when it
        // is the same program.
        if (nested && frames_.back().image != nullptr && frames_.back().image->faulted)
            uc_emu_stop(engine_);
        return 0;
    }
    return result;
}

void ArmCpu::Report(GuestImage *image, uintptr_t pc, const Fault &fault) {
    if (image == nullptr) {
        // A fault in the firmware's entries or outside every image: the image of the run.
        for (auto it = frames_.rbegin(); it != frames_.rend() && image == nullptr; ++it)
            image = it->image;
    }
    std::string where = Hex(pc);
    if (image != nullptr && pc >= image->begin && pc < image->end)
        where += " (" + image->SymbolAt(pc) + ")";
    std::string message = fault.kind + " at " + where;
    if (fault.has_data_address)
        message += ", address " + Hex(fault.data_address);
    if (image == nullptr)
        return;
    // The handler hears of an image's first fault only. The flag is set before the call, so a
    // handler that tries to run the same image again gets 0 from Run.
    bool first = !image->faulted;
    image->faulted = true;
    if (first && fault_handler_)
        fault_handler_(*image, image->path + ": " + message);
}

// The first fault is kept, since later ones may only follow from it. Stopping the engine is not an
// error to unicorn, so the reason has to travel in pending_fault_.
void ArmCpu::StopWith(Fault fault) {
    if (pending_fault_ == nullptr)
        pending_fault_ = std::make_unique<Fault>(std::move(fault));
    uc_emu_stop(engine_);
}

void ArmCpu::OnInterrupt(uc_struct *engine, uint32_t number, void *self) {
    auto *cpu = static_cast<ArmCpu *>(self);
    switch (number) {
    case kExceptionSoftwareInterrupt: {
        uint32_t pc = 0, cpsr = 0;
        uc_reg_read(engine, UC_ARM_REG_PC, &pc);
        uc_reg_read(engine, UC_ARM_REG_CPSR, &cpsr);
        uint32_t service;
        // The PC is already past the svc, so the instruction is 2 bytes back in Thumb state and 4
        // in ARM state. Bit 5 of CPSR tells which. An ARM word 0xEF0081FB gives service 0x81FB; a
        // Thumb svc can reach only 0 to 255.
        if (cpsr & 0x20) // Thumb: svc #imm8
            service = *reinterpret_cast<const uint16_t *>(static_cast<uintptr_t>(pc - 2)) & 0xFF;
        else
            service =
                *reinterpret_cast<const uint32_t *>(static_cast<uintptr_t>(pc - 4)) & 0xFFFFFF;
        cpu->OnService(service);
        return;
    }
    case kExceptionUndefined:
        cpu->StopWith(Fault{"undefined instruction", 0, false});
        return;
    case kExceptionPrefetchAbort:
        cpu->StopWith(Fault{"a jump outside the program's code", 0, false});
        return;
    case kExceptionDataAbort:
        cpu->StopWith(Fault{"access outside the program's memory", 0, false});
        return;
    case kExceptionBreakpoint:
        cpu->StopWith(Fault{"breakpoint", 0, false});
        return;
    default:
        cpu->StopWith(Fault{"CPU exception " + std::to_string(number), 0, false});
        return;
    }
}

void ArmCpu::OnService(uint32_t number) {
    ++service_calls_;
    const ServiceEntry *entry = nullptr;
    // A binary search, so kServiceTable must stay sorted by number. It gives the first entry not
    // below the number, which still has to be compared for equality.
    auto found = std::lower_bound(
        kServiceTable, kServiceTable + kServiceCount, number,
        [](const ServiceEntry &candidate, uint32_t value) { return candidate.number < value; });
    if (found != kServiceTable + kServiceCount && found->number == number)
        entry = found;
    if (entry == nullptr) {
        char text[48];
        std::snprintf(text, sizeof text, "call of unknown service 0x%X", number);
        StopWith(Fault{text, 0, false});
        return;
    }
    // Laid out as the ARM calling convention passes arguments: R0 to R3, then the words from SP
    // upwards. The full count is read whatever the service takes, which is why words beyond the
    // stack have to become 0 and not be read.
    uint32_t words[kServiceWords];
    int registers[] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3, UC_ARM_REG_SP};
    uint32_t values[5];
    void *pointers[5] = {&values[0], &values[1], &values[2], &values[3], &values[4]};
    uc_reg_read_batch(engine_, registers, pointers, 5);
    std::memcpy(words, values, 4 * sizeof(uint32_t));
    // Words from the stack, which is the CPU's own memory; past its top there are none.
    uint32_t sp = values[4];
    for (size_t i = 0; i < kServiceWords - 4; ++i) {
        uint32_t at = sp + 4 * i;
        words[4 + i] = (at >= stack_bottom_ && at + 4 <= stack_top_)
                           ? *reinterpret_cast<const uint32_t *>(static_cast<uintptr_t>(at))
                           : 0;
    }
    // The service may call back into a program through Run. Run restores the registers before it
    // returns, so R0 is written only after this call.
    uint32_t result = entry->invoke(words);
    // A firmware function's address reaches the program as its entry.
    if (number >= 0x8000)
        result = GuestAddressOf(result);
    uc_reg_write(engine_, UC_ARM_REG_R0, &result);
    // A nested run may have marked the calling image as faulted in the meantime; the engine then
    // stops instead of going on with its code.
    if (!frames_.empty() && frames_.back().image != nullptr && frames_.back().image->faulted)
        uc_emu_stop(engine_);
}

// Records what was touched and returns false, which tells unicorn that the memory was not supplied
// and ends the run with an error. Run then prefers the fault recorded here. A fetch is tested
// first, so a jump into the guard is reported as a jump and not as a stack overflow.
bool ArmCpu::OnUnmapped(uc_struct *, int type, uint64_t address64, int, int64_t, void *self) {
    auto *cpu = static_cast<ArmCpu *>(self);
    auto address = static_cast<uintptr_t>(address64);
    if (type == UC_MEM_FETCH_UNMAPPED) {
        cpu->pending_fault_ =
            std::make_unique<Fault>(Fault{"a jump outside the program's code", address, true});
        return false;
    }
    if (address >= cpu->stack_guard_ && address < cpu->stack_bottom_) {
        cpu->pending_fault_ = std::make_unique<Fault>(Fault{"stack overflow", address, true});
        return false;
    }
    cpu->pending_fault_ =
        std::make_unique<Fault>(Fault{"access outside the program's memory", address, true});
    return false;
}

// Null counts as seen, as it stands for no record at all. Only the one address is tested, not the
// length of a record that starts there.
bool ArmCpu::Sees(uintptr_t address) {
    return address == 0 || ProgramArena().Contains(address) ||
           (address >= stack_bottom_ && address < stack_top_) || ImageAt(address) != nullptr;
}

// Records the fault without running anything, against the image of the code that was about to run.
// If that address is in no image, Report takes the innermost active run that has one.
void ArmCpu::Refuse(uintptr_t address, uintptr_t record) {
    GuestImage *image = ImageAt(address & ~uintptr_t{1});
    Report(image, address & ~uintptr_t{1}, Fault{kUnseenRecord, record, true});
}

// Returns false when no program is running, so there is nothing to stop. Otherwise control comes
// back to the caller, and the program stops once the service call has returned to the engine.
bool ArmCpu::StopRunWithFault(const std::string &kind, uintptr_t address) {
    if (frames_.empty())
        return false;
    // The pc is in the firmware's entries; the program's code is where the service returns to.
    uint32_t lr = 0;
    uc_reg_read(engine_, UC_ARM_REG_LR, &lr);
    // The link register holds the address after the program's call, so the report names the spot
    // just behind it. Bit 0 is cleared because it only marks Thumb state.
    StopWith(Fault{kind, address, true, lr & ~uint32_t{1}});
    return true;
}

bool IsGuestCode(uintptr_t address) {
    return ArmCpu::Get().IsCode(address);
}

uint32_t RunGuest(uintptr_t address, const uint32_t *words, size_t count) {
    return ArmCpu::Get().Run(address, words, count);
}

bool ProgramSees(uintptr_t address) {
    return ArmCpu::Get().Sees(address);
}

void StopForUnseenRecord(uintptr_t address) {
    // The result is not used: without an active run this does nothing.
    ArmCpu::Get().StopRunWithFault(kUnseenRecord, address);
}

void RefuseRun(uintptr_t address, uintptr_t record) {
    ArmCpu::Get().Refuse(address, record);
}

bool StopProgramWithFault(const std::string &kind, uintptr_t address) {
    return ArmCpu::Get().StopRunWithFault(kind, address);
}

} // namespace phone
