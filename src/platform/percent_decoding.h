// Percent-escapes ("%20") in addresses, decoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellora::platform {

// The bytes `s` stands for; nullopt when an escape is cut short or not hexadecimal.
std::optional<std::string> percent_decoded(std::string_view s);

// The same, read as most programs read an address: an escape that is cut short or not
// hexadecimal stays as written.
std::string percent_decoded_leniently(std::string_view s);

}  // namespace vellora::platform
