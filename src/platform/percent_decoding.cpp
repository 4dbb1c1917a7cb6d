/*
 * Turns "%XX" escapes into bytes. A strict reader gives up at the first bad escape; a lenient one
 * copies the bad escape as written.
 */
#include "platform/percent_decoding.h"

#include "base/hex.h"

namespace vellora::platform {

namespace {

// Decodes `s` into `out`; false at the first bad escape unless `lenient`.
bool decode(std::string_view s, bool lenient, std::string& out) {
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // An escape needs two characters after the "%". In "a%4" both reads give -1, so the "%" is
      // kept (lenient) or the decode fails (strict).
      int hi = i + 2 < s.size() ? base::hex_value(s[i + 1]) : -1;
      int lo = i + 2 < s.size() ? base::hex_value(s[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        c = static_cast<char>(hi * 16 + lo);
        i += 2;
      } else if (!lenient) {
        return false;
      }
    }
    out += c;
  }
  return true;
}

}  // namespace

std::optional<std::string> percent_decoded(std::string_view s) {
  std::string out;
  if (!decode(s, false, out)) return std::nullopt;
  return out;
}

std::string percent_decoded_leniently(std::string_view s) {
  std::string out;
  decode(s, true, out);
  return out;
}

}  // namespace vellora::platform
