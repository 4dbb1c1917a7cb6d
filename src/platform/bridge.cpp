// The bridge: page calls arrive as script messages with a reply, are checked, and go to a
// service's command on the main thread or to the dispatcher on a thread of the call's
// lane; each answer goes back to the page once.
#include <atomic>

#include "platform/routing.h"
#include "platform/runtime.h"

namespace vellora::platform {

// A page call's answer: carried to the main thread and handed to WebKit once.
class PageReply final : public Reply {
 public:
  PageReply(WebKitScriptMessageReply* reply, JSCContext* js, std::string ready_file)
      : reply_(webkit_script_message_reply_ref(reply)),
        js_(JSC_CONTEXT(g_object_ref(js))),
        ready_file_(std::move(ready_file)) {}
  ~PageReply() override {
    if (!done_.exchange(true)) send(reply_error_text("the call ended without an answer"));
  }
  void resolve(std::string value_json) override {
    if (done_.exchange(true)) return;
    send(reply_value_text(value_json));
  }
  void reject(std::string message) override {
    if (done_.exchange(true)) return;
    send(reply_error_text(message));
  }

 private:
  void send(std::string text) {
    mark_first_answer(ready_file_);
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
  std::string ready_file_;  // where the start-up benchmark reads the first answer
  std::atomic<bool> done_{false};
};

void Runtime::on_message(JSCValue* value, WebKitScriptMessageReply* raw_reply) {
  auto reply = std::make_shared<PageReply>(raw_reply, jsc_value_get_context(value),
                                           options_.bench_ready_file);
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
  const char* from = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  if (auto refusal = message_refusal(from, key, cmd, invoke_key_)) {
    reply->reject(*refusal);
    return;
  }
  handle_call(*cmd, args ? *args : "{}", reply);
}

void Runtime::handle_call(const std::string& name, const std::string& args_json, ReplyPtr reply) {
  const std::string& label = ctx_.config.window.label;
  auto target = service_command(name);
  if (!target) {
    // Core commands run on their lane (see worker.h); their answers reach the page on
    // the main loop. The dispatcher touches nothing of the window.
    lanes_->submit(name, [this, call = Call{name, args_json, label, reply}]() mutable {
      bool handled = false;
      try {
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
  services_.call(*target, name, service_arguments(args_json), reply);
}

}  // namespace vellora::platform
