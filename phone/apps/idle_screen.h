// The idle screen: the phone's own application that shows the wallpaper, the status bar with the
// icon bar, the clock and the date. It redraws once a second while it is on top and whenever it
// comes back to the top; after each redraw (but the very first, at boot) it sends
// MSG_IDLE_REDRAWN to every process, so that programs that paint on it (a status icon) paint
// again over the fresh picture. On a phone whose processes never stop receiving messages this is
// what keeps such an icon on the screen.
#pragma once

#include "phone/apps/phone_process.h"
#include "phone/apps/phone_state.h"
#include "phone/screen/screen.h"

#include <string>
#include <vector>

namespace phone {

class GuiController;
class Kernel;
class Layout;

class IdleScreen : public PhoneProcess {
  public:
    static constexpr int kIconBarCapacity = 16;
    static constexpr int kRedrawTicks = 216;

    IdleScreen(Kernel &kernel, GuiController &guis, Screen &screen, const PhoneState &state);
    ~IdleScreen() override;

    // 0 until the process has made its GUI.
    int gui_id() const { return gui_id_; }
    // Builds the icon bar, lays the screen out, shows it and tells every process; nothing when
    // not on top.
    void Redraw();
    // The same into `layout`, not shown yet (the message to every process is queued); false
    // when not on top.
    bool LayOut(Layout &layout);
    // The icon-bar pictures of the last redraw, left to right.
    const std::vector<int> &icon_bar() const { return icon_bar_; }
    // Service 0x27: adds a picture to the icon bar being built. A pointer that is not the list
    // being built (a hook that kept it, or any other) is ignored; so is a full list.
    void AddIconBarIcon(short *list, int picture);

  private:
    class IdleGui;
    struct RedrawTimer {
        GBSTMR timer; // first: the kernel hands this address back
        IdleScreen *owner;
    };

    void OnCreate(CSM_RAM *record) override;
    void OnClose() override;
    static void OnTimer(GBSTMR *timer);
    // The GUI is gone (its process closes): nothing refers to it any more.
    void Forget();
    void BuildIconBar();
    void Paint(Bitmap &canvas, const DateTime &now);

    GuiController &guis_;
    Screen &screen_;
    const PhoneState &state_;
    IdleGui *gui_ = nullptr;
    int gui_id_ = 0;
    RedrawTimer timer_{};
    // The list the programs' hooks add to, in memory they see.
    static constexpr size_t kIconListBytes = sizeof(short) * (kIconBarCapacity + 1);
    ProgramBytes icon_list_record_{kIconListBytes};
    short *const icon_list_ = reinterpret_cast<short *>(icon_list_record_.get());
    int icon_count_ = 0;
    bool building_ = false;
    std::vector<int> icon_bar_;
    bool creating_ = false;
    bool painted_ = false;
    std::string painted_clock_;
    std::vector<int> painted_icon_bar_;
};

} // namespace phone
