// The updater's page commands through the platform's service interface, with a host
// that records what the page would receive.
#include <gtest/gtest.h>

#include <future>

#include "https_server.h"
#include "platform/updater/service.h"
#include "platform/updater/updater.h"
#include "test_support.h"

using namespace test_support;
using nlohmann::json;

namespace {

// Records what the page would receive. `post` runs its work at once on the calling thread, and
// `restart` does nothing, so an install finishes without restarting anything.
class FakeHost : public vellora::platform::Host {
 public:
  json config;
  std::string exe;
  std::mutex mutex;
  std::vector<std::pair<std::string, json>> events;

  // The lock is there because the service may emit progress from a thread other than the test's.
  void emit(const std::string& event, const json& payload) override {
    std::lock_guard lock(mutex);
    events.emplace_back(event, payload);
  }
  void post(std::function<void()> fn) override { fn(); }
  const json& settings() const override { return config; }
  vellora::platform::Options run;
  const vellora::platform::Options& options() const override { return run; }
  std::string version() const override { return "1.0.9"; }
  std::string executable_path() const override { return exe; }
  void restart() override {}
};

class FakeReply : public vellora::platform::Reply {
 public:
  // Each reply settles its promise once, with either the resolved JSON text or the rejection
  // message.
  std::promise<std::pair<bool, std::string>> answer;
  void resolve(std::string json) override { answer.set_value({true, json}); }
  void reject(std::string message) override { answer.set_value({false, message}); }
};

// Calls a command and waits for its answer: {resolved?, JSON text or message}.
std::pair<bool, std::string> call(vellora::platform::CommandTable& t, const std::string& name,
                                  json args) {
  // The reply is shared, so the command may answer later from a worker thread, after `call`'s
  // `t.at(name)` has returned.
  auto reply = std::make_shared<FakeReply>();
  auto answer = reply->answer.get_future();
  t.at(name)(args, reply);
  // A command that never answers becomes a failed result after 30 seconds instead of hanging the
  // test.
  if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
    return {false, "(no answer)"};
  return answer.get();
}

}  // namespace

