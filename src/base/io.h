// Whole reads and writes on an open file descriptor: the one place that loops over
// short transfers and interrupted calls.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellora::base {

// Writes all of `bytes`, retrying after signals; false on failure, with errno set.
bool write_all(int fd, std::string_view bytes);

// The same at offset `at`, leaving the file offset alone.
bool write_all_at(int fd, std::string_view bytes, off_t at);

// Reads `fd` to its end into `out`, which is replaced (its capacity is kept, so a
// reader of many files reuses one buffer). `size` is the size the system reported
// (0 when unknown): a file that kept it needs no extra read to find the end, and
// one that grew is read on to its end.
// A file that holds more than `limit` bytes is not read past it: EFBIG.
// Answers 0, or the errno of the failed read with `out` emptied.
int read_to_end(int fd, size_t size, std::string& out, size_t limit = SIZE_MAX);

}  // namespace vellora::base
