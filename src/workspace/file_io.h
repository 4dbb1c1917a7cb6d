// Whole-file reads, folder creation and safe saves for the file commands. Each
// answers the file-system error text of the failing call.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace vellora::workspace {

// The message for bytes that are not UTF-8 where text was asked for.
inline constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

// The whole file as bytes.
Result<std::string> read_file_bytes(const std::string& path);

// The whole file, which must be UTF-8 text.
Result<std::string> read_file_text(const std::string& path);

// Creates `path` and every missing parent; an existing folder is fine.
Result<Unit> make_dirs(const std::string& path);

// Opens (creating or truncating) and writes `bytes` in place.
Result<Unit> write_in_place(const std::string& path, std::string_view bytes);

// Replaces the content of `path` by `bytes` so that a crash or a full disk never
// leaves it truncated: a hidden temporary file in the same folder is written and
// synced, then renamed over the target. Falls back to `write_in_place` where a
// rename cannot keep the file's identity or rights (see safe_write.cpp).
Result<Unit> safe_save(const std::string& path, std::string_view bytes);

}  // namespace vellora::workspace
