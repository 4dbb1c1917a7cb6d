/*
 * Runs a loopback HTTPS test server on a thread of its own, answering each request with the Route
 * stored for its exact path. The constructor starts the thread and waits until it has either
 * loaded the certificate and begun listening or failed. The thread then runs a GLib main loop on a
 * private context until the destructor asks that loop to quit. Tests may change routes while the
 * server runs, because `set`, `clear` and `route_for` all take the same mutex the request handler
 * goes through.
 */
#include "https_server.h"

#include <libsoup/soup.h>

#include <future>
#include <stdexcept>

// The thread's private GLib context and loop, created before the thread starts and released only
// after it has been joined.
struct HttpsServer::Impl {
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;
};

namespace {

// Copies the route under the lock and builds the response from that copy, so a concurrent `set`
// cannot change a reply halfway through.
void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer user) {
  auto* self = static_cast<HttpsServer*>(user);
  Route r = self->route_for(path);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  if (!r.location.empty()) soup_message_headers_replace(headers, "Location", r.location.c_str());
  if (r.chunked) soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
  soup_server_message_set_status(msg, r.status, nullptr);
  // A 204 or 304 reply carries no body, so the route's body and content type are dropped for those
  // statuses.
  if (r.status != 204 && r.status != 304)
    soup_server_message_set_response(msg, r.content_type.c_str(), SOUP_MEMORY_COPY, r.body.data(),
                                     r.body.size());
  // A chunked answer ends only when its body is marked complete.
  if (r.chunked) soup_message_body_complete(soup_server_message_get_response_body(msg));
}

}  // namespace

HttpsServer::HttpsServer(const std::string& cert_file, const std::string& key_file)
    : impl_(new Impl) {
  impl_->context = g_main_context_new();
  impl_->loop = g_main_loop_new(impl_->context, FALSE);
  std::promise<std::string> ready;
  // `[&]` reaches `ready` and the file names from the constructor's frame; the thread stops using
  // them once it has set the promise.
  impl_->thread = std::thread([&, this] {
    // Made the thread default before `soup_server_new`, so the server's listening and connection
    // sources attach to this loop's context and not to the global one.
    g_main_context_push_thread_default(impl_->context);
    GError* error = nullptr;
    GTlsCertificate* cert =
        g_tls_certificate_new_from_files(cert_file.c_str(), key_file.c_str(), &error);
    if (!cert) {
      ready.set_value(std::string("certificate: ") + error->message);
      g_error_free(error);
      g_main_context_pop_thread_default(impl_->context);
      return;
    }
    SoupServer* server = soup_server_new("tls-certificate", cert, nullptr);
    g_object_unref(cert);
    soup_server_add_handler(server, nullptr, handle, this, nullptr);
    // Port 0 lets the system choose a free port, so parallel test servers cannot collide.
    if (!soup_server_listen_local(
            server, 0,
            SoupServerListenOptions(SOUP_SERVER_LISTEN_IPV4_ONLY | SOUP_SERVER_LISTEN_HTTPS),
            &error)) {
      ready.set_value(std::string("listen: ") + error->message);
      g_error_free(error);
      g_object_unref(server);
      g_main_context_pop_thread_default(impl_->context);
      return;
    }
    GSList* uris = soup_server_get_uris(server);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    // An empty string means the server is ready. It is set only after `port_` is stored, so the
    // constructor reads the real port once `get` returns.
    ready.set_value("");
    g_main_loop_run(impl_->loop);
    soup_server_disconnect(server);
    g_object_unref(server);
    g_main_context_pop_thread_default(impl_->context);
  });
  // Blocks until the thread reports. On failure the thread has already returned, so joining it
  // cannot hang.
  std::string failure = ready.get_future().get();
  if (!failure.empty()) {
    impl_->thread.join();
    throw std::runtime_error("test HTTPS server: " + failure);
  }
}

HttpsServer::~HttpsServer() {
  // Queues the quit on the server's own context, so it runs on the server thread. The callback
  // returns `G_SOURCE_REMOVE`, so it runs once.
  g_main_context_invoke(
      impl_->context,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      impl_->loop);
  if (impl_->thread.joinable()) impl_->thread.join();
  // Freed only after the join, because the thread still uses the loop and context while it shuts
  // the server down.
  g_main_loop_unref(impl_->loop);
  g_main_context_unref(impl_->context);
  delete impl_;
}

std::string HttpsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpsServer::set(const std::string& path, Route route) {
  std::lock_guard lock(mutex_);
  // The path is matched exactly, and a second `set` for the same path replaces the earlier route.
  routes_[path] = std::move(route);
}

void HttpsServer::clear() {
  std::lock_guard lock(mutex_);
  routes_.clear();
}

Route HttpsServer::route_for(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto it = routes_.find(path);
  // A path with no route gets a plain-text 404.
  if (it == routes_.end()) return Route{404, "not found", "text/plain", false, ""};
  return it->second;
}
