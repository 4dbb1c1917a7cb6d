// The release document: fetched from the configured endpoints, read, and turned into
// an update only when its version is strictly newer than the running one.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "base/fs.h"
#include "base/io.h"

#include "platform/updater/http.h"
#include "platform/updater/updater.h"

namespace vellora::updater {
namespace {

using nlohmann::json;

// A missing key and a non-string value (number, null, object) both give nothing.
std::optional<std::string> optional_text(const json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Error not_set(const char* field) {
  return make_error(std::string("the `") + field + "` field was not set on the updater response");
}

// A file in `folder` that has no name, so nothing else can open it and nothing is
// left behind; a file system without such files gets a named one, removed at once.
Result<std::shared_ptr<const PackageFile>> unnamed_file(const std::string& folder) {
  // O_TMPFILE makes a file with no directory entry; the descriptor is the only way to reach it,
  // and the file vanishes when closed.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Only these three errors lead to the named fallback; any other failure, such as a permission
  // error, is reported below.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string name = folder + "/.vellora-download-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    // mkostemp fills the X's with a unique suffix; unlinking at once leaves only the open
    // descriptor.
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0)
    return make_error("The update package cannot be stored beside the program: " +
                      base::last_os_error());
  return std::make_shared<const PackageFile>(fd);
}

// The default limit 256 << 20 prints as "256 MiB"; 1000 prints as "1000 bytes".
std::string size_text(uint64_t bytes) {
  return bytes % (1 << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                : std::to_string(bytes) + " bytes";
}

bool is_https(std::string_view url) {
  return url.size() > 8 && (url.substr(0, 8) == "https://" || url.substr(0, 8) == "HTTPS://");
}

}  // namespace

Result<std::optional<Update>> read_release(std::string_view text,
                                           std::string_view current_version) {
  auto current = parse_version(current_version);
  if (!current) return make_error(current.error());
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    return make_error(e.what());
  }
  if (!doc.is_object()) return make_error("the updater response is not a JSON object");

  auto version_text = optional_text(doc, "version");
  if (!version_text) return not_set("version");
  auto version = parse_version(*version_text);
  if (!version) return make_error(version.error());
  // Equal or older is a successful "no update": running 1.2.3, a document saying 1.2.3 answers an
  // empty optional, while 1.3.0-beta.1 becomes an update.
  if (compare_versions(*version, *current) <= 0) return std::optional<Update>();

  // One entry per platform, or a single url and signature for every platform.
  const json* entry = &doc;
  if (auto platforms = doc.find("platforms"); platforms != doc.end()) {
    // Once `platforms` exists, a non-object value or a missing entry is an error, and the
    // top-level url and signature are never used.
    auto it = platforms->is_object() ? platforms->find(kPlatformKey) : platforms->end();
    if (it == platforms->end() || !it->is_object())
      return make_error("the platform `" + std::string(kPlatformKey) +
                        "` was not found in the response `platforms` object");
    entry = &*it;
  }
  auto url = optional_text(*entry, "url");
  if (!url) return not_set("url");
  auto signature = optional_text(*entry, "signature");
  if (!signature) return not_set("signature");

  Update update;
  update.current_version = std::string(current_version);
  update.version = *version_text;
  update.body = optional_text(doc, "notes");
  update.date = optional_text(doc, "pub_date");
  update.target = std::string(kPlatformKey);
  update.download_url = *url;
  update.signature = *signature;
  update.raw_json = std::string(text);
  return std::optional<Update>(std::move(update));
}

// The first document that reads successfully, update or not, ends the search; a 204 also ends it
// with no update.
Result<std::optional<Update>> check(const Settings& settings, std::string_view current_version) {
  std::optional<Error> last_error;
  for (const auto& endpoint : settings.endpoints) {
    if (!is_https(endpoint))
      return make_error("The configured updater endpoint must use the `https` protocol.");
    auto response = http::get(endpoint, "application/json", settings.ca_file);
    if (!response) {
      last_error = make_error(response.error());
      continue;
    }
    if (response->status == 204) return std::optional<Update>();
    // Other non-2xx answers skip to the next endpoint without recording an error; transport and
    // read failures are kept, and the last one is returned.
    if (response->status < 200 || response->status >= 300) continue;
    auto update = read_release(response->body, current_version);
    if (update) return update;
    last_error = make_error(update.error());
  }
  if (last_error) return *last_error;
  return make_error("Could not fetch a valid release JSON from the remote");
}

Result<VerifiedPackage> download(const Settings& settings, const Update& update,
                                 const DownloadEvents& events, const std::string& folder) {
  if (!is_https(update.download_url))
    return make_error("The update package address must use the `https` protocol.");
  // Started before the file is made or any byte fetched, so a failure here costs no download.
  auto check = SignatureCheck::start(update.signature, settings.pubkey, update.version);
  if (!check) return make_error(check.error());
  auto file = unnamed_file(folder);
  if (!file) return make_error(file.error());
  const int fd = (*file)->fd();

  uint64_t total = 0;
  std::optional<std::string> refused;
  auto too_large = [&] {
    refused = "The update package is larger than " + size_text(settings.max_package_bytes);
    return false;
  };
  bool ok_status = false;
  http::Handlers handlers;
  // A non-2xx status is judged after the transfer; a declared length over the limit is refused
  // before any body byte is stored.
  handlers.headers = [&](long status, std::optional<uint64_t> length) {
    ok_status = status >= 200 && status < 300;
    if (!ok_status) return true;
    if (length && *length > settings.max_package_bytes) return too_large();
    if (events.started) events.started(length);
    return true;
  };
  handlers.chunk = [&](std::string_view chunk) {
    // The running total covers a missing or understated length: with the 256 MiB limit, 268435000
    // bytes stored plus a 1000-byte chunk is 268436000 > 268435456, so it is refused.
    if (total + chunk.size() > settings.max_package_bytes) return too_large();
    if (!base::write_all(fd, chunk)) {
      refused = "The update package could not be stored: " + base::last_os_error();
      return false;
    }
    // Only bytes already written are hashed, so the checked bytes and the stored bytes match for
    // finish.
    check->update(chunk);
    total += chunk.size();
    if (events.progress) events.progress(chunk.size());
    return true;
  };
  auto response =
      http::get(update.download_url, "application/octet-stream", settings.ca_file, handlers);
  // A handler's own reason is reported ahead of whatever http::get answers after a refusal.
  if (refused) return make_error(*refused);
  if (!response) return make_error(response.error());
  if (!ok_status) {
    std::string status = std::to_string(response->status);
    if (!response->reason.empty()) status += " " + response->reason;
    return make_error("Download request failed with status: " + status);
  }
  if (events.finished) events.finished();
  // `total` equals the bytes written and fed; finish is given it together with the file.
  return check->finish(std::move(*file), total);
}

}  // namespace vellora::updater
