// Events to the page: delivered to the current page's listeners, or held until the first
// listener of their name.
#include <cstdlib>

#include "platform/routing.h"
#include "platform/runtime.h"

namespace vellora::platform {

using nlohmann::json;

void Runtime::emit(const std::string& event, const json& payload) {
  if (ever_listened_.count(event)) {
    deliver(event, payload);
    return;
  }
  held_[event].push_back(payload);
}

void Runtime::deliver(const std::string& event, const json& payload) {
  if (!view_ || !listeners_.count(event) || listeners_[event].empty()) return;
  std::string script = event_script(event, payload);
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
        int handlers = v && jsc_value_is_number(v) ? jsc_value_to_int32(v) : -1;
        if (v) g_object_unref(v);
        guarded("an event's delivery", [&] {
          (*line)["handlers"] = handlers;
          if (Runtime* rt = running_runtime()) rt->test_log("VELLORA_TEST_EVENT_LOG", *line);
        });
      },
      line);
}

void Runtime::listen(const std::string& event, long id) {
  listeners_[event].insert(id);
  ever_listened_.insert(event);
  auto held = held_.find(event);
  if (held == held_.end()) return;
  auto pending = std::move(held->second);
  held_.erase(held);
  for (const auto& p : pending) deliver(event, p);
}

void Runtime::unlisten(const std::string& event, long id) {
  auto it = listeners_.find(event);
  if (it != listeners_.end()) it->second.erase(id);
}

void Runtime::on_load_committed() {
  // A new document has no listeners yet.
  listeners_.clear();
  ever_listened_.clear();
}

}  // namespace vellora::platform
