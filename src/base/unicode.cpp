/*
 * Case-maps, trims and measures UTF-8 text, using ICU for character properties and case mapping,
 * and plain byte checks where the UTF-8 layout alone decides.
 */
#include "base/unicode.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace vellora::base {
namespace {

bool is_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Bytes of the form 10xxxxxx continue a sequence; every other byte starts a scalar, which both
// counters below rely on.
bool is_continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

}  // namespace

std::string to_lower(std::string_view utf8) {
  std::string out;
  // ASCII needs no case tables, so only A-Z are shifted and no ICU call is made.
  if (is_ascii(utf8)) {
    out.assign(utf8);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
  }
  out.reserve(utf8.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode err = U_ZERO_ERROR;
  // The root locale ("") applies no language's special rules.
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())),
                            sink, nullptr, err);
  // On an ICU failure the input comes back unchanged rather than a partial result.
  if (U_FAILURE(err)) return std::string(utf8);
  return out;
}

std::string_view trim_white_space(std::string_view utf8) {
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto len = static_cast<int32_t>(utf8.size());
  int32_t start = 0;
  while (start < len) {
    int32_t next = start;
    UChar32 c;
    U8_NEXT(s, next, len, c);
    // A negative `c` marks an ill-formed sequence; trimming stops there instead of skipping it.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = next;
  }
  int32_t end = len;
  while (end > start) {
    int32_t prev = end;
    UChar32 c;
    // U8_PREV never steps below `start`, so the two scans cannot cross.
    U8_PREV(s, start, prev, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = prev;
  }
  return utf8.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

size_t count_scalars(std::string_view utf8) {
  size_t n = 0;
  for (unsigned char c : utf8)
    if (!is_continuation(c)) ++n;
  return n;
}

std::string_view first_scalars(std::string_view utf8, size_t n) {
  size_t i = 0;
  for (; i < utf8.size(); ++i) {
    if (!is_continuation(static_cast<unsigned char>(utf8[i]))) {
      // The loop stops on the lead byte of scalar n+1, so continuation bytes are never cut off:
      // "éa" with n = 1 keeps the two bytes of "é".
      if (n == 0) break;
      --n;
    }
  }
  return utf8.substr(0, i);
}

bool is_alnum_at(std::string_view s, std::size_t pos, bool before) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t len = static_cast<int32_t>(s.size());
  int32_t i = static_cast<int32_t>(pos);
  UChar32 c;
  if (before) {
    if (i <= 0) return false;
    // With `before`, the scalar ending at `pos` is decoded; otherwise the one starting there.
    U8_PREV(p, 0, i, c);
  } else {
    if (i >= len) return false;
    U8_NEXT(p, i, len, c);
  }
  return c >= 0 && u_isalnum(c);
}

}  // namespace vellora::base
