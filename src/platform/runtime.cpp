// The running application: GtkApplication, the services' hosts, the setup step, and how
// the program ends (quit, close after the page has finished, restart); the builder.
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "platform/routing.h"
#include "platform/runtime.h"

#include "base/hex.h"

namespace vellora::platform {

using nlohmann::json;

namespace {

Runtime* g_runtime = nullptr;

// The page's invoke key: only a full draw of the random source will do.
std::string random_key() {
  for (;;)
    if (auto key = base::random_hex(16)) return *key;
}

gboolean run_posted(gpointer p) {
  std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(p));
  guarded("a posted task", *fn);
  return G_SOURCE_REMOVE;
}

// The Host a service gets: the runtime, with the service's own settings.
class ServiceHost final : public Host {
 public:
  ServiceHost(Runtime& rt, std::string name) : rt_(rt), name_(std::move(name)) {}
  void emit(const std::string& event, const json& payload) override {
    std::string e = event;
    json p = payload;
    Runtime::post([e, p] { runtime().emit(e, p); });
  }
  void post(std::function<void()> fn) override { Runtime::post(std::move(fn)); }
  const json& settings() const override {
    static const json none;
    const auto& plugins = rt_.context().config.plugins;
    auto it = plugins.find(name_);
    return it == plugins.end() ? none : *it;
  }
  std::string version() const override { return rt_.context().config.version; }
  const Options& options() const override { return rt_.options(); }
  std::string executable_path() const override { return rt_.executable_path(); }
  void restart() override { rt_.restart(); }

 private:
  Runtime& rt_;
  std::string name_;
};

}  // namespace

Runtime* running_runtime() {
  return g_runtime;
}

void log_callback_failure(const char* where, const char* what) noexcept {
  std::fprintf(stderr, "vellora: %s failed: %s\n", where, what);
}
Runtime& runtime() {
  return *g_runtime;
}

Runtime::Runtime(Context ctx, std::vector<Service> services, Setup setup, Dispatcher dispatcher,
                 std::vector<Lane> lanes, LaneOf lane_of)
    : ctx_(std::move(ctx)),
      services_(std::move(services)),
      setup_(std::move(setup)),
      dispatcher_(std::move(dispatcher)),
      options_(read_process_options()),
      hooks_(options_.automation ? std::make_unique<TestHooks>(options_) : nullptr),
      events_([this](const std::string& event, const nlohmann::json& payload) {
        deliver(event, payload);
      }) {
  g_runtime = this;
  image_ = ProcessImage::current();
  invoke_key_ = random_key();
  lanes_ = std::make_unique<Lanes>(std::move(lanes), std::move(lane_of));
}

Runtime::~Runtime() {
  lanes_.reset();
  release_window_objects();
  g_runtime = nullptr;
}

void Runtime::release_window_objects() {
  g_clear_object(&view_);
  g_clear_object(&content_);
  g_clear_object(&web_context_);
  g_clear_object(&app_);
}

void Runtime::post(std::function<void()> fn) {
  // Runs at once when called on the main thread, else queued to it.
  g_main_context_invoke(nullptr, run_posted, new std::function<void()>(std::move(fn)));
}

int Runtime::run() {
  app_ = gtk_application_new(ctx_.config.identifier.c_str(), G_APPLICATION_NON_UNIQUE);
  g_signal_connect(
      app_, "activate", G_CALLBACK(+[](GtkApplication*, gpointer p) {
        // A setup that fails with an exception fails as one that answers an error.
        if (!guarded(
                "activate", [&] { return static_cast<Runtime*>(p)->on_activate(), true; }, false)) {
          std::fflush(stderr);
          _exit(101);
        }
      }),
      this);
  g_application_run(G_APPLICATION(app_), 0, nullptr);
  // Window closed, exit or restart: the calls under way (a save) finish first, if they
  // can before the deadline.
  bool finished = end_commands();
  int status = exit_status_;
  if (restart_) {
    std::fprintf(stderr, "%s\n", image_.exec().c_str());
    status = 1;
  }
  if (!finished) {
    // A call still runs on a thread that must not be waited for, nor its state freed
    // under it.
    lanes_->abandon();
    release_window_objects();
    std::fflush(nullptr);
    _exit(status);
  }
  return status;
}

bool Runtime::end_commands() {
  auto deadline = ending_since_.value_or(Clock::now()) + std::chrono::milliseconds(kCommandsEndMs);
  bool idle = lanes_->finish(deadline);
  end_processes_of(lanes_->thread_ids(), std::chrono::milliseconds(kChildGraceMs));
  // A call whose process was ended may have answered meanwhile.
  return idle || lanes_->finish(Clock::now());
}

void Runtime::quit(int status) {
  exit_status_ = status;
  if (!ending_since_) ending_since_ = Clock::now();
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
  g_application_quit(G_APPLICATION(app_));
}

