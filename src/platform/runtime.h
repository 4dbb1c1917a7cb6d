// Inside the framework: the running application shared by the window, the bridge and
// the built-in services. Only src/platform includes this.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/event_hub.h"
#include "platform/options.h"
#include "platform/pending_drop.h"
#include "platform/platform.h"
#include "platform/process_image.h"
#include "platform/service_registry.h"
#include "platform/test_hooks.h"
#include "platform/worker.h"

namespace vellora::platform {

class Runtime final : public App {
 public:
  Runtime(Context ctx, std::vector<Service> services, Setup setup, Dispatcher dispatcher,
          std::vector<Lane> lanes, LaneOf lane_of);
  ~Runtime() override;

  int run();  // the event loop; answers the exit status

  // What services reach through their Host (see service.h).
  void emit(const std::string& event, const nlohmann::json& payload);
  static void post(std::function<void()> fn);
  std::string executable_path() const { return image_.executable; }
  void restart();

  // App
  Result<nlohmann::json> cli_matches() override;
  Result<Unit> emit_event(const std::string& event, const nlohmann::json& payload) override {
    emit(event, payload);
    return Unit{};
  }
  Result<Unit> set_menu(const Menu& menu) override;

  // Built-in services reach the window through these.
  const Context& context() const { return ctx_; }
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  const Options& options() const { return options_; }
  // The test hooks: only under automation, else none.
  TestHooks* test_hooks() { return hooks_.get(); }
  // Ends the event loop at once, with the window.
  void quit(int status);
  // Closes the window the way the user does (close button, Quit, restart after an
  // update): the page is asked to finish first, and the window goes once it has
  // answered or kCloseWaitMs have passed.
  void request_close(int status);
  static constexpr guint kCloseWaitMs = 1200;
  // From the close request (or the exit), how long the page calls already made may
  // go on; then the program ends whatever still runs, and so do the processes they
  // started, which get kChildGraceMs to end before they are killed.
  static constexpr int kCommandsEndMs = 1000;
  static constexpr int kChildGraceMs = 200;
  // A question dialog opened (true) or was answered (false): a close under way waits.
  void question_shown(bool open);
  // Adds a script run at document start in the page's top frame.
  void add_user_script(const std::string& source);
  void set_cli_result(Result<nlohmann::json> r) { cli_ = std::move(r); }
  // The page's listeners and the events held for them.
  EventHub& events() { return events_; }

  // Called by the signal handlers.
  void on_activate();
  void on_message(JSCValue* value, WebKitScriptMessageReply* reply);
  gboolean on_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  // Hands the address of a refused navigation to the opener: only for a user's click on
  // a link, and only allowed schemes.
  void hand_to_opener(WebKitNavigationAction* action);
  void serve_page(WebKitURISchemeRequest* request);
  void serve_image(WebKitURISchemeRequest* request);
  void on_drag_data(GdkDragContext* ctx, GtkSelectionData* data);
  gboolean on_drag_drop(GdkDragContext* ctx, gint x, gint y, guint time);
  void on_automation_started(WebKitAutomationSession* session);

 private:
  // Runs the page call `name` with `args_json` and answers `reply`.
  void handle_call(const std::string& name, const std::string& args_json, ReplyPtr reply);
  void deliver(const std::string& event, const nlohmann::json& payload);
  void create_window();
  void finish_close();
  void arm_close_timer();
  // The page answered the close request with false: the window stays, as before it.
  void keep_open();
  // Gives the calls under way until kCommandsEndMs after the ending began, then ends
  // the processes they started; false when a call still runs, whose thread must then
  // never be waited for.
  bool end_commands();
  void release_window_objects();
  // The bodies of serve_page and serve_image.
  void page_request(WebKitURISchemeRequest* request);
  void image_request(WebKitURISchemeRequest* request);

  Context ctx_;
  ServiceRegistry services_;
  Setup setup_;
  Dispatcher dispatcher_;

  GtkApplication* app_ = nullptr;
  GtkWindow* window_ = nullptr;
  GtkWidget* box_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::string invoke_key_;
  ProcessImage image_;
  bool first_load_started_ = false;
  int exit_status_ = 0;
  bool restart_ = false;
  bool closing_ = false;
  std::optional<Clock::time_point> ending_since_;  // the close request or the exit
  guint close_timer_ = 0;
  int questions_open_ = 0;
  Result<nlohmann::json> cli_ = nlohmann::json::object();

  // Read once, before anything else.
  Options options_;
  std::unique_ptr<TestHooks> hooks_;
  EventHub events_;

  // The files of the drag under way, as seen when WebKit fetched its data.
  PendingDrop drop_;

  // Runs the core commands off the main thread, in lanes.
  std::unique_ptr<Lanes> lanes_;

  friend class PageReply;
};

// Writes a callback's failure to the standard error stream, with where it happened.
void log_callback_failure(const char* where, const char* what) noexcept;

// Runs the body of a GTK or WebKit callback. An exception (an allocation that failed, a
// value of the wrong kind) must not unwind into GLib's C frames, which would end the
// program with every unsaved tab: it is logged instead.
template <class F>
void guarded(const char* where, F&& f) noexcept {
  try {
    f();
  } catch (const std::exception& e) {
    log_callback_failure(where, e.what());
  } catch (...) {
    log_callback_failure(where, "unknown exception");
  }
}

// The same for a callback that answers a value: `fallback` when the body threw.
template <class F, class R = std::invoke_result_t<F&>>
R guarded(const char* where, F&& f, R fallback) noexcept {
  guarded(where, [&] { fallback = f(); });
  return fallback;
}

// Registered by Builder::run; the signal handlers and the built-in services use it.
Runtime& runtime();
// The same, or nullptr once it has ended: for callbacks that may come late.
Runtime* running_runtime();

// The commands of a built-in module (event, app, path, window, menu).
CommandTable builtin_module(Runtime& rt, const std::string& module);

// The bridge script with the per-launch key, and the opener's click watcher.
std::string bridge_script(const std::string& invoke_key);
std::string opener_click_script();

// Automation only: a script that records every content-policy violation of the page.
std::string policy_violation_recorder_script();
// For the start-up benchmark: notes the first answered page call in `file` (see
// test_hooks.cpp); nothing when `file` is empty.
void mark_first_answer(const std::string& file);

// The name of the GL renderer the default display offers ("" without GL).
std::string gl_renderer();

// The Cut/Copy/Paste context menu at the pointer.
void popup_text_menu(Runtime& rt);

}  // namespace vellora::platform
