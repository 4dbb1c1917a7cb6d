// The per-user folders of the application: settings under $XDG_CONFIG_HOME (else
// ~/.config), kept copies of old document text under $XDG_STATE_HOME (else
// ~/.local/state), each in a folder named after the application identifier.
#pragma once

#include <string>

#include "base/result.h"

namespace vellora::workspace {

// ".../app.vellora" below the configuration folder; not created.
Result<std::string> settings_folder();

// ".../app.vellora" below the state folder; not created.
Result<std::string> state_folder();

}  // namespace vellora::workspace
