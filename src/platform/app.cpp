// The running application: GtkApplication, the window `main` with its web view, the
// page store and image schemes, the bridge, events, navigation policy, file drops and
// automation.
#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include "base/json_text.h"
#include "platform/runtime.h"

namespace vellora::platform {

using base::json_text;
using nlohmann::json;

namespace {

// The one Runtime, set by its constructor and cleared by its destructor. Callbacks that get no
// user data reach it through this, and the asynchronous ones test it for null before use.
Runtime* g_runtime = nullptr;

// Name of the script message handler. It is registered in create_window and is part of the reply
// signal's detailed name.
constexpr const char* kHandlerName = "vellora";

// Sixteen bytes from getrandom, with short reads retried until all are filled. They are written as
// 32 lowercase hex digits, high nibble first, so byte 0xA3 becomes "a3". The bridge script
// receives this key, and on_message rejects any call that does not carry it.
std::string random_key() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

// readlink does not add a terminator, so the returned length builds the string. An error gives an
// empty string.
std::string self_exe() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// GSourceFunc for Runtime::post: it runs the heap-allocated function once, frees it, and removes
// the source so it does not repeat.
gboolean run_posted(gpointer p) {
  auto* fn = static_cast<std::function<void()>*>(p);
  (*fn)();
  delete fn;
  return G_SOURCE_REMOVE;
}

// Ends a scheme request with G_IO_ERROR_NOT_FOUND. Every failed lookup in serve_page and
// serve_image ends here.
void finish_not_found(WebKitURISchemeRequest* request) {
  GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found");
  webkit_uri_scheme_request_finish_error(request, e);
  g_error_free(e);
}

// Moves the bytes to the heap and lets GBytes free them when its last reference drops, so they
// outlive this call while WebKit's stream still reads them. size is taken before the move, since
// bytes is empty afterwards.
void finish_bytes(WebKitURISchemeRequest* request, std::string bytes, const std::string& type,
                  const std::vector<std::pair<const char*, std::string>>& headers) {
  auto size = static_cast<gint64>(bytes.size());
  auto* owned = new std::string(std::move(bytes));
  GBytes* b = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                         [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(b);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(resp, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(resp, type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Headers are appended rather than set, so each pair in headers is sent as given.
  for (const auto& [name, value] : headers) soup_message_headers_append(h, name, value.c_str());
  webkit_uri_scheme_response_set_http_headers(resp, h);
  webkit_uri_scheme_request_finish_with_response(request, resp);
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(b);
}

// The address without its fragment.
std::string without_fragment(const std::string& uri) { return uri.substr(0, uri.find('#')); }

std::string scheme_of(const std::string& uri) {
  auto colon = uri.find(':');
  if (colon == std::string::npos) return "";
  std::string s = uri.substr(0, colon);
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The Host a service gets: the runtime, with the service's own settings.
class ServiceHost final : public Host {
 public:
  ServiceHost(Runtime& rt, std::string name) : rt_(rt), name_(std::move(name)) {}
  // Event and payload are copied into the closure, so the caller's objects need not outlive the
  // call. The emit itself runs on the main loop through runtime().
  void emit(const std::string& event, const json& payload) override {
    std::string e = event;
    json p = payload;
    Runtime::post([e, p] { runtime().emit(e, p); });
  }
  void post(std::function<void()> fn) override { Runtime::post(std::move(fn)); }
  // Looks up this service's entry in config.plugins by its name. A service with no entry gets a
  // shared static null json, so a reference is returned either way.
  const json& settings() const override {
    static const json none;
    const auto& plugins = rt_.context().config.plugins;
    auto it = plugins.find(name_);
    return it == plugins.end() ? none : *it;
  }
  std::string version() const override { return rt_.context().config.version; }
  std::string executable_path() const override { return rt_.executable_path(); }
  void restart() override { rt_.restart(); }

 private:
  Runtime& rt_;
  std::string name_;
};

}  // namespace

// Dereferences g_runtime unchecked, so it is only valid while a Runtime exists.
Runtime& runtime() { return *g_runtime; }

namespace {

// For the start-up benchmark: the wall-clock time (ms) of the first answered page call,
// written to the file named by VELLORA_BENCH_READY_FILE.
void mark_first_answer() {
  // exchange lets only the first answering thread write the file. The variable is tested first, so
  // runs without it never set the flag.
  static std::atomic<bool> marked{false};
  const char* file = std::getenv("VELLORA_BENCH_READY_FILE");
  if (!file || !*file || marked.exchange(true)) return;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (FILE* f = std::fopen(file, "w")) {
    // Milliseconds since the epoch, as seconds × 1000 plus nanoseconds / 1'000'000. For example,
    // 12 s and 345'678'901 ns give 12345.
    std::fprintf(f, "%lld\n", static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
    std::fclose(f);
  }
}

// Automation only: every content-policy violation of the page, for the tests.
constexpr const char* kPolicyRecorder = R"JS((function () {
  const seen = [];
  Object.defineProperty(window, "__VELLORA_CSP_VIOLATIONS__", { value: seen });
  document.addEventListener("securitypolicyviolation", (e) =>
    seen.push({ directive: e.violatedDirective, blocked: e.blockedURI, sample: e.sample }));
})();
)JS";

}  // namespace

// A page call's answer: carried to the main thread and handed to WebKit once.
class PageReply final : public Reply {
 public:
  // Takes a reference to both the reply and the JS context. The closure posted by send releases
  // both once the value is returned.
  PageReply(WebKitScriptMessageReply* reply, JSCContext* js)
      : reply_(webkit_script_message_reply_ref(reply)), js_(JSC_CONTEXT(g_object_ref(js))) {}
  ~PageReply() override {
    // A reply dropped unanswered still settles the page's promise, with an error. done_ lets
    // resolve, reject and this path send at most one message between them.
    if (!done_.exchange(true)) send(json_text({{"ok", false}, {"error", "the call ended without an answer"}}));
  }
  void resolve(std::string value_json) override {
    if (done_.exchange(true)) return;
    // value_json is spliced in unparsed, so it must already be JSON text. Empty becomes null, and
    // "42" sends {"ok":true,"value":42}.
    send("{\"ok\":true,\"value\":" + (value_json.empty() ? std::string("null") : value_json) + "}");
  }
  void reject(std::string message) override {
    if (done_.exchange(true)) return;
    send(json_text({{"ok", false}, {"error", message}}));
  }

 private:
  // May be called from the worker thread. WebKit is touched only in the closure posted to the main
  // loop, which also drops the references the constructor took. done_ allows one send per reply,
  // so they are released once.
  void send(std::string text) {
    mark_first_answer();
    WebKitScriptMessageReply* r = reply_;
    JSCContext* js = js_;
    Runtime::post([r, js, text = std::move(text)] {
      JSCValue* v = jsc_value_new_string(js, text.c_str());
      webkit_script_message_reply_return_value(r, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(r);
      g_object_unref(js);
    });
  }
  WebKitScriptMessageReply* reply_;
  JSCContext* js_;
  std::atomic<bool> done_{false};
};

// Publishes itself in g_runtime first. It then records the executable path and arguments for
// restart, and draws a fresh invoke key for this process.
Runtime::Runtime(Context ctx, std::vector<Service> services, Setup setup, Dispatcher dispatcher)
    : ctx_(std::move(ctx)), services_(std::move(services)), setup_(std::move(setup)),
      dispatcher_(std::move(dispatcher)) {
  g_runtime = this;
  exe_path_ = self_exe();
  argv_ = process_arguments();
  const char* a = std::getenv("VELLORA_AUTOMATION");
  // Automation is on only when VELLORA_AUTOMATION is exactly "1".
  automation_ = a && std::strcmp(a, "1") == 0;
  invoke_key_ = random_key();
  worker_ = std::make_unique<Worker>();
}

Runtime::~Runtime() {
  worker_.reset();
  if (view_) g_object_unref(view_);
  if (content_) g_object_unref(content_);
  if (web_context_) g_object_unref(web_context_);
  if (app_) g_object_unref(app_);
  g_runtime = nullptr;
}

// The function is boxed on the heap because GLib passes a single pointer along; run_posted deletes
// it after the call.
void Runtime::post(std::function<void()> fn) {
  // Runs at once when called on the main thread, else queued to it.
  g_main_context_invoke(nullptr, run_posted, new std::function<void()>(std::move(fn)));
}

int Runtime::run() {
  // NON_UNIQUE: each launch is its own instance and is never handed over to a running one.
  app_ = gtk_application_new(ctx_.config.identifier.c_str(), G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app_, "activate", G_CALLBACK(+[](GtkApplication*, gpointer p) {
                     static_cast<Runtime*>(p)->on_activate();
                   }), this);
  // argc 0 with no argv, so GApplication parses no command line; the arguments were saved in argv_
  // by the constructor.
  g_application_run(G_APPLICATION(app_), 0, nullptr);
  // Window closed, exit or restart: a command under way (a save) finishes first.
  worker_->drain();
  // A restart replaces the process with the same executable and the saved arguments. execv returns
  // only on failure, which is reported and ends with status 1.
  if (restart_) {
    std::vector<char*> argv;
    argv.push_back(exe_path_.data());
    for (auto& a : argv_) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe_path_.c_str(), argv.data());
    std::fprintf(stderr, "failed to restart %s: %s\n", exe_path_.c_str(), std::strerror(errno));
    return 1;
  }
  return exit_status_;
}

// Destroys the window if it still exists, then stops the application, so g_application_run returns
// into run().
void Runtime::quit(int status) {
  exit_status_ = status;
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
  g_application_quit(G_APPLICATION(app_));
}

void Runtime::restart() {
  restart_ = true;
  request_close(0);
}

// The status is recorded on every call, but the close starts only once. Without a view or window
// nothing can answer, so it quits at once. Otherwise whichever comes first, the page's
// __VELLORA_CLOSE__ answer or the kCloseWaitMs timer, calls finish_close.
void Runtime::request_close(int status) {
  exit_status_ = status;
  if (closing_) return;
  closing_ = true;
  if (!view_ || !window_) return finish_close();
  // A capture-less lambda converts to a GSourceFunc. It zeroes close_timer_ first, so finish_close
  // does not remove the source that is already finishing.
  close_timer_ = g_timeout_add(kCloseWaitMs, [](gpointer) {
    if (g_runtime) {
      g_runtime->close_timer_ = 0;
      g_runtime->finish_close();
    }
    return G_SOURCE_REMOVE;
  }, nullptr);
  // A page without the bridge (not loaded yet) answers at once.
  webkit_web_view_call_async_javascript_function(
      view_, "return window.__VELLORA_CLOSE__ ? await window.__VELLORA_CLOSE__() : 0;", -1, nullptr, nullptr,
      nullptr, nullptr,
      [](GObject* view, GAsyncResult* res, gpointer) {
        // The result and any error are discarded, so a rejected or failed page call still closes.
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, nullptr);
        if (v) g_object_unref(v);
        if (g_runtime) g_runtime->finish_close();
      },
      nullptr);
}

// Removes the pending timer when the page answered first, then quits with the recorded status.
void Runtime::finish_close() {
  if (close_timer_) {
    g_source_remove(close_timer_);
    close_timer_ = 0;
  }
  quit(exit_status_);
}

// Scripts go into the top frame only, at document start, and only on pages whose address is the
// page origin followed by any path.
void Runtime::add_user_script(const std::string& source) {
  // Our origin only: a page from anywhere else never sees the bridge or its key.
  static const std::string pattern = std::string(kPageOrigin) + "/*";
  const gchar* allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* s = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content_, s);
  webkit_user_script_unref(s);
}

void Runtime::on_activate() {
  if (window_) return;
  content_ = webkit_user_content_manager_new();
  // The bridge comes first so every other script can rely on it.
  add_user_script(bridge_script(invoke_key_));
  if (automation_) add_user_script(kPolicyRecorder);
  // Core module tables are filled first. Each service table is then stored under its own name and
  // replaces any core table of the same name.
  for (const char* module : {"event", "app", "path", "window", "menu"}) tables_[module] = core_commands(*this, module);
  for (auto& s : services_) {
    // Each service gets a ServiceHost owned by hosts_. A service without create gets an empty
    // table.
    hosts_.push_back(std::make_unique<ServiceHost>(*this, s.name));
    tables_[s.name] = s.create ? s.create(*hosts_.back()) : CommandTable{};
  }
  create_window();
  // setup runs after the window exists and before setup_done_ is set. A failure prints the error
  // and leaves through _exit(101), which skips destructors and atexit handlers.
  Result<Unit> r = setup_ ? setup_(*this) : Result<Unit>(Unit{});
  if (!r) {
    std::fprintf(stderr, "Failed to setup app: %s\n", r.error().c_str());
    std::fflush(stderr);
    _exit(101);
  }
  setup_done_ = true;
}

void Runtime::create_window() {
  const auto& cfg = ctx_.config;
  // Per-identifier data and cache directories keep this program's web storage apart from other
  // WebKit programs.
  std::string data = data_dir(cfg.identifier);
  std::string cache = cache_dir(cfg.identifier);
  WebKitWebsiteDataManager* mgr = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(mgr);
  g_object_unref(mgr);

  // Both schemes are answered by this Runtime. Registering them as secure lets their pages count
  // as a secure context.
  webkit_web_context_register_uri_scheme(
      web_context_, kPageScheme,
      [](WebKitURISchemeRequest* r, gpointer p) { static_cast<Runtime*>(p)->serve_page(r); }, this, nullptr);
  webkit_web_context_register_uri_scheme(
      web_context_, kImageScheme,
      [](WebKitURISchemeRequest* r, gpointer p) { static_cast<Runtime*>(p)->serve_image(r); }, this, nullptr);
  WebKitSecurityManager* sec = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(sec, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_secure(sec, kImageScheme);

  // Remote control only when asked for by the environment; otherwise never.
  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* s, gpointer p) {
                       static_cast<Runtime*>(p)->on_automation_started(s);
                     }), this);
  }

  // The detailed signal name limits the handler to messages sent to this handler name. Returning
  // TRUE tells WebKit the reply will be answered, here through PageReply.
  g_signal_connect(content_, (std::string("script-message-with-reply-received::") + kHandlerName).c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* v, WebKitScriptMessageReply* r, gpointer p) {
                     static_cast<Runtime*>(p)->on_message(v, r);
                     return TRUE;
                   }), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandlerName, nullptr);

  WebKitSettings* settings = webkit_settings_new();
  const char* devtools = std::getenv("VELLORA_DEVTOOLS");
  // Developer tools are enabled only when VELLORA_DEVTOOLS starts with "1". The same test applies
  // to VELLORA_CONSOLE below.
  webkit_settings_set_enable_developer_extras(settings, devtools && *devtools == '1');
  // window.open reaches the policy below, which hands it to the opener; no second
  // window is ever made.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  const char* console = std::getenv("VELLORA_CONSOLE");
  if (console && *console == '1') webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                       content_, "settings", settings, "is-controlled-by-automation",
                                       automation_ ? TRUE : FALSE, nullptr));
  // Sinks the floating reference, so the Runtime owns the view until its destructor, even after
  // the window is gone.
  g_object_ref_sink(view_);
  g_object_unref(settings);

  g_signal_connect(view_, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t, gpointer p) {
                     return static_cast<Runtime*>(p)->on_decide_policy(d, t);
                   }), this);
  // Never creates a view: the request goes to hand_to_opener, and the null return refuses the new
  // window.
  g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* a, gpointer p) -> GtkWidget* {
                     static_cast<Runtime*>(p)->hand_to_opener(a);
                     return nullptr;
                   }), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer p) {
                     // Only the commit matters: the event listener tables are reset as the new
                     // document takes over.
                     if (e == WEBKIT_LOAD_COMMITTED) static_cast<Runtime*>(p)->on_load_committed();
                   }), this);
  g_signal_connect(view_, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext* c, gint, gint, GtkSelectionData* d, guint, guint, gpointer p) {
                     static_cast<Runtime*>(p)->on_drag_data(c, d);
                   }), this);
  // When on_drag_drop returns FALSE, the drop is left to WebKit's own handling.
  g_signal_connect(view_, "drag-drop", G_CALLBACK(+[](GtkWidget*, GdkDragContext* c, gint x, gint y, guint t, gpointer p) {
                     return static_cast<Runtime*>(p)->on_drag_drop(c, x, y, t);
                   }), this);
  // A page that closes itself destroys the window directly, without going through request_close.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer p) {
                     auto* rt = static_cast<Runtime*>(p);
                     if (rt->window()) gtk_widget_destroy(GTK_WIDGET(rt->window()));
                   }), this);
  // X reports the Super (Windows) key as Mod4, which WebKit leaves out of the page's
  // metaKey; the page reads metaKey as the system key, so Super is handed on as Meta,
  // on the Super key's own press as well (as browsers do for their system key).
  for (const char* signal : {"key-press-event", "key-release-event"}) {
    g_signal_connect(view_, signal, G_CALLBACK(+[](GtkWidget* w, GdkEventKey* e, gpointer) {
                       // Virtual modifiers are added so that Super appears as its own mask beside
                       // Mod4.
                       auto virt = static_cast<GdkModifierType>(e->state);
                       gdk_keymap_add_virtual_modifiers(gdk_keymap_get_for_display(gtk_widget_get_display(w)), &virt);
                       bool super_key = e->keyval == GDK_KEY_Super_L || e->keyval == GDK_KEY_Super_R;
                       bool held = (virt & GDK_SUPER_MASK) != 0;
                       // On the Super key's own event, the state does not yet reflect the key, so
                       // a press sets Meta and a release clears it.
                       if (super_key) held = e->type == GDK_KEY_PRESS;
                       if (held) e->state |= GDK_META_MASK;
                       else if (super_key) e->state &= ~GDK_META_MASK;
                       // FALSE lets the event go on to WebKit with the altered state.
                       return FALSE;
                     }), nullptr);
  }
  // The page's own menu serves text fields; WebKit's default one would offer reload
  // and navigation, which the page must never do.
  g_signal_connect(view_, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                                        WebKitHitTestResult*, gpointer) {
                     // Iterates over a copy, because removing items changes the menu's own list.
                     GList* items = g_list_copy(webkit_context_menu_get_items(menu));
                     for (GList* l = items; l; l = l->next) {
                       auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
                       switch (webkit_context_menu_item_get_stock_action(item)) {
                         case WEBKIT_CONTEXT_MENU_ACTION_COPY:
                         case WEBKIT_CONTEXT_MENU_ACTION_CUT:
                         case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
                         case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
                         case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
                         case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
                         case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
                         case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
                         case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
                         case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
                         case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
                           break;
                         default:
                           webkit_context_menu_remove(menu, item);
                       }
                     }
                     g_list_free(items);
                     // When nothing is left, TRUE keeps the menu from showing at all.
                     return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
                   }), nullptr);

  window_ = GTK_WINDOW(gtk_application_window_new(app_));
  gtk_window_set_title(window_, cfg.window.title.c_str());
  gtk_window_set_default_size(window_, cfg.window.width, cfg.window.height);
  if (cfg.icon_rgba && cfg.icon_size > 0) {
    // The icon is read as RGBA, 4 bytes per pixel and size × size pixels, with a rowstride of size
    // × 4, so size 64 covers 16384 bytes. g_bytes_new_static does not copy, so cfg.icon_rgba must
    // live as long as the icon.
    GBytes* px = g_bytes_new_static(cfg.icon_rgba, static_cast<gsize>(cfg.icon_size) * cfg.icon_size * 4);
    GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(px, GDK_COLORSPACE_RGB, TRUE, 8, cfg.icon_size, cfg.icon_size,
                                                cfg.icon_size * 4);
    gtk_window_set_icon(window_, icon);
    g_object_unref(icon);
    g_bytes_unref(px);
  }
  // The close button: the page finishes first.
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) {
                     static_cast<Runtime*>(p)->request_close(0);
                     // TRUE stops GTK from destroying the window. request_close lets the page
                     // finish first and destroys the window through quit.
                     return TRUE;
                   }), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                     // Cleared so that quit and the automation view lookup never reach a destroyed
                     // window.
                     static_cast<Runtime*>(p)->window_ = nullptr;
                   }), this);
  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), box_);
  gtk_box_pack_end(GTK_BOX(box_), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));

  // Chosen before the page loads, from the GL the window really gets.
  std::string renderer = gl_renderer(GTK_WIDGET(window_));
  const char* setting = std::getenv("VELLORA_COMPOSITING");
  // WebDriver's screenshots hang without compositing: under automation WebKit's default
  // stays unless the run asks for a mode ("auto" applies the policy).
  bool composited = automation_ && !setting ? true : compositing_wanted(renderer, setting);
  // Only switching acceleration off is set; otherwise WebKit's own default policy stays.
  if (!composited)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  test_log("VELLORA_TEST_RENDER_LOG", {{"renderer", renderer}, {"compositing", composited}});

  // The first load goes to this address. on_decide_policy lets it through once by comparing
  // against the same string.
  std::string page = std::string(kPageOrigin) + "/" + cfg.window.url;
  webkit_web_view_load_uri(view_, page.c_str());
}

