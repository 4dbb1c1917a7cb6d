// Whole-file reads, folder creation and safe saves for the file commands. Each
// answers the file-system error text of the failing call.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "base/result.h"

namespace vellora::workspace {

// The message for bytes that are not UTF-8 where text was asked for.
inline constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

// The message for a document, workspace or settings path that names a pipe, a
// device or a socket.
inline constexpr const char* kNotRegular = "Not a regular file";

// The whole file as bytes.
Result<std::string> read_file_bytes(const std::string& path);

// The whole of an open regular file, `st` its metadata.
Result<std::string> read_open_file(int fd, const struct stat& st);

// The whole file, which must be UTF-8 text.
Result<std::string> read_file_text(const std::string& path);

// Bytes read, refused unless they are UTF-8 text.
Result<std::string> as_text(Result<std::string> bytes);

// Creates `path` and every missing parent; an existing folder is fine.
Result<Unit> make_dirs(const std::string& path);

// Replaces the content of `path` by `bytes` so that no failure and no kill leaves
// it holding neither text: a hidden temporary file in the same folder is written,
// synced and renamed over the target. Where a rename cannot keep the file's
// identity or rights the file is written over after a synced copy of its old text
// is kept (see safe_write.cpp). Refuses what is not a regular file.
Result<Unit> safe_save(const std::string& path, std::string_view bytes);

}  // namespace vellora::workspace
