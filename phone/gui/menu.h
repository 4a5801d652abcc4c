// Menus: full-screen or small (over the screen below), one- or two-line items with icons, a
// cursor, items from a static table (with procedures and a removal list) or asked for from the
// program's item handler whenever they are drawn. The options menu of an input dialog is a menu
// too, with the program's own items first.
#pragma once

#include "phone/gui/gui.h"
#include "platform/gui.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace phone {

class MenuGui : public Gui {
  public:
    MenuGui(int owner, GuiController &controller, bool small, bool two_lines)
        : Gui(owner, controller), small_(small), two_lines_(two_lines) {}
    ~MenuGui() override;

    bool IsPopup() const override { return small_; }
    bool LayOut(Layout &layout) override;
    void HandleKey(const GBS_MSG &key) override;
    MenuGui *AsMenu() override { return this; }

    // Positions count the items shown (a static menu's removed items are not).
    int cursor() const { return cursor_; }
    int count() const { return count_; }
    void SetCursor(int item);
    void SetCount(int count);
    virtual void *user_pointer() const { return nullptr; }

    // The item handler's services: a new item, a new string, and setting them as item n. Items
    // and strings live until the handler returns.
    void *NewItem();
    WSHDR *NewString(int length);
    void SetItemIcon(void *item, const void *icon);
    void SetItemTexts(void *item, const WSHDR *first, const WSHDR *second, int n);

  protected:
    struct Row {
        std::u16string first;
        std::u16string second;
        std::string icon;
    };
    struct Heading {
        Rect area;
        std::string icon;
        std::u16string title;
        std::u16string second;
    };

    // The item at position n, asked for as it is laid out.
    virtual Row LoadRow(int n) = 0;
    virtual Heading MenuHeader() const = 0;
    // The soft-key record at position 0 left, 1 right, 2 centre; null for none.
    virtual const SOFTKEY_DESC *SoftKey(int position) const = 0;
    virtual bool ShowsIcons() const { return true; }
    // The program's key hook: 1 close, 0 go on, -1 consumed.
    virtual int KeyHook(GUI_MSG &) { return 0; }
    // The item under the cursor was chosen (left soft key, Enter).
    virtual void Choose(int) {}

    // Runs the program's item handler and collects what it set.
    void BeginItems();
    void EndItems();
    std::map<int, Row> loaded_;

    int count_ = 0;

  private:
    struct Draft {
        const void *icon = nullptr;
    };
    int RowHeight() const;
    void Scroll(int visible_rows);

    bool small_;
    bool two_lines_;
    int cursor_ = 0;
    int first_visible_ = 0;
    // Handed to the program's item handler to fill, so in memory it sees.
    std::vector<ProgramRecord<Draft>> drafts_;
    std::vector<WSHDR *> strings_;
};

// A menu a program made from its descriptor (0x152, 0x217).
class ProgramMenu : public MenuGui {
  public:
    ProgramMenu(int owner, GuiController &controller, bool small, const MENU_DESC *desc,
                const ML_MENU_DESC *multiline, const HEADER_DESC *header, int count,
                void *user_pointer, const int *to_remove);

    void *user_pointer() const override { return user_pointer_; }
    bool TellFocus(bool focused) override;
    void OnDestroy(bool call_program) override;

  protected:
    Row LoadRow(int n) override;
    Heading MenuHeader() const override;
    const SOFTKEY_DESC *SoftKey(int position) const override;
    bool ShowsIcons() const override;
    int KeyHook(GUI_MSG &msg) override;
    void Choose(int n) override;

  private:
    // The fields both descriptor records share.
    struct Fields {
        MENU_KEYHOOK onkey;
        MENU_GHOOK ghook;
        const int *softkeys;
        const SOFTKEYSTAB *softkeystab;
        int flags2;
        MENU_ITEMHANDLER itemhandler;
        const MENUITEM_DESC *items;
        const MENUPROCS_DESC *procs;
    };
    Fields Desc() const;

    const MENU_DESC *desc_;
    const ML_MENU_DESC *multiline_;
    const HEADER_DESC *header_;
    void *user_pointer_;
    // For a static menu: the table position of each item shown.
    std::vector<int> shown_;
};

// The options menu of an input dialog (0x1E5).
class DialogOptionsMenu : public MenuGui {
  public:
    DialogOptionsMenu(int owner, GuiController &controller, int dialog_id, USR_MENU_HANDLER handler,
                      void *user_pointer, int extra_items);

  protected:
    Row LoadRow(int n) override;
    Heading MenuHeader() const override;
    const SOFTKEY_DESC *SoftKey(int position) const override;
    bool ShowsIcons() const override { return false; }
    void Choose(int n) override;

  private:
    int dialog_id_;
    USR_MENU_HANDLER handler_;
    void *user_pointer_;
    int extra_items_;
};

} // namespace phone
