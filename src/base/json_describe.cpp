/*
 * Words for JSON values in type errors, in two styles chosen by ValueWords. Json style writes
 * floats as to_chars' shortest form and strings through json_quoted. Debug style expands the
 * shortest scientific digits into plain decimal, and quotes strings by decoding UTF-8 with ICU,
 * escaping controls, quotes, backslashes and characters that are not printable.
 */
#include "base/json_describe.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>

#include "base/json_text.h"

namespace vellora::base {
namespace {

// The shortest digits that read back, with ".0" when they look like an integer.
std::string shortest_float_text(double d) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  // A failed conversion leaves the string empty. The 'n' catches "nan" and "inf", so they get no
  // ".0": 20 becomes "20.0", while "1e+300" stays as it is.
  std::string s(buf, ec == std::errc() ? end : buf);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

// A double as the messages show it: the shortest digits that read back, written
// out without an exponent, with ".0" when no fraction is left.
std::string float_text(double d) {
  char buf[64];
  // Scientific form gives d.ddde±XX: 20.5 becomes "2.05e+01", so digits is "205", exp is 1 and k
  // is 3.
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  std::string out;
  if (!sci.empty() && sci[0] == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  // atoi reads the signed exponent: "+01" gives 1 and "-02" gives -2.
  int exp = std::atoi(std::string(sci.substr(e + 1)).c_str());
  const int k = static_cast<int>(digits.size());
  // Zero prints as "0e+00"; -0.0 keeps its sign and ends as "-0.0".
  if (digits == "0") {
    out += "0";
  } else if (exp >= k - 1) {
    out += digits + std::string(static_cast<size_t>(exp - (k - 1)), '0');
  } else if (exp >= 0) {
    out += digits.substr(0, static_cast<size_t>(exp + 1)) + "." +
           digits.substr(static_cast<size_t>(exp + 1));
  } else {
    // A negative exponent needs leading zeros: 0.05 is "5e-02", giving "0." + "0" + "5".
    out += "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
  }
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

bool printable(UChar32 c) {
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    case U_SPACE_SEPARATOR:
      // Among space separators only the ASCII space is printable; a no-break space is escaped.
      return c == ' ';
    default:
      return true;
  }
}

// A found text in double quotes, with the unprintable escaped.
std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
  // The length is clamped to INT32_MAX because ICU's macros index with int32_t.
  const auto len = static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX));
  int32_t i = 0;
  while (i < len) {
    UChar32 c;
    int32_t start = i;
    // U8_NEXT advances past the sequence and sets c negative when it is ill-formed.
    U8_NEXT(bytes, i, len, c);
    switch (c) {
      case 0:
        out += "\\0";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '"':
        out += "\\\"";
        continue;
      default:
        break;
    }
    if (c < 0 || u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || !printable(c)) {
      char hex[16];
      auto r = std::to_chars(hex, hex + sizeof hex, static_cast<uint32_t>(c < 0 ? 0xFFFD : c), 16);
      out += "\\u{" + std::string(hex, r.ptr) + "}";
    } else {
      // Printable characters are copied as their original UTF-8 bytes.
      out.append(s.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
    }
  }
  return out + "\"";
}

}  // namespace

std::string describe_null(ValueWords words) {
  // Json style names null as JSON writes it; Debug style calls it "unit value".
  return words == ValueWords::Json ? "null" : "unit value";
}

std::string describe_bool(bool b) {
  return std::string("boolean `") + (b ? "true" : "false") + "`";
}

std::string describe_integer(uint64_t n) {
  return "integer `" + std::to_string(n) + "`";
}

std::string describe_integer(int64_t n) {
  return "integer `" + std::to_string(n) + "`";
}

std::string describe_float(double d, ValueWords words) {
  return "floating point `" + (words == ValueWords::Json ? shortest_float_text(d) : float_text(d)) +
         "`";
}

std::string describe_string(std::string_view s, ValueWords words) {
  return "string " + (words == ValueWords::Json ? json_quoted(s) : debug_quoted(s));
}

}  // namespace vellora::base
