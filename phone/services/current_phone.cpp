/*
 * Keeps the one process-wide pointer to the phone being served, without owning it.
 */
#include "phone/services/current_phone.h"

#include <cstdio>
#include <cstdlib>

namespace phone {

namespace {
Phone *current = nullptr;
} // namespace

Phone &CurrentPhone() {
    if (current == nullptr) {
        std::fprintf(stderr, "phone: a firmware service was called with no phone running\n");
        std::abort();
    }
    return *current;
}

Phone *CurrentPhoneIfAny() {
    return current;
}

void ServePhone(Phone &phone) {
    current = &phone;
}

// An older phone going away must not unset a newer one that has taken over.
void StopServingPhone(Phone &phone) {
    if (current == &phone)
        current = nullptr;
}

} // namespace phone
