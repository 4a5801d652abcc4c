// The memory, process, message, task, lock and timer services.
#include "phone/cpu/program_call.h"
#include "phone/memory/program_memory.h"
#include "phone/phone.h"
#include "phone/services/current_phone.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/timers.h"

#include <cinttypes>
#include <cstdio>
#include <string>

// The executable's own first address: a program built into a test executable frees this when it
// asks to be unloaded, and there is no image to unload then.
extern "C" char __ehdr_start[];

using phone::CurrentPhone;

namespace {

// A block given back that the allocator never gave out, or took back already: the program's
// fault. It is refused (the allocator's book stays as it was) and the program that did it stops,
// as it would on a fault of its own code; a program that runs natively cannot be stopped, and the
// phone reports the fault instead.
void ReportBadBlock(const char *service, void *block, phone::Arena::Outcome outcome) {
    std::string kind = std::string(service) + " of " + phone::Arena::Describe(outcome);
    auto address = reinterpret_cast<uintptr_t>(block);
    if (phone::StopProgramWithFault(kind, address))
        return;
    char text[24];
    std::snprintf(text, sizeof text, "%#" PRIxPTR, address);
    if (phone::Phone *phone = phone::CurrentPhoneIfAny())
        phone->kernel().ReportFault(kind + ", address " + text);
}

// A program built into the phone asked to be unloaded. Out of line: fw_free runs for every block
// a program gives back, and this is not among them.
[[gnu::cold, gnu::noinline]] void NoImageToUnload(phone::Phone *phone) {
    if (phone)
        phone->trace().Add("loader", "unload requested by a program built into the phone");
}

} // namespace

extern "C" {

void *fw_malloc(size_t size) {
    return phone::AllocateProgramMemory(size);
}

void fw_free(void *block) {
    if (block == nullptr)
        return;
    phone::Phone *phone = phone::CurrentPhoneIfAny();
    if (phone && phone->loader().ReleaseIfImage(block))
        return;
    if (block == static_cast<void *>(__ehdr_start)) {
        NoImageToUnload(phone);
        return;
    }
    phone::Arena::Outcome outcome = phone::FreeProgramMemory(block);
    if (outcome != phone::Arena::Outcome::kDone)
        ReportBadBlock("fw_free", block, outcome);
}

void *fw_realloc(void *block, size_t size) {
    void *resized = nullptr;
    phone::Arena::Outcome outcome = phone::ReallocateProgramMemory(block, size, resized);
    if (outcome != phone::Arena::Outcome::kDone && outcome != phone::Arena::Outcome::kFull)
        ReportBadBlock("fw_realloc", block, outcome);
    return resized;
}

fw_malloc_function fw_malloc_address(void) {
    return fw_malloc;
}

fw_free_function fw_free_address(void) {
    return fw_free;
}

int fw_create_process(const CSM_DESC *descriptor, void *, int) {
    auto &phone = CurrentPhone();
    int id = phone.kernel().CreateProcess(descriptor);
    phone.trace().Add("process", "create " + std::to_string(id));
    return id;
}

void fw_close_process(int id) {
    auto &phone = CurrentPhone();
    // Looked up before the close, while the process can still be found; an unknown id leaves no
    // trace line but is still passed to the kernel.
    if (phone.kernel().FindProcess(id))
        phone.trace().Add("process", "close " + std::to_string(id));
    phone.kernel().CloseProcess(id);
}

CSM_RAM *fw_find_process(int id) {
    return CurrentPhone().kernel().FindProcess(id);
}

CSM_ROOT *fw_process_root(void) {
    return CurrentPhone().kernel().ProcessRoot();
}

void fw_send_message(int task, int msg, int submess, void *data0, void *data1) {
    CurrentPhone().kernel().SendMessage(task, msg, submess, data0, data1);
}

int fw_current_task(void) {
    return CurrentPhone().kernel().CurrentTask();
}

void fw_run_in_helper(fw_helper_job job, void *first, void *second) {
    CurrentPhone().kernel().RunInHelper(job, first, second);
}

void fw_lock_scheduler(void) {
    CurrentPhone().kernel().LockScheduler();
}

void fw_unlock_scheduler(void) {
    CurrentPhone().kernel().UnlockScheduler();
}

void fw_start_timer(GBSTMR *timer, int ticks, fw_timer_callback callback) {
    if (timer == nullptr || callback == nullptr)
        return;
    // A negative delay counts as 0. Cast directly to 64 unsigned bits, -1 would become an enormous
    // delay.
    CurrentPhone().kernel().StartTimer(timer, ticks < 0 ? 0 : static_cast<uint64_t>(ticks),
                                       callback);
}

void fw_stop_timer(GBSTMR *timer) {
    CurrentPhone().kernel().StopTimer(timer);
}

void fw_delete_timer(GBSTMR *timer) {
    // Deleting a timer does exactly what fw_stop_timer does.
    CurrentPhone().kernel().StopTimer(timer);
}

int fw_timer_running(GBSTMR *timer) {
    return CurrentPhone().kernel().TimerRunning(timer) ? 1 : 0;
}

} // extern "C"