// ---- the bridge --------------------------------------------------------------------

void Runtime::on_message(JSCValue* value, WebKitScriptMessageReply* raw_reply) {
  // The reply is shared, so the worker task and any command can hold it. The first answer is sent,
  // and if the last reference drops unanswered, an error is sent instead.
  auto reply = std::make_shared<PageReply>(raw_reply, jsc_value_get_context(value));
  // Reads one string property. A missing property, a non-string value or a message that is not an
  // object gives nullopt.
  auto text_of = [&](const char* prop) -> std::optional<std::string> {
    if (!jsc_value_is_object(value)) return std::nullopt;
    JSCValue* v = jsc_value_object_get_property(value, prop);
    std::optional<std::string> out;
    if (v && jsc_value_is_string(v)) {
      gchar* s = jsc_value_to_string(v);
      out = s;
      g_free(s);
    }
    if (v) g_object_unref(v);
    return out;
  };
  auto key = text_of("key");
  auto cmd = text_of("cmd");
  auto args = text_of("args");
  // The message carries no sender origin: the view's current address stands for it.
  const char* from = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  // The origin is checked before the key, so a page from elsewhere is rejected without its key
  // ever being compared.
  if (!from || !on_page_origin(from)) {
    reply->reject("Invalid invoke origin");
    return;
  }
  if (!key || *key != invoke_key_) {
    reply->reject("Invalid invoke key");
    return;
  }
  if (!cmd) {
    reply->reject("Invalid call: no command name");
    return;
  }
  // A call without args gets an empty JSON object as its text.
  handle_call(*cmd, args ? *args : "{}", reply);
}

