// The phone's own access to a program's wide strings.
#pragma once

#include "platform/types.h"

#include <string>

namespace phone {

std::u16string WideStringText(const WSHDR *ws);
// Replaces the contents, cut at the string's room.
void SetWideStringText(WSHDR *ws, const std::u16string &text);

} // namespace phone
