/*
 * Shows the demo's settings dialog with GTK and drives it from a DialogHandler through a
 * DialogControls model that the view owns. Widget signals reach static callbacks through
 * heap-allocated bindings; the callbacks write the change into the model and call the handler.
 * Deliver then passes on the handler's notifications and Refresh copies the model back into the
 * widgets, with m_bUpdating set so the signals this raises are ignored. Run spins the GTK loop
 * until some click makes the handler return a result other than kGoOn. RunSettingsView declines
 * with kSettingsViewUnavailable when there is no usable display or thread, and
 * GROPFEL_SETTINGS_ACTIONS can script clicks and selections on a timer.
 */
#include "ui/SettingsView.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "os/LogSink.h"
#include "ui/EmbeddedResources.h"
#include "ui/Images.h"
#include "ui/Picture.h"
#include "ui/Video.h"

namespace plat::ui {

// Registers the six lists and seven buttons under their ids; the view calls it before anything
// touches m_controls, so the handler sees all of them from OnInitDialog on.
void DeclareSettingsControls(DialogControls& controls) {
    for (const int id : {kSettingsAdapter, kSettingsResolution, kSettingsRefreshRate, kSettingsAspectRatio,
                         kSettingsMultisampleType, kSettingsPresentInterval})
        controls.AddComboBox(id);
    for (const int id : {kSettingsWindowed, kSettingsFullscreen, kSettingsLoop, kSettingsStart, kSettingsCancel,
                         kSettingsCredits, kSettingsWebPage})
        controls.AddButton(id);
}

namespace {

// At most this many scripted actions, each at most this long.
constexpr size_t kMaxActions = 64;
// An action longer than this is cut to this many characters, not dropped.
constexpr size_t kMaxActionLength = 256;
// Milliseconds between two scripted actions.
constexpr guint kActionInterval = 100;

// Owns the GTK window and the controls model; each control's widget is kept under its control id
// so that Refresh and scripted actions can reach it by number.
class SettingsView {
public:
    // The view reads the content's picture once the handler has set up the
    // controls.
    SettingsView(DialogHandler& handler, const SettingsViewContent& content);
    ~SettingsView();
    SettingsView(const SettingsView&) = delete;
    SettingsView& operator=(const SettingsView&) = delete;

    int Run();

private:
    // User data for one signal connection, so that a static callback knows its view and the
    // control id. Each one lives until the destructor, after the window is gone.
    struct Binding {
        SettingsView* view;
        int id;
    };

    GtkWidget* AddCombo(GtkGrid* grid, int row, const char* label, int id);
    GtkWidget* AddPicture(const std::vector<unsigned char>& bytes);
    // The program's icon, when it has one, for the dialog's window.
    void SetProgramIcon();
    GtkWidget* AddLink(int id, const std::string& text, const std::string& address);
    Binding* Bind(int id);
    void Connect(GtkWidget* widget, const char* signal, GCallback callback, int id);

    // Shows the controls' state in the widgets.
    void Refresh();
    void Click(int id);
    void Deliver();

    static void OnComboChanged(GtkComboBox* combo, Binding* binding);
    static void OnToggled(GtkToggleButton* button, Binding* binding);
    static void OnButtonClicked(GtkButton* button, Binding* binding);
    static gboolean OnDelete(GtkWidget* widget, GdkEvent* event, Binding* binding);
    static gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, SettingsView* view);
    static gboolean OnActivateLink(GtkLinkButton* button, Binding* binding);
    static gboolean OnScriptedAction(gpointer view);

    bool PerformAction(const std::string& action);

