// The program's arguments read against the command-line settings.
#include <algorithm>

#include "platform/platform.h"

namespace vellora::platform {

// Reads positional arguments only. Before the first "--", any argument longer than one character
// that starts with '-' is an error, while "-" alone counts as positional. The n-th positional,
// counting from zero, goes to the CliArg whose index is n+1. For example, {"a", "--", "-x"} stores
// "a" under index 1's name and "-x" under index 2's. A positional with no matching CliArg is an
// error.
Result<nlohmann::json> parse_command_line(const CliConfig& cli,
                                          const std::vector<std::string>& args) {
  nlohmann::json matches = nlohmann::json::object();
  size_t positional = 0;
  bool options_done = false;
  for (const auto& a : args) {
    // Only the first "--" is consumed; a later "--" is taken as a positional value.
    if (!options_done && a == "--") {
      options_done = true;
      continue;
    }
    if (!options_done && a.size() > 1 && a[0] == '-')
      return make_error("Found argument '" + a +
                        "' which wasn't expected, or isn't valid in this context");
    auto it = std::find_if(cli.args.begin(), cli.args.end(), [&](const CliArg& c) {
      return c.index == static_cast<int>(positional) + 1;
    });
    if (it == cli.args.end())
      return make_error("Found argument '" + a +
                        "' which wasn't expected, or isn't valid in this context");
    matches[it->name] = a;
    ++positional;
  }
  return matches;
}

}  // namespace vellora::platform
