/*
 * Converts between bytes and hex digits, and makes random hex names from getrandom.
 */
#include "base/hex.h"

#include <sys/random.h>

#include <cerrno>

namespace vellora::base {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_lower_hex(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string hex_text(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // High nibble first: byte 0x3f gives '3' then 'f'.
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::optional<std::string> random_hex(size_t count) {
  char raw[64];
  // The count is capped at 64, so the result has at most 128 digits.
  if (count > sizeof raw) count = sizeof raw;
  size_t got = 0;
  while (got < count) {
    // getrandom may return fewer bytes than asked, so the loop continues from got. An interrupted
    // call is retried.
    const ssize_t n = ::getrandom(raw + got, count - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      return std::nullopt;
    }
  }
  return hex_text(std::string_view(raw, count));
}

}  // namespace vellora::base
