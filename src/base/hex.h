// Hexadecimal digits: their values, lower-case hex text of bytes, and random names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellora::base {

// The value of one hex digit, either case; -1 for any other character.
int hex_value(char c);

// True when `s` holds only the digits 0-9 and a-f (the form hex_text writes).
bool is_lower_hex(std::string_view s);

// `bytes` as lower-case hex, two digits a byte.
std::string hex_text(std::string_view bytes);

// `count` bytes (at most 64) from the system's random source as lower-case hex;
// none when the source fails for another reason than an interruption.
std::optional<std::string> random_hex(size_t count);

}  // namespace vellora::base
