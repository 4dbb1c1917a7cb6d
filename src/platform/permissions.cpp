// The window's grant: which "plugin:" commands it may call, and which addresses the opener
// may hand to the system.
#include <fnmatch.h>

#include <algorithm>

#include "base/ascii.h"
#include "base/unicode.h"
#include "platform/percent_decoding.h"
#include "platform/platform.h"

namespace vellora::platform {

namespace {

using base::ascii_lower;

// A field name as a mail program may take it: with NUL, control and white-space
// characters around it gone, or cut at its first NUL (as C strings are), lower-cased.
bool names_attachment(std::string_view name) {
  auto stripped = [](std::string_view n) {
    for (;;) {
      std::string_view t = base::trim_white_space(n);
      while (!t.empty() && (static_cast<unsigned char>(t.front()) <= 0x20 || t.front() == 0x7f))
        t.remove_prefix(1);
      while (!t.empty() && (static_cast<unsigned char>(t.back()) <= 0x20 || t.back() == 0x7f))
        t.remove_suffix(1);
      if (t.size() == n.size()) return ascii_lower(t);
      n = t;
    }
  };
  for (const std::string& n : {stripped(name), stripped(name.substr(0, name.find('\0')))})
    if (n == "attach" || n == "attachment") return true;
  return false;
}

// Whether the query of `address` (what follows "mailto:") names an attachment; its
// fields are split on "&", ";" and "?", and each name is percent-decoded when `decode`.
bool query_names_attachment(std::string_view address, bool decode) {
  auto q = address.find('?');
  if (q == std::string_view::npos) return false;
  std::string_view rest = address.substr(q + 1);
  for (;;) {
    auto end = rest.find_first_of("&;?");
    std::string_view field = rest.substr(0, end);
    std::string_view name = field.substr(0, field.find('='));
    if (names_attachment(decode ? percent_decoded_leniently(name) : std::string(name))) return true;
    if (end == std::string_view::npos) return false;
    rest = rest.substr(end + 1);
  }
}

// Mail programs take "attach"/"attachment" fields as files to send along: a link could
// mail any file away. Read as a mail program may read it: field by field, or decoded
// whole first (an escaped "?", "&" or ";" then splits too).
bool mailto_names_attachment(std::string_view url) {
  std::string_view address = url.substr(std::min<std::size_t>(url.size(), 7));
  return query_names_attachment(address, true) ||
         query_names_attachment(percent_decoded_leniently(address), false);
}

}  // namespace

std::optional<std::string> check_permission(const Permissions& p, std::string_view key,
                                            std::string_view label) {
  bool window_ok = std::any_of(p.windows.begin(), p.windows.end(), [&](const std::string& pat) {
    return fnmatch(pat.c_str(), std::string(label).c_str(), 0) == 0;
  });
  if (window_ok && p.commands.find(key) != p.commands.end()) return std::nullopt;
  return "Command " + std::string(key) + " not allowed by ACL";
}

bool opener_allows(const Permissions& p, std::string_view url) {
  // No control characters or spaces: what reaches the system is one plain address.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  if (ascii_lower(url.substr(0, 7)) == "mailto:" && mailto_names_attachment(url)) return false;
  for (const auto& pat : p.opener_urls) {
    std::string_view prefix = pat;
    if (!prefix.empty() && prefix.back() == '*') prefix.remove_suffix(1);
    if (url.size() > prefix.size() && ascii_lower(url.substr(0, prefix.size())) == prefix)
      return true;
  }
  return false;
}

}  // namespace vellora::platform
