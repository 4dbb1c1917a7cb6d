// The page store's scheme and the local image route.
#include "platform/routing.h"
#include "platform/runtime.h"

namespace vellora::platform {

namespace {

void finish_error(WebKitURISchemeRequest* request, const std::string& message,
                  GIOErrorEnum code = G_IO_ERROR_FAILED) {
  // The code defaults to G_IO_ERROR_FAILED; finish_not_found passes G_IO_ERROR_NOT_FOUND, so the
  // page can tell a missing asset from a failed one.
  GError* e = g_error_new_literal(G_IO_ERROR, code, message.c_str());
  webkit_uri_scheme_request_finish_error(request, e);
  g_error_free(e);
}

void finish_not_found(WebKitURISchemeRequest* request) {
  finish_error(request, "asset not found", G_IO_ERROR_NOT_FOUND);
}

void finish_bytes(WebKitURISchemeRequest* request, std::string bytes, const std::string& type,
                  const std::vector<std::pair<const char*, std::string>>& headers) {
  // The size is taken before `bytes` is moved out below.
  auto size = static_cast<gint64>(bytes.size());
  // The string moves to the heap and its buffer backs the GBytes without a copy; the free function
  // deletes it when the last GBytes reference drops, so the data outlives this call for as long as
  // the stream is read.
  auto* owned = new std::string(std::move(bytes));
  GBytes* b = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(b);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(resp, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(resp, type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Headers are appended in the given order, so a name given twice yields two entries.
  for (const auto& [name, value] : headers) soup_message_headers_append(h, name, value.c_str());
  webkit_uri_scheme_response_set_http_headers(resp, h);
  webkit_uri_scheme_request_finish_with_response(request, resp);
  // The local references go once the response has been handed to the request.
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(b);
}

// Runs a request's body; one that fails inside (an allocation, say) is answered as failed
// and the program lives.
template <class F>
void answering(WebKitURISchemeRequest* request, F&& body) noexcept {
  // guarded answers false only when the body threw; the request is then failed with a generic
  // message, so WebKit still gets an answer.
  if (!guarded(
          "a scheme request", [&] { return body(), true; }, false))
    finish_error(request, "the request failed");
}

}  // namespace

void Runtime::serve_page(WebKitURISchemeRequest* request) {
  answering(request, [&] { page_request(request); });
}

void Runtime::serve_image(WebKitURISchemeRequest* request) {
  answering(request, [&] { image_request(request); });
}

void Runtime::page_request(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Without a store every page request is not found; a request with no path is served as "/".
  auto file = ctx_.store ? resolve_page_request(*ctx_.store, path ? path : "/") : std::nullopt;
  if (!file) {
    finish_not_found(request);
    return;
  }
  finish_bytes(request, std::move(file->bytes), file->content_type,
               {{"Content-Security-Policy", page_content_security_policy()}});
}

void Runtime::image_request(WebKitURISchemeRequest* request) {
  // A URI outside the image route answers not found, the same as an unresolvable image.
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
  auto bytes = read_image_file(image->path);
  // A file that resolved but cannot be read fails with the read's own error text rather than not
  // found.
  if (!bytes) {
    finish_error(request, bytes.error());
    return;
  }
  // nosniff keeps the page from treating the bytes as anything but the declared type.
  std::vector<std::pair<const char*, std::string>> headers{{"X-Content-Type-Options", "nosniff"}};
  // An SVG can carry script: shown as an image only, never as a document.
  if (image->content_type == "image/svg+xml")
    headers.emplace_back("Content-Security-Policy", "sandbox");
  finish_bytes(request, std::move(*bytes), image->content_type, headers);
}

}  // namespace vellora::platform
