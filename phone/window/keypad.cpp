/*
 * Lays out a phone keypad in a strip of the window that starts at `left`, paints it and tells
 * which key lies under a point. The constructor does the sizing: it fits a scale to the screen's
 * height, converts design units to pixels through At and stores a rectangle for each key. KeyAt
 * and Draw both read those rectangles, so the area that answers a click is the area that is
 * painted. The keypad does not remember which keys are down or whether the phone vibrates; the
 * caller passes both to Draw.
 */
#include "phone/window/keypad.h"

#include "phone/screen/shapes.h"
#include "platform/gui.h"

#include <algorithm>
#include <cmath>

namespace phone {

namespace {

// Sizes at one pixel a pixel; the keypad grows with the screen's scale.
constexpr int kMargin = 10;
constexpr int kKeyWidth = 44;
constexpr int kKeyHeight = 30;
constexpr int kGap = 6;
constexpr int kIndicatorHeight = 20;
constexpr int kBlockGap = 12; // between the navigation keys and the digits
constexpr int kLabelSize = 13;
constexpr int kDigitSize = 15;
constexpr int kHintSize = 8;
constexpr int kFooterHeight = 22;

constexpr Pixel kKey = MakePixel(72, 76, 86);
constexpr Pixel kNavigation = MakePixel(58, 62, 72);
constexpr Pixel kGreen = MakePixel(40, 150, 72);
constexpr Pixel kRed = MakePixel(192, 52, 52);
constexpr Pixel kLabel = MakePixel(242, 242, 242);
constexpr Pixel kHint = MakePixel(178, 183, 195);
constexpr Pixel kIndicatorOff = MakePixel(50, 52, 60);
constexpr Pixel kIndicatorOffText = MakePixel(116, 120, 130);
constexpr Pixel kIndicatorOn = MakePixel(242, 152, 30);
constexpr Pixel kIndicatorOnText = MakePixel(34, 22, 0);

// A pressed key is mixed with white rather than given a fixed colour, so the green and red keys
// can still be told apart.
Pixel Lighter(Pixel face) {
    return BlendPixel(face, MakePixel(255, 255, 255), 110);
}

} // namespace

Keypad::Keypad(int left, int screen_height, int scale) : left_(left) {
    // Must add up to the same height as the layout loop below; here it is 318 units. A new row or
    // gap has to be entered in both places, or the scale no longer fits.
    const int design_height = kMargin + kIndicatorHeight + kGap + 2 + 7 * (kKeyHeight + kGap) +
                              kBlockGap - kGap + kFooterHeight;
    // Uses the screen's scale unless the keypad would then be taller than the screen, and never
    // goes below 1. With scale 2 and a screen 477 pixels high, 477 / 318 gives 1.5. This must be
    // set before the first use of At.
    unit_ = std::max(1.0f, std::min(static_cast<float>(scale),
                                    static_cast<float>(screen_height) / design_height));
    auto at = [this](int units) { return At(units); };
    width_ = at(kMargin * 2 + kKeyWidth * 3 + kGap * 2);
    vibration_ = Rect{left + at(kMargin), at(kMargin), left + width_ - at(kMargin),
                      at(kMargin + kIndicatorHeight)};
    struct Row {
        int codes[3];
        const char16_t *labels[3];
        const char16_t *hints[3];
        Pixel faces[3];
    };
    const Row rows[] = {
        {{KEY_SOFT_LEFT, KEY_NAV_UP, KEY_SOFT_RIGHT},
         {u"", u"\u25B2", u""},
         {u"F1", u"", u"F2"},
         {kKey, kNavigation, kKey}},
        {{KEY_NAV_LEFT, KEY_ENTER, KEY_NAV_RIGHT},
         {u"\u25C0", u"OK", u"\u25B6"},
         {u"", u"Enter", u""},
         {kNavigation, kNavigation, kNavigation}},
        {{KEY_GREEN, KEY_NAV_DOWN, KEY_RED},
         {u"Call", u"\u25BC", u"End"},
         {u"F3", u"", u"F4 Esc"},
         {kGreen, kNavigation, kRed}},
        {{KEY_DIGIT_0 + 1, KEY_DIGIT_0 + 2, KEY_DIGIT_0 + 3}, {u"1", u"2", u"3"}, {}, {}},
        {{KEY_DIGIT_0 + 4, KEY_DIGIT_0 + 5, KEY_DIGIT_0 + 6}, {u"4", u"5", u"6"}, {}, {}},
        {{KEY_DIGIT_0 + 7, KEY_DIGIT_0 + 8, KEY_DIGIT_0 + 9}, {u"7", u"8", u"9"}, {}, {}},
        {{KEY_STAR, KEY_DIGIT_0, KEY_HASH}, {u"*", u"0", u"#"}, {}, {}},
    };
    int top = kMargin + kIndicatorHeight + kGap + 2;
    for (size_t row = 0; row < std::size(rows); ++row) {
        // The loop has already added an ordinary gap after the third row, so only the difference,
        // 12 - 6 = 6 units, is added before the digits.
        if (row == 3)
            top += kBlockGap - kGap;
        for (int column = 0; column < 3; ++column) {
            KeypadKey key;
            key.code = rows[row].codes[column];
            key.label = rows[row].labels[column];
            // Rows that leave out their hints hold null pointers, from which a string must not be
            // built, so these become empty text. A face left at zero likewise falls back to the
            // ordinary key colour.
            key.hint = rows[row].hints[column] ? rows[row].hints[column] : u"";
            key.face = rows[row].faces[column] ? rows[row].faces[column] : kKey;
            int x = kMargin + column * (kKeyWidth + kGap);
            // Both edges are scaled from their design positions instead of adding a scaled width,
            // so rounding errors do not pile up across the columns. At 1.5, the second column runs
            // from 60 to 104 units, which is 90 to 156 pixels from `left`.
            key.area = Rect{left + at(x), at(top), left + at(x + kKeyWidth), at(top + kKeyHeight)};
            keys_.push_back(std::move(key));
        }
        top += kKeyHeight + kGap;
    }
    footer_baseline_ = at(top + kHintSize + 2);
    // At the smallest scale the keypad can be taller than a low screen, so the larger of the two
    // heights is kept.
    height_ = std::max(screen_height, at(top + kFooterHeight));
}

int Keypad::At(int units) const {
    return static_cast<int>(std::lround(static_cast<float>(units) * unit_));
}

// Takes window coordinates, with `left` already included. The right and bottom edges are
// exclusive, and the gaps, the indicator and the footer give -1.
int Keypad::KeyAt(int x, int y) const {
    for (const KeypadKey &key : keys_)
        if (x >= key.area.left && x < key.area.right && y >= key.area.top && y < key.area.bottom)
            return key.code;
    return -1;
}

void Keypad::Draw(Bitmap &window, TextRenderer &text, const std::set<int> &pressed,
                  bool vibrating) const {
    // The strip is filled over the window's whole height first, which wipes out the previous state
    // of keys and indicator.
    window.Fill(Rect{left_, 0, left_ + width_, window.height()}, kKeypadPanel);
    const float radius = 5.0f * unit_;
    FillRoundedRect(window, static_cast<float>(vibration_.left), static_cast<float>(vibration_.top),
                    static_cast<float>(vibration_.right), static_cast<float>(vibration_.bottom),
                    radius * 2, vibrating ? kIndicatorOn : kIndicatorOff);
    const std::u16string indicator = vibrating ? u"VIBRATING" : u"vibration";
    int size = At(kHintSize + 1);
    int baseline = vibration_.top + (vibration_.height() + text.Ascent(size)) / 2 - At(1);
    // The weight is chosen before measuring, since bold text is wider and would otherwise sit off
    // centre.
    FontWeight weight = vibrating ? FontWeight::Bold : FontWeight::Regular;
    text.Draw(window,
              vibration_.left + (vibration_.width() - text.Measure(indicator, size, weight)) / 2,
              baseline, indicator, size, vibrating ? kIndicatorOnText : kIndicatorOffText, weight);
    for (const KeypadKey &key : keys_)
        DrawKey(window, text, key, pressed.count(key.code) != 0);
    const std::u16string footer = u"hold a key 1 s for a long press";
    int footer_size = At(kHintSize);
    text.Draw(window, left_ + (width_ - text.Measure(footer, footer_size)) / 2, footer_baseline_,
              footer, footer_size, kHint);
}

void Keypad::DrawKey(Bitmap &window, TextRenderer &text, const KeypadKey &key, bool pressed) const {
    const Rect &area = key.area;
    FillRoundedRect(window, static_cast<float>(area.left), static_cast<float>(area.top),
                    static_cast<float>(area.right), static_cast<float>(area.bottom), 6.0f * unit_,
                    pressed ? Lighter(key.face) : key.face);
    // True for the digits, star and hash: one character and no hint. The up and down arrows also
    // fit that description, so the navigation codes are excluded by name.
    bool digit = key.hint.empty() && key.label.size() == 1 && key.code != KEY_NAV_UP &&
                 key.code != KEY_NAV_DOWN && key.code != KEY_NAV_LEFT && key.code != KEY_NAV_RIGHT;
    int label_size = At(digit ? kDigitSize : kLabelSize);
    int hint_size = At(kHintSize);
    int label_height = text.Ascent(label_size);
    int block = key.hint.empty() ? label_height : label_height + At(2) + text.Ascent(hint_size);
    // Label and hint are centred as one block. If the ascents are 10 and 6 at scale 1, the block
    // is 18 high in a key of 30, the label's baseline lies 16 below the top and the hint's 24.
    int baseline = area.top + (area.height() - block) / 2 + label_height;
    if (key.label.empty()) {
        // A soft key: a bar like the soft-key labels at the foot of the screen it stands for.
        float middle = static_cast<float>(area.left + area.right) / 2;
        float bar_top = static_cast<float>(baseline - label_height / 2 - At(1));
        // The bar is 18 units wide and 3 high; a radius of half its height makes the ends round.
        FillRoundedRect(window, middle - 9.0f * unit_, bar_top, middle + 9.0f * unit_,
                        bar_top + 3.0f * unit_, 1.5f * unit_, kLabel);
    } else {
        FontWeight weight = digit ? FontWeight::Bold : FontWeight::Regular;
        text.Draw(window,
                  area.left + (area.width() - text.Measure(key.label, label_size, weight)) / 2,
                  baseline, key.label, label_size, kLabel, weight);
    }
    if (!key.hint.empty())
        text.Draw(window, area.left + (area.width() - text.Measure(key.hint, hint_size)) / 2,
                  baseline + At(2) + text.Ascent(hint_size), key.hint, hint_size, kHint);
}

} // namespace phone
