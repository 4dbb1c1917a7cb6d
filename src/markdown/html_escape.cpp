/*
 * Escapes strings for HTML text, attribute values and link targets, appending to the caller's
 * output.
 */
#include "markdown/html_escape.h"

#include <array>

namespace vellora::markdown::commonmark {

void escape_html(std::string& out, std::string_view s) {
  // A 256-entry table flags the four special bytes; the plain runs between them are appended
  // whole.
  static constexpr auto kSpecial = [] {
    std::array<bool, 256> t{};
    t['&'] = t['<'] = t['>'] = t['"'] = true;
    return t;
  }();
  std::size_t from = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (!kSpecial[static_cast<unsigned char>(c)]) continue;
    out.append(s.data() + from, i - from);
    out.append(c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : "&quot;");
    from = i + 1;
  }
  out.append(s.data() + from, s.size() - from);
}

void escape_href(std::string& out, std::string_view s) {
  static constexpr std::string_view kSafe = "-_.+!*(),%#@?=;:/$~";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        kSafe.find(ch) != std::string_view::npos) {
      out.push_back(ch);
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '\'') {
      out += "&#x27;";
    } else {
      // Bytes are read unsigned, so each UTF-8 byte above 0x7F is written as two hex digits: 0xC3
      // gives "%C3". "%" itself passes, so existing escapes stay intact.
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
}

}  // namespace vellora::markdown::commonmark
