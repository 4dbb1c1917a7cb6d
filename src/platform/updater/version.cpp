// Strict semantic versions: only a strictly newer release is ever offered.
#include <charconv>

#include "platform/updater/updater.h"

namespace vellora::updater {
namespace {

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool is_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'))
      return false;
  return true;
}

// "1..2" splits into "1", "", "2", and "" gives one empty part; the validators reject empty parts,
// so stray dots fail.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

bool parse_number(std::string_view s, uint64_t& out) {
  // "0" passes but "01" fails; from_chars reports out of range past the uint64 maximum, so
  // oversized numbers fail too.
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

int compare_identifiers(const std::string& a, const std::string& b) {
  bool an = is_digits(a), bn = is_digits(b);
  if (an && bn) {
    // Without leading zeros the longer digit string is the larger number, so "9" < "10"; equal
    // lengths compare as text.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;  // no leading zeros
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  }
  if (an != bn) return an ? -1 : 1;  // numeric identifiers sort first
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

Result<Version> parse_version(std::string_view text) {
  auto fail = [&] { return make_error("invalid semantic version `" + std::string(text) + "`"); };
  Version v;
  std::string_view rest = text;
  // The build part is cut off first because it may contain '-': "1.0.0-rc-1+b.7" gives build
  // "b.7", then the first '-' leaves prerelease {"rc-1"}.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    std::string_view build = rest.substr(plus + 1);
    for (auto part : split_dots(build))
      if (!is_identifier(part)) return fail();
    v.build = std::string(build);
    rest = rest.substr(0, plus);
  }
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (auto part : split_dots(rest.substr(dash + 1))) {
      // Numeric pre-release identifiers may not have leading zeros; build identifiers may.
      if (!is_identifier(part) || (is_digits(part) && part.size() > 1 && part[0] == '0'))
        return fail();
      v.prerelease.emplace_back(part);
    }
    rest = rest.substr(0, dash);
  }
  auto core = split_dots(rest);
  if (core.size() != 3 || !parse_number(core[0], v.major) || !parse_number(core[1], v.minor) ||
      !parse_number(core[2], v.patch))
    return fail();
  return v;
}

int compare_versions(const Version& a, const Version& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}})
    if (x != y) return x < y ? -1 : 1;
  // A version without a pre-release outranks one with it: 1.0.0-alpha < 1.0.0.
  if (a.prerelease.empty() || b.prerelease.empty()) {
    if (a.prerelease.empty() == b.prerelease.empty()) return 0;
    return a.prerelease.empty() ? 1 : -1;
  }
  for (size_t i = 0; i < a.prerelease.size() && i < b.prerelease.size(); ++i)
    if (int c = compare_identifiers(a.prerelease[i], b.prerelease[i])) return c;
  if (a.prerelease.size() == b.prerelease.size()) return 0;
  // When one list is a prefix of the other, the shorter sorts first: 1.0.0-alpha < 1.0.0-alpha.1;
  // build metadata never takes part.
  return a.prerelease.size() < b.prerelease.size() ? -1 : 1;
}

}  // namespace vellora::updater
