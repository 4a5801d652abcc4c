// A GUI as the firmware keeps it: an id, the process that owns it, its kind, and what programs
// may ask of it. Each kind of GUI is a class of its own that draws itself and describes itself
// for the text dump.
#pragma once

#include "platform/screen.h"

#include <functional>
#include <string>
#include <vector>

namespace phone {

enum class GuiKind {
    Idle,       // the idle screen with its icon bar
    Custom,     // drawn by its owner
    Menu,       // menus (phone/gui/menu.h)
    Dialog,     // input dialogs (phone/gui/input_dialog.h)
    MessageBox, // message boxes (phone/gui/message_box.h)
    Program,    // a program's own GUI record (phone/gui/program_gui.h)
};

class Gui {
  public:
    Gui(GuiKind kind, int owner_process) : kind_(kind), owner_(owner_process) {}
    // Out of line, so that the class's type information lives in the phone, also for code built
    // without it (the tests).
    virtual ~Gui();
    Gui(const Gui &) = delete;
    Gui &operator=(const Gui &) = delete;

    int id() const { return id_; }
    int owner() const { return owner_; }
    GuiKind kind() const { return kind_; }
    // What programs hold for this GUI; they never look inside it (a program's own GUI is its
    // record).
    virtual GUI *handle() { return reinterpret_cast<GUI *>(this); }

    // The data of item `item`, or null when the GUI has none (service 0x14F).
    virtual void *ItemData(int) { return nullptr; }
    // Draws the GUI again (service 0x196, while it is on top).
    virtual void Redraw() {}
    // The GUI came to the top of the stack / left it.
    virtual void OnFocus() {}
    virtual void OnUnfocus() {}
    // The text dump: a header line, then one line per visible thing.
    virtual void Describe(std::vector<std::string> &lines) const = 0;

  private:
    friend class GuiStack;
    GuiKind kind_;
    int owner_;
    int id_ = 0;
};

// A GUI its owner draws. For now it has a title (its text dump) and lets its owner follow the
// focus; the method table and canvas that programs give their own GUIs join it later.
class CustomGui : public Gui {
  public:
    CustomGui(int owner_process, std::string title)
        : Gui(GuiKind::Custom, owner_process), title_(std::move(title)) {}
    // Called with true when the GUI comes to the top, false when it is covered.
    void SetFocusHandler(std::function<void(bool)> handler) { focus_handler_ = std::move(handler); }
    const std::string &title() const { return title_; }

    ~CustomGui() override;
    void OnFocus() override;
    void OnUnfocus() override;
    void Describe(std::vector<std::string> &lines) const override;

  private:
    std::string title_;
    std::function<void(bool)> focus_handler_;
};

} // namespace phone
