// What the firmware's own GUI kinds (menus, input dialogs, message boxes, programs' GUI records)
// share: the controller that runs their callbacks, painting into the framebuffer with a text dump
// beside it, key handling, and the look they have in common (header band, soft-key bar).
#pragma once

#include "phone/gui/gui.h"
#include "phone/screen/bitmap.h"
#include "platform/gui.h"

#include <memory>
#include <string>
#include <vector>

namespace phone {

class GuiController;
class FirmwareText;
class Screen;

class FirmwareGui : public Gui {
  public:
    FirmwareGui(GuiKind kind, int owner_process, GuiController &controller)
        : Gui(kind, owner_process), controller_(controller) {}

    // Drawn over the GUI below it (message boxes, small menus).
    virtual bool IsPopup() const { return false; }
    // Paints the GUI into the framebuffer and notes its text dump. May call program code.
    virtual void Paint(Bitmap &target) = 0;
    // A key event for the GUI on top.
    virtual void HandleKey(const GBS_MSG &key) = 0;
    // Tells the program a GUI event (focus 10, unfocus 9); the controller calls it.
    virtual void SendEvent(int) {}
    // The GUI is being destroyed: its destroy hook or methods run (only with `call_program`).
    virtual void OnDestroy(bool call_program) { (void)call_program; }

    void Describe(std::vector<std::string> &lines) const override;
    void OnFocus() override;
    void OnUnfocus() override;
    void Redraw() override;

    // Closing: no callback reaches the program any more.
    bool closing = false;
    // The focus the program was last told of.
    bool told_focus = false;
    // Asked (0x17F) to keep the idle screen away since it last gained the focus.
    bool keeps_idle_away = false;
    // What was on the screen under a popup when it first showed, when the GUI below cannot
    // paint itself again (the idle screen, a GUI of another kind).
    std::unique_ptr<Bitmap> backdrop;

  protected:
    GuiController &controller() const { return controller_; }
    std::vector<std::string> dump_;

  private:
    GuiController &controller_;
};

// A text word of a GUI record (an 8-bit text's address, or a firmware id) as a text.
std::u16string TextWord(intptr_t word);
// The picture an icon word points at (see platform/gui.h); empty for none.
std::string IconPath(const void *icon);

// The soft keys as shown: labels, and whether the centre shows the standard picture.
struct SoftKeyLabels {
    std::u16string left;
    std::u16string right;
    std::u16string centre;
    bool centre_picture = false;
};
SoftKeyLabels LabelsOf(const SOFTKEY_DESC *left, const SOFTKEY_DESC *right,
                       const SOFTKEY_DESC *centre);
// The dump's soft-key line: "[left] | [right]".
std::string SoftKeyDumpLine(const SoftKeyLabels &labels);

// The firmware's look, shared by every kind.
namespace look {
constexpr Pixel kPaper = MakePixel(244, 246, 250);
constexpr Pixel kInk = MakePixel(28, 32, 40);
constexpr Pixel kMutedInk = MakePixel(96, 104, 118);
constexpr Pixel kHeaderTop = MakePixel(38, 78, 140);
constexpr Pixel kHeaderBottom = MakePixel(22, 50, 98);
constexpr Pixel kHeaderInk = MakePixel(255, 255, 255);
constexpr Pixel kSelection = MakePixel(48, 116, 200);
constexpr Pixel kSelectionInk = MakePixel(255, 255, 255);
constexpr Pixel kSeparator = MakePixel(214, 219, 228);
constexpr Pixel kBarTop = MakePixel(52, 58, 70);
constexpr Pixel kBarBottom = MakePixel(22, 25, 32);
constexpr Pixel kBarInk = MakePixel(240, 242, 246);
constexpr Pixel kFieldBorder = MakePixel(160, 170, 186);
constexpr Pixel kFieldFocus = MakePixel(48, 116, 200);
constexpr Pixel kFieldPaper = MakePixel(255, 255, 255);
constexpr Pixel kShade = MakePixel(0, 0, 0, 110);
constexpr Pixel kError = MakePixel(200, 50, 45);

constexpr int kHeaderFont = 9;      // 16 bold
constexpr int kSmallHeaderFont = 7; // 12 bold
constexpr int kSoftKeyFont = 2;     // 14 bold
constexpr int kItemFont = 4;        // 15
constexpr int kSecondLineFont = 6;  // 12
constexpr int kHeaderHeight = 28;   // rows 0 to 28 inclusive: the header band
constexpr int kSoftKeyBarHeight = 26;
constexpr int kIconSide = 24;

// A vertical gradient over the area.
void Gradient(Bitmap &target, const Rect &area, Pixel top, Pixel bottom);
// The header band in `area`, with the icon at the left and the text after it.
void PaintHeader(Bitmap &target, Screen &screen, FirmwareText &text, const Rect &area,
                 const std::string &icon_path, const std::u16string &title,
                 const std::u16string &second, int font);
// The soft-key bar at the bottom of the screen.
void PaintSoftKeys(Bitmap &target, FirmwareText &text, const SoftKeyLabels &labels);
// A picture scaled into a square box of `side` pixels (kept as it is when it fits).
void PaintIcon(Bitmap &target, Screen &screen, const std::string &path, int x, int y, int side);
// A rectangle given with corners included, as the programs' records give it.
Rect FromCorners(const RECT &rc);
} // namespace look

} // namespace phone
