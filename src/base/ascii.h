// ASCII character classes and case, the same in every locale: the formats we read
// (Markdown's syntax, URI schemes, renderer names) define them on ASCII alone.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace vellora::base {

inline bool is_space_or_tab(char c) {
  return c == ' ' || c == '\t';
}
inline bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
inline bool is_ascii_alnum(char c) {
  return is_ascii_letter(c) || is_ascii_digit(c);
}
inline bool is_ascii_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

// A line of nothing but spaces and tabs (or nothing at all).
inline bool is_blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), is_space_or_tab);
}

inline char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

}  // namespace vellora::base
