// The one gateway through which the phone calls program code: process handlers, GUI methods and
// hooks, menu and timer callbacks, helper jobs, a program's entry. Code of a host image is simply
// called. Code of an ARM image (in the phone built with the device's ABI) runs on the emulated CPU
// until it returns to the phone; its arguments are passed in r0-r3 and on the stack as the device
// passes them, its result is r0.
#pragma once

#include "phone/cpu/service_call.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

namespace phone {

#if PHONE_ARM_CPU
// The span of every guest code address there is (ARM images, the firmware's entries for them);
// empty while no ARM image is loaded, so host images pay one comparison.
struct GuestCodeSpan {
    uintptr_t low = 1;
    uintptr_t high = 0;
};
extern GuestCodeSpan guest_code_span;
bool IsGuestCode(uintptr_t address);
uint32_t RunGuest(uintptr_t address, const uint32_t *words, size_t count);
// The guest function at `address` was to be handed a record at `record` that its program cannot
// see: the firmware's fault, reported as the program's (it stops), and the call does not run.
void RefuseRun(uintptr_t address, uintptr_t record);

// Whether every record among the words (by their declared types) lies where the program sees it;
// refuses the run otherwise.
template <typename... P, size_t... I>
bool HandsOnlySeenRecords(uintptr_t address, const uint32_t *words, std::index_sequence<I...>) {
    bool seen = true;
    uintptr_t unseen = 0;
    [[maybe_unused]] auto look = [&](bool record, uint32_t word) {
        if (seen && record && !ProgramSees(word)) {
            seen = false;
            unseen = word;
        }
    };
    (look(kIsRecordPointer<P>, words[I]), ...);
    if (!seen)
        RefuseRun(address, unseen);
    return seen;
}
#endif

// Called by a service that finds the program at fault (it gave back a block that is none): when
// program code on the emulated CPU called it, that program stops with `kind` and the address, as
// after a fault of its own code, and this returns true. False when no such code runs (a host
// image called it): the caller reports the fault itself.
#if PHONE_ARM_CPU
bool StopProgramWithFault(const std::string &kind, uintptr_t address);
#else
inline bool StopProgramWithFault(const std::string &, uintptr_t) {
    return false;
}
#endif

template <typename R, typename... P, typename... A>
R CallProgram(R (*function)(P...), A &&...arguments) {
#if PHONE_ARM_CPU
    auto address = reinterpret_cast<uintptr_t>(function);
    if (address >= guest_code_span.low && address < guest_code_span.high && IsGuestCode(address)) {
        const uint32_t words[sizeof...(P) + 1] = {
            ToGuestWord(static_cast<P>(std::forward<A>(arguments)))..., 0};
        uint32_t result = 0;
        if (HandsOnlySeenRecords<P...>(address, words, std::index_sequence_for<P...>{}))
            result = RunGuest(address, words, sizeof...(P));
        if constexpr (std::is_void_v<R>)
            return (void)result;
        else
            return FromGuestWord<R>(result);
    }
#endif
    return function(std::forward<A>(arguments)...);
}

} // namespace phone
