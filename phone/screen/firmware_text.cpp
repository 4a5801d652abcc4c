#include "phone/screen/firmware_text.h"

#include "phone/screen/firmware_glyphs.h"
#include "phone/text/charset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace phone {

namespace {

// The position in the table is the font number, so entries cannot be reordered or removed without
// changing what callers get.
const FontStyle kFonts[] = {
    {20, FontWeight::Regular}, {14, FontWeight::Regular}, {14, FontWeight::Bold},
    {18, FontWeight::Bold},    {15, FontWeight::Regular}, {15, FontWeight::Bold},
    {12, FontWeight::Regular}, {12, FontWeight::Bold},    {16, FontWeight::Regular},
    {16, FontWeight::Bold},    {13, FontWeight::Regular}, {12, FontWeight::Regular},
    {11, FontWeight::Regular},
};

bool IsPrivateUse(char16_t c) {
    return c >= 0xE000 && c <= 0xF8FF;
}

// Runs of ordinary characters between picture characters: the phone's own, and those of the
// installed picture list.
template <typename OnText, typename OnPicture>
void ForEachRun(const std::u16string &text, const InlinePictures &pictures, OnText on_text,
                OnPicture on_picture) {
    // The callbacks come in text order, so a caller can carry a pen position through them. A
    // control character is dropped without ending the run: "a", line feed, "b" arrives as the
    // single run "ab".
    std::u16string run;
    for (char16_t c : text) {
        if (c < 0x20)
            continue;
        const IMAGE_RECORD *image = IsPrivateUse(c) ? pictures.Find(c) : nullptr;
        // An installed picture wins over the phone's own one for the same character; a null
        // `image` tells the callback to use the phone's own. A private-use character with neither
        // stays in the run as text.
        if (image || IsPictureGlyph(c)) {
            if (!run.empty())
                on_text(run);
            run.clear();
            on_picture(c, image);
            continue;
        }
        run.push_back(c);
    }
    if (!run.empty())
        on_text(run);
}

// The largest count in [1, limit] for which `fits` holds, or 0 when it holds for none; `fits` must
// hold for every count below one it holds for, as it does for the widths of a text's prefixes.
// The search gallops from the start, so its cost follows the answer rather than the limit: a
// line fits a screen, not a mebibyte.
template <typename Fits> size_t LongestFitting(size_t limit, Fits fits) {
    size_t good = 0;
    size_t bad = limit + 1;
    size_t step = 1;
    bool bounded = false;
    while (bad - good > 1) {
        size_t probe = bounded ? good + (bad - good) / 2 : std::min(good + step, limit);
        if (fits(probe)) {
            good = probe;
            step *= 2;
        } else {
            bad = probe;
            bounded = true;
        }
    }
    return good;
}

} // namespace

FontStyle FirmwareFont(int number) {
    if (number < 0 || number >= static_cast<int>(std::size(kFonts)))
        number = 1;
    return kFonts[number];
}

// The tighter side decides: 480x320 gives min(2, 1) = 1, and 120x160 gives the root of 0.5, about
// 0.71, which turns a 20 pixel font into 14. A zero or negative side falls back to 1.
double ScreenScale(int width, int height) {
    double smaller = std::min(width / 240.0, height / 320.0);
    return smaller > 0 ? std::sqrt(smaller) : 1.0;
}

FontStyle FirmwareText::Font(int number) const {
    FontStyle style = FirmwareFont(number);
    // At scale 0.5 the 11 pixel font would round to 6 and is raised to 8.
    style.pixel_size = std::max(kSmallestFontPixels, Scaled(style.pixel_size));
    return style;
}

int FirmwareText::Scaled(int pixels) const {
    return static_cast<int>(std::lround(pixels * scale_));
}

std::string DumpText(const std::u16string &text, const InlinePictures *pictures) {
    std::u16string plain;
    std::string out;
    // Ordinary text collects in `plain` and must be written out before anything in braces, or the
    // output would lose the order of the text. Converting whole stretches also keeps surrogate
    // pairs together.
    auto flush = [&] {
        out += Utf16ToUtf8(plain);
        plain.clear();
    };
    for (char16_t c : text) {
        if (c < 0x20)
            continue;
        if (IsPrivateUse(c)) {
            flush();
            const IMAGE_RECORD *image = pictures ? pictures->Find(c) : nullptr;
            if (image) {
                out += "{" + InlinePictures::FileName(*image) + "}";
                continue;
            }
            if (const char *name = GlyphName(c)) {
                out += "{" + std::string(name) + "}";
                continue;
            }
            char code[16];
            std::snprintf(code, sizeof code, "{U+%04X}", static_cast<unsigned>(c));
            out += code;
            continue;
        }
        plain.push_back(c);
    }
    flush();
    return out;
}

