// The framework's decisions that need no window: permissions, the opener's scope, the
// page store's request resolution, content types, the command line, per-user folders,
// the local image route and the page's content policy.
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "base/fs.h"
#include "base/path.h"
#include "base/user_folders.h"
#include "platform/platform.h"

namespace vellora::platform {

namespace {

// Lower-cases byte by byte; the unsigned char cast keeps bytes above 0x7f from reaching tolower as
// negative values.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

struct TypeEntry {
  const char* ext;
  const char* type;
};

constexpr std::array<TypeEntry, 9> kImageTypes{{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},
    {"bmp", "image/bmp"},
    {"ico", "image/x-icon"},
    {"avif", "image/avif"},
}};

constexpr std::array<TypeEntry, 15> kPageTypes{{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"md", "text/markdown; charset=utf-8"},
    {"txt", "text/plain; charset=utf-8"},
    {"woff2", "font/woff2"},
    {"woff", "font/woff"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"wasm", "application/wasm"},
    {"xml", "application/xml"},
}};

const char* image_type(const std::string& ext) {
  for (const auto& t : kImageTypes)
    if (ext == t.ext) return t.type;
  return nullptr;
}

// $HOME as it is set, "" when it is not.
std::string home_as_set() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// nullopt when an escape is cut short or not hexadecimal.
std::optional<std::string> percent_decoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // Strict: a trailing "%4" or a "%zz" fails the whole decode, while "%41" becomes "A".
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = hex_value(s[i + 1]);
      int lo = hex_value(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    out += c;
  }
  return out;
}

}  // namespace

std::optional<std::string> check_permission(const Permissions& p, std::string_view key,
                                            std::string_view label) {
  // The window label is matched against each grant pattern as a glob, so "main*" covers "main-2",
  // while the command key must be listed exactly. An empty windows list refuses every call.
  bool window_ok = std::any_of(p.windows.begin(), p.windows.end(), [&](const std::string& pat) {
    return fnmatch(pat.c_str(), std::string(label).c_str(), 0) == 0;
  });
  if (window_ok && p.commands.find(key) != p.commands.end()) return std::nullopt;
  return "Command " + std::string(key) + " not allowed by ACL";
}

namespace {

// Mail clients take "attach"/"attachment" fields as files to send along: a link could
// mail any file away.
bool mailto_names_attachment(std::string_view url) {
  auto q = url.find('?');
  if (q == std::string_view::npos) return false;
  std::string_view rest = url.substr(q + 1);
  while (true) {
    auto end = rest.find_first_of("&?");
    std::string_view field = rest.substr(0, end);
    // Each field's name, up to any "=", is decoded, lower-cased and trimmed of blanks, so
    // "%41ttach", "ATTACH" and " attach" all count.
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

bool opener_allows(const Permissions& p, std::string_view url) {
  // No control characters or spaces: what reaches the system is one plain address.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  // Attachment-carrying mailto addresses are refused before any pattern is consulted, so no grant
  // can let them through.
  if (lower(url.substr(0, 7)) == "mailto:" && mailto_names_attachment(url)) return false;
  for (const auto& pat : p.opener_urls) {
    std::string_view prefix = pat;
    if (!prefix.empty() && prefix.back() == '*') prefix.remove_suffix(1);
    if (url.size() > prefix.size() && lower(url.substr(0, prefix.size())) == prefix) return true;
  }
  return false;
}

std::string content_type_for(std::string_view path) {
  auto ext = base::lowercase_extension(path);
  // Page types are looked up first, then image types; anything else is application/octet-stream.
  for (const auto& t : kPageTypes)
    if (ext == t.ext) return t.type;
  if (auto t = image_type(ext)) return t;
  return "application/octet-stream";
}

std::optional<PageFile> resolve_page_request(const PageStore& store, std::string_view path) {
  std::string p(path);
  while (!p.empty() && p.front() == '/') p.erase(0, 1);
  if (p.empty()) p = "index.html";
  // For "/notes" the keys tried are /notes, /notes.html, /notes/index.html, then /index.html. The
  // last one makes any unknown path answer the start page, so nullopt only means there is no
  // index.html. The content type follows the key found.
  for (const std::string& key : {p, p + ".html", p + "/index.html", std::string("index.html")}) {
    if (auto bytes = store.get("/" + key)) return PageFile{"/" + key, std::move(*bytes), content_type_for(key)};
  }
  return std::nullopt;
}

Result<nlohmann::json> parse_command_line(const CliConfig& cli, const std::vector<std::string>& args) {
  nlohmann::json matches = nlohmann::json::object();
  size_t positional = 0;
  bool options_done = false;
  for (const auto& a : args) {
    // Before "--", an argument starting with "-" and longer than one character is refused. A lone
    // "-" and everything after "--" are positional.
    if (!options_done && a == "--") {
      options_done = true;
      continue;
    }
    if (!options_done && a.size() > 1 && a[0] == '-')
      return make_error("Found argument '" + a + "' which wasn't expected, or isn't valid in this context");
    // The n-th positional goes to the CliArg whose index is n (1-based). With args a, --, -x and
    // arguments at indexes 1 and 2, the first gets "a" and the second "-x"; a third positional is
    // an error.
    auto it = std::find_if(cli.args.begin(), cli.args.end(),
                           [&](const CliArg& c) { return c.index == static_cast<int>(positional) + 1; });
    if (it == cli.args.end()) return make_error("Found argument '" + a + "' which wasn't expected, or isn't valid in this context");
    matches[it->name] = a;
    ++positional;
  }
  return matches;
}

std::string config_dir(const std::string& identifier) {
  // An unset HOME is passed on as "".
  return base::base_folder_or(base::kConfigFolder, home_as_set()) + "/" + identifier;
}
std::string data_dir(const std::string& identifier) {
  return base::base_folder_or(base::kDataFolder, home_as_set()) + "/" + identifier;
}
std::string cache_dir(const std::string& identifier) {
  return base::base_folder_or(base::kCacheFolder, home_as_set()) + "/" + identifier;
}

Result<ImageFile> resolve_image_request(std::string_view uri_path) {
  auto decoded = percent_decoded(uri_path);
  if (!decoded) return make_error("bad escape");
  std::string path = std::move(*decoded);
  // This is checked after decoding, since "%00" decodes to a NUL that would cut the name short as
  // a C string.
  if (path.empty() || path[0] != '/' || base::has_nul(path)) return make_error("not an absolute path");
  const char* type = image_type(base::lowercase_extension(path));
  if (!type) return make_error("not an image");
  // The name that is finally opened must be an image too (a link named x.png that
  // points at another file is refused), and it must be a plain file.
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return make_error(base::last_os_error());
  std::string resolved(real);
  std::free(real);
  if (!image_type(base::lowercase_extension(resolved))) return make_error("not an image");
  struct stat st {};
  // stat runs on the resolved name; directories, devices and pipes are refused here.
  if (stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return make_error("not a file");
  // The type comes from the requested name's extension, not the resolved one's.
  return ImageFile{resolved, type};
}

bool on_page_origin(std::string_view uri) {
  std::string_view origin = kPageOrigin;
  return uri.substr(0, origin.size()) == origin && (uri.size() == origin.size() || uri[origin.size()] == '/');
}

std::string page_content_security_policy() {
  // Scripts come only from the page's own origin. Images may also come from data:, blob:, the
  // image route and any http or https address.
  return std::string("script-src 'self'; object-src 'none'; base-uri 'none'; frame-src 'none'; "
                     "style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
                     "img-src 'self' data: blob: ") +
         kImageScheme + ": https: http:";
}

}  // namespace vellora::platform
