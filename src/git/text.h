// Text forms shared by the Git readers: trimmed by the Unicode White_Space property.
#pragma once

#include <string>
#include <string_view>

#include "base/unicode.h"

namespace vellora::git {

inline std::string trimmed(std::string_view s) {
  return std::string(base::trim_white_space(s));
}

}  // namespace vellora::git
