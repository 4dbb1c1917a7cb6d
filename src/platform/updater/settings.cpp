#include <cstdlib>

#include "platform/updater/updater.h"

namespace vellora::updater {

#ifdef VELLORA_UPDATER_TEST_OVERRIDES
bool test_overrides_enabled() { return true; }

Settings with_test_overrides(Settings settings) {
  if (const char* endpoint = std::getenv("VELLORA_UPDATER_ENDPOINT"); endpoint && *endpoint)
    settings.endpoints = {endpoint};
  if (const char* key = std::getenv("VELLORA_UPDATER_PUBKEY"); key && *key) settings.pubkey = key;
  if (const char* ca = std::getenv("VELLORA_UPDATER_CA_FILE"); ca && *ca) settings.ca_file = ca;
  return settings;
}
#else
bool test_overrides_enabled() { return false; }

Settings with_test_overrides(Settings settings) { return settings; }
#endif

}  // namespace vellora::updater
