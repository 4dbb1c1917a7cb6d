// How a JSON value is named in a type error ("invalid type: <this>, expected a string").
// Booleans, integers, sequences and maps are named alike everywhere; null, fractions
// and strings have two wordings, each the one its readers' messages have always shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vellora::base {

enum class ValueWords {
  // As JSON writes the value: "null", `20.5` and `1e+300` as the shortest digits that read
  // back, strings JSON-quoted. The command arguments' messages.
  Json,
  // As a debugger prints it: "unit value", fractions written out without an exponent,
  // strings quoted with unprintable characters as \u{..}. The workspace file's messages.
  Debug,
};

std::string describe_null(ValueWords words);
std::string describe_bool(bool b);                                  // boolean `true`
std::string describe_integer(uint64_t n);                           // integer `5`
std::string describe_integer(int64_t n);                            // integer `-5`
std::string describe_float(double d, ValueWords words);             // floating point `20.5`
std::string describe_string(std::string_view s, ValueWords words);  // string "x"
inline std::string describe_sequence() {
  return "sequence";
}
inline std::string describe_map() {
  return "map";
}

}  // namespace vellora::base
