// The command tables of the built-in modules and the registered services, without a
// display: each service is created once with a host of its own, and a page call for
// "plugin:MODULE|COMMAND" finds its command here.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/routing.h"
#include "platform/service.h"

namespace vellora::platform {

class ServiceRegistry {
 public:
  explicit ServiceRegistry(std::vector<Service> services) : services_(std::move(services)) {}

  // A built-in module's table.
  void add(const std::string& module, CommandTable table);
  // Creates each registered service with the host `host_for` makes for its name; a service
  // without a create function serves no commands.
  void create(const std::function<std::unique_ptr<Host>(const std::string& name)>& host_for);

  // The command, or nullptr when its module or the command is not known.
  const Command* find(const ServiceCommand& target) const;
  // Runs the call `name` (split into `target`) with `args` and answers `reply`: "Command
  // NAME not found" for an unknown command, the exception's text for one that threw.
  void call(const ServiceCommand& target, const std::string& name, const nlohmann::json& args,
            ReplyPtr reply) const;

 private:
  std::vector<Service> services_;
  std::vector<std::unique_ptr<Host>> hosts_;
  std::map<std::string, CommandTable, std::less<>> tables_;
};

}  // namespace vellora::platform
