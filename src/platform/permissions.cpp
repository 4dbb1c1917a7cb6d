// The window's grant: which "plugin:" commands it may call, and which addresses the opener
// may hand to the system.
#include <fnmatch.h>

#include <algorithm>

#include "platform/percent_decoding.h"
#include "platform/platform.h"

namespace vellora::platform {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Mail clients take "attach"/"attachment" fields as files to send along: a link could
// mail any file away.
bool mailto_names_attachment(std::string_view url) {
  auto q = url.find('?');
  if (q == std::string_view::npos) return false;
  std::string_view rest = url.substr(q + 1);
  while (true) {
    auto end = rest.find_first_of("&?");
    std::string_view field = rest.substr(0, end);
    std::string name = lower(percent_decoded(field.substr(0, field.find('='))).value_or(""));
    auto first = name.find_first_not_of(" \t\r\n");
    auto last = name.find_last_not_of(" \t\r\n");
    name = first == std::string::npos ? "" : name.substr(first, last - first + 1);
    if (name == "attach" || name == "attachment") return true;
    if (end == std::string_view::npos) return false;
    rest = rest.substr(end + 1);
  }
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
  if (lower(url.substr(0, 7)) == "mailto:" && mailto_names_attachment(url)) return false;
  for (const auto& pat : p.opener_urls) {
    std::string_view prefix = pat;
    if (!prefix.empty() && prefix.back() == '*') prefix.remove_suffix(1);
    if (url.size() > prefix.size() && lower(url.substr(0, prefix.size())) == prefix) return true;
  }
  return false;
}

}  // namespace vellora::platform
