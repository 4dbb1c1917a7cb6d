// What tests and benchmarks observe or script: the logs the run names and the scripted
// dialog answers. The runtime makes one only under automation, so a production run has
// no hook to reach.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/options.h"

namespace vellora::platform {

class TestHooks {
 public:
  enum class Log { Event, Render, Dialog, Opener };

  explicit TestHooks(const Options& options) : options_(options) {}

  // Whether the run names a file for that log.
  bool logs(Log which) const { return !path(which).empty(); }
  // Appends `line` to that log; false when the run names no file for it.
  bool log(Log which, const nlohmann::json& line) const;
  // The next scripted dialog answer (null once they run out: cancelled); none when
  // dialogs are not scripted. The file is read anew each time, so a test may add
  // answers while the program runs.
  std::optional<nlohmann::json> next_dialog_answer();

 private:
  const std::string& path(Log which) const;

  Options options_;
  size_t dialog_answers_used_ = 0;
};

}  // namespace vellora::platform
