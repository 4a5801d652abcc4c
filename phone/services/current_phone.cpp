/*
 * Keeps the single pointer to the served phone, and aborts the program for a service that finds
 * none.
 */
#include "phone/services/current_phone.h"

#include <cstdio>
#include <cstdlib>

namespace phone {

namespace served {
Phone *current = nullptr;

void NoPhoneServed() {
    std::fprintf(stderr, "phone: a firmware service was called with no phone running\n");
    std::abort();
}
} // namespace served

void ServePhone(Phone &phone) {
    served::current = &phone;
}

void StopServingPhone(Phone &phone) {
    // A phone already replaced by a newer one must not unserve it.
    if (served::current == &phone)
        served::current = nullptr;
}

} // namespace phone