// Without metrics a 14 pixel font gets 14 + 14 / 6 = 16 pixels.
int FirmwareText::LineHeight(int font) {
    FontStyle style = Font(font);
    int height = renderer_.LineHeight(style.pixel_size, style.weight);
    // Without a font file the layout stays the same; only the glyphs are missing.
    return height > 0 ? height : style.pixel_size + style.pixel_size / 6;
}

// Only pictures of the installed list raise the line, each asking for 2 pixels more than its
// height: a 20 pixel picture in a 16 pixel line makes it 22.
int FirmwareText::LineHeight(const std::u16string &line, int font) {
    int height = LineHeight(font);
    for (char16_t c : line)
        if (const IMAGE_RECORD *image = IsPrivateUse(c) ? pictures_.Find(c) : nullptr)
            height = std::max(height, image->height + 2);
    return height;
}

int FirmwareText::Ascent(int font) {
    FontStyle style = Font(font);
    int ascent = renderer_.Ascent(style.pixel_size, style.weight);
    return ascent > 0 ? ascent : style.pixel_size * 15 / 16;
}

int FirmwareText::GlyphSide(int font) {
    return Font(font).pixel_size;
}

// Each picture takes its width plus one pixel of space. DrawLine advances by the same amount;
// change both together, or Wrap and Fit will cut lines in the wrong place.
int FirmwareText::Width(const std::u16string &text, int font) {
    FontStyle style = Font(font);
    int width = 0;
    ForEachRun(
        text, pictures_,
        [&](const std::u16string &run) {
            width += renderer_.Measure(run, style.pixel_size, style.weight);
        },
        [&](char16_t, const IMAGE_RECORD *image) {
            width += (image ? image->width : GlyphSide(font)) + 1;
        });
    return width;
}

// Goes over the runs twice: first to find the box the line inks, then to draw into a scratch
// picture of just that box. The result is the full advance, even when part or all of the line is
// clipped away.
int FirmwareText::DrawLine(Bitmap &target, int x, int top, const std::u16string &text, int font,
                           Pixel color, const Rect &clip) {
    Rect area = clip.Intersect(target.bounds());
    if (area.empty())
        return Width(text, font);
    FontStyle style = Font(font);
    int ascent = Ascent(font);
    // For a 22 pixel line in a font of height 16 and ascent 13, the baseline lands at top + 3 +
    // 13.
    int line_height = LineHeight(text, font);
    // Beside taller pictures the text stands in the middle of the line.
    int baseline = top + (line_height - LineHeight(font)) / 2 + ascent;
    // An inline picture's pixels, read from the program's record once per line.
    std::vector<std::pair<const IMAGE_RECORD *, Bitmap>> images;
    // The returned pointer may dangle after the next call, since adding a picture can move the
    // ones in the vector; use it at once.
    auto picture_of = [&](char16_t c, const IMAGE_RECORD *image) -> const Bitmap * {
        if (image == nullptr)
            return GlyphPicture(c, GlyphSide(font));
        for (const auto &[record, bitmap] : images)
            if (record == image)
                return &bitmap;
        images.emplace_back(image, InlinePictures::ToBitmap(*image));
        return &images.back().second;
    };
    auto advance = [&](char16_t, const IMAGE_RECORD *image) {
        return (image ? image->width : GlyphSide(font)) + 1;
    };
    // Glyphs are drawn on a see-through scratch picture of the clip, then laid over the target:
    // nothing spills out of the clip. The scratch covers only the pixels the line inks.
    Rect ink;
    int pen = x;
    ForEachRun(
        text, pictures_,
        [&](const std::u16string &run) {
            int width = 0;
            ink = ink.Union(
                renderer_.Ink(pen, baseline, run, style.pixel_size, style.weight, &width));
            pen += width;
        },
        [&](char16_t c, const IMAGE_RECORD *image) {
            if (const Bitmap *picture = picture_of(c, image)) {
                int picture_top = top + (line_height - picture->height()) / 2;
                ink = ink.Union(Rect{pen, picture_top, pen + picture->width(),
                                     picture_top + picture->height()});
            }
            pen += advance(c, image);
        });
    // `ink` is in target coordinates. From here on, subtracting the corner of `inked` turns them
    // into scratch coordinates, and the last Draw puts the corner back.
    Rect inked = area.Intersect(ink);
    if (inked.empty())
        return pen - x;
    Bitmap scratch(inked.width(), inked.height());
    pen = x;
    ForEachRun(
        text, pictures_,
        [&](const std::u16string &run) {
            pen += renderer_.Draw(scratch, pen - inked.left, baseline - inked.top, run,
                                  style.pixel_size, color, style.weight);
        },
        [&](char16_t c, const IMAGE_RECORD *image) {
            if (const Bitmap *picture = picture_of(c, image))
                scratch.Draw(*picture, pen - inked.left,
                             top + (line_height - picture->height()) / 2 - inked.top);
            pen += advance(c, image);
        });
    target.Draw(scratch, inked.left, inked.top);
    return pen - x;
}

