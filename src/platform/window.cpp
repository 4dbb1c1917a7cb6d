// The window `main` and its web view: the web context with the page and image schemes,
// the script message handler, the view's signals, the keys and the context menu, and the
// drawing mode chosen from the GL the window gets.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/runtime.h"

namespace vellora::platform {

namespace {

constexpr const char* kHandlerName = "vellora";

Runtime* runtime_of(gpointer p) {
  return static_cast<Runtime*>(p);
}

// The context menu's items WebKit may keep: editing, spelling and the inspector. The
// page's own menu serves text fields; WebKit's other items would offer reload and
// navigation, which the page must never do.
constexpr WebKitContextMenuAction kKeptMenuActions[] = {
    WEBKIT_CONTEXT_MENU_ACTION_COPY,
    WEBKIT_CONTEXT_MENU_ACTION_CUT,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE,
    WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
    WEBKIT_CONTEXT_MENU_ACTION_DELETE,
    WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
    WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
    WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD,
};

gboolean handle_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                             WebKitHitTestResult*, gpointer) {
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* l = items; l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    const auto action = webkit_context_menu_item_get_stock_action(item);
    if (std::find(std::begin(kKeptMenuActions), std::end(kKeptMenuActions), action) ==
        std::end(kKeptMenuActions))
      webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

// X reports the Super (Windows) key as Mod4, which WebKit leaves out of the page's
// metaKey; the page reads metaKey as the system key, so Super is handed on as Meta,
// on the Super key's own press as well (as browsers do for their system key).
gboolean handle_key_event(GtkWidget* w, GdkEventKey* e, gpointer) {
  auto virt = static_cast<GdkModifierType>(e->state);
  gdk_keymap_add_virtual_modifiers(gdk_keymap_get_for_display(gtk_widget_get_display(w)), &virt);
  bool super_key = e->keyval == GDK_KEY_Super_L || e->keyval == GDK_KEY_Super_R;
  bool held = (virt & GDK_SUPER_MASK) != 0;
  if (super_key) held = e->type == GDK_KEY_PRESS;
  if (held)
    e->state |= GDK_META_MASK;
  else if (super_key)
    e->state &= ~GDK_META_MASK;
  return FALSE;
}

void handle_page_request(WebKitURISchemeRequest* r, gpointer p) {
  runtime_of(p)->serve_page(r);
}
void handle_image_request(WebKitURISchemeRequest* r, gpointer p) {
  runtime_of(p)->serve_image(r);
}

void handle_automation_started(WebKitWebContext*, WebKitAutomationSession* s, gpointer p) {
  guarded("automation-started", [&] { runtime_of(p)->on_automation_started(s); });
}

gboolean handle_script_message(WebKitUserContentManager*, JSCValue* v, WebKitScriptMessageReply* r,
                               gpointer p) {
  guarded("a page call", [&] { runtime_of(p)->on_message(v, r); });
  return TRUE;
}

gboolean handle_decide_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t,
                              gpointer p) {
  gboolean handled = FALSE;
  auto decide = [&] {
    handled = runtime_of(p)->on_decide_policy(d, t);
    return true;
  };
  if (guarded("decide-policy", decide, false)) return handled;
  // A decision that failed is a navigation refused.
  webkit_policy_decision_ignore(d);
  return TRUE;
}

GtkWidget* handle_create(WebKitWebView*, WebKitNavigationAction* a, gpointer p) {
  guarded("create", [&] { runtime_of(p)->hand_to_opener(a); });
  return nullptr;
}

void handle_load_changed(WebKitWebView*, WebKitLoadEvent e, gpointer p) {
  if (e == WEBKIT_LOAD_COMMITTED)
    // A new document has no listeners yet.
    guarded("load-changed", [&] { runtime_of(p)->events().page_changed(); });
}

void handle_drag_data(GtkWidget*, GdkDragContext* c, gint, gint, GtkSelectionData* d, guint, guint,
                      gpointer p) {
  guarded("drag-data-received", [&] { runtime_of(p)->on_drag_data(c, d); });
}

gboolean handle_drag_drop(GtkWidget*, GdkDragContext* c, gint x, gint y, guint t, gpointer p) {
  return guarded(
      "drag-drop", [&] { return runtime_of(p)->on_drag_drop(c, x, y, t); }, FALSE);
}

void handle_view_close(WebKitWebView*, gpointer p) {
  if (GtkWindow* w = runtime_of(p)->window()) gtk_widget_destroy(GTK_WIDGET(w));
}

// The close button: the page finishes first.
gboolean handle_delete(GtkWidget*, GdkEvent*, gpointer p) {
  guarded("delete-event", [&] { runtime_of(p)->request_close(0); });
  return TRUE;
}

// WebKit's own input method context with one change: a key held with Ctrl is not offered
// to the input method while nothing is being composed, so that the method cannot take a
// shortcut for its own use (GTK's Unicode entry takes Ctrl+Shift+U and leaves a "u" in
// the text). The page gets such a key as a plain key press. Ctrl+Space still goes to the
// method, which is where input methods are commonly switched on and off; keys during a
// composition go to it as well.
using FilterKey = gboolean (*)(WebKitInputMethodContext*, GdkEventKey*);
FilterKey method_filter = nullptr;

bool composing(WebKitInputMethodContext* context) {
  char* text = nullptr;
  GList* underlines = nullptr;
  guint cursor = 0;
  webkit_input_method_context_get_preedit(context, &text, &underlines, &cursor);
  bool busy = text && *text;
  g_free(text);
  g_list_free_full(underlines,
                   reinterpret_cast<GDestroyNotify>(webkit_input_method_underline_free));
  return busy;
}

gboolean filter_key(WebKitInputMethodContext* context, GdkEventKey* e) {
  bool chord = (e->state & GDK_CONTROL_MASK) != 0 && !e->is_modifier && e->keyval != GDK_KEY_space;
  if (!method_filter || (chord && !composing(context))) return FALSE;
  return method_filter(context, e);
}

// A type derived at run time from the type of WebKit's default context (which is not
// public), overriding its key filter and inheriting all else. 0 when it cannot be derived.
GType chord_free_context_type(GType base) {
  static GType type = 0;
  if (type || G_TYPE_IS_FINAL(base)) return type;
  GTypeQuery q;
  g_type_query(base, &q);
  if (q.type == 0) return 0;
  GTypeInfo info{};
  info.class_size = static_cast<guint16>(q.class_size);
  info.instance_size = static_cast<guint16>(q.instance_size);
  info.class_init = [](gpointer klass, gpointer) {
    auto* c = WEBKIT_INPUT_METHOD_CONTEXT_CLASS(klass);
    method_filter = c->filter_key_event;
    c->filter_key_event = filter_key;
  };
  type = g_type_register_static(base, "VelloraInputMethodContext", &info, GTypeFlags(0));
  return type;
}

void keep_chords_from_input_method(WebKitWebView* view) {
  WebKitInputMethodContext* current = webkit_web_view_get_input_method_context(view);
  if (!current) return;
  GType type = chord_free_context_type(G_TYPE_FROM_INSTANCE(current));
  if (!type) return;
  auto* context = WEBKIT_INPUT_METHOD_CONTEXT(g_object_new(type, nullptr));
  // The class is made with the first instance; without a filter to chain to, WebKit's
  // own context stays.
  if (method_filter) webkit_web_view_set_input_method_context(view, context);
  g_object_unref(context);
}

}  // namespace

