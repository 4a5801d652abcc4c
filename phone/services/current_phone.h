// The phone that the firmware services act on. Programs call the services as free functions,
// so the services reach the phone through here, and only the services do: the rest of the phone
// is handed the parts it works with.
#pragma once

namespace phone {

class Phone;

namespace served {
// Set by ServePhone alone; read here so that a service reaches its phone without a call.
extern Phone *current;
[[noreturn]] void NoPhoneServed();
} // namespace served

// The phone the services act on; aborts when there is none, since a program calling a service
// without a phone is a fault of the test or tool that set it up.
inline Phone &CurrentPhone() {
    if (served::current == nullptr) [[unlikely]]
        served::NoPhoneServed();
    return *served::current;
}
// The same, or null: for the services that also work without a phone (freeing memory).
inline Phone *CurrentPhoneIfAny() {
    return served::current;
}

// A phone is served from its construction to its destruction; the latest one made is.
void ServePhone(Phone &phone);
void StopServingPhone(Phone &phone);

} // namespace phone
