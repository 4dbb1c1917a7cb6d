// Signature checks on their own, the install step's refusals, the test overrides.
#include <fcntl.h>
#include <gtest/gtest.h>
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

// Signs `bytes` with the test key and verifies them for release 1.0.9. It throws on failure, so a
// broken fixture stops the test instead of passing a bad package on.
VerifiedPackage verified(const std::string& bytes) {
  auto p = verify_package(bytes, sign(bytes, materials().seckey), materials().pubkey_b64, "1.0.9");
  if (!p) throw std::runtime_error(p.error());
  return std::move(*p);
}

// Replaces line `n` (from 0) of the Base64-wrapped minisign file.
std::string with_line(const std::string& file_b64, int n, const std::string& line) {
  // Every line, the last included, comes out ending in '\n'. For example "a\nb\nc\n" with n=1 and
  // line "X" becomes "a\nX\nc\n".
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
  // Skips `n` newline characters. With n=1 the result is the second line, without its '\n'.
  for (int i = 0; i < n; ++i) start = file.find('\n', start) + 1;
  return file.substr(start, file.find('\n', start) - start);
}

// Makes `dir` unwritable for this process, root included; false when it cannot.
bool make_unwritable(const std::string& dir) {
  // Mode 0555 keeps read and search but drops every write bit.
  fs::permissions(dir, fs::perms(0555));
  // Tests write access by actually creating a file, because the permission bits alone say nothing
  // about root.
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
  // Puts '\r' before each '\n', then moves two bytes ahead past the new "\r\n". For example
  // "a\nb\n" becomes "a\r\nb\r\n".
  for (size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2)
    crlf.insert(at, "\r");

  std::string unknown_algorithm = unbase64(line_of(good, 1));
  unknown_algorithm.replace(0, 2, "Xx");

  // Each case runs on the same data, so the only thing that changes is the signature or key text.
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
      {"record cut short", with_line(good, 1, "RUQ="), m.pubkey_b64,
       "Invalid encoding in minisign data"},
      {"no trusted comment", with_line(good, 2, "comment: x"), m.pubkey_b64,
       "Invalid encoding in minisign data"},
      {"empty", "", m.pubkey_b64, "Invalid encoding in minisign data"},
      {"signature not Base64", "%%%", m.pubkey_b64, "The update signature is not valid Base64"},
      {"key not Base64", good, "%%%", "The update public key is not valid Base64"},
      {"key of one line", good, base64("untrusted comment: x\n"),
       "Invalid encoding in minisign data"},
  };
  for (const auto& c : cases) {
    auto r = verify_package(data, c.sig, c.pub, "1.0.9");
    if (!c.error)
      EXPECT_TRUE(r.ok()) << c.name << ": " << r.error();
    else
      EXPECT_EQ(r.ok() ? "(valid)" : r.error(), c.error) << c.name;
  }
  // The legacy form signs the bytes themselves, so it catches a change as well.
  EXPECT_EQ(verify_package(data + "x", legacy, m.pubkey_b64, "1.0.9").error(), "Invalid signature");
}

// The signature names its release: a validly signed package of another version or
// platform is refused for the one offered.
TEST(UpdaterSignature, TrustedCommentNamesTheRelease) {
  const auto& m = materials();
  const std::string data = "package bytes\n";
  const struct {
    const char* comment;
    bool legacy;
    const char* offered;
    bool ok;
  } cases[] = {
      {"vellora 1.0.9 linux-x86_64", false, "1.0.9", true},
      {"vellora 1.0.9 linux-x86_64", true, "1.0.9", true},
      {"vellora 2.0.0-rc.1 linux-x86_64", false, "2.0.0-rc.1", true},
      {"vellora 1.0.7 linux-x86_64", false, "1.0.9", false},
      {"vellora 1.0.7 linux-x86_64", true, "1.0.9", false},
      {"vellora 1.0.9 windows-x86_64", false, "1.0.9", false},
      {"vellora 1.0.9 linux-x86_64 extra", false, "1.0.9", false},
      {"vellora 1.0.9", false, "1.0.9", false},
      {"timestamp:1 file:vellora.tar.gz", false, "1.0.9", false},
  };
  for (const auto& c : cases) {
    auto r =
        verify_package(data, sign(data, m.seckey, c.legacy, c.comment), m.pubkey_b64, c.offered);
    if (c.ok) {
      EXPECT_TRUE(r.ok()) << c.comment << ": " << r.error();
    } else {
      // The refusal quotes the signed comment and the exact expected one, "vellora <offered>
      // linux-x86_64". An extra word, a missing platform or a comment in another form all fail the
      // same way.
      EXPECT_EQ(r.ok() ? "(valid)" : r.error(),
                "The package is signed as \"" + std::string(c.comment) + "\", not as \"vellora " +
                    c.offered + " linux-x86_64\"")
          << c.comment;
    }
  }
}

