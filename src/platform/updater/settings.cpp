#include <cstdlib>
#include <string_view>

#include "platform/updater/updater.h"

namespace vellora::updater {

#ifdef VELLORA_UPDATER_TEST_OVERRIDES
// Only a program started by the test harness honours them.
bool test_overrides_enabled() {
  const char* automation = std::getenv("VELLORA_AUTOMATION");
  return automation && std::string_view(automation) == "1";
}

Settings with_test_overrides(Settings settings) {
  if (!test_overrides_enabled()) return settings;
  // Under the harness the real release host is never contacted: no override, no endpoint.
  const char* endpoint = std::getenv("VELLORA_UPDATER_ENDPOINT");
  settings.endpoints.clear();
  if (endpoint && *endpoint) settings.endpoints = {endpoint};
  if (const char* key = std::getenv("VELLORA_UPDATER_PUBKEY"); key && *key) settings.pubkey = key;
  if (const char* ca = std::getenv("VELLORA_UPDATER_CA_FILE"); ca && *ca) settings.ca_file = ca;
  return settings;
}

std::optional<std::string> test_version_override() {
  const char* v = std::getenv("VELLORA_UPDATER_CURRENT_VERSION");
  if (!test_overrides_enabled() || !v || !*v) return std::nullopt;
  std::string version = v;
  // The program started again after an update runs as what it is.
  unsetenv("VELLORA_UPDATER_CURRENT_VERSION");
  return version;
}
#else
bool test_overrides_enabled() {
  return false;
}

Settings with_test_overrides(Settings settings) {
  return settings;
}

std::optional<std::string> test_version_override() {
  return std::nullopt;
}
#endif

}  // namespace vellora::updater
