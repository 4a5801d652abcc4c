/*
 * Turns a program file of the phone into callable code and takes it away again. Load reads the
 * file and goes by its ELF header: an image for the ARM CPU goes to LoadArm and the emulated CPU,
 * anything else to the host's dynamic loader. Both routes end in an images_ entry whose begin
 * address is the key for what follows. Unload does the removal for a scheduled release, a fault
 * and a shutdown alike; it looks the entry up afresh and drops the timers inside the image's range
 * before the code goes.
 */
#include "phone/loader/image_loader.h"

#include "phone/cpu/program_call.h"
#include "phone/fs/file_system.h"
#include "phone/kernel/kernel.h"
#include "phone/kernel/trace.h"

#if PHONE_ARM_CPU
#include "phone/cpu/arm_cpu.h"
#include "phone/cpu/arm_image.h"
#endif

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace phone {

namespace {

// The address range [base, end) of a loaded object. The caller fills in base, and FindExtent
// raises end from 0.
struct Extent {
    uintptr_t base;
    uintptr_t end;
};

// Called by dl_iterate_phdr for the loaded objects in turn: 0 moves on to the next, and a nonzero
// result ends the walk, so 1 is returned once the object at extent->base has been measured.
int FindExtent(struct dl_phdr_info *info, size_t, void *data) {
    auto *extent = static_cast<Extent *>(data);
    if (info->dlpi_addr != extent->base)
        return 0;
    // The end is the highest end of a PT_LOAD segment. p_memsz is used, not the size in the file,
    // so that zero-filled data counts too: a segment at 0x3000 with p_memsz 0x500 puts the end at
    // base + 0x3500.
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto &header = info->dlpi_phdr[i];
        if (header.p_type == PT_LOAD)
            extent->end =
                std::max<uintptr_t>(extent->end, info->dlpi_addr + header.p_vaddr + header.p_memsz);
    }
    return 1;
}

// The dynamic loader's reason names the anonymous copy it was handed, a path of the host's that
// means nothing to the user: the message is about the phone's file, which the caller names.
std::string ReasonWithoutHostName(std::string reason, const std::string &host_name) {
    // A leading "name: " is cut off whole, since the caller has already put the phone path in
    // front. Any later mention becomes "the image", which does not contain the host name, so the
    // loop ends.
    const std::string prefix = host_name + ": ";
    if (reason.compare(0, prefix.size(), prefix) == 0)
        reason.erase(0, prefix.size());
    for (size_t at = reason.find(host_name); at != std::string::npos; at = reason.find(host_name))
        reason.replace(at, host_name.size(), "the image");
    return reason;
}

// An ELF file for the ARM CPU (machine 40), as the phone's own images are.
bool ForArmCpu(const std::vector<char> &bytes) {
    // The machine field is bytes 18 and 19, low byte first, so 40 reads as 40, 0; the size test
    // comes first because a short file has no such bytes. The literal is split since "\x7fE" would
    // be read as one longer hex escape.
    return bytes.size() >= 20 &&
           std::memcmp(bytes.data(),
                       "\x7f"
                       "ELF",
                       4) == 0 &&
           static_cast<uint8_t>(bytes[18]) == 40 && bytes[19] == 0;
}

} // namespace

ImageLoader::ImageLoader(FileSystem &files, Kernel &kernel, Trace &trace)
    : files_(files), kernel_(kernel), trace_(trace) {}

// Images are unloaded while the members are still alive. The fault handler captures this and sits
// in the shared ArmCpu, so a loader that installed one has to clear it before it is gone.
ImageLoader::~ImageLoader() {
    UnloadAll();
#if PHONE_ARM_CPU
    if (ran_arm_images_)
        ArmCpu::Get().SetFaultHandler(nullptr);
#endif
}

ImageLoader::Entry ImageLoader::Load(const std::string &phone_path, std::string &error) {
    std::string host = files_.HostPath(phone_path);
    std::ifstream in(host, std::ios::binary);
    if (host.empty() || !in) {
        error = "no program image at " + phone_path;
        return nullptr;
    }
    // In large reads: a byte at a time through the stream's iterators took milliseconds.
    std::vector<char> bytes;
    char chunk[64 * 1024];
    // The last read usually comes up short and fails, yet still delivers bytes, hence the gcount
    // test: a file of 70000 bytes gives 65536, then 4464 with a failed read, then 0, which ends
    // the loop.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    if (ForArmCpu(bytes))
        return LoadArm(phone_path, bytes, error);
    // A private copy per start: the dynamic loader shares an object opened twice by one name, so
    // each start opens its own anonymous file and gets globals of its own.
    int memory_file = memfd_create("program-image", MFD_CLOEXEC);
    if (memory_file < 0) {
        error = std::string("cannot hold a copy of the image: ") + std::strerror(errno);
        return nullptr;
    }
    size_t written = 0;
    // write may take fewer bytes than asked, so the loop goes on from where the last call stopped.
    while (written < bytes.size()) {
        ssize_t n = ::write(memory_file, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            error = std::string("cannot hold a copy of the image: ") + std::strerror(errno);
            ::close(memory_file);
            return nullptr;
        }
        written += static_cast<size_t>(n);
    }
    // The path is unique only while the descriptor stays open. A closed number could be given to
    // the next copy, whose path would then equal that of an object still loaded; so the descriptor
    // is kept in the Image until after dlclose.
    std::string name = "/proc/self/fd/" + std::to_string(memory_file);
    // RTLD_NOW makes an unresolved symbol fail here, with a reason to report, instead of at the
    // first call; RTLD_LOCAL keeps one program's symbols from resolving those of another.
    void *handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *reason = dlerror();
        error = phone_path + " is not a program image this phone can load: " +
                (reason ? ReasonWithoutHostName(reason, name) : "unknown reason");
        ::close(memory_file);
        return nullptr;
    }
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "main"));
    // dladdr on the entry gives the object's load base, from which FindExtent can then recognise
    // the object.
    Dl_info info{};
    if (entry == nullptr || dladdr(reinterpret_cast<void *>(entry), &info) == 0) {
        error = phone_path + " has no entry \"main\"";
        dlclose(handle);
        ::close(memory_file);
        return nullptr;
    }
    Extent extent{reinterpret_cast<uintptr_t>(info.dli_fbase), 0};
    dl_iterate_phdr(FindExtent, &extent);
    images_.push_back(Image{handle, memory_file, extent.base, extent.end, phone_path});
    trace_.Add("loader", "load " + phone_path);
    return entry;
}

