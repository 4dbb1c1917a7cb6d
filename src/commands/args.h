// Argument readers of the command table. A reader that fails throws ArgError with
// the exact rejection text; the dispatcher turns it into the call's error reply.
#pragma once

#include <cstdint>
#include <memory>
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
  // The arguments as JSON text; text that is not JSON counts as a non-object, so
  // every key is absent.
  Args(std::string_view command, std::string_view json_text);
  // A raw byte payload: every keyed reader rejects it.
  static Args bytes_payload(std::string_view command);
  ~Args();
  Args(Args&&) noexcept;
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;

  std::string text(const char* key) const;
  std::optional<std::string> opt_text(const char* key) const;
  std::optional<bool> opt_flag(const char* key) const;
  std::vector<std::string> text_list(const char* key) const;
  uint64_t u64(const char* key) const;

  struct Parsed;

 private:
  Args(std::string_view command, bool bytes);
  [[noreturn]] void fail(const char* key, const std::string& detail) const;
  void require_not_bytes(const char* key) const;
  void load(std::string_view json_text);

  std::string_view command_;
  bool bytes_;
  std::unique_ptr<Parsed> parsed_;
};

}  // namespace vellora::commands
