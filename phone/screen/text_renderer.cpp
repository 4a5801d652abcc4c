#include "phone/screen/text_renderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace phone {

namespace {

const char *const kRegularFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                     "/usr/share/fonts/dejavu/DejaVuSans.ttf"};
const char *const kBoldFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                  "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf"};

// Texts never need more; a larger request is a fault of the caller, not a reason to spend memory.
constexpr int kLargestPixelSize = 256;

} // namespace

struct TextRenderer::Fonts {
    FT_Library library = nullptr;
    FT_Face faces[2] = {nullptr, nullptr};
    bool loaded = false;

    ~Fonts() {
        for (FT_Face face : faces)
            if (face)
                FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }

    // Fonts are opened on first use: a phone that draws no text never reads them.
    FT_Face Face(FontWeight weight) {
        if (!loaded) {
            loaded = true;
            if (FT_Init_FreeType(&library) != 0) {
                library = nullptr;
                return nullptr;
            }
            for (const char *path : kRegularFonts)
                if (!faces[0] && FT_New_Face(library, path, 0, &faces[0]) != 0)
                    faces[0] = nullptr;
            for (const char *path : kBoldFonts)
                if (!faces[1] && FT_New_Face(library, path, 0, &faces[1]) != 0)
                    faces[1] = nullptr;
        }
        FT_Face face = faces[weight == FontWeight::Bold ? 1 : 0];
        return face ? face : faces[0];
    }
};

TextRenderer::TextRenderer() : fonts_(std::make_unique<Fonts>()) {}
TextRenderer::~TextRenderer() = default;

bool TextRenderer::available(FontWeight weight) {
    return fonts_->Face(weight) != nullptr;
}

int TextRenderer::Ascent(int pixel_size, FontWeight weight) {
    FT_Face face = fonts_->Face(weight);
    if (!face || pixel_size <= 0 || pixel_size > kLargestPixelSize)
        return 0;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size));
    return static_cast<int>((face->size->metrics.ascender + 63) >> 6);
}

int TextRenderer::LineHeight(int pixel_size, FontWeight weight) {
    FT_Face face = fonts_->Face(weight);
    if (!face || pixel_size <= 0 || pixel_size > kLargestPixelSize)
        return 0;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size));
    return static_cast<int>((face->size->metrics.height + 63) >> 6);
}

int TextRenderer::Measure(const std::u16string &text, int pixel_size, FontWeight weight) {
    FT_Face face = fonts_->Face(weight);
    if (!face || pixel_size <= 0 || pixel_size > kLargestPixelSize)
        return 0;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size));
    long width = 0;
    for (char16_t c : text)
        if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0)
            width += face->glyph->advance.x;
    return static_cast<int>((width + 63) >> 6);
}

int TextRenderer::Draw(Bitmap &target, int x, int baseline, const std::u16string &text,
                       int pixel_size, Pixel color, FontWeight weight) {
    FT_Face face = fonts_->Face(weight);
    if (!face || pixel_size <= 0 || pixel_size > kLargestPixelSize)
        return 0;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size));
    long pen = static_cast<long>(x) << 6;
    for (char16_t c : text) {
        if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0)
            continue;
        FT_GlyphSlot glyph = face->glyph;
        const FT_Bitmap &shape = glyph->bitmap;
        if (shape.pixel_mode == FT_PIXEL_MODE_GRAY) {
            int left = static_cast<int>(pen >> 6) + glyph->bitmap_left;
            int top = baseline - glyph->bitmap_top;
            for (unsigned row = 0; row < shape.rows; ++row) {
                const unsigned char *line = shape.buffer + static_cast<long>(row) * shape.pitch;
                for (unsigned column = 0; column < shape.width; ++column)
                    if (line[column])
                        target.Blend(left + static_cast<int>(column), top + static_cast<int>(row),
                                     color, line[column]);
            }
        }
        pen += glyph->advance.x;
    }
    return static_cast<int>(((pen + 63) >> 6) - x);
}

} // namespace phone
