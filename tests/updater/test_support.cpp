/*
 * Provides the shared fixtures for the updater tests: file and shell helpers, Base64 through
 * libsodium, and, once per run, TLS certificates and minisign key pairs made in a temporary folder
 * that lasts until exit. `materials()` builds these on its first call, and `fresh_dir` carves a
 * unique subfolder from that folder for each package, signature or install target. Packages are
 * built with `tar` and signed with the `minisign` tool. `verify_package` drives the updater's
 * streaming signature check over an in-memory file, the way a download would.
 */
#include "test_support.h"

#include <sodium.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/io.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace test_support {

std::string run(const std::string& command) {
  std::string out;
  // Standard error is merged into the captured output, so a failing command's message ends up in
  // the thrown error.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) throw std::runtime_error("popen failed: " + command);
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  if (pclose(p) != 0) throw std::runtime_error("command failed: " + command + "\n" + out);
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& data, int mode) {
  // The temporary stream is flushed and closed at the end of this statement, before the
  // permissions are set.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
  fs::permissions(path, fs::perms(mode));
}

std::string base64(const std::string& data) {
  // The encoded length includes a terminating NUL, which the resize below removes.
  std::string out(sodium_base64_encoded_len(data.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()),
                    data.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string unbase64(const std::string& text) {
  // The decoded size is never larger than the text, so this buffer is big enough. '\n' is listed
  // as ignorable, so wrapped Base64 still decodes.
  std::string out(text.size(), '\0');
  size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), "\n", &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    throw std::runtime_error("bad base64 in a test");
  out.resize(len);
  return out;
}

namespace {

void make_cert(const std::string& dir, const std::string& name) {
  run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
      " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1"
      " -keyout " +
      dir + "/" + name + ".key -out " + dir + "/" + name + ".pem");
}

std::string make_keypair(const std::string& dir, const std::string& name) {
  // `-W` leaves the secret key without a password, so signing needs no prompt, and `-f` overwrites
  // existing files.
  run("minisign -G -f -W -p " + dir + "/" + name + ".pub -s " + dir + "/" + name + ".key");
  return base64(read_file(dir + "/" + name + ".pub"));
}

Materials make_materials() {
  // libsodium is initialised here, before any Base64 helper runs.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init");
  static vellora::testing::TempDir folder;  // goes when the program exits
  Materials m;
  m.dir = folder.path();
  // A second certificate unrelated to the server's is made for tests that need one.
  make_cert(m.dir, "server");
  make_cert(m.dir, "stranger");
  m.cert = m.dir + "/server.pem";
  m.key = m.dir + "/server.key";
  m.stranger_cert = m.dir + "/stranger.pem";
  m.stranger_key = m.dir + "/stranger.key";
  m.pubkey_b64 = make_keypair(m.dir, "ours");
  m.seckey = m.dir + "/ours.key";
  m.other_pubkey_b64 = make_keypair(m.dir, "other");
  m.other_seckey = m.dir + "/other.key";
  return m;
}

// Only ever increases, so each `fresh_dir` name is unique within a run.
int counter = 0;

}  // namespace

const Materials& materials() {
  // Built on first use and kept for the rest of the run, so the external tools run only once.
  static const Materials m = make_materials();
  return m;
}

std::string fresh_dir(const std::string& name) {
  // For example the seventh call with "elf" makes "<materials dir>/elf-7".
  std::string dir = materials().dir + "/" + name + "-" + std::to_string(++counter);
  fs::create_directories(dir);
  return dir;
}

std::string tar_gz(const std::map<std::string, std::string>& files) {
  std::string dir = fresh_dir("tar");
  std::string names;
  for (const auto& [name, content] : files) {
    // Parent folders are made first, so a nested name such as "bin/vellora" works.
    fs::create_directories(fs::path(dir + "/in/" + name).parent_path());
    write_file(dir + "/in/" + name, content, 0755);
    names += " '" + name + "'";
  }
  // `-C` makes the archive entries relative, exactly as the names in `files` give them.
  run("tar -czf " + dir + "/out.tar.gz -C " + dir + "/in" + names);
  return read_file(dir + "/out.tar.gz");
}

std::string sign(const std::string& data, const std::string& seckey, bool legacy,
                 const std::string& trusted_comment) {
  std::string dir = fresh_dir("sign");
  write_file(dir + "/pkg", data);
  // `-l` gives the legacy form, which signs the bytes themselves, and `-t` sets the trusted
  // comment.
  run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + seckey + " -m " + dir +
      "/pkg -x " + dir + "/pkg.minisig -t '" + trusted_comment + "'");
  return base64(read_file(dir + "/pkg.minisig"));
}

std::string native_elf() {
  return read_file("/bin/true");
}

vellora::Result<vellora::updater::VerifiedPackage> verify_package(std::string_view bytes,
                                                                  std::string_view signature_b64,
                                                                  std::string_view pubkey_b64,
                                                                  std::string_view version) {
  using namespace vellora::updater;
  // The check starts from the signature, key and expected version before any bytes are seen, as it
  // would when a download begins.
  auto check = SignatureCheck::start(signature_b64, pubkey_b64, version);
  if (!check) return vellora::make_error(check.error());
  // The bytes go into an anonymous in-memory file, which `finish` takes together with the byte
  // count.
  const int fd = ::memfd_create("vellora-package", MFD_CLOEXEC);
  if (fd < 0) return vellora::make_error("The update package could not be stored");
  auto file = std::make_shared<const PackageFile>(fd);
  if (!vellora::base::write_all(fd, bytes))
    return vellora::make_error("The update package could not be stored");
  check->update(bytes);
  return check->finish(std::move(file), bytes.size());
}

}  // namespace test_support
