/*
 * Holds dialog controls by id in a map, together with a bounded queue of pending selection-change
 * notifications. Combo boxes hold items (text plus a data word), a selected index (-1 for none)
 * and a version that goes up each time the list changes. Selecting through SelectByData,
 * SelectFirst or SelectIndex posts the id. DeliverNotifications then drains the queue into a
 * handler, and handlers may post further ids during delivery.
 */
#include "ui/DialogControls.h"

namespace plat::ui {

namespace {

// Items returns a reference, so an unknown id needs a lasting empty vector to point at.
const std::vector<DialogControls::Item> kNoItems;

// Only the first kMaxComparedText characters count; two texts that differ only beyond that are
// treated as equal.
bool SameText(const std::string& a, const std::string& b) {
    return a.compare(0, DialogControls::kMaxComparedText, b, 0, DialogControls::kMaxComparedText) == 0;
}

}  // namespace

// operator[] creates the control if needed; calling this on an existing id keeps its items and
// state.
void DialogControls::AddComboBox(int id) { m_controls[id].comboBox = true; }

void DialogControls::AddButton(int id) { m_controls[id].comboBox = false; }

bool DialogControls::HasControl(int id) const { return Find(id) != nullptr; }

DialogControls::Control* DialogControls::Find(int id) {
    const auto it = m_controls.find(id);
    return it != m_controls.end() ? &it->second : nullptr;
}

const DialogControls::Control* DialogControls::Find(int id) const {
    const auto it = m_controls.find(id);
    return it != m_controls.end() ? &it->second : nullptr;
}

// Once kMaxPending ids are queued, further posts are dropped without notice.
void DialogControls::Post(int id) {
    if (m_pending.size() < kMaxPending) m_pending.push_back(id);
}

// Items are only added to combo boxes; the version bump lets callers notice a changed list through
// ListVersion.
void DialogControls::AddItem(int id, const std::string& text, uintptr_t data) {
    Control* control = Find(id);
    if (control == nullptr || !control->comboBox) return;
    control->items.push_back({text, data});
    ++control->version;
}

// Works on any control kind and clears the selection, but posts nothing.
void DialogControls::Clear(int id) {
    Control* control = Find(id);
    if (control == nullptr) return;
    control->items.clear();
    control->selected = -1;
    ++control->version;
}

// The first item with matching data is selected; the id is posted only when an item matches.
bool DialogControls::SelectByData(int id, uintptr_t data) {
    Control* control = Find(id);
    if (control == nullptr) return false;
    for (size_t i = 0; i < control->items.size(); ++i) {
        if (control->items[i].data == data) {
            control->selected = static_cast<int>(i);
            Post(id);
            return true;
        }
    }
    return false;
}

// Posts the id even when the control is missing or empty (selection -1).
void DialogControls::SelectFirst(int id) {
    Control* control = Find(id);
    if (control != nullptr) control->selected = control->items.empty() ? -1 : 0;
    Post(id);
}

bool DialogControls::SelectIndex(int id, int index) {
    Control* control = Find(id);
    if (control == nullptr || index < 0 || static_cast<size_t>(index) >= control->items.size()) return false;
    control->selected = index;
    Post(id);
    return true;
}

bool DialogControls::HasSelection(int id) const { return SelectedIndex(id) >= 0; }

uintptr_t DialogControls::SelectedData(int id) const {
    const int index = SelectedIndex(id);
    // A selection of 0 or more implies the control exists, so Find cannot return null here; with
    // no selection the result is 0.
    return index >= 0 ? Find(id)->items[static_cast<size_t>(index)].data : 0;
}

int DialogControls::SelectedIndex(int id) const {
    const Control* control = Find(id);
    return control != nullptr ? control->selected : -1;
}

int DialogControls::Count(int id) const {
    const Control* control = Find(id);
    return control != nullptr ? static_cast<int>(control->items.size()) : 0;
}

bool DialogControls::ContainsText(int id, const std::string& text) const {
    for (const Item& item : Items(id))
        if (SameText(item.text, text)) return true;
    return false;
}

const std::vector<DialogControls::Item>& DialogControls::Items(int id) const {
    const Control* control = Find(id);
    return control != nullptr ? control->items : kNoItems;
}

// Unknown ids report 0; the counter is unsigned, so it wraps instead of overflowing.
unsigned DialogControls::ListVersion(int id) const {
    const Control* control = Find(id);
    return control != nullptr ? control->version : 0;
}

void DialogControls::Enable(int id, bool enabled) {
    if (Control* control = Find(id)) control->enabled = enabled;
}

bool DialogControls::IsEnabled(int id) const {
    const Control* control = Find(id);
    return control != nullptr && control->enabled;
}

void DialogControls::SetChecked(int id, bool checked) {
    if (Control* control = Find(id)) control->checked = checked;
}

bool DialogControls::IsChecked(int id) const {
    const Control* control = Find(id);
    return control != nullptr && control->checked;
}

// Ids come out in the order they were posted.
bool DialogControls::TakeNotification(int& id) {
    if (m_pending.empty()) return false;
    id = m_pending.front();
    m_pending.pop_front();
    return true;
}

void DeliverNotifications(DialogControls& controls, DialogHandler& handler) {
    // Handlers that keep posting to each other would never let the dialog
    // go on: the chain is cut after this many.
    constexpr int kMaxDelivered = 100000;
    int id = 0;
    // Ids posted by the handler during delivery are delivered in this same call; anything left
    // after the cap stays queued.
    for (int delivered = 0; delivered < kMaxDelivered && controls.TakeNotification(id); ++delivered)
        handler.OnSelectionChange(controls, id);
}

}  // namespace plat::ui