void Runtime::handle_call(const std::string& name, const std::string& args_json, ReplyPtr reply) {
  const std::string& label = ctx_.config.window.label;
  // Names starting with "plugin:" pass a permission check and then go to the command tables on the
  // main thread. All other names go to the dispatcher on the worker.
  if (name.rfind("plugin:", 0) != 0) {
    // Core commands run on the worker, one at a time in arrival order; their answers
    // reach the page on the main loop. The dispatcher touches nothing of the window.
    worker_->submit([this, call = Call{name, args_json, label, reply}]() mutable {
      bool handled = false;
      try {
        // An exception from the dispatcher rejects the call with its message. A false return, or
        // no dispatcher at all, rejects it as not found.
        handled = dispatcher_ && dispatcher_(call);
      } catch (const std::exception& e) {
        call.reply->reject(e.what());
        return;
      }
      if (!handled) call.reply->reject("Command " + call.name + " not found");
    });
    return;
  }
  if (auto denied = check_permission(ctx_.permissions, name, label)) {
    reply->reject(*denied);
    return;
  }
  auto bar = name.find('|');
  // Splits after the seven-character "plugin:" prefix: "plugin:fs|read" gives module "fs" and
  // command "read". Without "|", the whole rest is the module and the command is "".
  std::string module = name.substr(7, bar == std::string::npos ? std::string::npos : bar - 7);
  std::string command = bar == std::string::npos ? "" : name.substr(bar + 1);
  auto table = tables_.find(module);
  if (table == tables_.end() || table->second.find(command) == table->second.end()) {
    reply->reject("Command " + name + " not found");
    return;
  }
  // Parsed without exceptions. Text that is not JSON, or null, becomes {}; any other JSON value is
  // passed as it is.
  json args = json::parse(args_json, nullptr, false);
  if (args.is_discarded() || args.is_null()) args = json::object();
  try {
    // The command gets the reply itself and may answer later. Only exceptions thrown during this
    // call become a rejection.
    table->second.find(command)->second(args, reply);
  } catch (const std::exception& e) {
    reply->reject(e.what());
  }
}

