// Characters of the phone's font that are pictures, and the firmware's own soft-key picture.
// They are drawn by code at the size of the text they stand in.
#pragma once

#include "phone/screen/bitmap.h"

namespace phone {

constexpr char16_t kGlyphResumes = 0xE41F;  // a download the server resumes: a green circling arrow
constexpr char16_t kGlyphNoResume = 0xE43D; // one it does not: a red crossed circle
constexpr int kPictureSoftkeyStandard = 0x7FFFC0FB;

// True for the characters that GlyphPicture draws.
bool IsPictureGlyph(char16_t character);
// What the text dump calls such a character ("resume:yes"); null for others.
const char *GlyphName(char16_t character);
// The picture of such a character, square, `side` pixels (cached per size); null for others.
const Bitmap *GlyphPicture(char16_t character, int side);
// The centre soft key's standard picture, `side` pixels square.
const Bitmap &SoftkeyStandardPicture(int side);

} // namespace phone
