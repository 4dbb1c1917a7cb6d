// The service commands without a window: built-in tables and created services found by
// module and command, one host per service kept for later calls, and every call answered.
#include "platform/service_registry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace vellora::platform;
using nlohmann::json;

namespace {

// Records each reply as "ok <json>" or "error <message>", so a case can check that a call was
// answered, how, and only once.
struct Answer final : Reply {
  std::vector<std::string> seen;
  void resolve(std::string json) override { seen.push_back("ok " + json); }
  void reject(std::string message) override { seen.push_back("error " + message); }
};

// Carries only the service name it was made for; post runs the function at once on the calling
// thread, and the other members return fixed, empty values.
class NamedHost final : public Host {
 public:
  explicit NamedHost(std::string name) : name(std::move(name)) {}
  std::string name;
  void emit(const std::string&, const json&) override {}
  void post(std::function<void()> fn) override { fn(); }
  const json& settings() const override { return none_; }
  const Options& options() const override { return options_; }
  std::string version() const override { return "1.0.0"; }
  std::string executable_path() const override { return ""; }
  void restart() override {}

 private:
  json none_;
  Options options_;
};

// Parses the full name with service_command, calls the registry with a fresh Answer and returns
// what it recorded; a name that does not parse fails the test and yields an empty list.
std::vector<std::string> call(const ServiceRegistry& r, const std::string& name, json args = {}) {
  auto answer = std::make_shared<Answer>();
  auto target = service_command(name);
  EXPECT_TRUE(target) << name;
  if (target) r.call(*target, name, args, answer);
  return answer->seen;
}

}  // namespace

TEST(ServiceRegistry, CallsReachTheirCommandAndEveryOtherCallIsAnswered) {
  // Echo's create builds three commands; "name" reads back through the host it was given, so that
  // case passes only if the registry keeps the host alive after create returns.
  Service echo{"echo", [](Host& host) {
                 CommandTable t;
                 // The host is used after create has returned: it must still be there.
                 t["name"] = [&host](const json&, ReplyPtr r) {
                   // The cast holds because the factory given to create below makes only NamedHost
                   // objects.
                   r->resolve(json(static_cast<NamedHost&>(host).name).dump());
                 };
                 t["args"] = [](const json& a, ReplyPtr r) { r->resolve(a.dump()); };
                 // Throws instead of replying; the cases expect the registry to turn the
                 // exception's text into "error boom".
                 t["throws"] = [](const json&, ReplyPtr) { throw std::runtime_error("boom"); };
                 return t;
               }};
  // "empty" has no create function: it still gets a host, but every call to it is answered as not
  // found.
  ServiceRegistry r({echo, Service{"empty", nullptr}});
  CommandTable builtin;
  builtin["ping"] = [](const json&, ReplyPtr r) { r->resolve("\"pong\""); };
  r.add("event", builtin);
  std::vector<std::string> hosts;
  // The factory is called once per service, in the order given, the one without create included;
  // the recorded names check both.
  r.create([&](const std::string& name) {
    hosts.push_back(name);
    return std::make_unique<NamedHost>(name);
  });
  EXPECT_EQ(hosts, (std::vector<std::string>{"echo", "empty"}));

  // The last four cases show that an unknown command, a service without commands, an unknown
  // module and a name with no command after "|" all get the same not-found text.
  struct Case {
    const char* name;
    json args;
    const char* answer;
  } cases[] = {
      {"plugin:event|ping", {}, "ok \"pong\""},
      {"plugin:echo|name", {}, "ok \"echo\""},
      {"plugin:echo|args", {{"a", 1}}, "ok {\"a\":1}"},
      {"plugin:echo|throws", {}, "error boom"},
      {"plugin:echo|missing", {}, "error Command plugin:echo|missing not found"},
      {"plugin:empty|anything", {}, "error Command plugin:empty|anything not found"},
      {"plugin:nobody|ping", {}, "error Command plugin:nobody|ping not found"},
      {"plugin:echo", {}, "error Command plugin:echo not found"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call(r, c.name, c.args), std::vector<std::string>{c.answer}) << c.name;

  // find looks up by module and command: "name" exists only in echo's table, so it is not found
  // under "event".
  EXPECT_NE(r.find({"echo", "args"}), nullptr);
  EXPECT_EQ(r.find({"event", "name"}), nullptr);
}
