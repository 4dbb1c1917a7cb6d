// The trim the Git readers apply to git's output and messages: Unicode White_Space.
#pragma once

#include <string>
#include <string_view>

#include "base/unicode.h"

namespace vellora::git {

inline std::string trimmed(std::string_view s) {
  return std::string(base::trim_white_space(s));
}

}  // namespace vellora::git
