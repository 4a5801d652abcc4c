// The keypad drawn beside the phone's screen in the window: where each key is, what it says (and
// which key of the computer presses it), and how it looks pressed; the vibration indicator above
// the keys.
#pragma once

#include "phone/screen/bitmap.h"
#include "phone/screen/text_renderer.h"

#include <set>
#include <string>
#include <vector>

namespace phone {

// The colour around the keys, and below a screen shorter than the keypad.
constexpr Pixel kKeypadPanel = MakePixel(36, 38, 44);

struct KeypadKey {
    int code;             // the phone's key code
    std::u16string label; // on the key
    std::u16string hint;  // the computer's key for it, smaller, under the label
    Pixel face;
    Rect area; // in the window
};

class Keypad {
  public:
    // A keypad at x = `left` of the window, beside a screen shown `screen_height` pixels high at
    // `scale` pixels a pixel: as large as the scale makes it, smaller when the screen is too
    // small to stand beside it, never smaller than at one pixel a pixel.
    Keypad(int left, int screen_height, int scale);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<KeypadKey> &keys() const { return keys_; }
    // The code of the key at a point of the window; -1 for none.
    int KeyAt(int x, int y) const;
    // Paints the panel into the window's picture: the keys in `pressed` as pressed, the vibration
    // indicator lit while `vibrating`.
    void Draw(Bitmap &window, TextRenderer &text, const std::set<int> &pressed,
              bool vibrating) const;

  private:
    void DrawKey(Bitmap &window, TextRenderer &text, const KeypadKey &key, bool pressed) const;

    // Window pixels per pixel of the keypad's design.
    int At(int units) const;

    int left_;
    float unit_;
    int width_;
    int height_;
    Rect vibration_;
    int footer_baseline_;
    std::vector<KeypadKey> keys_;
};

} // namespace phone