// ---- events ------------------------------------------------------------------------

void Runtime::emit(const std::string& event, const json& payload) {
  // An event goes straight to deliver once the current document has listened to it, and deliver
  // drops it if no listener is left. Until then, it is held.
  if (ever_listened_.count(event)) {
    deliver(event, payload);
    return;
  }
  // held_ survives a load, so an event held before a navigation reaches whichever document first
  // listens to it.
  held_[event].push_back(payload);
}

void Runtime::deliver(const std::string& event, const json& payload) {
  if (!view_ || !listeners_.count(event) || listeners_[event].empty()) return;
  // The event name and payload are embedded as JSON text. The guard makes the script a no-op on a
  // page without the bridge.
  std::string script = "window.__VELLORA_EVENT__?window.__VELLORA_EVENT__(" + json_text(event) + "," + json_text(payload) + "):0";
  if (!automation_ || !std::getenv("VELLORA_TEST_EVENT_LOG")) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    return;
  }
  // Tests see each delivery and how many page handlers ran for it.
  auto* line = new json{{"event", event}, {"payload", payload}};
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* res, gpointer p) {
        std::unique_ptr<json> line(static_cast<json*>(p));
        JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, nullptr);
        (*line)["handlers"] = v && jsc_value_is_number(v) ? jsc_value_to_int32(v) : -1;
        if (v) g_object_unref(v);
        if (g_runtime) g_runtime->test_log("VELLORA_TEST_EVENT_LOG", *line);
      },
      line);
}