void Runtime::add_user_script(const std::string& source) {
  // Our origin only: a page from anywhere else never sees the bridge or its key.
  static const std::string pattern = std::string(kPageOrigin) + "/*";
  const gchar* allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* s =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content_, s);
  webkit_user_script_unref(s);
}

void Runtime::create_window() {
  const auto& cfg = ctx_.config;
  std::string data = data_dir(cfg.identifier);
  std::string cache = cache_dir(cfg.identifier);
  WebKitWebsiteDataManager* mgr = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(mgr);
  g_object_unref(mgr);

  webkit_web_context_register_uri_scheme(web_context_, kPageScheme, handle_page_request, this,
                                         nullptr);
  webkit_web_context_register_uri_scheme(web_context_, kImageScheme, handle_image_request, this,
                                         nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(sec, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_secure(sec, kImageScheme);

  // Remote control only when asked for by the environment; otherwise never.
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(handle_automation_started),
                     this);
  }

  g_signal_connect(content_,
                   (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
                   G_CALLBACK(handle_script_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandlerName,
                                                                         nullptr);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, options_.devtools);
  // window.open reaches the policy below, which hands it to the opener; no second
  // window is ever made.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  if (options_.console) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                       "user-content-manager", content_, "settings", settings,
                                       "is-controlled-by-automation",
                                       options_.automation ? TRUE : FALSE, nullptr));
  g_object_ref_sink(view_);
  g_object_unref(settings);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(handle_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(handle_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(handle_load_changed), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(handle_drag_data), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(handle_drag_drop), this);
  g_signal_connect(view_, "close", G_CALLBACK(handle_view_close), this);
  keep_chords_from_input_method(view_);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(handle_key_event), nullptr);
  g_signal_connect(view_, "key-release-event", G_CALLBACK(handle_key_event), nullptr);
  g_signal_connect(view_, "context-menu", G_CALLBACK(handle_context_menu), nullptr);

  window_ = GTK_WINDOW(gtk_application_window_new(app_));
  gtk_window_set_title(window_, cfg.window.title.c_str());
  gtk_window_set_default_size(window_, cfg.window.width, cfg.window.height);
  if (cfg.icon_rgba && cfg.icon_size > 0) {
    GBytes* px =
        g_bytes_new_static(cfg.icon_rgba, static_cast<gsize>(cfg.icon_size) * cfg.icon_size * 4);
    GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(px, GDK_COLORSPACE_RGB, TRUE, 8, cfg.icon_size,
                                                cfg.icon_size, cfg.icon_size * 4);
    gtk_window_set_icon(window_, icon);
    g_object_unref(icon);
    g_bytes_unref(px);
  }
  g_signal_connect(window_, "delete-event", G_CALLBACK(handle_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                     static_cast<Runtime*>(p)->window_ = nullptr;
                   }),
                   this);
  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), box_);
  gtk_box_pack_end(GTK_BOX(box_), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));

  // Chosen before the page loads, from the GL the display offers.
  std::string renderer = gl_renderer();
  const char* setting = options_.compositing ? options_.compositing->c_str() : nullptr;
  // WebDriver's screenshots hang without compositing: under automation WebKit's default
  // stays unless the run asks for a mode ("auto" applies the policy).
  bool composited = options_.automation && !setting ? true : compositing_wanted(renderer, setting);
  if (!composited)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (hooks_)
    hooks_->log(TestHooks::Log::Render, {{"renderer", renderer}, {"compositing", composited}});

  std::string page = std::string(kPageOrigin) + "/" + cfg.window.url;
  webkit_web_view_load_uri(view_, page.c_str());
}

}  // namespace vellora::platform
