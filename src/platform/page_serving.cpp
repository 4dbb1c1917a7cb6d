// How the page is served: which store entry answers a request, the page's origin and the
// content policy it is served with.
#include "platform/platform.h"

namespace vellora::platform {

std::optional<PageFile> resolve_page_request(const PageStore& store, std::string_view path) {
  std::string p(path);
  while (!p.empty() && p.front() == '/') p.erase(0, 1);
  if (p.empty()) p = "index.html";
  for (const std::string& key : {p, p + ".html", p + "/index.html", std::string("index.html")}) {
    if (auto bytes = store.get("/" + key))
      return PageFile{"/" + key, std::move(*bytes), content_type_for(key)};
  }
  return std::nullopt;
}

bool on_page_origin(std::string_view uri) {
  std::string_view origin = kPageOrigin;
  return uri.substr(0, origin.size()) == origin &&
         (uri.size() == origin.size() || uri[origin.size()] == '/');
}

std::string page_content_security_policy() {
  return std::string(
             "script-src 'self'; object-src 'none'; base-uri 'none'; frame-src 'none'; "
             "style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
             "img-src 'self' data: blob: ") +
         kImageScheme + ": https: http:";
}

}  // namespace vellora::platform