std::vector<std::u16string> FirmwareText::Wrap(const std::u16string &text, int font, int width) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        std::u16string paragraph =
            text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        if (!paragraph.empty() && paragraph.back() == u'\r')
            paragraph.pop_back();
        // Greedy: add words while they fit; a word wider than the line is broken anywhere. The
        // line so far is paragraph[line_start, i), shown up to line_end (its trailing spaces
        // left out); nothing is measured beyond what can fit.
        size_t line_start = 0;
        size_t line_end = 0;
        size_t i = 0;
        // The first space from i on, found again only once i has passed it: a long word is
        // searched once, not once for each of its lines.
        size_t space = paragraph.find(u' ');
        while (i < paragraph.size()) {
            if (space != std::u16string::npos && space < i)
                space = paragraph.find(u' ', i);
            // A word is the characters up to the next space, and that space.
            size_t letters_end = space == std::u16string::npos ? paragraph.size() : space;
            size_t word_end = space == std::u16string::npos ? paragraph.size() : space + 1;
            size_t candidate_end = letters_end > i ? letters_end : line_end;
            if (FitsIn(paragraph, line_start, candidate_end, font, width)) {
                line_end = candidate_end;
                i = word_end;
                continue;
            }
            if (i > line_start) {
                lines.push_back(paragraph.substr(line_start, line_end - line_start));
                line_start = line_end = i;
                continue;
            }
            // A word alone is too wide: take as many characters as fit, at least one.
            size_t take = LongestFitting(word_end - i, [&](size_t count) {
                return Width(paragraph.substr(i, count), font) <= width;
            });
            take = std::max<size_t>(take, 1);
            lines.push_back(paragraph.substr(i, take));
            i += take;
            line_start = line_end = i;
        }
        lines.push_back(paragraph.substr(line_start, line_end - line_start));
        if (end == std::u16string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

bool FirmwareText::FitsIn(const std::u16string &text, size_t begin, size_t end, int font,
                          int width) {
    // A text is never narrower than its beginning, so growing prefixes that already overflow
    // settle it without measuring the rest, however long the text is.
    for (size_t length = 256; begin + length < end; length *= 2)
        if (Width(text.substr(begin, length), font) > width)
            return false;
    return Width(text.substr(begin, end - begin), font) <= width;
}

std::u16string FirmwareText::Fit(const std::u16string &text, int font, int width) {
    if (FitsIn(text, 0, text.size(), font, width))
        return text;
    const std::u16string ellipsis = u"\u2026";
    auto fits_with_ellipsis = [&](size_t length) {
        return Width(text.substr(0, length) + ellipsis, font) <= width;
    };
    // The longest run of whole words that fits with the ellipsis: the runs that end before a
    // space, without the spaces before it, shortest first.
    std::vector<size_t> words;
    size_t word_end = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u' ')
            word_end = i + 1;
        else if (word_end > 0 && (words.empty() || words.back() != word_end))
            words.push_back(word_end);
    }
    size_t fitting_words = LongestFitting(
        words.size(), [&](size_t count) { return fits_with_ellipsis(words[count - 1]); });
    if (fitting_words > 0)
        return text.substr(0, words[fitting_words - 1]) + ellipsis;
    size_t cut = LongestFitting(text.size(), fits_with_ellipsis);
    return text.substr(0, cut) + ellipsis;
}

} // namespace phone