    // Held by reference: handler and content must outlive the view, which RunSettingsView ensures
    // by keeping the view local to its call.
    DialogHandler& m_rHandler;
    const SettingsViewContent& m_rContent;
    DialogControls m_controls;
    GtkWidget* m_pWindow = nullptr;
    // The column of the dialog's parts, the picture at its top.
    GtkWidget* m_pBox = nullptr;
    std::map<int, GtkWidget*> m_widgets;
    // The list version last copied into each combo; a missing entry reads as 0, and a combo is
    // refilled whenever the model's version differs.
    std::map<int, unsigned> m_shownVersions;
    // Kept by id so that OnActivateLink opens the address itself.
    std::map<int, std::string> m_addresses;
    std::vector<Binding*> m_bindings;
    std::vector<std::string> m_actions;
    size_t m_nextAction = 0;
    // Timer of the scripted actions, 0 when none runs; reset by the timer when it ends itself so
    // the destructor does not remove it a second time.
    guint m_actionSource = 0;
    // True while the view itself writes into widgets, so the signals that causes are not taken as
    // the user's input.
    bool m_bUpdating = false;
    // Stays kGoOn until a click's handler answers otherwise; Run loops on it and Click ignores
    // further clicks once it is set.
    int m_iResult = DialogHandler::kGoOn;
};

SettingsView::SettingsView(DialogHandler& handler, const SettingsViewContent& content)
    : m_rHandler(handler), m_rContent(content) {
    // The model is filled before any widget exists, since AddCombo and the bindings refer to these
    // ids.
    DeclareSettingsControls(m_controls);

    m_pWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_pWindow), "Demo settings");
    gtk_window_set_modal(GTK_WINDOW(m_pWindow), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(m_pWindow), FALSE);
    gtk_window_set_position(GTK_WINDOW(m_pWindow), GTK_WIN_POS_CENTER);
    gtk_container_set_border_width(GTK_CONTAINER(m_pWindow), 10);
    // Closing the window goes through the same path as the Cancel button.
    Connect(m_pWindow, "delete-event", G_CALLBACK(OnDelete), kSettingsCancel);
    // The key handler needs only the view, so it takes it directly instead of a binding.
    g_signal_connect(m_pWindow, "key-press-event", G_CALLBACK(OnKeyPress), this);
    SetProgramIcon();

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_add(GTK_CONTAINER(m_pWindow), box);
    // The picture comes first in the column once the handler has given it.
    m_pBox = box;

    GtkWidget* displayFrame = gtk_frame_new("Display mode and adapter settings");
    gtk_box_pack_start(GTK_BOX(box), displayFrame, FALSE, FALSE, 0);
    GtkWidget* displayGrid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(displayGrid), 4);
    gtk_grid_set_column_spacing(GTK_GRID(displayGrid), 8);
    gtk_container_set_border_width(GTK_CONTAINER(displayGrid), 8);
    gtk_container_add(GTK_CONTAINER(displayFrame), displayGrid);
    AddCombo(GTK_GRID(displayGrid), 0, "Display _Adapter:", kSettingsAdapter);
    GtkWidget* windowed = gtk_radio_button_new_with_mnemonic(nullptr, "_Windowed");
    // Both radio buttons share one group, so checking one unchecks the other and each emits
    // "toggled".
    GtkWidget* fullscreen =
        gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(windowed), "_Fullscreen");
    gtk_grid_attach(GTK_GRID(displayGrid), windowed, 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(displayGrid), fullscreen, 1, 1, 1, 1);
    m_widgets[kSettingsWindowed] = windowed;
    m_widgets[kSettingsFullscreen] = fullscreen;
    Connect(windowed, "toggled", G_CALLBACK(OnToggled), kSettingsWindowed);
    Connect(fullscreen, "toggled", G_CALLBACK(OnToggled), kSettingsFullscreen);
    AddCombo(GTK_GRID(displayGrid), 2, "_Resolution:", kSettingsResolution);
    AddCombo(GTK_GRID(displayGrid), 3, "R_efresh Rate:", kSettingsRefreshRate);
    AddCombo(GTK_GRID(displayGrid), 4, "Aspect Ratio:", kSettingsAspectRatio);

    GtkWidget* deviceFrame = gtk_frame_new("Device Settings");
    gtk_box_pack_start(GTK_BOX(box), deviceFrame, FALSE, FALSE, 0);
    GtkWidget* deviceGrid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(deviceGrid), 4);
    gtk_grid_set_column_spacing(GTK_GRID(deviceGrid), 8);
    gtk_container_set_border_width(GTK_CONTAINER(deviceGrid), 8);
    gtk_container_add(GTK_CONTAINER(deviceFrame), deviceGrid);
    AddCombo(GTK_GRID(deviceGrid), 0, "_Multisampling", kSettingsMultisampleType);
    AddCombo(GTK_GRID(deviceGrid), 1, "Present _Interval:", kSettingsPresentInterval);
    GtkWidget* loop = gtk_check_button_new_with_label("Loop Demo");
    gtk_grid_attach(GTK_GRID(deviceGrid), loop, 0, 2, 2, 1);
    m_widgets[kSettingsLoop] = loop;
    Connect(loop, "toggled", G_CALLBACK(OnToggled), kSettingsLoop);

    gtk_box_pack_start(GTK_BOX(box), AddLink(kSettingsCredits, content.creditsText, content.creditsAddress), FALSE,
                       FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), AddLink(kSettingsWebPage, content.webPageText, content.webPageAddress), FALSE,
                       FALSE, 0);

    GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
    gtk_box_set_spacing(GTK_BOX(buttons), 8);
    // Packed at the end, so the buttons stay at the bottom of the column below the links.
    gtk_box_pack_end(GTK_BOX(box), buttons, FALSE, FALSE, 0);
    GtkWidget* cancel = gtk_button_new_with_label("Cancel");
    GtkWidget* start = gtk_button_new_with_label("Start");
    gtk_container_add(GTK_CONTAINER(buttons), cancel);
    gtk_container_add(GTK_CONTAINER(buttons), start);
    m_widgets[kSettingsCancel] = cancel;
    m_widgets[kSettingsStart] = start;
    Connect(cancel, "clicked", G_CALLBACK(OnButtonClicked), kSettingsCancel);
    Connect(start, "clicked", G_CALLBACK(OnButtonClicked), kSettingsStart);
    gtk_widget_set_can_default(start, TRUE);
    // Start becomes the window's default button, which OnKeyPress presses on Return.
    gtk_window_set_default(GTK_WINDOW(m_pWindow), start);

    // Splits the variable at ';' into at most kMaxActions actions, skipping empty ones: "3;;5=Foo"
    // gives "3" and "5=Foo".
    if (const char* script = std::getenv("GROPFEL_SETTINGS_ACTIONS")) {
        std::string all(script);
        size_t begin = 0;
        while (begin <= all.size() && m_actions.size() < kMaxActions) {
            // A missing ';' makes find return npos, which is clamped to the end so the last part
            // is taken; begin then passes the size and the loop stops.
            const size_t end = std::min(all.find(';', begin), all.size());
            std::string action = all.substr(begin, std::min(end - begin, kMaxActionLength));
            if (!action.empty()) m_actions.push_back(action);
            begin = end + 1;
        }
    }
}

