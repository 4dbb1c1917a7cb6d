// Thrown by a command body that has not been written yet, so its call answers an
// honest error instead of a made-up value.
#pragma once

#include <stdexcept>

namespace vellora {
struct NotBuilt : std::logic_error {
  NotBuilt() : std::logic_error("not built yet") {}
};
}  // namespace vellora
