/*
 * Performs one HTTPS GET with libcurl, following at most ten redirects and allowing only https for
 * the request and each hop. Two libcurl callbacks share a Transfer on get's stack. The header
 * callback records the reason text of each status line, so the final answer's text wins. The body
 * callback skips redirect bodies, tells the headers handler the final status and length once, then
 * streams 2xx chunks to the chunk handler or keeps up to kMaxKeptBody bytes. After
 * curl_easy_perform, get checks the stop flag before curl's own result.
 */
#include "platform/updater/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace vellora::updater::http {
namespace {

// Shared by both libcurl callbacks for one get. announced makes the headers handler run at most
// once, and reason holds the latest status line's text.
struct Transfer {
  const Handlers* handlers;
  Response response;
  CURL* curl;
  bool announced = false;
  bool go_on = true;  // false once a handler stopped the transfer
  std::string reason;
};

bool is_redirect(long status) {
  return status >= 300 && status < 400;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  // Parses "HTTP/1.1 404 Not Found\r\n" into "Not Found". "HTTP/2 200\r\n" has no second space, so
  // the reason stays empty.
  if (line.starts_with("HTTP/")) {  // a new status line: an earlier answer was a redirect
    t->reason.clear();
    size_t sp = line.find(' ');
    if (sp != std::string_view::npos) {
      sp = line.find(' ', sp + 1);
      if (sp != std::string_view::npos) {
        std::string_view r = line.substr(sp + 1);
        while (!r.empty() && (r.back() == '\r' || r.back() == '\n')) r.remove_suffix(1);
        t->reason = std::string(r);
      }
    }
  }
  // Returning the full length keeps libcurl going; header lines are never refused.
  return size * count;
}

void announce(Transfer* t) {
  if (t->announced) return;
  t->announced = true;
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t length = -1;
  curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  t->response.status = status;
  // The headers handler's answer becomes go_on, and an unknown length (-1) is passed as nullopt.
  if (t->handlers->headers)
    t->go_on =
        t->handlers->headers(status, length >= 0 ? std::optional<uint64_t>(length) : std::nullopt);
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  if (is_redirect(status)) return size * count;  // the body of a redirect is not ours
  announce(t);
  std::string_view chunk(data, size * count);
  // Chunks go to the handler only for a 2xx answer while not stopped. Other bodies are kept up to
  // kMaxKeptBody. Returning 0 makes libcurl end with CURLE_WRITE_ERROR, which get reports as
  // "stopped" when go_on is false and as too large otherwise.
  if (t->go_on && t->handlers->chunk && status >= 200 && status < 300)
    t->go_on = t->handlers->chunk(chunk);
  else if (t->response.body.size() + chunk.size() <= kMaxKeptBody)
    t->response.body.append(chunk);
  else
    return 0;  // more than any answer we keep may hold
  return t->go_on ? size * count : 0;
}

void global_init() {
  static std::once_flag once;
  // std::call_once runs curl_global_init once per process, even when several threads call get.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Result<Response> get(const std::string& url, const std::string& accept, const std::string& ca_file,
                     const Handlers& handlers) {
  global_init();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return make_error("Could not start a network request");
  Transfer t{&handlers, {}, curl.get(), false, true, {}};
  char errbuf[CURL_ERROR_SIZE] = {0};
  std::string accept_header = "Accept: " + accept;
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, accept_header.c_str()), curl_slist_free_all);

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  // Stops libcurl from using signals.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // HTTPS only, for the first request and for every redirect.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Vellora updater");
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

  CURLcode rc = curl_easy_perform(c);
  // A handler's stop is checked before curl's result code, because a stop also ends the transfer
  // with a write error.
  if (!t.go_on) return make_error("stopped");
  if (rc == CURLE_WRITE_ERROR) return make_error("The answer is larger than 16 MiB");
  if (rc != CURLE_OK) return make_error(errbuf[0] ? std::string(errbuf) : curl_easy_strerror(rc));
  announce(&t);  // an answer without a body (204) reaches here without a chunk
  if (!t.go_on) return make_error("stopped");
  // t.reason was overwritten by each status line, so it holds the final answer's text.
  t.response.reason = t.reason;
  return std::move(t.response);
}

}  // namespace vellora::updater::http