SettingsView::~SettingsView() {
    // The timer goes first so that it cannot fire into a view that is being torn down.
    if (m_actionSource != 0) g_source_remove(m_actionSource);
    // The widgets' signals while they go are no user's doing.
    m_bUpdating = true;
    if (m_pWindow != nullptr) gtk_widget_destroy(m_pWindow);
    // Lets the window go from the screen before the program goes on.
    while (gtk_events_pending()) gtk_main_iteration();
    // Bindings are freed only after the window and its widgets are destroyed, because signals
    // emitted during destruction still carry them as user data.
    for (Binding* binding : m_bindings) delete binding;
}

SettingsView::Binding* SettingsView::Bind(int id) {
    m_bindings.push_back(new Binding{this, id});
    return m_bindings.back();
}

void SettingsView::Connect(GtkWidget* widget, const char* signal, GCallback callback, int id) {
    g_signal_connect(widget, signal, callback, Bind(id));
}

GtkWidget* SettingsView::AddCombo(GtkGrid* grid, int row, const char* label, int id) {
    GtkWidget* caption = gtk_label_new_with_mnemonic(label);
    gtk_widget_set_halign(caption, GTK_ALIGN_START);
    GtkWidget* combo = gtk_combo_box_text_new();
    gtk_widget_set_hexpand(combo, TRUE);
    // The label's mnemonic (the underlined letter) moves the keyboard focus to the combo.
    gtk_label_set_mnemonic_widget(GTK_LABEL(caption), combo);
    gtk_grid_attach(grid, caption, 0, row, 1, 1);
    gtk_grid_attach(grid, combo, 1, row, 1, 1);
    m_widgets[id] = combo;
    Connect(combo, "changed", G_CALLBACK(OnComboChanged), id);
    return combo;
}

