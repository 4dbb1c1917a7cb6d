#include "platform/updater/updater.h"

namespace vellora::updater {

#ifdef VELLORA_UPDATER_TEST_OVERRIDES
// Only a program started by the test harness honours them.
bool test_overrides_enabled(const platform::UpdaterOverrides& overrides) {
  return overrides.enabled;
}

Settings with_test_overrides(Settings settings, const platform::UpdaterOverrides& overrides) {
  if (!test_overrides_enabled(overrides)) return settings;
  // Under the harness the real release host is never contacted: no override, no endpoint.
  settings.endpoints.clear();
  if (!overrides.endpoint.empty()) settings.endpoints = {overrides.endpoint};
  if (!overrides.pubkey.empty()) settings.pubkey = overrides.pubkey;
  if (!overrides.ca_file.empty()) settings.ca_file = overrides.ca_file;
  return settings;
}

std::optional<std::string> test_version_override(const platform::UpdaterOverrides& overrides) {
  if (!test_overrides_enabled(overrides) || overrides.current_version.empty()) return std::nullopt;
  return overrides.current_version;
}
#else
bool test_overrides_enabled(const platform::UpdaterOverrides&) {
  return false;
}

Settings with_test_overrides(Settings settings, const platform::UpdaterOverrides&) {
  return settings;
}

std::optional<std::string> test_version_override(const platform::UpdaterOverrides&) {
  return std::nullopt;
}
#endif

}  // namespace vellora::updater
