// JSON text out: compact string escaping written straight into a buffer, and the one
// way a nlohmann value is turned into text here (invalid UTF-8 replaced by U+FFFD,
// never thrown on).
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vellora::base {

// `s` as a JSON string, escaped exactly as nlohmann's compact dump escapes it
// (non-ASCII as UTF-8, invalid sequences replaced by U+FFFD), appended to `out`.
void append_json_string(std::string& out, std::string_view s);

// append_json_string for text already known to be valid UTF-8 (not checked again).
void append_utf8_json_string(std::string& out, std::string_view s);

// append_json_string into a string of its own.
std::string json_quoted(std::string_view s);

// The text of a nlohmann value (json or ordered_json): compact by default, else
// indented by `indent` spaces a level.
template <class Json>
requires nlohmann::detail::is_basic_json<Json>::value std::string json_text(const Json& value,
                                                                            int indent = -1) {
  return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}
// For a value built in place (a string, {{"ok", false}}), which the template cannot take.
inline std::string json_text(const nlohmann::json& value, int indent = -1) {
  return json_text<nlohmann::json>(value, indent);
}

}  // namespace vellora::base