// Null when there is no picture or it fails to decode; a decode failure is logged with its reason
// and the dialog is shown without it.
GtkWidget* SettingsView::AddPicture(const std::vector<unsigned char>& bytes) {
    if (bytes.empty()) return nullptr;
    std::string error;
    const std::optional<Picture> picture = DecodeImage(bytes.data(), bytes.size(), &error);
    if (!picture) {
        os::WriteLogLine("Settings dialog: the picture is left out: " + error);
        return nullptr;
    }
    // The pixbuf wraps the picture's RGBA rows without copying them and with no destroy function,
    // so it must not outlive picture; the stride of width*4 matches Picture's layout.
    GdkPixbuf* decoded = gdk_pixbuf_new_from_data(picture->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, picture->width,
                                                  picture->height, picture->width * 4, nullptr, nullptr);
    // The whole picture, scaled to its place in the dialog; the image keeps
    // the scaled copy.
    GdkPixbuf* scaled =
        gdk_pixbuf_scale_simple(decoded, kSettingsPictureWidth, kSettingsPictureHeight, GDK_INTERP_BILINEAR);
    GtkWidget* image = gtk_image_new_from_pixbuf(scaled);
    // The image holds its own reference to the scaled copy, so dropping ours here does not free
    // it.
    g_object_unref(scaled);
    g_object_unref(decoded);
    // At the dialog's top left corner, inside its border.
    gtk_widget_set_halign(image, GTK_ALIGN_START);
    gtk_widget_set_valign(image, GTK_ALIGN_START);
    return image;
}

// Loads the icon shared, so it is never freed here; a missing, unreadable or empty icon leaves
// GTK's default.
void SettingsView::SetProgramIcon() {
    const auto icon = static_cast<HICON>(
        LoadImageA(nullptr, MAKEINTRESOURCEA(kProgramIconId), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR | LR_SHARED));
    const std::optional<Picture> picture = icon != nullptr ? IconPicture(icon) : std::nullopt;
    if (!picture || picture->width <= 0 || picture->height <= 0) return;
    GdkPixbuf* shown = gdk_pixbuf_new_from_data(picture->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, picture->width,
                                                picture->height, picture->width * 4, nullptr, nullptr);
    // The window keeps a copy of its own: the picture's pixels go with it.
    GdkPixbuf* copy = gdk_pixbuf_copy(shown);
    gtk_window_set_icon(GTK_WINDOW(m_pWindow), copy);
    g_object_unref(copy);
    g_object_unref(shown);
}

GtkWidget* SettingsView::AddLink(int id, const std::string& text, const std::string& address) {
    GtkWidget* link = gtk_link_button_new_with_label(address.c_str(), text.c_str());
    gtk_widget_set_halign(link, GTK_ALIGN_START);
    m_widgets[id] = link;
    m_addresses[id] = address;
    // The handler returns TRUE, which keeps GtkLinkButton from opening the address itself.
    Connect(link, "activate-link", G_CALLBACK(OnActivateLink), id);
    return link;
}

