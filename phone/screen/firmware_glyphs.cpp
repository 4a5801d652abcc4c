/*
 * Draws a few small square pictures with shape calls and hands them out from one shared cache.
 * Each lookup bounds the requested side first, so the cache key and the drawn size agree. A
 * picture is drawn when first asked for and never dropped, so the pointers and references handed
 * out stay valid until the program ends.
 */
#include "phone/screen/firmware_glyphs.h"

#include "phone/screen/shapes.h"

#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace phone {

namespace {

// Sizes come from font sizes, which are few; the bound keeps a caller with odd sizes from
// growing the cache without end.
constexpr int kLargestSide = 64;

// A side of 2 becomes 4 and one of 100 becomes 64, so the picture can differ from the size asked
// for; callers place it by its own width and height.
int Bounded(int side) {
    return std::clamp(side, 4, kLargestSide);
}

Bitmap DrawResumes(int side) {
    Bitmap picture(side, side);
    const float s = static_cast<float>(side);
    const Pixel green = MakePixel(60, 190, 80);
    const float radius = s * 0.34f, cx = s / 2, cy = s / 2, thickness = std::max(1.4f, s * 0.13f);
    // Three quarters of a circle, then an arrow head where it ends.
    const int steps = 24;
    // The 24 chords of 11.25 degrees run from -45 to 225 degrees. With y growing downwards that is
    // clockwise from the upper right through the bottom to the upper left, which leaves the gap at
    // the top.
    for (int i = 0; i < steps; ++i) {
        float a0 = -0.25f * 3.14159f + i * 1.5f * 3.14159f / steps;
        float a1 = -0.25f * 3.14159f + (i + 1) * 1.5f * 3.14159f / steps;
        StrokeLine(picture, {cx + radius * std::cos(a0), cy + radius * std::sin(a0)},
                   {cx + radius * std::cos(a1), cy + radius * std::sin(a1)}, thickness, green);
    }
    float end = 1.25f * 3.14159f;
    Point tip{cx + radius * std::cos(end), cy + radius * std::sin(end)};
    float head = s * 0.26f;
    FillPolygon(picture,
                {{tip.x - head, tip.y - head * 0.2f},
                 {tip.x + head * 0.5f, tip.y - head},
                 {tip.x + head * 0.4f, tip.y + head * 0.5f}},
                green);
    return picture;
}

Bitmap DrawNoResume(int side) {
    Bitmap picture(side, side);
    const float s = static_cast<float>(side);
    const Pixel red = MakePixel(215, 55, 50);
    FillCircle(picture, s / 2, s / 2, s * 0.42f, red);
    const float inset = s * 0.3f, thickness = std::max(1.4f, s * 0.14f);
    const Pixel white = MakePixel(255, 255, 255);
    StrokeLine(picture, {inset, inset}, {s - inset, s - inset}, thickness, white);
    StrokeLine(picture, {s - inset, inset}, {inset, s - inset}, thickness, white);
    return picture;
}

Bitmap DrawSoftkeyStandard(int side) {
    Bitmap picture(side, side);
    const float s = static_cast<float>(side);
    FillRoundedRect(picture, s * 0.15f, s * 0.15f, s * 0.85f, s * 0.85f, s * 0.18f,
                    MakePixel(235, 240, 248));
    FillRoundedRect(picture, s * 0.3f, s * 0.3f, s * 0.7f, s * 0.7f, s * 0.1f,
                    MakePixel(70, 110, 170));
    return picture;
}

// `kind` must differ for each draw function, or the picture drawn first would be returned for
// both. With three kinds and sides 4 to 64 the map holds at most 183 pictures.
const Bitmap &Cached(int kind, int side, Bitmap (*draw)(int)) {
    static std::map<std::pair<int, int>, std::unique_ptr<Bitmap>> cache;
    auto &slot = cache[{kind, side}];
    if (!slot)
        slot = std::make_unique<Bitmap>(draw(side));
    return *slot;
}

} // namespace

bool IsPictureGlyph(char16_t character) {
    return character == kGlyphResumes || character == kGlyphNoResume;
}

const char *GlyphName(char16_t character) {
    if (character == kGlyphResumes)
        return "resume:yes";
    if (character == kGlyphNoResume)
        return "resume:no";
    return nullptr;
}

const Bitmap *GlyphPicture(char16_t character, int side) {
    side = Bounded(side);
    if (character == kGlyphResumes)
        return &Cached(0, side, DrawResumes);
    if (character == kGlyphNoResume)
        return &Cached(1, side, DrawNoResume);
    return nullptr;
}

const Bitmap &SoftkeyStandardPicture(int side) {
    return Cached(2, Bounded(side), DrawSoftkeyStandard);
}

} // namespace phone