ImageLoader::Entry ImageLoader::LoadArm(const std::string &phone_path,
                                        const std::vector<char> &bytes, std::string &error) {
#if PHONE_ARM_CPU
    LoadedArmImage loaded;
    if (!LoadArmImage(bytes, phone_path, loaded, error))
        return nullptr;
    ArmCpu &cpu = ArmCpu::Get();
    ran_arm_images_ = true;
    // The handler identifies the image by its begin address, the same key that images_ uses.
    cpu.SetFaultHandler([this](GuestImage &image, const std::string &message) {
        StopFaulted(image.begin, message);
    });
    // The range is read out before the image is moved into the CPU.
    uintptr_t begin = loaded.image.begin, end = loaded.image.end;
    cpu.AddImage(std::move(loaded.image));
    // No dlopen handle and no descriptor here: the arm flag makes Unload skip dlclose and close.
    images_.push_back(Image{nullptr, -1, begin, end, phone_path, true});
    trace_.Add("loader", "load " + phone_path);
    return reinterpret_cast<Entry>(loaded.entry);
#else
    (void)bytes;
    error = phone_path +
            " is an image for the phone's ARM CPU: the phone built with the device's ABI runs "
            "those (scripts/phonesim-arm)";
    return nullptr;
#endif
}

// Reports the fault, closes the processes that belong to the image at `begin`, and posts the
// unloading. An image already gone from images_ still has its fault reported, but nothing more is
// done.
void ImageLoader::StopFaulted(uintptr_t begin, const std::string &message) {
    kernel_.ReportFault(message);
    trace_.Add("loader", "fault: " + message);
    auto found = std::find_if(images_.begin(), images_.end(),
                              [begin](const Image &image) { return image.begin == begin; });
    if (found == images_.end())
        return;
    uintptr_t end = found->end;
    // The program's processes close without running its code again (a faulted image's code
    // does not run), their GUIs with them; the image goes once they are gone.
    for (int id : kernel_.ProcessIds()) {
        CSM_RAM *record = kernel_.FindProcess(id);
        // A process belongs to the image when its onMessage code lies in [begin, end). One without
        // a constr counts as 0, which is below the image.
        auto handler = record && record->constr
                           ? reinterpret_cast<uintptr_t>(record->constr->onMessage)
                           : uintptr_t{0};
        if (handler >= begin && handler < end)
            kernel_.CloseProcess(id);
    }
    kernel_.PostToInterface([this, begin] { Unload(begin); });
}

void ImageLoader::ScheduleUnload(uintptr_t begin) {
    // The address is captured, not an iterator or a reference, because images_ may change before
    // the job runs.
    kernel_.AfterCurrentJob([this, begin] { Unload(begin); });
}

void ImageLoader::Unload(uintptr_t begin) {
    // More than one unloading may be queued for an image, say a release followed by a fault; the
    // later one finds no entry and returns.
    auto found = std::find_if(images_.begin(), images_.end(),
                              [begin](const Image &image) { return image.begin == begin; });
    if (found == images_.end())
        return;
    // Copied first, since erase ends the life of the entry and its fields are needed to the end.
    Image image = *found;
    images_.erase(found);
    // Has to come before the code is unmapped, or a timer could still call into it.
    int dropped = kernel_.DropTimersWithin(image.begin, image.end);
    if (image.arm) {
#if PHONE_ARM_CPU
        ArmCpu &cpu = ArmCpu::Get();
        GuestImage *guest = cpu.ImageAt(image.begin);
        bool faulted = guest != nullptr && guest->faulted;
        if (guest != nullptr) {
            // The copy keeps what FreeArmImage needs once the CPU has dropped its own record.
            GuestImage copy = *guest;
            cpu.RemoveImage(image.begin);
            FreeArmImage(copy);
        }
        // A faulted program's timers went with it: its one message has been given.
        if (faulted)
            dropped = 0;
#endif
    }
    if (dropped > 0)
        kernel_.ReportFault(image.path + " was unloaded with " + std::to_string(dropped) +
                            " timer(s) still running");
    if (!image.arm) {
        dlclose(image.handle);
        ::close(image.memory_file);
    }
    trace_.Add("loader", "unload " + image.path + (shutting_down_ ? " (the phone stops)" : ""));
}

void ImageLoader::UnloadAll() {
    shutting_down_ = true;
    // Newest first. Unload erases the entry it is given, which is what brings the loop to its end.
    while (!images_.empty())
        Unload(images_.back().begin);
}

} // namespace phone