// Combo items are rebuilt only when their list version changed; selection, checks and enabled
// state are written on every call.
void SettingsView::Refresh() {
    m_bUpdating = true;
    for (const int id : {kSettingsAdapter, kSettingsResolution, kSettingsRefreshRate, kSettingsAspectRatio,
                         kSettingsMultisampleType, kSettingsPresentInterval}) {
        GtkWidget* combo = m_widgets[id];
        if (m_shownVersions[id] != m_controls.ListVersion(id)) {
            gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(combo));
            for (const DialogControls::Item& item : m_controls.Items(id))
                gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), item.text.c_str());
            m_shownVersions[id] = m_controls.ListVersion(id);
        }
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), m_controls.SelectedIndex(id));
        gtk_widget_set_sensitive(combo, m_controls.IsEnabled(id));
    }
    for (const int id : {kSettingsWindowed, kSettingsFullscreen, kSettingsLoop}) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_widgets[id]), m_controls.IsChecked(id));
        gtk_widget_set_sensitive(m_widgets[id], m_controls.IsEnabled(id));
    }
    m_bUpdating = false;
}

void SettingsView::Deliver() {
    // The handler first hears of the queued changes, and only then are the widgets brought up to
    // date, so they show what the handler made of them.
    DeliverNotifications(m_controls, m_rHandler);
    Refresh();
}

void SettingsView::Click(int id) {
    // Once a result is set, later clicks (Escape after Start, a scripted action already queued)
    // reach no handler.
    if (m_iResult != DialogHandler::kGoOn) return;
    const int result = m_rHandler.OnClicked(m_controls, id);
    Deliver();
    // The result is kept only after Deliver, so the widgets still show the handler's last changes.
    if (result != DialogHandler::kGoOn) m_iResult = result;
}

void SettingsView::OnComboChanged(GtkComboBox* combo, Binding* binding) {
    SettingsView& view = *binding->view;
    if (view.m_bUpdating) return;
    // Routes the user's choice into the model before the handler is told.
    view.m_controls.SelectIndex(binding->id, gtk_combo_box_get_active(combo));
    view.Deliver();
}

void SettingsView::OnToggled(GtkToggleButton* button, Binding* binding) {
    SettingsView& view = *binding->view;
    if (view.m_bUpdating) return;
    const bool active = gtk_toggle_button_get_active(button);
    if (binding->id == kSettingsLoop) {
        view.m_controls.SetChecked(kSettingsLoop, active);
    } else {
        // Of the two radio buttons only the one now checked counts.
        if (!active) return;
        // Clicking Fullscreen emits an off-toggle for Windowed, ignored above, then an on-toggle
        // for Fullscreen, which sets Windowed false and Fullscreen true before the click is
        // delivered.
        view.m_controls.SetChecked(kSettingsWindowed, binding->id == kSettingsWindowed);
        view.m_controls.SetChecked(kSettingsFullscreen, binding->id == kSettingsFullscreen);
    }
    view.Click(binding->id);
}

void SettingsView::OnButtonClicked(GtkButton*, Binding* binding) { binding->view->Click(binding->id); }

// Closing the dialog's window is cancelling it.
gboolean SettingsView::OnDelete(GtkWidget*, GdkEvent*, Binding* binding) {
    binding->view->Click(kSettingsCancel);
    // TRUE keeps GTK from destroying the window here; the destructor does that.
    return TRUE;
}

// Return presses the default button "Start" and Escape "Cancel", whichever
// control has the keyboard, as in a dialog of the system; only a button or
// link with the keyboard is pressed by Return itself. A list that is
// dropped down takes its keys before the dialog sees them.
gboolean SettingsView::OnKeyPress(GtkWidget* window, GdkEventKey* event, SettingsView* view) {
    switch (event->keyval) {
        case GDK_KEY_Escape: view->Click(kSettingsCancel); return TRUE;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter: {
            GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
            // A push button or link with the focus handles Return itself; check and radio buttons
            // are toggle buttons, so for them Return falls through to Start.
            if (focus != nullptr && GTK_IS_BUTTON(focus) && !GTK_IS_TOGGLE_BUTTON(focus)) return FALSE;
            view->Click(kSettingsStart);
            return TRUE;
        }
        default: return FALSE;
    }
}

gboolean SettingsView::OnActivateLink(GtkLinkButton*, Binding* binding) {
    const std::string& address = binding->view->m_addresses[binding->id];
    // The address goes to the desktop's opener as one argument, no shell.
    gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(address.c_str()), nullptr};
    GError* error = nullptr;
    // On failure GLib fills error, which is logged and then freed.
    if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error)) {
        os::WriteLogLine(std::string("Settings dialog: could not open ") + address + ": " + error->message);
        g_error_free(error);
    }
    return TRUE;
}

