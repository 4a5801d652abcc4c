// Images whose code faults on the phone's CPU, one kind each (device/CMakeLists.txt builds them):
// the phone must stop the program with one message that names the kind and the function, and go
// on. `faulty_nested` faults in a callback that the firmware runs from inside a service the
// program called, so the program's own run must stop as well. `faulty_phone` writes into an object
// of the phone's own whose address it was given, and `faulty_free` gives a block back twice: the
// phone must refuse both without harm to itself.
#include "platform/gui.h"
#include "platform/memory.h"
#include "platform/screen.h"

#include <stdint.h>

extern "C" {

__attribute__((noinline)) void planted_undefined_instruction() {
    // A permanently undefined encoding in ARM state.
    asm volatile(".word 0xe7f000f0");
}

__attribute__((noinline)) void planted_wild_write(volatile int *where) {
    *where = 1;
}

__attribute__((noinline)) int planted_recursion(int depth) {
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    return planted_recursion(depth + 1) + frame[0];
}

// Handed to the firmware as an allocator: it runs inside the service that asked for memory.
void *planted_faulty_allocator(size_t) {
    planted_undefined_instruction();
    return nullptr;
}

void planted_free(void *) {}

__attribute__((visibility("default"))) int main() {
#if defined(FAULTY_UNDEFINED)
    planted_undefined_instruction();
#elif defined(FAULTY_ACCESS)
    // An address below every mapping: no program memory is there.
    planted_wild_write(reinterpret_cast<volatile int *>(uintptr_t{0x10}));
#elif defined(FAULTY_STACK)
    planted_recursion(0);
#elif defined(FAULTY_NESTED)
    fw_control_queue_new(planted_faulty_allocator, planted_free);
#elif defined(FAULTY_PHONE)
    // The handle of the GUI on top (the idle screen's) is the address of the phone's own object,
    // which programs may hold but never look into.
    planted_wild_write(reinterpret_cast<volatile int *>(fw_top_gui()));
#elif defined(FAULTY_FREE)
    void *block = fw_malloc(16);
    fw_free(block);
    fw_free(block);
#endif
    // Never reached after a fault: the phone stops the program's run.
    fw_message_box(0, "the program ran on after its fault");
    return 0;
}

} // extern "C"
