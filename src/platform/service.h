// Platform services: modules whose commands the page reaches as "plugin:MODULE|COMMAND"
// (after the permission check). Header only and free of GTK, so a service can be built
// and tested as a library of its own, with a fake Host and Reply.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/options.h"

namespace vellora::platform {

// The answer to one page call. Exactly one of resolve/reject counts; later calls are
// ignored. Either may be called from any thread and at any later time: the answer is
// carried to the main thread and reaches the page there.
class Reply {
 public:
  virtual ~Reply() = default;
  // `json` is the compact JSON text of the value the page's promise resolves with.
  virtual void resolve(std::string json) = 0;
  // The page's promise rejects with exactly this text.
  virtual void reject(std::string message) = 0;
};
using ReplyPtr = std::shared_ptr<Reply>;

// What the platform offers a service. Lives as long as the application.
class Host {
 public:
  virtual ~Host() = default;
  // Sends an event to the page's listeners of `event` (any thread; delivered on the
  // main thread in call order). Events sent before the page's first listener of that
  // name are held and delivered to it once.
  virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;
  // Runs `fn` on the main thread, after the current call returns (any thread).
  virtual void post(std::function<void()> fn) = 0;
  // This service's entry of the configuration's service settings (null when none).
  virtual const nlohmann::json& settings() const = 0;
  // What the environment asked of this run, read once at start.
  virtual const Options& options() const = 0;
  // The running program's version, e.g. "1.0.8".
  virtual std::string version() const = 0;
  // The program's executable path as it was at start (still right after the file was
  // replaced on disk).
  virtual std::string executable_path() const = 0;
  // Ends the event loop and starts the program again with its original arguments
  // (main thread).
  virtual void restart() = 0;
};

// One command of a service: reads its JSON arguments (an object; {} when the page sent
// none) and answers through `reply`, now or later. Runs on the main thread; a slow
// command must not block it (use a thread or the main loop's asynchronous calls).
using Command = std::function<void(const nlohmann::json& args, ReplyPtr reply)>;
using CommandTable = std::map<std::string, Command, std::less<>>;

// A service as registered on the builder: `create` runs once on the main thread when
// the application starts, before the window opens, and answers the command table.
struct Service {
  std::string name;  // the module name: "updater" serves "plugin:updater|check"
  std::function<CommandTable(Host&)> create;
};

}  // namespace vellora::platform