void Runtime::listen(const std::string& event, long id) {
  listeners_[event].insert(id);
  ever_listened_.insert(event);
  auto held = held_.find(event);
  if (held == held_.end()) return;
  // The held list is moved out and erased before delivering, so delivery never walks the map entry
  // it came from.
  auto pending = std::move(held->second);
  held_.erase(held);
  for (const auto& p : pending) deliver(event, p);
}

void Runtime::unlisten(const std::string& event, long id) {
  // ever_listened_ keeps the event, so after the last unlisten new emits are dropped rather than
  // held.
  auto it = listeners_.find(event);
  if (it != listeners_.end()) it->second.erase(id);
}

void Runtime::on_load_committed() {
  // A new document has no listeners yet.
  listeners_.clear();
  // Resetting ever_listened_ makes events emitted before the new page listens be held instead of
  // dropped.
  ever_listened_.clear();
}

Result<nlohmann::json> Runtime::cli_matches() { return cli_; }

// ---- the page store and the image route ---------------------------------------------

void Runtime::serve_page(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  // No store, or a path the store does not resolve, gives not found. A request without a path asks
  // for "/".
  auto file = ctx_.store ? resolve_page_request(*ctx_.store, path ? path : "/") : std::nullopt;
  if (!file) {
    finish_not_found(request);
    return;
  }
  // Every page response carries the page content security policy.
  finish_bytes(request, std::move(file->bytes), file->content_type,
               {{"Content-Security-Policy", page_content_security_policy()}});
}

