// The setup step, run once after the window exists: announce a file named on the
// command line to the page ("cli-open"), then install the application menu.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace vellora::app {

Result<Unit> setup(platform::App& app);

// The payload of "cli-open" for the command-line result `matches`, or nothing when no
// file was named: the canonical path when the argument names something that exists,
// else the argument as typed.
std::optional<std::string> cli_open_payload(const Result<nlohmann::json>& matches);

// The application menu: `app` ("Vellora", nine items) and `edit` ("Edit", seven).
platform::Menu app_menu();

}  // namespace vellora::app
