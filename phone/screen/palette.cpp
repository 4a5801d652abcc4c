#include "phone/screen/palette.h"

#include "phone/memory/program_memory.h"

#include <cstring>

namespace phone {

namespace {

// Chosen to read on both the log viewer's black and a light dialog: the programs' log colours
// (2 failures, 3 known headers, 4 progress, 6 requests, 7 download events, 9 other headers,
// 21 socket events) are light and far apart; 0 and 1 are the text and paper of a frame, 23 is
// see-through.
const uint8_t kPalette[kPaletteSize][4] = {
    {0, 0, 0, 100},       {255, 255, 255, 100}, {255, 80, 80, 100},   {110, 220, 110, 100},
    {255, 214, 80, 100},  {255, 150, 40, 100},  {90, 200, 255, 100},  {150, 170, 255, 100},
    {230, 110, 230, 100}, {190, 190, 190, 100}, {100, 100, 100, 100}, {170, 20, 20, 100},
    {0, 130, 60, 100},    {20, 40, 160, 100},   {150, 95, 35, 100},   {130, 130, 0, 100},
    {0, 130, 130, 100},   {120, 30, 130, 100},  {255, 175, 200, 100}, {180, 255, 180, 100},
    {255, 255, 180, 100}, {210, 180, 255, 100}, {225, 225, 225, 100}, {0, 0, 0, 0},
};

} // namespace

const uint8_t *PaletteEntry(int index) {
    if (index < 0 || index >= kPaletteSize)
        index = 0;
    // Programs read the colours they are handed, so the table they point into lies in memory
    // they see.
    static const ProgramBytes table = [] {
        ProgramBytes bytes(sizeof kPalette);
        std::memcpy(bytes.get(), kPalette, sizeof kPalette);
        return bytes;
    }();
    return table.get() + sizeof kPalette[0] * static_cast<size_t>(index);
}

Pixel ColorToPixel(const uint8_t *color) {
    if (color == nullptr)
        return 0;
    int opacity = color[3] > 100 ? 100 : color[3];
    return MakePixel(color[0], color[1], color[2], (opacity * 255 + 50) / 100);
}

} // namespace phone
