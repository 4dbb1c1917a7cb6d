/*
 * Reads the run's settings through a supplied getenv-like function, so a caller can pass any table
 * of variables. A flag is on only for exactly "1", and a variable set to "" reads the same as an
 * unset one. read_process_options applies this to the real environment, then removes the version
 * override.
 */
#include "platform/options.h"

#include <cstdlib>
#include <cstring>

namespace vellora::platform {

Options read_options(const std::function<const char*(const char*)>& env) {
  auto text = [&](const char* name) -> std::string {
    const char* v = env(name);
    return v ? v : "";
  };
  Options o;
  // Values such as "true" or "yes" leave the flag off.
  o.automation = text("VELLORA_AUTOMATION") == "1";
  o.devtools = text("VELLORA_DEVTOOLS") == "1";
  o.console = text("VELLORA_CONSOLE") == "1";
  if (auto c = text("VELLORA_COMPOSITING"); !c.empty()) o.compositing = c;
  o.bench_ready_file = text("VELLORA_BENCH_READY_FILE");
  // Without automation, the test logs and updater overrides stay empty and updater.enabled stays
  // false.
  if (o.automation) {
    o.event_log = text("VELLORA_TEST_EVENT_LOG");
    o.render_log = text("VELLORA_TEST_RENDER_LOG");
    o.dialog_log = text("VELLORA_TEST_DIALOG_LOG");
    o.opener_log = text("VELLORA_TEST_OPENER_LOG");
    o.dialog_answers = text("VELLORA_TEST_DIALOGS");
    o.updater.enabled = true;
    o.updater.endpoint = text("VELLORA_UPDATER_ENDPOINT");
    o.updater.pubkey = text("VELLORA_UPDATER_PUBKEY");
    o.updater.ca_file = text("VELLORA_UPDATER_CA_FILE");
    o.updater.current_version = text("VELLORA_UPDATER_CURRENT_VERSION");
  }
  return o;
}

Options read_process_options() {
  Options o = read_options(std::getenv);
  // The variable is removed after it is read, so it is gone from this process's environment and
  // from anything started from it later.
  if (o.automation) unsetenv("VELLORA_UPDATER_CURRENT_VERSION");
  return o;
}

}  // namespace vellora::platform
