#include "platform/percent_decoding.h"

#include "base/hex.h"

namespace vellora::platform {

std::optional<std::string> percent_decoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = base::hex_value(s[i + 1]);
      int lo = base::hex_value(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    out += c;
  }
  return out;
}

}  // namespace vellora::platform
