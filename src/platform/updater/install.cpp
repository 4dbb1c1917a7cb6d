// Installing: the new executable comes out of the verified archive, must be an ELF
// executable for this machine, and replaces the running one by a rename in its folder,
// so a failure at any step leaves the installed program as it was.
#include <archive.h>
#include <archive_entry.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/updater/updater.h"

namespace vellora::updater {
namespace {

constexpr std::string_view kExecutableName = "vellora";

#if defined(__x86_64__)
constexpr int kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int kMachine = EM_AARCH64;
#else
#error "no ELF machine known for this target"
#endif

Error bad_format() { return make_error("invalid updater binary format"); }
Error install_failed() { return make_error("Failed to install package"); }

// The regular file named `vellora` (at any depth) in a gzip-compressed tar archive.
Result<std::string> executable_from_archive(const std::string& package) {
  std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), archive_read_free);
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_memory(a.get(), package.data(), package.size()) != ARCHIVE_OK)
    return bad_format();
  archive_entry* entry;
  int rc;
  while ((rc = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
    std::string_view path = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name != kExecutableName || archive_entry_filetype(entry) != AE_IFREG) continue;
    std::string data;
    char buf[65536];
    la_ssize_t n;
    while ((n = archive_read_data(a.get(), buf, sizeof buf)) > 0) data.append(buf, size_t(n));
    if (n < 0) return bad_format();
    return data;
  }
  return bad_format();
}

bool is_native_executable(const std::string& data) {
  if (data.size() < sizeof(Elf64_Ehdr)) return false;
  Elf64_Ehdr h;
  std::memcpy(&h, data.data(), sizeof h);
  return std::memcmp(h.e_ident, ELFMAG, SELFMAG) == 0 && h.e_ident[EI_CLASS] == ELFCLASS64 &&
         h.e_ident[EI_DATA] == ELFDATA2LSB && h.e_ident[EI_VERSION] == EV_CURRENT &&
         (h.e_type == ET_EXEC || h.e_type == ET_DYN) && h.e_machine == kMachine;
}

bool write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

Result<Unit> install(const VerifiedPackage& package, const std::string& executable_path) {
  auto exe = executable_from_archive(package.bytes());
  if (!exe) return make_error(exe.error());
  if (!is_native_executable(*exe)) return bad_format();

  size_t slash = executable_path.rfind('/');
  if (slash == std::string::npos) return install_failed();
  std::string dir = slash == 0 ? "/" : executable_path.substr(0, slash);
  std::string temp = dir + "/." + executable_path.substr(slash + 1) + ".update-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return install_failed();
  bool ok = write_all(fd, *exe) && ::fchmod(fd, 0755) == 0 && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), executable_path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return install_failed();
  }
  // The rename is done; make it survive a crash.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return Unit{};
}

}  // namespace vellora::updater