// Only a complete ELF executable of this machine installs: every table and segment
// the header names must lie within the file.
TEST(UpdaterInstall, OnlyACompleteExecutableInstalls) {
  // `/bin/true` is a complete executable of this machine, so each bad case is built from a
  // known-good file by damage that goes unnoticed at a glance.
  const std::string elf = native_elf();
  auto patched = [&](size_t at, const std::string& bytes) {
    std::string e = elf;
    e.replace(at, bytes.size(), bytes);
    return e;
  };
  // These copy the value in host byte order, which is also the byte order of a native ELF file.
  auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  auto u64 = [](uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); };
  const struct {
    const char* name;
    std::string exe;
  } bad[] = {
      {"header only", elf.substr(0, 64)},
      {"cut in half", elf.substr(0, elf.size() / 2)},
      {"cut by one byte", elf.substr(0, elf.size() - 1)},
      {"no program headers", patched(56, u16(0))},                          // e_phnum
      {"program headers past the end", patched(32, u64(elf.size()))},       // e_phoff
      {"section headers past the end", patched(40, u64(elf.size() - 64))},  // e_shoff
      {"odd program header size", patched(54, u16(48))},                    // e_phentsize
      {"shell script", "#!/bin/sh\necho hi\n"},
  };
  for (const auto& c : bad) {
    std::string prefix = fresh_dir("elf");
    std::string exe = prefix + "/vellora";
    write_file(exe, "old", 0755);
    // The bad file still arrives validly signed, so only the install step's own format check can
    // refuse it.
    auto r = install(verified(tar_gz({{"vellora", c.exe}})), exe);
    EXPECT_EQ(r.ok() ? "(installed)" : r.error(), "invalid updater binary format") << c.name;
    EXPECT_EQ(read_file(exe), "old") << c.name;
    // Exactly one entry, the old program, must remain, so a refused install leaves no staged or
    // temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(prefix), fs::directory_iterator()), 1) << c.name;
  }
}

// A program that unpacks past the limit is refused before it fills the disk.
TEST(UpdaterInstall, UnpackedProgramIsLimited) {
  std::string prefix = fresh_dir("huge");
  std::string exe = prefix + "/vellora";
  write_file(exe, "old", 0755);
  std::string huge = native_elf();
  // Zero padding to one byte past the limit compresses to little, so only the unpacked size goes
  // over the limit.
  huge.resize(kMaxPackageBytes + 1, '\0');
  auto r = install(verified(tar_gz({{"vellora", huge}})), exe);
  EXPECT_EQ(r.ok() ? "(installed)" : r.error(),
            "The program in the update package is larger than 256 MiB");
  EXPECT_EQ(read_file(exe), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(prefix), fs::directory_iterator()), 1);
}

TEST(UpdaterInstall, UnwritableFolderChangesNothing) {
  std::string prefix = fresh_dir("ro");
  std::string exe = prefix + "/vellora";
  write_file(exe, "old", 0755);
  // The test is skipped rather than failed where neither the mode bits nor the immutable flag can
  // stop writes.
  if (!make_unwritable(prefix)) GTEST_SKIP() << "cannot make a folder unwritable here";
  auto r = install(verified(tar_gz({{"vellora", native_elf()}})), exe);
  // The flag and the permissions are restored before any expectation, so the temporary folder can
  // still be removed later.
  std::system(("chattr -i '" + prefix + "' 2>/dev/null").c_str());
  fs::permissions(prefix, fs::perms(0755));
  EXPECT_EQ(r.ok() ? "(installed)" : r.error(), "Failed to install package");
  EXPECT_EQ(read_file(exe), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(prefix), fs::directory_iterator()), 1);
}

TEST(UpdaterInstall, ExecutableMayBeNestedAndReplacesARunningProgram) {
  std::string prefix = fresh_dir("busy");
  std::string exe = prefix + "/vellora";
  // A copy of `sleep` under the program's name gives a real process whose running image is the
  // file that install replaces.
  write_file(exe, read_file("/bin/sleep"), 0755);
  pid_t pid = fork();
  if (pid == 0) {
    // If exec fails, `_exit` leaves the child at once, so it never runs the test's own code or
    // exit handlers.
    execl(exe.c_str(), "vellora", "5", nullptr);
    _exit(127);
  }
  // A short pause lets the child reach exec before the install, with no other synchronization.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto r =
      install(verified(tar_gz({{"bin/vellora", native_elf()}, {"vellora.desktop", "x"}})), exe);
  // The child is killed and reaped before the ASSERT, so a failure cannot leave it running.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(read_file(exe), native_elf());
}

TEST(UpdaterSettings, TestOverridesOnlyInTestBuildsUnderTheHarness) {
  Settings built{{"https://example.invalid/update.json"}, "BUILT", ""};
  vellora::platform::UpdaterOverrides plain;
  // Overrides whose first field is left at its default are ignored even when they set a key.
  plain.pubkey = "KEY";
  EXPECT_EQ(with_test_overrides(built, plain).pubkey, "BUILT");
  vellora::platform::UpdaterOverrides harness{true, "https://127.0.0.1:1/update.json", "KEY",
                                              "/tmp/ca.pem", ""};
  Settings s = with_test_overrides(built, harness);
  // Whether overrides take effect depends on the build, so each outcome is checked against its own
  // expected settings.
  if (test_overrides_enabled(harness)) {
    EXPECT_EQ(s.endpoints, std::vector<std::string>{"https://127.0.0.1:1/update.json"});
    EXPECT_EQ(s.pubkey, "KEY");
    EXPECT_EQ(s.ca_file, "/tmp/ca.pem");
  } else {
    EXPECT_EQ(s.endpoints, built.endpoints);
    EXPECT_EQ(s.pubkey, "BUILT");
    EXPECT_EQ(s.ca_file, "");
  }
  // Under the harness without an endpoint of its own, nothing outside is contacted.
  harness.endpoint.clear();
  EXPECT_TRUE(with_test_overrides(built, harness).endpoints.empty() ||
              !test_overrides_enabled(harness));
  // In a build without overrides the built endpoint is under `.invalid`, a name that never
  // resolves, so this check fails the same way and still contacts nothing.
  EXPECT_EQ(check(with_test_overrides(built, harness), "1.0.8").error(),
            "Could not fetch a valid release JSON from the remote");
}
