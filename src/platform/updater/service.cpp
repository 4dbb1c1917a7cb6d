/*
 * Turns the page's updater commands into update-library calls and keeps releases between them. The
 * Updater builds settings from the host, then a command table whose handlers hold a shared pointer
 * to it and run on detached threads. A check stores its Update under a new rid; download attaches
 * the verified package to that rid, and install requires it. One mutex guards the rid map, never
 * held across network or disk work.
 */
#include "platform/updater/service.h"

#include <map>
#include <mutex>
#include <thread>

#include "platform/updater/updater.h"

namespace vellora::updater {
namespace {

using nlohmann::json;

// Releases found by a check, kept for the page's later download and install calls.
struct Entry {
  Update update;
  std::shared_ptr<const VerifiedPackage> package;
};

class Updater : public std::enable_shared_from_this<Updater> {
 public:
  explicit Updater(platform::Host& host) : host_(host) {
    const json& s = host.settings();
    // Settings that are not an object, or entries that are not strings, leave the defaults;
    // ca_file comes only from the test overrides.
    if (s.is_object()) {
      if (auto it = s.find("endpoints"); it != s.end() && it->is_array())
        for (const auto& e : *it)
          if (e.is_string()) settings_.endpoints.push_back(e.get<std::string>());
      if (auto it = s.find("pubkey"); it != s.end() && it->is_string())
        settings_.pubkey = it->get<std::string>();
    }
    const auto& overrides = host.options().updater;
    settings_ = with_test_overrides(std::move(settings_), overrides);
    current_version_ = test_version_override(overrides).value_or(host.version());
  }

  platform::CommandTable commands() {
    platform::CommandTable t;
    // Requires the Updater to be owned by a shared_ptr already; each captured copy keeps it alive
    // while any thread still runs.
    auto self = shared_from_this();
    t["check"] = [self](const json&, platform::ReplyPtr reply) {
      run(reply, [self] { return self->check_now(); });
    };
    t["download"] = [self](const json& args, platform::ReplyPtr reply) {
      run(reply, [self, args] { return self->download_now(args); });
    };
    t["install"] = [self](const json& args, platform::ReplyPtr reply) {
      run(reply, [self, args] { return self->install_now(args); });
    };
    t["download_and_install"] = [self](const json& args, platform::ReplyPtr reply) {
      run(reply, [self, args]() -> Result<json> {
        auto downloaded = self->download_now(args);
        // Install runs only after a successful download, on the same thread, and a download error
        // is returned as is.
        if (!downloaded) return downloaded;
        return self->install_now(args);
      });
    };
    return t;
  }

 private:
  // The network and the disk are slow: each call answers from its own thread.
  template <class Fn>
  static void run(platform::ReplyPtr reply, Fn fn) {
    // Detached, so the reply is the only result; an exception from fn becomes a rejection instead
    // of ending the thread.
    std::thread([reply, fn = std::move(fn)] {
      try {
        Result<json> r = fn();
        if (r)
          reply->resolve(r->dump());
        else
          reply->reject(r.error());
      } catch (const std::exception& e) {
        reply->reject(e.what());
      }
    }).detach();
  }

  Result<json> check_now() {
    auto found = check(settings_, current_version_);
    if (!found) return make_error(found.error());
    if (!found->has_value()) return json(nullptr);
    const Update& u = **found;
    json handle = {{"currentVersion", u.current_version},
                   {"version", u.version},
                   {"date", u.date ? json(*u.date) : json(nullptr)},
                   {"body", u.body ? json(*u.body) : json(nullptr)},
                   {"rawJson", json::parse(u.raw_json, nullptr, false)}};
    std::lock_guard lock(mutex_);
    // Rids start at 1, and each successful check takes a new one, even for a release already
    // stored; nothing here removes entries.
    uint64_t rid = next_rid_++;
    entries_[rid] = Entry{u, nullptr};
    handle["rid"] = rid;
    return handle;
  }

  Result<Update> update_of(const json& args) {
    auto it = args.find("rid");
    // Only an unsigned JSON number is accepted, so -1 or "1" is unknown; the Update is copied so
    // the caller works without the lock.
    if (it == args.end() || !it->is_number_unsigned()) return make_error("The update is not known");
    std::lock_guard lock(mutex_);
    auto e = entries_.find(it->get<uint64_t>());
    if (e == entries_.end()) return make_error("The update is not known");
    return e->second.update;
  }

  Result<json> download_now(const json& args) {
    auto update = update_of(args);
    if (!update) return make_error(update.error());
    std::string channel = args.contains("channel") && args["channel"].is_string()
                              ? args["channel"].get<std::string>()
                              : "";
    auto send = [&](json event) {
      // Without a string channel no events are sent; the by-reference captures hold because
      // download finishes within this call.
      if (!channel.empty()) host_.emit(channel, event);
    };
    DownloadEvents events;
    events.started = [&](std::optional<uint64_t> length) {
      json data = json::object();
      if (length) data["contentLength"] = *length;
      send({{"event", "Started"}, {"data", data}});
    };
    events.progress = [&](uint64_t n) {
      send({{"event", "Progress"}, {"data", {{"chunkLength", n}}}});
    };
    events.finished = [&] { send({{"event", "Finished"}}); };
    // The package waits beside the program, on the file system it is installed to.
    const std::string& exe = host_.executable_path();
    // "/opt/app/vellora" gives "/opt/app", "/vellora" gives "/", and a bare "vellora" gives ".".
    const size_t slash = exe.rfind('/');
    auto package = download(settings_, *update, events,
                            slash == 0                   ? "/"
                            : slash == std::string::npos ? "."
                                                         : exe.substr(0, slash));
    if (!package) return make_error(package.error());
    std::lock_guard lock(mutex_);
    // The rid was checked by update_of; a second download replaces the package, and an install
    // already holding the old one keeps it alive.
    entries_[args["rid"].get<uint64_t>()].package =
        std::make_shared<const VerifiedPackage>(std::move(*package));
    return json(nullptr);
  }

  Result<json> install_now(const json& args) {
    auto update = update_of(args);
    if (!update) return make_error(update.error());
    std::shared_ptr<const VerifiedPackage> package;
    {
      std::lock_guard lock(mutex_);
      package = entries_[args["rid"].get<uint64_t>()].package;
    }
    if (!package) return make_error("The update has not been downloaded");
    auto done = install(*package, host_.executable_path());
    if (!done) return make_error(done.error());
    return json(nullptr);
  }

  platform::Host& host_;
  Settings settings_;
  std::string current_version_;
  std::mutex mutex_;
  uint64_t next_rid_ = 1;
  std::map<uint64_t, Entry> entries_;
};

}  // namespace

platform::Service service() {
  return {"updater",
          [](platform::Host& host) { return std::make_shared<Updater>(host)->commands(); }};
}

}  // namespace vellora::updater
