// A firmware service as the emulated CPU reaches it: the service function of the phone, called
// with the words of the program's argument registers and stack (r0-r3, then the stack, as the
// device's calling convention passes them), its result as the word left in r0. The table of every
// service (service_table.cpp) is written from platform/ by device/generate_services.py.
#pragma once

#include "platform/gui.h"
#include "platform/text.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace phone {

// A word of the program's registers as the parameter type the service declares. Pointers are
// the program's addresses, which are the phone's own: the CPU sees the memory it may touch at the
// phone's addresses (abi32 build, 32-bit pointers).
template <typename T> T FromGuestWord(uint32_t word) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(static_cast<uintptr_t>(word));
    else if constexpr (std::is_same_v<T, bool>)
        return word != 0;
    else
        return static_cast<T>(word);
}

// A value as the word a program finds in r0: narrow results are extended to 32 bits by the one
// that returns them, as the calling convention asks.
template <typename T> uint32_t ToGuestWord(T value) {
    if constexpr (std::is_pointer_v<T>)
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
    else
        return static_cast<uint32_t>(value);
}

// A pointer to a record that a program is handed and may read or write: not void (the program's
// own words, passed back), not a function, not a GUI handle (which programs hold but never look
// into). Wherever the firmware hands a program one, it must lie in memory the program sees.
template <typename T> inline constexpr bool kIsRecordPointer = false;
template <typename T>
inline constexpr bool kIsRecordPointer<T *> =
    std::is_object_v<T> && !std::is_same_v<std::remove_cv_t<T>, GUI>;
// In the phone with the CPU: whether the running program may touch `address` (its image, its
// stack, the arena); null is no record and passes. A service that would hand it one it cannot see
// is the firmware's fault, and the program stops with it rather than fault on its first touch.
bool ProgramSees(uintptr_t address);
void StopForUnseenRecord(uintptr_t address);

// The words a service is handed: r0-r3 and the twelve above the stack pointer, room for the
// longest fixed parameter list and for the variable arguments of a formatted text.
constexpr size_t kServiceWords = 16;
using ServiceInvoker = uint32_t (*)(const uint32_t *words);

struct ServiceEntry {
    uint32_t number;
    const char *name;
    uintptr_t address; // the phone's function, for turning it into a guest address and back
    ServiceInvoker invoke;
};

extern const ServiceEntry kServiceTable[];
extern const size_t kServiceCount;

template <typename Function> uintptr_t ServiceAddress(Function *function) {
    return reinterpret_cast<uintptr_t>(function);
}

// A variadic service reads its variable arguments from the words after its fixed ones; each has
// an invoker of its own (service_calls.cpp).
template <auto Service> uint32_t InvokeVariadic(const uint32_t *words);
template <> uint32_t InvokeVariadic<&fw_ws_printf>(const uint32_t *words);

namespace detail {
template <auto Service, typename R, typename... P, size_t... I>
uint32_t InvokeWith(const uint32_t *words, R (*)(P...), std::index_sequence<I...>) {
    static_assert(sizeof...(P) <= kServiceWords, "a service takes more words than it is handed");
    if constexpr (std::is_void_v<R>) {
        Service(FromGuestWord<P>(words[I])...);
        return 0;
    } else {
        R result = Service(FromGuestWord<P>(words[I])...);
        if constexpr (kIsRecordPointer<R>)
            if (!ProgramSees(reinterpret_cast<uintptr_t>(result)))
                StopForUnseenRecord(reinterpret_cast<uintptr_t>(result));
        return ToGuestWord(result);
    }
}
template <auto Service, typename R, typename... P>
uint32_t Invoke(const uint32_t *words, R (*function)(P...)) {
    return InvokeWith<Service>(words, function, std::index_sequence_for<P...>{});
}
template <auto Service, typename R, typename... P>
uint32_t Invoke(const uint32_t *words, R (*)(P..., ...)) {
    return InvokeVariadic<Service>(words);
}
} // namespace detail

template <auto Service> uint32_t InvokeService(const uint32_t *words) {
    return detail::Invoke<Service>(words, Service);
}

} // namespace phone
