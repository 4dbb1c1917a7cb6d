// The update service: asks the release endpoint whether a newer version exists,
// downloads its package to an unnamed file beside the program, checks the package's
// minisign signature against our key and the release it names, and installs the new
// executable in place. Headless and synchronous: the platform layer
// runs these calls off the main thread and forwards the download events to the page.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/options.h"

namespace vellora::updater {

// The key of this machine's entry in a release document's `platforms` object.
inline constexpr std::string_view kPlatformKey = "linux-x86_64";

// The most a package may weigh, and the most its program may weigh unpacked.
inline constexpr uint64_t kMaxPackageBytes = 256ull << 20;

// The trusted comment a release's signature must carry: "vellora 1.2.3 linux-x86_64".
std::string release_comment(std::string_view version);

struct Settings {
  std::vector<std::string> endpoints;  // HTTPS addresses of the release document, tried in order
  std::string pubkey;                  // Base64 of a minisign public-key file
  std::string ca_file;                 // extra trust anchors (PEM); empty: the system's store
  uint64_t max_package_bytes = kMaxPackageBytes;
};

// Test builds started by the test harness (VELLORA_AUTOMATION=1) take the endpoint, the
// key and the trust anchors from `overrides` (see platform/options.h), so that tests can
// serve releases from 127.0.0.1. Builds configured with VELLORA_RELEASE=ON compile this
// out and always use the settings they were built with.
Settings with_test_overrides(Settings settings, const platform::UpdaterOverrides& overrides);
bool test_overrides_enabled(const platform::UpdaterOverrides& overrides);
// The running version as the update check sees it, when the overrides give one.
std::optional<std::string> test_version_override(const platform::UpdaterOverrides& overrides);

// ---- semantic versions ------------------------------------------------------

struct Version {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers after "-"
  std::string build;                    // after "+"; ignored by comparison
};

// Strict SemVer 2.0 text: no leading "v", no leading zeros, no missing parts.
Result<Version> parse_version(std::string_view text);

// <0, 0, >0 by SemVer precedence (a pre-release sorts before its release).
int compare_versions(const Version& a, const Version& b);

// ---- checking ---------------------------------------------------------------

// What a check found: a release strictly newer than the running version.
struct Update {
  std::string current_version;
  std::string version;
  std::optional<std::string> body;  // release notes
  std::optional<std::string> date;  // `pub_date` as given
  std::string target;               // the platform key used
  std::string download_url;
  std::string signature;  // Base64 of a minisign signature file
  std::string raw_json;   // the release document as received
};

// Fetches the release document and answers the update, or nothing when the endpoint
// answers 204 or the release is not newer than `current_version`.
Result<std::optional<Update>> check(const Settings& settings, std::string_view current_version);

// Reads one release document (the part of `check` after the fetch).
Result<std::optional<Update>> read_release(std::string_view json, std::string_view current_version);

// ---- downloading and verifying ---------------------------------------------

// An open file that no other program names: an unnamed file beside the program,
// or one in memory. Closed when the last holder lets go.
class PackageFile {
 public:
  explicit PackageFile(int fd) : fd_(fd) {}
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;
  ~PackageFile();
  int fd() const { return fd_; }

 private:
  int fd_;
};

// A package file whose signature was checked against the configured key and the
// release offered. Only `SignatureCheck::finish` makes one, so `install` cannot be
// handed unchecked bytes; the file it reads is the one that was checked.
class VerifiedPackage {
 public:
  int fd() const { return file_->fd(); }
  uint64_t size() const { return size_; }

 private:
  VerifiedPackage(std::shared_ptr<const PackageFile> file, uint64_t size)
      : file_(std::move(file)), size_(size) {}
  friend class SignatureCheck;
  std::shared_ptr<const PackageFile> file_;
  uint64_t size_;
};

// A minisign signature check (Base64 of the signature file, Base64 of the public-key
// file): Ed25519, prehashed ("ED", fed while the bytes stream in) or legacy ("Ed",
// checked on the whole file), the key ids equal, the trusted comment's global
// signature valid and the comment exactly `release_comment(version)`.
class SignatureCheck {
 public:
  static Result<SignatureCheck> start(std::string_view signature_b64, std::string_view pubkey_b64,
                                      std::string_view version);
  // The next bytes of the package, in order.
  void update(std::string_view chunk);
  // Checks the package written to `file` (`size` bytes, the same bytes as fed).
  Result<VerifiedPackage> finish(std::shared_ptr<const PackageFile> file, uint64_t size);

  struct State;
  explicit SignatureCheck(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

struct DownloadEvents {
  std::function<void(std::optional<uint64_t> content_length)> started;
  std::function<void(uint64_t chunk_length)> progress;
  std::function<void()> finished;  // after the last chunk, before the signature check
};

// Downloads the update's package into an unnamed file in `folder` (the program's),
// at most `settings.max_package_bytes`, and verifies it.
Result<VerifiedPackage> download(const Settings& settings, const Update& update,
                                 const DownloadEvents& events, const std::string& folder);

// ---- installing -------------------------------------------------------------

// Takes the `vellora` executable out of the package (a gzip-compressed tar archive,
// at most kMaxPackageBytes unpacked), checks that it is a complete ELF executable for
// this machine ("invalid updater binary format"), writes it beside `executable_path`
// and renames it over that file in one step. On any failure to write ("Failed to
// install package") the old file stays.
Result<Unit> install(const VerifiedPackage& package, const std::string& executable_path);

}  // namespace vellora::updater