// An action is a control id, which clicks that button, or "id=text", which selects the list item
// whose text matches exactly. strtol stops at '=', so "7=Foo" selects "Foo" in list 7. False when
// there is no number, the id is unknown, the widget is of the wrong kind, no item matches, or the
// button is disabled.
bool SettingsView::PerformAction(const std::string& action) {
    const size_t equals = action.find('=');
    char* end = nullptr;
    const long id = std::strtol(action.c_str(), &end, 10);
    const auto widget = m_widgets.find(static_cast<int>(id));
    if (end == action.c_str() || widget == m_widgets.end()) return false;
    if (equals != std::string::npos) {
        if (!GTK_IS_COMBO_BOX(widget->second)) return false;
        const std::string text = action.substr(equals + 1);
        const auto& items = m_controls.Items(widget->first);
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].text == text) {
                // Selecting through the widget raises "changed", so the choice reaches the model
                // and handler just as a user's would.
                gtk_combo_box_set_active(GTK_COMBO_BOX(widget->second), static_cast<int>(i));
                return true;
            }
        }
        return false;
    }
    if (!GTK_IS_BUTTON(widget->second) || !gtk_widget_is_sensitive(widget->second)) return false;
    // Check and radio buttons are buttons too; clicking them toggles them and goes through
    // OnToggled.
    gtk_button_clicked(GTK_BUTTON(widget->second));
    return true;
}

// Performs one action per timer tick and ends the timer when the actions run out or the dialog has
// a result.
gboolean SettingsView::OnScriptedAction(gpointer data) {
    auto& view = *static_cast<SettingsView*>(data);
    if (view.m_nextAction >= view.m_actions.size() || view.m_iResult != DialogHandler::kGoOn) {
        view.m_actionSource = 0;
        return G_SOURCE_REMOVE;
    }
    const std::string& action = view.m_actions[view.m_nextAction++];
    if (!view.PerformAction(action))
        os::WriteLogLine("Settings dialog: the scripted action '" + action + "' found nothing to do");
    return G_SOURCE_CONTINUE;
}

int SettingsView::Run() {
    // The handler sets up the controls first, and Deliver shows them before the window appears.
    m_rHandler.OnInitDialog(m_controls);
    Deliver();
    if (GtkWidget* picture = AddPicture(m_rContent.picture)) {
        gtk_box_pack_start(GTK_BOX(m_pBox), picture, FALSE, FALSE, 0);
        // Packed after the frames, so it is moved to position 0 to stand at the top of the column.
        gtk_box_reorder_child(GTK_BOX(m_pBox), picture, 0);
    }
    gtk_widget_show_all(m_pWindow);
    if (!m_actions.empty()) m_actionSource = g_timeout_add(kActionInterval, &OnScriptedAction, this);
    // Ends with a button whose handler ends the dialog; closing the window
    // is the Cancel button.
    while (m_iResult == DialogHandler::kGoOn) gtk_main_iteration();
    return m_iResult;
}

}  // namespace

// Returns kSettingsViewUnavailable without a display, with SDL's offscreen or dummy driver, off
// the UI thread, or when GTK cannot start, so the caller can go on without the dialog.
int RunSettingsView(DialogHandler& handler, const SettingsViewContent& content) {
    const std::string driver = VideoDriver();
    if (!HasDisplay() || driver == "offscreen" || driver == "dummy") return kSettingsViewUnavailable;
    if (!CheckUiThread("RunSettingsView")) return kSettingsViewUnavailable;
    if (!gtk_init_check(nullptr, nullptr)) {
        os::WriteLogLine("Settings dialog: no display to show it on");
        return kSettingsViewUnavailable;
    }
    // Local to this call, so the window is destroyed and flushed from the screen as soon as Run
    // returns.
    SettingsView view(handler, content);
    return view.Run();
}

}  // namespace plat::ui
