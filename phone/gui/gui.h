// A GUI as the firmware keeps it: an id, the process that owns it, the layout it showed last,
// and what the firmware and programs may ask of it. Each kind of GUI is a class of its own that
// answers these for itself.
#pragma once

#include "phone/gui/layout.h"
#include "phone/memory/program_memory.h"
#include "platform/gui.h"

#include <memory>
#include <string>
#include <vector>

namespace phone {

class GuiController;
class InputDialog;
class MenuGui;

class Gui {
  public:
    // `handle` is what programs will hold for it; null: the GUI itself.
    Gui(int owner_process, GuiController &controller, GUI *handle = nullptr);
    // Out of line, so that the class's type information lives in the phone, also for code built
    // without it (the tests).
    virtual ~Gui();
    Gui(const Gui &) = delete;
    Gui &operator=(const Gui &) = delete;

    int id() const { return id_; }
    int owner() const { return owner_; }
    // What programs hold for this GUI; they never look inside it (a program's own GUI is its
    // record). Fixed when the GUI is made: programs name their GUI by it after every message.
    GUI *handle() const { return handle_; }

    // Drawn over the GUI below it (message boxes, small menus): the screen shows both.
    virtual bool IsPopup() const { return false; }
    // Lays out what the GUI shows, after running the program's hooks that decide it, so it may
    // call program code. False when there is nothing new to show: the GUI was closed meanwhile,
    // or it lays itself out at times of its own.
    virtual bool LayOut(Layout &layout) = 0;
    // What the GUI showed last; empty until it was first laid out.
    const std::shared_ptr<Layout> &layout() const { return layout_; }
    void SetLayout(std::shared_ptr<Layout> layout) { layout_ = std::move(layout); }

    // A key event while the GUI is on top.
    virtual void HandleKey(const GBS_MSG &) {}
    // Types into the GUI on top; the number of characters that fitted, or -1 when nothing in it
    // takes text.
    virtual int Type(const std::u16string &) { return -1; }
    // Tells the program the GUI gained or lost the focus; false when there is no program to tell.
    virtual bool TellFocus(bool focused);
    // The GUI is being destroyed: its destroy hook or methods run (only with `call_program`).
    virtual void OnDestroy(bool call_program) { (void)call_program; }
    // Whether a program's close (0x13D) may take it: the phone's own screens stay.
    virtual bool Closable() const { return true; }
    // The GUI came to the top of the stack / left it.
    virtual void OnFocus() {}
    virtual void OnUnfocus() {}
    // A program asked for the GUI on top to be drawn again (service 0x196), before the
    // controller paints it: a GUI that lays itself out at times of its own takes note here.
    virtual void RedrawAsked() {}
    // The data of item `item`, or null when the GUI has none (service 0x14F).
    virtual void *ItemData(int) { return nullptr; }

    // The services of menus and of input dialogs take only handles of their kind; every kind
    // says whether it is one.
    virtual MenuGui *AsMenu() { return nullptr; }
    virtual InputDialog *AsDialog() { return nullptr; }

    // Closing: no callback reaches the program any more.
    bool closing = false;
    // The focus the program was last told of.
    bool told_focus = false;
    // Asked (0x17F) to keep the idle screen away since it last gained the focus.
    bool keeps_idle_away = false;

  protected:
    GuiController &controller() const { return controller_; }

  private:
    friend class GuiStack;
    GuiController &controller_;
    int owner_;
    int id_ = 0;
    GUI *handle_;
    std::shared_ptr<Layout> layout_ = std::make_shared<Layout>();
};

// A key event as a program's key hook or method is handed it: the GUI message and the key message
// it points to, both where the program sees them, for the length of the call.
class HandedKey {
  public:
    HandedKey(const GBS_MSG &key, int keys) : key_(key), message_(GUI_MSG{key_.get(), keys}) {}
    GUI_MSG *get() const { return message_.get(); }

  private:
    ProgramCopy<GBS_MSG> key_;
    ProgramCopy<GUI_MSG> message_;
};

} // namespace phone