void Runtime::serve_image(WebKitURISchemeRequest* request) {
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  // Only addresses on this scheme with host localhost are served. The path after the host loses
  // its query and fragment before resolve_image_request sees it.
  const std::string prefix = std::string(kImageScheme) + "://localhost";
  if (uri.rfind(prefix, 0) != 0) {
    finish_not_found(request);
    return;
  }
  std::string path = uri.substr(prefix.size());
  path = path.substr(0, path.find_first_of("?#"));
  auto image = resolve_image_request(path);
  if (!image) {
    finish_not_found(request);
    return;
  }
  // O_NOFOLLOW refuses a symbolic link as the last path part, and O_NONBLOCK keeps open from
  // waiting on a FIFO. fstat then admits regular files only.
  int fd = open(image->path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    finish_not_found(request);
    return;
  }
  std::string bytes;
  // Sized from fstat, then read until that size, end of file or an error. The string is then cut
  // to what was read, so a file that shrank in between is sent short.
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  // nosniff has the declared content type used as given, not guessed from the bytes.
  std::vector<std::pair<const char*, std::string>> headers{{"X-Content-Type-Options", "nosniff"}};
  // An SVG can carry script: shown as an image only, never as a document.
  if (image->content_type == "image/svg+xml") headers.emplace_back("Content-Security-Policy", "sandbox");
  finish_bytes(request, std::move(bytes), image->content_type, headers);
}

