// Argument readers of the command table. A reader that fails throws ArgError with
// the exact rejection text; the dispatcher turns it into the call's error reply.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vellora::commands {

struct ArgError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Args {
 public:
  // `value` is the parsed arguments; `bytes` marks a raw byte payload.
  Args(std::string_view command, const nlohmann::json* value, bool bytes)
      : command_(command), value_(value), bytes_(bytes) {}

  std::string text(const char* key) const;
  std::optional<std::string> opt_text(const char* key) const;
  std::optional<bool> opt_flag(const char* key) const;
  std::vector<std::string> text_list(const char* key) const;
  uint64_t u64(const char* key) const;

 private:
  // The member under `key`, or nullptr when absent (or the arguments are not an object).
  const nlohmann::json* find(const char* key) const;
  const nlohmann::json& require(const char* key) const;
  [[noreturn]] void fail(const char* key, const std::string& detail) const;
  [[noreturn]] void invalid_type(const char* key, const nlohmann::json& found,
                                 const char* expected) const;

  std::string_view command_;
  const nlohmann::json* value_;
  bool bytes_;
};

// How the JSON reader names a value in its messages: "null", "boolean `true`",
// "integer `5`", "floating point `20.5`", "string \"x\"", "sequence", "map".
std::string describe_json(const nlohmann::json& value);

}  // namespace vellora::commands
