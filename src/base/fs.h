// File-system helpers shared by every module: the error text of a failed call and
// the existence test.
#pragma once

#include <string>
#include <string_view>

namespace vellora::base {

// The operating system's message for `err`, then " (os error N)".
// e.g. "No such file or directory (os error 2)".
std::string os_error_text(int err);

// os_error_text(errno).
std::string last_os_error();

// A path exists when its metadata can be read, links followed.
bool path_exists(const std::string& path);

// True when `path` holds a NUL byte, which no system call can take: such a path
// would be cut short silently, so callers refuse it before touching the disk.
bool has_nul(std::string_view path);

// The message for a path refused because it holds a NUL byte.
std::string nul_path_error();

}  // namespace vellora::base
