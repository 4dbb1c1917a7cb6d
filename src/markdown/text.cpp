#include "markdown/text.h"

#include "base/unicode.h"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace vellora::markdown {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = lf + 1;
  }
  return lines;
}

std::string_view trim(std::string_view s) { return base::trim_white_space(s); }

bool is_metadata_opener(std::string_view l) {
  return l.starts_with("---") &&
         std::all_of(l.begin() + 3, l.end(), [](char c) { return c == ' ' || c == '\t'; });
}

bool is_metadata_closer(std::string_view l) {
  if (!l.starts_with("---") && !l.starts_with("...")) return false;
  return std::all_of(l.begin() + 3, l.end(), [](char c) { return c == ' '; });
}

std::string to_lower(std::string_view s) {
  bool ascii = true;
  for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string out;
  if (ascii) {
    out.reserve(s.size());
    for (char c : s) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), s.size()));
  u.toLower(icu::Locale::getRoot());
  u.toUTF8String(out);
  return out;
}

bool is_alnum_at(std::string_view s, std::size_t pos, bool before) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t len = static_cast<int32_t>(s.size());
  int32_t i = static_cast<int32_t>(pos);
  UChar32 c;
  if (before) {
    if (i <= 0) return false;
    U8_PREV(p, 0, i, c);
  } else {
    if (i >= len) return false;
    U8_NEXT(p, i, len, c);
  }
  return c >= 0 && u_isalnum(c);
}

}  // namespace vellora::markdown
