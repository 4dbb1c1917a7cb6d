// What tests and benchmarks observe or script, and only when the run asks for it: the
// WebDriver session, the logs named by the environment, scripted dialog answers, the
// page's content-policy violations and the time of the first answer.
#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "base/json_text.h"
#include "platform/runtime.h"
#include "platform/test_hooks.h"

namespace vellora::platform {

using base::json_text;
using nlohmann::json;

namespace {

// Automation only: every content-policy violation of the page, for the tests.
constexpr const char* kPolicyRecorder = R"JS((function () {
  const seen = [];
  Object.defineProperty(window, "__VELLORA_CSP_VIOLATIONS__", { value: seen });
  document.addEventListener("securitypolicyviolation", (e) =>
    seen.push({ directive: e.violatedDirective, blocked: e.blockedURI, sample: e.sample }));
})();
)JS";

}  // namespace

// For the start-up benchmark: the wall-clock time (ms) of the first answered page call,
// written to the file the run names.
void mark_first_answer(const std::string& file) {
  static std::atomic<bool> marked{false};
  if (file.empty() || marked.exchange(true)) return;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (FILE* f = std::fopen(file.c_str(), "w")) {
    std::fprintf(f, "%lld\n", static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
    std::fclose(f);
  }
}

std::string policy_violation_recorder_script() {
  return kPolicyRecorder;
}

void Runtime::on_automation_started(WebKitAutomationSession* session) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, ctx_.config.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer p) {
                     return static_cast<Runtime*>(p)->view();
                   }),
                   this);
}

const std::string& TestHooks::path(Log which) const {
  switch (which) {
    case Log::Event:
      return options_.event_log;
    case Log::Render:
      return options_.render_log;
    case Log::Dialog:
      return options_.dialog_log;
    case Log::Opener:
      return options_.opener_log;
  }
  return options_.event_log;
}

bool TestHooks::log(Log which, const json& line) const {
  const std::string& file = path(which);
  if (file.empty()) return false;
  std::ofstream out(file, std::ios::app);
  out << json_text(line) << "\n";
  return true;
}

std::optional<json> TestHooks::next_dialog_answer() {
  if (options_.dialog_answers.empty()) return std::nullopt;
  std::ifstream in(options_.dialog_answers);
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

}  // namespace vellora::platform
