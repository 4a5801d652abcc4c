// The firmware's palette: the colours programs name by index (log lines, frames, backgrounds).
#pragma once

#include "phone/screen/bitmap.h"

#include <cstdint>

namespace phone {

constexpr int kPaletteSize = 24;

// Four bytes as programs read them: red, green, blue, opacity 0 to 100. Indexes outside the
// palette give entry 0.
const uint8_t *PaletteEntry(int index);

// A colour in the programs' four-byte form as a pixel; null is no colour (fully transparent).
Pixel ColorToPixel(const uint8_t *color);

} // namespace phone
