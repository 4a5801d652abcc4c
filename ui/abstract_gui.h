// A GUI the program draws itself: an object registered with the firmware as a custom GUI, whose
// table of GUI callbacks is turned into virtual methods.
#pragma once

#include "platform/gui.h"

namespace pelkan {

// The firmware's record comes first, so that the address the firmware hands to the callbacks
// leads back to the object.
struct AbstractGUIRecord {
    GUI gui;
};

class AbstractGUI : public AbstractGUIRecord {
  public:
    // The whole screen as canvas; nothing is registered yet.
    AbstractGUI();
    // Asks the firmware to close the GUI when it is still registered.
    virtual ~AbstractGUI();
    AbstractGUI(const AbstractGUI &) = delete;
    AbstractGUI &operator=(const AbstractGUI &) = delete;

    // Fills the record and registers it; the firmware's id goes to `gui_id`.
    void Create();
    // Closes the GUI without calling back into it, for an owner that is freeing it.
    void Close();

    virtual void onRedraw() = 0;
    virtual void onCreate() = 0;
    virtual void onFocus() = 0;
    virtual void onUnFocus() = 0;
    // The GUI is closed: the object deletes itself here.
    virtual void onClose() = 0;
    // 1 closes the GUI.
    virtual int onKey(char key, int msg, short keys) = 0;

    // The object of a record that the firmware hands to a callback.
    static AbstractGUI *Of(GUI *record) {
        return static_cast<AbstractGUI *>(reinterpret_cast<AbstractGUIRecord *>(record));
    }

    int gui_id;
    RECT canvas;
};

// The state byte of the record, as the callbacks keep it.
enum GUI_STATE : unsigned char {
    GUI_STATE_CLOSED = 0,
    GUI_STATE_CREATED = 1,
    GUI_STATE_FOCUSED = 2,
};

} // namespace pelkan
