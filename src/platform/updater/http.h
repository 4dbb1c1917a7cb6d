// HTTPS GET for the update service: HTTPS only (redirects included), certificates
// verified, the body handed over chunk by chunk.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

namespace vellora::updater::http {

// The most of a body that is kept in memory (a release document, an error page).
inline constexpr size_t kMaxKeptBody = 16u << 20;

struct Response {
  long status = 0;
  std::string reason;  // status line text after the code, e.g. "Not Found"
  std::string body;    // kept only when no chunk handler takes it, at most kMaxKeptBody
};

// A handler that answers false stops the transfer; `get` then fails with "stopped".
struct Handlers {
  // Called once the headers of the final (non-redirect) answer are in.
  std::function<bool(long status, std::optional<uint64_t> content_length)> headers;
  // Each received chunk of a successful answer; when set, the body is not kept.
  std::function<bool(std::string_view chunk)> chunk;
};

// `accept` is sent as the Accept header. `ca_file` adds trust anchors when not empty.
Result<Response> get(const std::string& url, const std::string& accept, const std::string& ca_file,
                     const Handlers& handlers = {});

}  // namespace vellora::updater::http
