// Signature checks on their own, the install step's refusals, the test overrides.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/updater/updater.h"
#include "test_support.h"

using namespace vellora::updater;
using namespace test_support;
namespace fs = std::filesystem;

namespace {

VerifiedPackage verified(const std::string& bytes) {
  auto p = verify_package(bytes, sign(bytes, materials().seckey), materials().pubkey_b64);
  if (!p) throw std::runtime_error(p.error());
  return std::move(*p);
}

// Replaces line `n` (from 0) of the Base64-wrapped minisign file.
std::string with_line(const std::string& file_b64, int n, const std::string& line) {
  std::string file = unbase64(file_b64), out;
  size_t start = 0;
  for (int i = 0; start < file.size(); ++i) {
    size_t nl = file.find('\n', start);
    out += (i == n ? line : file.substr(start, nl - start)) + "\n";
    start = nl + 1;
  }
  return base64(out);
}

// Line `n` (from 0) of the Base64-wrapped minisign file.
std::string line_of(const std::string& file_b64, int n) {
  std::string file = unbase64(file_b64);
  size_t start = 0;
  for (int i = 0; i < n; ++i) start = file.find('\n', start) + 1;
  return file.substr(start, file.find('\n', start) - start);
}

// Makes `dir` unwritable for this process, root included; false when it cannot.
bool make_unwritable(const std::string& dir) {
  fs::permissions(dir, fs::perms(0555));
  auto writable = [&] {
    std::string probe = dir + "/.probe";
    int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
  };
  if (!writable()) return true;
  // Root ignores permission bits; the immutable attribute stops it too.
  return std::system(("chattr +i '" + dir + "' 2>/dev/null").c_str()) == 0 && !writable();
}

}  // namespace

TEST(UpdaterSignature, FormsAndDamage) {
  const auto& m = materials();
  const std::string data = "package bytes\n";
  const std::string good = sign(data, m.seckey);
  const std::string legacy = sign(data, m.seckey, true);
  std::string crlf = unbase64(good);
  for (size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) crlf.insert(at, "\r");

  std::string unknown_algorithm = unbase64(line_of(good, 1));
  unknown_algorithm.replace(0, 2, "Xx");

  const struct {
    const char* name;
    std::string sig, pub;
    const char* error;  // nullptr: valid
  } cases[] = {
      {"prehashed", good, m.pubkey_b64, nullptr},
      {"legacy", legacy, m.pubkey_b64, nullptr},
      {"CRLF line ends", base64(crlf), m.pubkey_b64, nullptr},
      {"other key", good, m.other_pubkey_b64, "Incompatible key identifiers"},
      {"unknown algorithm", with_line(good, 1, base64(unknown_algorithm)), m.pubkey_b64,
       "Unsupported signature algorithm"},
      {"record cut short", with_line(good, 1, "RUQ="), m.pubkey_b64, "Invalid encoding in minisign data"},
      {"no trusted comment", with_line(good, 2, "comment: x"), m.pubkey_b64, "Invalid encoding in minisign data"},
      {"empty", "", m.pubkey_b64, "Invalid encoding in minisign data"},
      {"signature not Base64", "%%%", m.pubkey_b64, "The update signature is not valid Base64"},
      {"key not Base64", good, "%%%", "The update public key is not valid Base64"},
      {"key of one line", good, base64("untrusted comment: x\n"), "Invalid encoding in minisign data"},
  };
  for (const auto& c : cases) {
    auto r = verify_package(data, c.sig, c.pub);
    if (!c.error)
      EXPECT_TRUE(r.ok()) << c.name << ": " << r.error();
    else
      EXPECT_EQ(r.ok() ? "(valid)" : r.error(), c.error) << c.name;
  }
  // The legacy form signs the bytes themselves, so it catches a change as well.
  EXPECT_EQ(verify_package(data + "x", legacy, m.pubkey_b64).error(), "Invalid signature");
}

TEST(UpdaterInstall, UnwritableFolderChangesNothing) {
  std::string prefix = fresh_dir("ro");
  std::string exe = prefix + "/vellora";
  write_file(exe, "old", 0755);
  if (!make_unwritable(prefix)) GTEST_SKIP() << "cannot make a folder unwritable here";
  auto r = install(verified(tar_gz({{"vellora", native_elf()}})), exe);
  std::system(("chattr -i '" + prefix + "' 2>/dev/null").c_str());
  fs::permissions(prefix, fs::perms(0755));
  EXPECT_EQ(r.ok() ? "(installed)" : r.error(), "Failed to install package");
  EXPECT_EQ(read_file(exe), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(prefix), fs::directory_iterator()), 1);
}

TEST(UpdaterInstall, ExecutableMayBeNestedAndReplacesARunningProgram) {
  std::string prefix = fresh_dir("busy");
  std::string exe = prefix + "/vellora";
  write_file(exe, read_file("/bin/sleep"), 0755);
  pid_t pid = fork();
  if (pid == 0) {
    execl(exe.c_str(), "vellora", "5", nullptr);
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto r = install(verified(tar_gz({{"bin/vellora", native_elf()}, {"vellora.desktop", "x"}})), exe);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read_file(exe), native_elf());
}

TEST(UpdaterSettings, TestOverridesOnlyInTestBuildsUnderTheHarness) {
  Settings built{{"https://example.invalid/update.json"}, "BUILT", ""};
  setenv("VELLORA_UPDATER_PUBKEY", "KEY", 1);
  unsetenv("VELLORA_AUTOMATION");
  EXPECT_EQ(with_test_overrides(built).pubkey, "BUILT");
  setenv("VELLORA_AUTOMATION", "1", 1);
  setenv("VELLORA_UPDATER_ENDPOINT", "https://127.0.0.1:1/update.json", 1);
  setenv("VELLORA_UPDATER_PUBKEY", "KEY", 1);
  setenv("VELLORA_UPDATER_CA_FILE", "/tmp/ca.pem", 1);
  Settings s = with_test_overrides(built);
  if (test_overrides_enabled()) {
    EXPECT_EQ(s.endpoints, std::vector<std::string>{"https://127.0.0.1:1/update.json"});
    EXPECT_EQ(s.pubkey, "KEY");
    EXPECT_EQ(s.ca_file, "/tmp/ca.pem");
  } else {
    EXPECT_EQ(s.endpoints, built.endpoints);
    EXPECT_EQ(s.pubkey, "BUILT");
    EXPECT_EQ(s.ca_file, "");
  }
  // Under the harness without an endpoint of its own, nothing outside is contacted.
  unsetenv("VELLORA_UPDATER_ENDPOINT");
  EXPECT_TRUE(with_test_overrides(built).endpoints.empty() || !test_overrides_enabled());
  EXPECT_EQ(check(with_test_overrides(built), "1.0.8").error(), "Could not fetch a valid release JSON from the remote");
  for (const char* name : {"VELLORA_AUTOMATION", "VELLORA_UPDATER_PUBKEY", "VELLORA_UPDATER_CA_FILE"}) unsetenv(name);
}

