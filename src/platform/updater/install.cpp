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

#include "base/io.h"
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

Error bad_format() {
  return make_error("invalid updater binary format");
}
Error install_failed() {
  return make_error("Failed to install package");
}

bool read_at(int fd, void* out, size_t len, uint64_t at) {
  auto* p = static_cast<char*>(out);
  while (len > 0) {
    ssize_t n = ::pread(fd, p, len, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    len -= size_t(n);
    at += uint64_t(n);
  }
  return true;
}

// Whether `count` records of `each` bytes from `offset` lie within `size` bytes.
bool table_fits(uint64_t offset, uint64_t count, uint64_t each, uint64_t size) {
  return offset <= size && count <= (size - offset) / each;
}

// A complete ELF executable of this machine: its header, its program header table
// with every segment's bytes, and its section header table all within the file.
bool is_native_executable(int fd, uint64_t size) {
  Elf64_Ehdr h;
  if (size < sizeof h || !read_at(fd, &h, sizeof h, 0)) return false;
  if (std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0 || h.e_ident[EI_CLASS] != ELFCLASS64 ||
      h.e_ident[EI_DATA] != ELFDATA2LSB || h.e_ident[EI_VERSION] != EV_CURRENT ||
      (h.e_type != ET_EXEC && h.e_type != ET_DYN) || h.e_machine != kMachine ||
      h.e_version != EV_CURRENT || h.e_ehsize != sizeof(Elf64_Ehdr))
    return false;
  if (h.e_phnum == 0 || h.e_phentsize != sizeof(Elf64_Phdr) ||
      !table_fits(h.e_phoff, h.e_phnum, sizeof(Elf64_Phdr), size))
    return false;
  if ((h.e_shoff != 0 || h.e_shnum != 0) &&
      (h.e_shentsize != sizeof(Elf64_Shdr) ||
       !table_fits(h.e_shoff, h.e_shnum ? h.e_shnum : 1, sizeof(Elf64_Shdr), size)))
    return false;
  for (uint64_t i = 0; i < h.e_phnum; ++i) {
    Elf64_Phdr ph;
    if (!read_at(fd, &ph, sizeof ph, h.e_phoff + i * sizeof ph)) return false;
    if (ph.p_type != PT_NULL && (ph.p_offset > size || ph.p_filesz > size - ph.p_offset))
      return false;
  }
  return true;
}

// Writes the regular file named `vellora` (at any depth) of the verified archive to
// `out`; answers its length. Reads the package's own file from its start.
Result<uint64_t> extract_executable(const VerifiedPackage& package, int out) {
  if (::lseek(package.fd(), 0, SEEK_SET) != 0) return bad_format();
  std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), archive_read_free);
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_fd(a.get(), package.fd(), 65536) != ARCHIVE_OK) return bad_format();
  archive_entry* entry;
  while (archive_read_next_header(a.get(), &entry) == ARCHIVE_OK) {
    std::string_view path = archive_entry_pathname(entry) ? archive_entry_pathname(entry) : "";
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name != kExecutableName || archive_entry_filetype(entry) != AE_IFREG) continue;
    uint64_t written = 0;
    char buf[65536];
    la_ssize_t n;
    while ((n = archive_read_data(a.get(), buf, sizeof buf)) > 0) {
      if (written + uint64_t(n) > kMaxPackageBytes)
        return make_error("The program in the update package is larger than " +
                          std::to_string(kMaxPackageBytes >> 20) + " MiB");
      if (!base::write_all(out, std::string_view(buf, size_t(n)))) return install_failed();
      written += uint64_t(n);
    }
    if (n < 0) return bad_format();
    return written;
  }
  return bad_format();
}

}  // namespace

Result<Unit> install(const VerifiedPackage& package, const std::string& executable_path) {
  size_t slash = executable_path.rfind('/');
  if (slash == std::string::npos) return install_failed();
  std::string dir = slash == 0 ? "/" : executable_path.substr(0, slash);
  std::string temp = dir + "/." + executable_path.substr(slash + 1) + ".update-XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return install_failed();
  auto fail = [&](Error e) -> Result<Unit> {
    ::close(fd);
    ::unlink(temp.c_str());
    return e;
  };
  // The program goes straight to its new file; it is checked there, in full.
  auto length = extract_executable(package, fd);
  if (!length) return fail(make_error(length.error()));
  if (!is_native_executable(fd, *length)) return fail(bad_format());
  if (::fchmod(fd, 0755) != 0 || ::fsync(fd) != 0) return fail(install_failed());
  bool closed = ::close(fd) == 0;
  if (!closed || ::rename(temp.c_str(), executable_path.c_str()) != 0) {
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
