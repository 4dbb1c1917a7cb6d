// The application menu (a menu bar above the page) and the text fields' context menu.
// No item carries an accelerator: every key belongs to the page.
#include "platform/runtime.h"

namespace vellora::platform {

namespace {

// Sends a WebKit editing command to the current view, and does nothing when there is none.
void editing(const char* command) {
  if (auto* view = runtime().view()) webkit_web_view_execute_editing_command(view, command);
}

void show_about(const AboutMetadata& about) {
  Runtime& rt = runtime();
  GtkWidget* d = gtk_about_dialog_new();
  auto* a = GTK_ABOUT_DIALOG(d);
  std::vector<const char*> authors;
  for (const auto& s : about.authors) authors.push_back(s.c_str());
  // GTK reads the author list up to a null entry, so the vector must end with one.
  authors.push_back(nullptr);
  gtk_about_dialog_set_authors(a, authors.data());
  if (!about.comments.empty()) gtk_about_dialog_set_comments(a, about.comments.c_str());
  if (!about.copyright.empty()) gtk_about_dialog_set_copyright(a, about.copyright.c_str());
  if (!about.website.empty()) gtk_about_dialog_set_website(a, about.website.c_str());
  if (rt.window()) gtk_window_set_transient_for(GTK_WINDOW(d), rt.window());
  gtk_window_set_modal(GTK_WINDOW(d), TRUE);
  // Any response, including closing the dialog, destroys it.
  g_signal_connect(d, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show_all(d);
}

// A null action gives a greyed-out item with no handler. Otherwise the action is copied to the
// heap and handed to the signal as its data. The destroy notify deletes it when the handler is
// disconnected, and guarded runs each activation with the label "a menu item".
GtkWidget* item_with(const char* label, std::function<void()> action) {
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  if (!action) {
    gtk_widget_set_sensitive(item, FALSE);
    return item;
  }
  g_signal_connect_data(
      item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
        guarded("a menu item", *static_cast<std::function<void()>*>(p));
      }),
      new std::function<void()>(std::move(action)),
      [](gpointer p, GClosure*) { delete static_cast<std::function<void()>*>(p); },
      GConnectFlags(0));
  return item;
}

GtkWidget* make_item(const MenuItem& m) {
  switch (m.kind) {
    case MenuItemKind::About: {
      // The metadata is copied into the closure, so the dialog still has it after the MenuItem is
      // gone.
      AboutMetadata about = m.about;
      return item_with(m.text.c_str(), [about] { show_about(about); });
    }
    case MenuItemKind::Separator:
      return gtk_separator_menu_item_new();
    case MenuItemKind::Services:
      // Services and Hide Others get no action, so they appear disabled.
      return item_with("Services", nullptr);
    case MenuItemKind::Hide:
      return item_with("Hide", [] {
        if (auto* w = runtime().window()) gtk_window_iconify(w);
      });
    case MenuItemKind::HideOthers:
      return item_with("Hide Others", nullptr);
    case MenuItemKind::ShowAll:
      return item_with("Show All", [] {
        if (auto* w = runtime().window()) gtk_window_present(w);
      });
    case MenuItemKind::Quit:
      return item_with("Quit", [] { runtime().request_close(0); });
    case MenuItemKind::Undo:
      return item_with("Undo", [] { editing(WEBKIT_EDITING_COMMAND_UNDO); });
    case MenuItemKind::Redo:
      return item_with("Redo", [] { editing(WEBKIT_EDITING_COMMAND_REDO); });
    case MenuItemKind::Cut:
      return item_with("Cut", [] { editing(WEBKIT_EDITING_COMMAND_CUT); });
    case MenuItemKind::Copy:
      return item_with("Copy", [] { editing(WEBKIT_EDITING_COMMAND_COPY); });
    case MenuItemKind::Paste:
      return item_with("Paste", [] { editing(WEBKIT_EDITING_COMMAND_PASTE); });
    case MenuItemKind::SelectAll:
      return item_with("Select All", [] { editing(WEBKIT_EDITING_COMMAND_SELECT_ALL); });
  }
  // A kind the switch does not handle gives nullptr, which set_menu reports as an unknown item
  // kind.
  return nullptr;
}

}  // namespace

// Needs box_, the container the bar is packed into. Each call packs one more bar at the start of
// that box.
Result<Unit> Runtime::set_menu(const Menu& menu) {
  if (!box_) return make_error("the window has no place for a menu");
  // F10 would otherwise open the menu bar instead of reaching the page.
  g_object_set(gtk_settings_get_default(), "gtk-menu-bar-accel", "", nullptr);
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& sub : menu.submenus) {
    GtkWidget* top = gtk_menu_item_new_with_label(sub.title.c_str());
    // The submenu's id becomes the title item's widget name.
    gtk_widget_set_name(top, sub.id.c_str());
    gtk_widget_set_sensitive(top, sub.enabled);
    GtkWidget* items = gtk_menu_new();
    for (const auto& m : sub.items) {
      GtkWidget* item = make_item(m);
      // A failed item stops the build with an error, and the bar is then never packed.
      if (!item) return make_error("unknown menu item kind");
      gtk_menu_shell_append(GTK_MENU_SHELL(items), item);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), items);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  gtk_box_pack_start(GTK_BOX(box_), bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
  return Unit{};
}

// Builds a fresh Cut/Copy/Paste menu on each call and shows it where the pointer is.
void popup_text_menu(Runtime& rt) {
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(menu),
                        item_with("Cut", [] { editing(WEBKIT_EDITING_COMMAND_CUT); }));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu),
                        item_with("Copy", [] { editing(WEBKIT_EDITING_COMMAND_COPY); }));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu),
                        item_with("Paste", [] { editing(WEBKIT_EDITING_COMMAND_PASTE); }));
  gtk_widget_show_all(menu);
  // Attaching the menu to the view ties it to the view's widget.
  if (rt.view()) gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(rt.view()), nullptr);
  // Destruction waits for an idle callback, so the chosen item's activate handler runs on a live
  // menu.
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* m, gpointer) {
                     // Destroy after the chosen item's action has run.
                     g_idle_add(
                         [](gpointer w) {
                           gtk_widget_destroy(GTK_WIDGET(w));
                           return G_SOURCE_REMOVE;
                         },
                         m);
                   }),
                   nullptr);
  // The page asks after its contextmenu event, when GTK no longer has the click as its
  // current event: the menu goes where the pointer is.
  GdkEvent* trigger = gtk_get_current_event();
  GdkWindow* win = rt.view() ? gtk_widget_get_window(GTK_WIDGET(rt.view())) : nullptr;
  // A current event anchors the popup to that event. With no view window there is nothing to
  // measure against, so the pointer path is used with a possibly null event.
  if (trigger || !win) {
    gtk_menu_popup_at_pointer(GTK_MENU(menu), trigger);
  } else {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(win));
    GdkRectangle at{0, 0, 1, 1};
    // Reads the pointer's position inside the view's window; that point becomes a 1x1 rectangle
    // the menu hangs from at its top-left.
    gdk_window_get_device_position(win, gdk_seat_get_pointer(seat), &at.x, &at.y, nullptr);
    gtk_menu_popup_at_rect(GTK_MENU(menu), win, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                           nullptr);
  }
  // gtk_get_current_event returns a copy that the caller must free.
  if (trigger) gdk_event_free(trigger);
}

}  // namespace vellora::platform
