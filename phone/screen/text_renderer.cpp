#include "phone/screen/text_renderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace phone {

namespace {

const char *const kRegularFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                     "/usr/share/fonts/dejavu/DejaVuSans.ttf"};
const char *const kBoldFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                  "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf"};

// Texts never need more; a larger request is a fault of the caller, not a reason to spend memory.
constexpr int kLargestPixelSize = 256;
// Shapes kept before the cache starts again; a screen's worth of texts needs a few hundred.
constexpr size_t kMostGlyphs = 4096;

} // namespace

struct TextRenderer::Glyph {
    bool loaded = false; // false: the font has no such character
    long advance = 0;    // 26.6 pixels
    // Offsets from the pen: left goes rightwards to the first column, top goes upwards from the
    // baseline to the first row.
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<unsigned char> coverage; // rows x width, empty when not a grey-level shape
};

struct TextRenderer::Fonts {
    FT_Library library = nullptr;
    FT_Face faces[2] = {nullptr, nullptr};
    bool loaded = false;
    std::unordered_map<uint64_t, Glyph> glyphs;
    // A face's line metrics at a size, in pixels, asked of the font once (ascent -1: not yet).
    struct LineMetrics {
        int ascent = -1;
        int height = 0;
    };
    std::array<std::array<LineMetrics, kLargestPixelSize + 1>, 2> metrics{};

    // Faces go before the library: closing the library frees the faces it still has, and closing
    // them afterwards would touch freed memory.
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
            // Set before trying, so that missing fonts are looked for once and not again at every
            // text.
            loaded = true;
            if (FT_Init_FreeType(&library) != 0) {
                library = nullptr;
                return nullptr;
            }
            // The first path that opens wins; later ones are skipped.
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

    int Index(FT_Face face) const { return face == faces[1] ? 1 : 0; }

    // Null without a font or for a size out of range.
    const LineMetrics *Metrics(FontWeight weight, int pixel_size) {
        FT_Face face = Face(weight);
        if (!face || pixel_size <= 0 || pixel_size > kLargestPixelSize)
            return nullptr;
        LineMetrics &line = metrics[Index(face)][pixel_size];
        if (line.ascent < 0) {
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size));
            line.ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
            line.height = static_cast<int>((face->size->metrics.height + 63) >> 6);
        }
        return &line;
    }
};

TextRenderer::TextRenderer() : fonts_(std::make_unique<Fonts>()) {}
TextRenderer::~TextRenderer() = default;

bool TextRenderer::available(FontWeight weight) {
    return fonts_->Face(weight) != nullptr;
}

int TextRenderer::Ascent(int pixel_size, FontWeight weight) {
    const Fonts::LineMetrics *line = fonts_->Metrics(weight, pixel_size);
    return line ? line->ascent : 0;
}

int TextRenderer::LineHeight(int pixel_size, FontWeight weight) {
    const Fonts::LineMetrics *line = fonts_->Metrics(weight, pixel_size);
    return line ? line->height : 0;
}

const TextRenderer::Glyph *TextRenderer::Shape(FontWeight weight, int pixel_size, char16_t c) {
    FT_Face face = fonts_->Face(weight);
    if (!face || pixel_size <= 0 || pixel_size > kLargestPixelSize)
        return nullptr;
    // The face actually used decides the key: a missing bold face falls back to the regular one.
    uint64_t key = (static_cast<uint64_t>(fonts_->Index(face)) << 40) |
                   (static_cast<uint64_t>(pixel_size) << 16) | c;
    auto found = fonts_->glyphs.find(key);
    if (found != fonts_->glyphs.end())
        return &found->second;
    if (fonts_->glyphs.size() >= kMostGlyphs)
        fonts_->glyphs.clear();
    Glyph &glyph = fonts_->glyphs[key];
    // Set again before every shape, so that each is rendered from the state the font's set-up
    // program leaves, whatever was rendered before it.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size));
    if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0)
        return &glyph;
    FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap &shape = slot->bitmap;
    glyph.loaded = true;
    glyph.advance = slot->advance.x;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    if (shape.pixel_mode == FT_PIXEL_MODE_GRAY) {
        glyph.width = static_cast<int>(shape.width);
        glyph.rows = static_cast<int>(shape.rows);
        glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.rows);
        for (int row = 0; row < glyph.rows; ++row)
            std::copy_n(shape.buffer + static_cast<long>(row) * shape.pitch, glyph.width,
                        glyph.coverage.begin() + static_cast<long>(row) * glyph.width);
    }
    return &glyph;
}

int TextRenderer::Measure(const std::u16string &text, int pixel_size, FontWeight weight) {
    long width = 0;
    for (char16_t c : text) {
        const Glyph *glyph = Shape(weight, pixel_size, c);
        if (glyph == nullptr)
            return 0;
        if (glyph->loaded)
            width += glyph->advance;
    }
    // Rounded once for the whole text: three advances of 7.5 pixels give 23, where rounding each
    // would give 24.
    return static_cast<int>((width + 63) >> 6);
}

Rect TextRenderer::Ink(int x, int baseline, const std::u16string &text, int pixel_size,
                       FontWeight weight, int *width) {
    Rect ink;
    long pen = static_cast<long>(x) << 6;
    if (width)
        *width = 0;
    for (char16_t c : text) {
        const Glyph *glyph = Shape(weight, pixel_size, c);
        if (glyph == nullptr)
            return Rect{};
        // A character that failed to load takes no room, here as in Measure and Draw.
        if (!glyph->loaded)
            continue;
        int left = static_cast<int>(pen >> 6) + glyph->left;
        int top = baseline - glyph->top;
        ink = ink.Union(Rect{left, top, left + glyph->width, top + glyph->rows});
        pen += glyph->advance;
    }
    if (width)
        *width = static_cast<int>(((pen + 63) >> 6) - x);
    return ink;
}

int TextRenderer::Draw(Bitmap &target, int x, int baseline, const std::u16string &text,
                       int pixel_size, Pixel color, FontWeight weight) {
    long pen = static_cast<long>(x) << 6;
    for (char16_t c : text) {
        const Glyph *glyph = Shape(weight, pixel_size, c);
        if (glyph == nullptr)
            return 0;
        if (!glyph->loaded)
            continue;
        // The shape lands on a whole pixel while the pen keeps its fraction: from x = 10 with
        // advances of 7.5, shapes start from 10, 17 and 25.
        int left = static_cast<int>(pen >> 6) + glyph->left;
        int top = baseline - glyph->top;
        const unsigned char *coverage = glyph->coverage.data();
        for (int row = 0; row < glyph->rows; ++row)
            for (int column = 0; column < glyph->width; ++column, ++coverage)
                if (*coverage)
                    target.Blend(left + column, top + row, color, *coverage);
        pen += glyph->advance;
    }
    return static_cast<int>(((pen + 63) >> 6) - x);
}

} // namespace phone
