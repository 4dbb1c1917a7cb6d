// A small HTTPS server on 127.0.0.1 for the updater tests, running on its own thread.
// Each path answers what the test set for it.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>

struct Route {
  int status = 200;
  std::string body;
  std::string content_type = "application/octet-stream";
  bool chunked = false;  // no Content-Length: the body is sent in chunks
  std::string location;  // for a redirect
};

class HttpsServer {
 public:
  HttpsServer(const std::string& cert_file, const std::string& key_file);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  std::string url(const std::string& path) const;
  void set(const std::string& path, Route route);
  void clear();
  Route route_for(const std::string& path);
  int port() const { return port_; }

 private:
  struct Impl;
  Impl* impl_;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
};