TEST(UpdaterService, CheckDownloadInstallThroughThePageCommands) {
  const auto& m = materials();
  HttpsServer server(m.cert, m.key);
  std::string exe_bytes = native_elf();
  std::string pkg = tar_gz({{"vellora", exe_bytes}});
  // Both routes are set before the service exists, so its first check finds the release and its
  // package.
  server.set("/vellora.tar.gz", Route{200, pkg, "application/gzip", false, ""});
  json release = {
      {"version", "1.0.9"},
      {"notes", "New things"},
      {"pub_date", "2026-12-01T00:00:00Z"},
      {"platforms",
       {{"linux-x86_64",
         {{"url", server.url("/vellora.tar.gz")}, {"signature", sign(pkg, m.seckey)}}}}}};
  server.set("/update.json", Route{200, release.dump(), "application/json", false, ""});

  FakeHost host;
  host.config = {{"endpoints", {server.url("/update.json")}}, {"pubkey", m.pubkey_b64}};
  host.exe = fresh_dir("svc") + "/vellora";
  write_file(host.exe, "old", 0755);
  // Under the harness the endpoint comes from the run's options only.
  host.run.automation = true;
  // The test certificate is given as the CA file so the client accepts the self-signed server.
  // Version 1.0.8 as the running version makes 1.0.9 an update.
  host.run.updater = {true, server.url("/update.json"), "", m.cert, "1.0.8"};
  auto service = vellora::updater::service();
  EXPECT_EQ(service.name, "updater");
  auto table = service.create(host);
  for (const char* name : {"check", "download", "install", "download_and_install"})
    EXPECT_TRUE(table.count(name)) << name;

  auto [ok, text] = call(table, "check", json::object());
  ASSERT_TRUE(ok) << text;
  // The check resolves with a JSON handle. Its `rid` is the number that later commands use to name
  // this update.
  json handle = json::parse(text);
  EXPECT_EQ(handle["currentVersion"], "1.0.8");
  EXPECT_EQ(handle["version"], "1.0.9");
  EXPECT_EQ(handle["body"], "New things");
  EXPECT_EQ(handle["date"], "2026-12-01T00:00:00Z");
  EXPECT_EQ(handle["rawJson"], release);
  ASSERT_TRUE(handle["rid"].is_number_unsigned());

  // Install is refused before a download, and a `rid` the service never issued is refused too.
  // Neither touches the program.
  EXPECT_EQ(call(table, "install", {{"rid", handle["rid"]}}),
            std::make_pair(false, std::string("The update has not been downloaded")));
  EXPECT_EQ(call(table, "download", {{"rid", 999}, {"channel", "c"}}),
            std::make_pair(false, std::string("The update is not known")));
  EXPECT_EQ(read_file(host.exe), "old");

  auto done = call(table, "download_and_install",
                   {{"rid", handle["rid"]}, {"channel", "updater-progress-1"}});
  ASSERT_TRUE(done.first) << done.second;
  // A successful combined download and install resolves with the JSON text "null".
  EXPECT_EQ(done.second, "null");
  EXPECT_EQ(read_file(host.exe), exe_bytes);

  // At least three events means Started, at least one Progress, then Finished, all on the channel
  // the command named.
  ASSERT_GE(host.events.size(), 3u);
  for (const auto& [name, _] : host.events) EXPECT_EQ(name, "updater-progress-1");
  EXPECT_EQ(host.events.front().second,
            (json{{"event", "Started"}, {"data", {{"contentLength", pkg.size()}}}}));
  EXPECT_EQ(host.events.back().second, (json{{"event", "Finished"}}));
  uint64_t sum = 0;
  // The events between the first and the last are all Progress. Their chunk lengths must add up to
  // the package size exactly.
  for (size_t i = 1; i + 1 < host.events.size(); ++i) {
    EXPECT_EQ(host.events[i].second["event"], "Progress");
    sum += host.events[i].second["data"]["chunkLength"].get<uint64_t>();
  }
  EXPECT_EQ(sum, pkg.size());

  // Without the override the running version is the host's: 1.0.9 is not newer.
  host.run.updater.current_version.clear();
  auto again = vellora::updater::service().create(host);
  // With the running version taken as 1.0.9, the same 1.0.9 release is not an update, and the
  // check resolves with "null".
  EXPECT_EQ(call(again, "check", json::object()), std::make_pair(true, std::string("null")));

  // A failing check answers the service's text.
  server.set("/update.json", Route{200, "{", "application/json", false, ""});
  auto broken = call(again, "check", json::object());
  EXPECT_FALSE(broken.first);
  EXPECT_NE(broken.second.find("parse error"), std::string::npos) << broken.second;
}

TEST(UpdaterService, ConfiguredKeyIsTheCommittedPublicKey) {
  // VELLORA_SOURCE_DIR gives the source tree, so this checks the committed files themselves, not
  // copies made at build time.
  json config = json::parse(read_file(VELLORA_SOURCE_DIR "/config/updater.json"));
  std::string key = config["pubkey"];
  EXPECT_EQ(key.size(), 152u);
  // The configured key is the whole committed .pub file in Base64, the same form `make_keypair`
  // produces for the test keys.
  EXPECT_EQ(unbase64(key), read_file(VELLORA_SOURCE_DIR "/src/platform/updater/release-key.pub"));
  ASSERT_EQ(config["endpoints"].size(), 1u);
  std::string endpoint = config["endpoints"][0];
  EXPECT_TRUE(endpoint.starts_with("https://") && endpoint.ends_with("/update.json")) << endpoint;
  // The key reads as a minisign key: a package signed with another key is told apart.
  auto r = test_support::verify_package("x", sign("x", materials().seckey), key, "1.0.9");
  // An unreadable key would give an encoding error. "Incompatible key identifiers" shows the
  // committed key parses as a minisign key and is simply a different one.
  EXPECT_EQ(r.ok() ? "(valid)" : r.error(), "Incompatible key identifiers");
}
