#include "commands/args.h"

#include <charconv>

#include "base/utf8.h"

namespace vellora::commands {

std::string describe_json(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null:
      return "null";
    case T::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case T::number_unsigned:
      return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case T::number_integer:
      return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case T::number_float: {
      char buf[64];
      const double d = v.get<double>();
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
      std::string s(buf, ec == std::errc() ? end : buf);
      if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
      return "floating point `" + s + "`";
    }
    case T::string:
      return "string " + nlohmann::json(v.get<std::string>())
                             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case T::array:
      return "sequence";
    case T::object:
      return "map";
    default:
      return "value";
  }
}

const nlohmann::json* Args::find(const char* key) const {
  if (bytes_ || value_ == nullptr || !value_->is_object()) return nullptr;
  auto it = value_->find(key);
  return it == value_->end() ? nullptr : &*it;
}

void Args::fail(const char* key, const std::string& detail) const {
  throw ArgError("invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
                 "`: " + detail);
}

void Args::invalid_type(const char* key, const nlohmann::json& found, const char* expected) const {
  fail(key, "invalid type: " + describe_json(found) + ", expected " + expected);
}

const nlohmann::json& Args::require(const char* key) const {
  if (bytes_) {
    fail(key, "command " + std::string(command_) + " expected a value for key " + key +
                  " but the IPC call used a bytes payload");
  }
  const nlohmann::json* v = find(key);
  if (v == nullptr) fail(key, "command " + std::string(command_) + " missing required key " + key);
  return *v;
}

std::string Args::text(const char* key) const {
  const auto& v = require(key);
  if (!v.is_string()) invalid_type(key, v, "a string");
  return v.get<std::string>();
}

std::optional<std::string> Args::opt_text(const char* key) const {
  if (bytes_) require(key);
  const nlohmann::json* v = find(key);
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_string()) invalid_type(key, *v, "a string");
  return v->get<std::string>();
}

std::optional<bool> Args::opt_flag(const char* key) const {
  if (bytes_) require(key);
  const nlohmann::json* v = find(key);
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_boolean()) invalid_type(key, *v, "a boolean");
  return v->get<bool>();
}

std::vector<std::string> Args::text_list(const char* key) const {
  const auto& v = require(key);
  if (!v.is_array()) invalid_type(key, v, "a sequence");
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    if (!e.is_string()) invalid_type(key, e, "a string");
    out.push_back(e.get<std::string>());
  }
  return out;
}

uint64_t Args::u64(const char* key) const {
  const auto& v = require(key);
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer()) {
    if (v.get<int64_t>() < 0) fail(key, "invalid value: " + describe_json(v) + ", expected u64");
    return static_cast<uint64_t>(v.get<int64_t>());
  }
  invalid_type(key, v, "u64");
}

}  // namespace vellora::commands
