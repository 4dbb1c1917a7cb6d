// The running program as it was started: its executable and its own arguments, read at
// start so that the program can start itself again after its file was replaced.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellora::platform {

struct ProcessImage {
  std::string executable;              // "" when it cannot be read
  std::vector<std::string> arguments;  // without the program's name

  // This process, from /proc/self.
  static ProcessImage current();
  // Replaces this process with the image; returns only on failure, with its text.
  std::string exec() const;
};

// The arguments in the NUL-separated text of /proc/PID/cmdline, less the program's name.
std::vector<std::string> arguments_of_cmdline(std::string_view cmdline);

// This process's own arguments (without its name).
std::vector<std::string> process_arguments();

}  // namespace vellora::platform