// ---- navigation ----------------------------------------------------------------------

void Runtime::hand_to_opener(WebKitNavigationAction* action) {
  // Only a user's click on a link opens anything; a navigation that markup or script
  // starts by itself (a refresh, a form, location, window.open) is refused silently.
  if (!webkit_navigation_action_is_user_gesture(action) ||
      webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
    return;
  std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string scheme = scheme_of(uri);
  // Only web, mail and telephone addresses are handed out. A file: or javascript: link is dropped.
  if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel") return;
  auto t = tables_.find("opener");
  // Needs a service table named "opener" with an open_url command; without one nothing is opened.
  if (t == tables_.end() || !t->second.count("open_url")) return;
  // No page call is waiting on this, so open_url's answer goes nowhere.
  struct Ignore final : Reply {
    void resolve(std::string) override {}
    void reject(std::string) override {}
  };
  t->second["open_url"](json{{"url", uri}}, std::make_shared<Ignore>());
}

gboolean Runtime::on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  // Response decisions keep WebKit's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string scheme = scheme_of(uri);
  auto hand_out = [&] { hand_to_opener(action); };
  // A new-window request is never granted. hand_to_opener may still open it outside if it is a
  // user's link click.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    hand_out();
    return TRUE;
  }
  std::string page = std::string(kPageOrigin) + "/" + ctx_.config.window.url;
  // The configured page is let through once, for the first load. Later navigations to it fall to
  // the checks below.
  if (!first_load_started_ && uri == page) {
    first_load_started_ = true;
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Same-page anchors move within the loaded page.
  const char* current = webkit_web_view_get_uri(view_);
  // Only an address with a fragment, whose part before '#' equals the current address, stays in
  // the page. From page, page#intro passes, but other#intro does not.
  if (scheme != kImageScheme && current && uri.find('#') != std::string::npos &&
      without_fragment(uri) == without_fragment(current)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Everything else is refused here. If it is a user's link click to an allowed scheme,
  // hand_to_opener opens it outside.
  webkit_policy_decision_ignore(decision);
  hand_out();
  return TRUE;
}

// ---- file drops ----------------------------------------------------------------------

void Runtime::on_drag_data(GdkDragContext* ctx, GtkSelectionData* data) {
  // Only text/uri-list data counts. Other targets leave any paths gathered before untouched.
  gchar* target = gdk_atom_name(gtk_selection_data_get_target(data));
  bool uri_list = target && std::strcmp(target, "text/uri-list") == 0;
  g_free(target);
  if (!uri_list) return;
  drag_paths_.clear();
  drag_context_ = ctx;
  gchar** uris = gtk_selection_data_get_uris(data);
  // All or nothing: a single URI that is not a local file clears the list, and the drop then goes
  // to WebKit.
  bool all_files = uris && uris[0];
  for (gchar** u = uris; u && *u; ++u) {
    gchar* file = g_filename_from_uri(*u, nullptr, nullptr);
    if (!file) {
      all_files = false;
      break;
    }
    drag_paths_.push_back(file);
    g_free(file);
  }
  g_strfreev(uris);
  if (!all_files) drag_paths_.clear();
}

gboolean Runtime::on_drag_drop(GdkDragContext* ctx, gint x, gint y, guint time) {
  // The context ties the drop to the data gathered for the same drag. On a mismatch, or with no
  // paths, FALSE is returned.
  if (ctx != drag_context_ || drag_paths_.empty()) return FALSE;  // WebKit handles it
  json paths = json::array();
  for (const auto& p : drag_paths_) paths.push_back(p);
  drag_paths_.clear();
  drag_context_ = nullptr;
  // Finishes the drag as successful without deleting the source. drag-drop is then emitted with
  // the paths and the drop position, and held if the page has not listened yet.
  gtk_drag_finish(ctx, TRUE, FALSE, time);
  emit("drag-drop", {{"type", "drop"}, {"paths", paths}, {"position", {{"x", x}, {"y", y}}}});
  return TRUE;
}

// ---- automation -----------------------------------------------------------------------

void Runtime::on_automation_started(WebKitAutomationSession* session) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, ctx_.config.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // Automation sessions are given the existing view rather than a new one.
  g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer p) {
                     return static_cast<Runtime*>(p)->view();
                   }), this);
}

