/*
 * Implements the text tests the passes share: trimming white space, recognising metadata block
 * fence lines, and asking ICU whether the code point beside a byte offset is a letter or digit.
 */
#include "markdown/text.h"

#include "base/unicode.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vellora::markdown {

std::string_view trim(std::string_view s) { return base::trim_white_space(s); }

bool is_metadata_opener(std::string_view l) {
  // Openers accept tabs or spaces after the three dashes, while closers below accept only spaces.
  // l.begin() + 3 stays in range because starts_with has proved three bytes.
  return l.starts_with("---") &&
         std::all_of(l.begin() + 3, l.end(), [](char c) { return c == ' ' || c == '\t'; });
}

bool is_metadata_closer(std::string_view l) {
  if (!l.starts_with("---") && !l.starts_with("...")) return false;
  return std::all_of(l.begin() + 3, l.end(), [](char c) { return c == ' '; });
}

bool is_alnum_at(std::string_view s, std::size_t pos, bool before) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t len = static_cast<int32_t>(s.size());
  int32_t i = static_cast<int32_t>(pos);
  UChar32 c;
  // With before set, the code point ending at pos is tested; otherwise the one starting at pos.
  // The start or end of the string gives false.
  if (before) {
    if (i <= 0) return false;
    U8_PREV(p, 0, i, c);
  } else {
    if (i >= len) return false;
    U8_NEXT(p, i, len, c);
  }
  // U8_NEXT and U8_PREV yield a negative value for ill-formed bytes, which counts as not
  // alphanumeric.
  return c >= 0 && u_isalnum(c);
}

}  // namespace vellora::markdown
