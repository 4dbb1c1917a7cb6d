/*
 * Keeps command tables by module name. add stores the built-in tables, create builds each
 * registered service's table with a Host from the given factory and keeps those hosts, and call
 * finds the module and then the command, rejecting an unknown one or one that throws.
 */
#include "platform/service_registry.h"

namespace vellora::platform {

void ServiceRegistry::add(const std::string& module, CommandTable table) {
  tables_[module] = std::move(table);
}

void ServiceRegistry::create(
    const std::function<std::unique_ptr<Host>(const std::string& name)>& host_for) {
  for (auto& s : services_) {
    hosts_.push_back(host_for(s.name));
    // A later table of the same name replaces the earlier; a service without create gets an empty
    // one.
    tables_[s.name] = s.create ? s.create(*hosts_.back()) : CommandTable{};
  }
}

const Command* ServiceRegistry::find(const ServiceCommand& target) const {
  auto table = tables_.find(target.module);
  if (table == tables_.end()) return nullptr;
  auto command = table->second.find(target.command);
  return command == table->second.end() ? nullptr : &command->second;
}

void ServiceRegistry::call(const ServiceCommand& target, const std::string& name,
                           const nlohmann::json& args, ReplyPtr reply) const {
  const Command* command = find(target);
  if (!command) return reply->reject("Command " + name + " not found");
  try {
    (*command)(args, reply);
  } catch (const std::exception& e) {
    reply->reject(e.what());
  }
}

}  // namespace vellora::platform