// Appends one JSON line per call, and only under automation with the variable naming a non-empty
// path. It returns false when logging is off.
bool Runtime::test_log(const char* var, const json& line) const {
  if (!automation_) return false;
  const char* path = std::getenv(var);
  if (!path || !*path) return false;
  std::ofstream out(path, std::ios::app);
  out << json_text(line) << "\n";
  return true;
}

// Each call takes the next non-blank line of the file, and dialog_answers_used_ counts the calls
// made. With two answer lines, the third call finds none and returns null, meaning cancelled. A
// line that is not JSON also gives null.
std::optional<json> Runtime::next_test_dialog_answer() {
  if (!automation_) return std::nullopt;
  const char* path = std::getenv("VELLORA_TEST_DIALOGS");
  if (!path || !*path) return std::nullopt;
  // Read anew each time, so a test may add answers while the program runs.
  std::ifstream in(path);
  std::string line;
  size_t index = 0;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (index++ == dialog_answers_used_) {
      ++dialog_answers_used_;
      json v = json::parse(line, nullptr, false);
      return v.is_discarded() ? json() : v;
    }
  }
  ++dialog_answers_used_;
  return json();  // no answer left: cancelled
}

// ---- builder ----------------------------------------------------------------------

Builder& Builder::service(Service s) {
  // Each Builder setter returns *this so calls can chain; run moves their contents into the
  // Runtime.
  services_.push_back(std::move(s));
  return *this;
}
Builder& Builder::setup(Setup s) {
  setup_ = std::move(s);
  return *this;
}
Builder& Builder::dispatcher(Dispatcher d) {
  dispatcher_ = std::move(d);
  return *this;
}

Result<int> Builder::run(Context ctx) {
  // GTK must open a display before any widget exists. Failure comes back as an error result
  // instead of aborting.
  if (!gtk_init_check(nullptr, nullptr)) return make_error("failed to initialise GTK: cannot open display");
  // The Runtime lives in this stack frame for the whole application run, and g_runtime points at
  // it until run returns.
  Runtime rt(std::move(ctx), std::move(services_), std::move(setup_), std::move(dispatcher_));
  return rt.run();
}

}  // namespace vellora::platform
