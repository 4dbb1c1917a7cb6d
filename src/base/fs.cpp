/*
 * Error texts for failed system calls, and an existence test that refuses a path holding a NUL
 * before stat sees it.
 */
#include "base/fs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace vellora::base {

std::string os_error_text(int err) {
  char buf[256];
  // GNU strerror_r returns the message pointer, which may not be buf.
  const char* msg = strerror_r(err, buf, sizeof buf);
  return std::string(msg) + " (os error " + std::to_string(err) + ")";
}

std::string last_os_error() {
  return os_error_text(errno);
}

bool path_exists(const std::string& path) {
  // c_str would end at the NUL, so stat would test a shorter, different path.
  if (has_nul(path)) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool has_nul(std::string_view path) {
  return path.find('\0') != std::string_view::npos;
}

std::string nul_path_error() {
  return "path contains a NUL byte";
}

}  // namespace vellora::base
