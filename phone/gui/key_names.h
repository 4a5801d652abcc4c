// The names people give the phone's keys ("lsoft", "5", "star"): the script's `key` command takes
// them, and the trace writes keys by them, whether a script or the window pressed them.
#pragma once

#include <map>
#include <string>

namespace phone {

// Every named key, by name.
const std::map<std::string, int> &KeyNames();
// The name of a key code; "key N" for a code without one.
std::string KeyName(int code);

} // namespace phone