void Runtime::restart() {
  restart_ = true;
  request_close(0);
}

void Runtime::request_close(int status) {
  exit_status_ = status;
  if (closing_) return;
  closing_ = true;
  if (!ending_since_) ending_since_ = Clock::now();
  if (!view_ || !window_) return finish_close();
  arm_close_timer();
  // A page without the bridge (not loaded yet) answers at once.
  webkit_web_view_call_async_javascript_function(
      view_, "return window.__VELLORA_CLOSE__ ? await window.__VELLORA_CLOSE__() : 0;", -1, nullptr,
      nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* res, gpointer) {
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                            res, nullptr);
        // false: the user chose to keep the window (a question about unsaved text)
        bool stay = v && jsc_value_is_boolean(v) && !jsc_value_to_boolean(v);
        if (v) g_object_unref(v);
        if (g_runtime)
          guarded("closing", [stay] { stay ? g_runtime->keep_open() : g_runtime->finish_close(); });
      },
      nullptr);
}

void Runtime::arm_close_timer() {
  if (close_timer_) g_source_remove(close_timer_);
  close_timer_ = g_timeout_add(
      kCloseWaitMs,
      [](gpointer) -> gboolean {
        if (!g_runtime) return G_SOURCE_REMOVE;
        // The user is being asked: the close waits for the answer.
        if (g_runtime->questions_open_ > 0) return G_SOURCE_CONTINUE;
        g_runtime->close_timer_ = 0;
        guarded("the close timer", [] { g_runtime->finish_close(); });
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

void Runtime::question_shown(bool open) {
  questions_open_ += open ? 1 : -1;
  // What the page does with the answer gets a full wait of its own, and so do the calls
  // it makes (a save).
  if (!open && questions_open_ == 0 && closing_ && close_timer_) {
    ending_since_ = Clock::now();
    arm_close_timer();
  }
}

void Runtime::keep_open() {
  if (close_timer_) {
    g_source_remove(close_timer_);
    close_timer_ = 0;
  }
  closing_ = false;
  restart_ = false;
  exit_status_ = 0;
  ending_since_.reset();
}

void Runtime::finish_close() {
  if (close_timer_) {
    g_source_remove(close_timer_);
    close_timer_ = 0;
  }
  quit(exit_status_);
}

void Runtime::on_activate() {
  if (window_) return;
  content_ = webkit_user_content_manager_new();
  // The bridge comes first so every other script can rely on it.
  add_user_script(bridge_script(invoke_key_));
  if (options_.automation) add_user_script(policy_violation_recorder_script());
  for (const char* module : {"event", "app", "path", "window", "menu"})
    services_.add(module, builtin_module(*this, module));
  services_.create(
      [this](const std::string& name) { return std::make_unique<ServiceHost>(*this, name); });
  create_window();
  Result<Unit> r = setup_ ? setup_(*this) : Result<Unit>(Unit{});
  if (!r) {
    std::fprintf(stderr, "Failed to setup app: %s\n", r.error().c_str());
    std::fflush(stderr);
    _exit(101);
  }
}

Result<nlohmann::json> Runtime::cli_matches() {
  return cli_;
}

// ---- events ------------------------------------------------------------------------

void Runtime::emit(const std::string& event, const nlohmann::json& payload) {
  events_.emit(event, payload);
}

void Runtime::deliver(const std::string& event, const nlohmann::json& payload) {
  if (!view_) return;
  std::string script = event_script(event, payload);
  if (!hooks_ || !hooks_->logs(TestHooks::Log::Event)) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    return;
  }
  // Tests see each delivery and how many page handlers ran for it.
  auto* line = new nlohmann::json{{"event", event}, {"payload", payload}};
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* res, gpointer p) {
        std::unique_ptr<nlohmann::json> line(static_cast<nlohmann::json*>(p));
        JSCValue* v =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, nullptr);
        int handlers = v && jsc_value_is_number(v) ? jsc_value_to_int32(v) : -1;
        if (v) g_object_unref(v);
        guarded("an event's delivery", [&] {
          (*line)["handlers"] = handlers;
          if (Runtime* rt = running_runtime(); rt && rt->test_hooks())
            rt->test_hooks()->log(TestHooks::Log::Event, *line);
        });
      },
      line);
}

// ---- builder ----------------------------------------------------------------------

Builder& Builder::service(Service s) {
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
Builder& Builder::lanes(std::vector<Lane> lanes, LaneOf lane_of) {
  lanes_ = std::move(lanes);
  lane_of_ = std::move(lane_of);
  return *this;
}

Result<int> Builder::run(Context ctx) {
  if (!gtk_init_check(nullptr, nullptr))
    return make_error("failed to initialise GTK: cannot open display");
  Runtime rt(std::move(ctx), std::move(services_), std::move(setup_), std::move(dispatcher_),
             std::move(lanes_), std::move(lane_of_));
  return rt.run();
}

}  // namespace vellora::platform
