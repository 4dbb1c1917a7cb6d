// The page store's scheme and the local image route.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/routing.h"
#include "platform/runtime.h"

namespace vellora::platform {

namespace {

void finish_not_found(WebKitURISchemeRequest* request) {
  GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found");
  webkit_uri_scheme_request_finish_error(request, e);
  g_error_free(e);
}

void finish_bytes(WebKitURISchemeRequest* request, std::string bytes, const std::string& type,
                  const std::vector<std::pair<const char*, std::string>>& headers) {
  auto size = static_cast<gint64>(bytes.size());
  auto* owned = new std::string(std::move(bytes));
  GBytes* b = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                         [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(b);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(resp, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(resp, type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) soup_message_headers_append(h, name, value.c_str());
  webkit_uri_scheme_response_set_http_headers(resp, h);
  webkit_uri_scheme_request_finish_with_response(request, resp);
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(b);
}

}  // namespace

void Runtime::serve_page(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto file = ctx_.store ? resolve_page_request(*ctx_.store, path ? path : "/") : std::nullopt;
  if (!file) {
    finish_not_found(request);
    return;
  }
  finish_bytes(request, std::move(file->bytes), file->content_type,
               {{"Content-Security-Policy", page_content_security_policy()}});
}

void Runtime::serve_image(WebKitURISchemeRequest* request) {
  auto path = image_route_path(webkit_uri_scheme_request_get_uri(request));
  if (!path) {
    finish_not_found(request);
    return;
  }
  auto image = resolve_image_request(*path);
  if (!image) {
    finish_not_found(request);
    return;
  }
  int fd = open(image->path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    finish_not_found(request);
    return;
  }
  std::string bytes;
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  std::vector<std::pair<const char*, std::string>> headers{{"X-Content-Type-Options", "nosniff"}};
  // An SVG can carry script: shown as an image only, never as a document.
  if (image->content_type == "image/svg+xml") headers.emplace_back("Content-Security-Policy", "sandbox");
  finish_bytes(request, std::move(bytes), image->content_type, headers);
}

}  // namespace vellora::platform
