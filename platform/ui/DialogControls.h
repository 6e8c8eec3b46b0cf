#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

// The state of a dialog's controls, by control identifier, without any
// window system: combo boxes with their items (a text and a number each) and
// selection, buttons with their check state, and whether each control is
// enabled. A dialog's logic works on this state; a view shows it and feeds
// the user's choices back into it.
//
// Selecting an item posts a selection-change notification, as a combo box's
// owner posts one to itself: the notifications wait in a queue until the
// current handler is done. Identifiers of controls the dialog does not have
// can still be addressed: their lists stay empty, nothing is ever selected
// in them and their selected data is 0, but selecting the first item still
// posts the notification.
namespace plat::ui {

class DialogControls {
public:
    struct Item {
        std::string text;
        uintptr_t data;
    };

    // Texts longer than this are compared by their first characters only.
    static constexpr size_t kMaxComparedText = 199;
    // A dialog's handlers that keep posting to each other never end; the
    // queue refuses notifications beyond this many waiting.
    static constexpr size_t kMaxPending = 4096;

    // Declares the controls the dialog has.
    void AddComboBox(int id);
    void AddButton(int id);
    bool HasControl(int id) const;

    // Combo boxes.
    void AddItem(int id, const std::string& text, uintptr_t data);
    void Clear(int id);
    // Selects the first item with the data and posts the notification; true
    // when one was found (nothing is posted otherwise).
    bool SelectByData(int id, uintptr_t data);
    // Selects the first item (none in an empty list) and posts the
    // notification.
    void SelectFirst(int id);
    // Selects the item at the index, as the user does, and posts the
    // notification; false (nothing posted) for an index outside the list.
    bool SelectIndex(int id, int index);
    bool HasSelection(int id) const;
    // The selected item's data; 0 when nothing is selected.
    uintptr_t SelectedData(int id) const;
    // -1 when nothing is selected.
    int SelectedIndex(int id) const;
    int Count(int id) const;
    bool ContainsText(int id, const std::string& text) const;
    const std::vector<Item>& Items(int id) const;
    // Grows each time the list of the combo box changes; a view rebuilds
    // its list when the number differs from the one it showed.
    unsigned ListVersion(int id) const;

    // Every control.
    void Enable(int id, bool enabled);
    bool IsEnabled(int id) const;
    // Buttons (radio buttons and check boxes).
    void SetChecked(int id, bool checked);
    bool IsChecked(int id) const;

    // The oldest waiting selection-change notification; false when none.
    bool TakeNotification(int& id);

private:
    struct Control {
        bool comboBox = false;
        bool enabled = true;
        bool checked = false;
        int selected = -1;
        unsigned version = 0;
        std::vector<Item> items;
    };
    Control* Find(int id);
    const Control* Find(int id) const;
    void Post(int id);

    std::map<int, Control> m_controls;
    std::deque<int> m_pending;
};

// The logic of a dialog, called with its controls.
class DialogHandler {
public:
    virtual ~DialogHandler() = default;
    // Before the dialog is shown: fills the controls.
    virtual void OnInitDialog(DialogControls& controls) = 0;
    // A combo box's posted selection-change notification.
    virtual void OnSelectionChange(DialogControls& controls, int id) = 0;
    // A button was clicked (a radio button: the one now checked); the result
    // that ends the dialog, or kGoOn.
    virtual int OnClicked(DialogControls& controls, int id) = 0;

    static constexpr int kGoOn = -1;
};

// Hands the waiting notifications to the handler, oldest first, including
// those its handling posts, until none is left.
void DeliverNotifications(DialogControls& controls, DialogHandler& handler);

}  // namespace plat::ui
