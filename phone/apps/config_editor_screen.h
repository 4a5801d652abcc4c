// The configuration editor's screens, the phone's own GUIs (they belong to no process): a
// two-line menu per level of the file, each item's title over its value and each group a row
// that opens the next level; a switch changes with the left soft key or the centre key; a
// number, a text or a position opens a value screen where the keys edit it ("*" turns a
// coordinate negative). Every change is written to the file and broadcast before the screen
// shows it; a value the item refuses, or a file that cannot be written, is told in a message box
// and changes nothing.
#pragma once

#include "phone/apps/config_editor.h"
#include "phone/gui/gui.h"
#include "phone/gui/menu.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace phone {

// Shows the editor's screen on the file (the file opener's way in). False, with a message box that
// says why, when the file cannot be read as a .bcfg file.
bool OpenConfigScreen(ConfigEditor &editor, const std::string &path);

// One level of the file: its items and groups.
class ConfigMenu : public MenuGui {
  public:
    // The top level when `group` is none, else the items of the group opened at that position.
    ConfigMenu(GuiController &controller, ConfigEditor &editor, std::shared_ptr<ConfigFile> file,
               std::optional<size_t> group);

    bool TellFocus(bool focused) override;

  protected:
    Row LoadRow(int n) override;
    Heading MenuHeader() const override;
    const SOFTKEY_DESC *SoftKey(int position) const override;
    bool ShowsIcons() const override { return false; }
    void Choose(int n) override;

  private:
    // Takes the file as the drive holds it now (coming back, before a change).
    void Refresh();

    ConfigEditor &editor_;
    std::shared_ptr<ConfigFile> file_;
    std::optional<size_t> group_;
    std::vector<size_t> rows_;
};

// The value of one number, text or position item, edited with the keys.
class ConfigValueScreen : public Gui {
  public:
    ConfigValueScreen(GuiController &controller, ConfigEditor &editor,
                      std::shared_ptr<ConfigFile> file, size_t index);

    bool LayOut(Layout &layout) override;
    void HandleKey(const GBS_MSG &key) override;
    int Type(const std::u16string &text) override;
    bool TellFocus(bool focused) override;

  private:
    struct Field {
        std::u16string caption;
        std::u16string text;
        int cursor = 0;
        size_t longest = 0;
    };
    const ConfigItem &item() const { return file_->items[index_]; }
    Field &focused() { return fields_[focus_]; }
    void Save();
    void DeleteBeforeCursor();
    void ToggleMinus();

    ConfigEditor &editor_;
    std::shared_ptr<ConfigFile> file_;
    size_t index_;
    std::vector<Field> fields_;
    size_t focus_ = 0;
};

} // namespace phone
