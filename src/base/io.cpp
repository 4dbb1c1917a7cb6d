#include "base/io.h"

#include <unistd.h>

#include <cerrno>

namespace vellora::base {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing would loop for ever.
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool write_all_at(int fd, std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    at += n;
  }
  return true;
}

int read_to_end(int fd, size_t size, std::string& out, size_t limit) {
  if (size > limit) {
    out.clear();
    return EFBIG;
  }
  // One byte of room past the size, so the read that meets the end needs no growth.
  out.resize(size + 1);
  size_t got = 0;
  for (;;) {
    if (size > 0 && got == size) break;
    if (got > limit) {
      out.clear();
      return EFBIG;
    }
    if (got == out.size()) {
      // Never more than one byte past the limit: enough to see the file holds more.
      const size_t grow = 65536 + out.size() / 2;
      out.resize(got + (limit - got < grow ? limit - got + 1 : grow));
    }
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      out.clear();
      return err;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return 0;
}

}  // namespace vellora::base
