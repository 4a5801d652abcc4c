/*
 * Maps key names to platform key codes and back through one table, built on the first call to
 * KeyNames() and shared by later calls.
 */
#include "phone/gui/key_names.h"

#include "platform/gui.h"

namespace phone {

const std::map<std::string, int> &KeyNames() {
    static const std::map<std::string, int> names = [] {
        std::map<std::string, int> made = {
            {"lsoft", KEY_SOFT_LEFT}, {"rsoft", KEY_SOFT_RIGHT}, {"green", KEY_GREEN},
            {"red", KEY_RED},         {"enter", KEY_ENTER},      {"up", KEY_NAV_UP},
            {"down", KEY_NAV_DOWN},   {"left", KEY_NAV_LEFT},    {"right", KEY_NAV_RIGHT},
            {"star", KEY_STAR},       {"hash", KEY_HASH},
        };
        // Relies on the codes from KEY_DIGIT_0 on being consecutive: "5" gets KEY_DIGIT_0 + 5.
        for (int digit = 0; digit <= 9; ++digit)
            made[std::to_string(digit)] = KEY_DIGIT_0 + digit;
        return made;
    }();
    return names;
}

std::string KeyName(int code) {
    for (const auto &[name, known] : KeyNames())
        if (known == code)
            return name;
    return "key " + std::to_string(code);
}

} // namespace phone
