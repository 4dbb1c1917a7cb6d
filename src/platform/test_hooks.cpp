// What tests and benchmarks observe or script, and only when the run asks for it: the
// WebDriver session, the logs named by the environment, scripted dialog answers, the
// page's content-policy violations and the time of the first answer.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "base/json_text.h"
#include "platform/runtime.h"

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
// written to the file named by VELLORA_BENCH_READY_FILE.
void mark_first_answer() {
  static std::atomic<bool> marked{false};
  const char* file = std::getenv("VELLORA_BENCH_READY_FILE");
  if (!file || !*file || marked.exchange(true)) return;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  if (FILE* f = std::fopen(file, "w")) {
    std::fprintf(f, "%lld\n", static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
    std::fclose(f);
  }
}

std::string policy_violation_recorder_script() { return kPolicyRecorder; }

void Runtime::on_automation_started(WebKitAutomationSession* session) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, ctx_.config.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer p) {
                     return static_cast<Runtime*>(p)->view();
                   }), this);
}

bool Runtime::test_log(const char* var, const json& line) const {
  if (!automation_) return false;
  const char* path = std::getenv(var);
  if (!path || !*path) return false;
  std::ofstream out(path, std::ios::app);
  out << json_text(line) << "\n";
  return true;
}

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

}  // namespace vellora::platform
