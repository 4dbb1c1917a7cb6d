// The two wordings of a value in a type error, side by side: they are what users read.
#include "base/json_describe.h"

#include <gtest/gtest.h>

#include <string>

using namespace vellora::base;

// These wordings are the same in both styles. Integers cover the full unsigned 64-bit range and
// negative signed values.
TEST(JsonDescribe, SharedWords) {
  EXPECT_EQ(describe_bool(true), "boolean `true`");
  EXPECT_EQ(describe_bool(false), "boolean `false`");
  EXPECT_EQ(describe_integer(uint64_t{18446744073709551615ull}), "integer `18446744073709551615`");
  EXPECT_EQ(describe_integer(int64_t{-5}), "integer `-5`");
  EXPECT_EQ(describe_sequence(), "sequence");
  EXPECT_EQ(describe_map(), "map");
}

TEST(JsonDescribe, JsonAndDebugWordings) {
  const struct {
    std::string json_words, debug_words;
  } cases[] = {
      {describe_null(ValueWords::Json), describe_null(ValueWords::Debug)},
      {describe_float(20.5, ValueWords::Json), describe_float(20.5, ValueWords::Debug)},
      {describe_float(3.0, ValueWords::Json), describe_float(3.0, ValueWords::Debug)},
      {describe_float(-0.0, ValueWords::Json), describe_float(-0.0, ValueWords::Debug)},
      {describe_float(1.5e-7, ValueWords::Json), describe_float(1.5e-7, ValueWords::Debug)},
      {describe_float(1e21, ValueWords::Json), describe_float(1e21, ValueWords::Debug)},
      {describe_string("a\"b\n", ValueWords::Json), describe_string("a\"b\n", ValueWords::Debug)},
      {describe_string("\x7f\xE2\x80\x8B", ValueWords::Json),
       describe_string("\x7f\xE2\x80\x8B", ValueWords::Debug)},
  };
  // Kept in the same order as cases: the JSON wording first, then the Debug one.
  const std::pair<const char*, const char*> expected[] = {
      {"null", "unit value"},
      {"floating point `20.5`", "floating point `20.5`"},
      {"floating point `3.0`", "floating point `3.0`"},
      {"floating point `-0.0`", "floating point `-0.0`"},
      {"floating point `1.5e-07`", "floating point `0.00000015`"},
      {"floating point `1e+21`", "floating point `1000000000000000000000.0`"},
      {"string \"a\\\"b\\n\"", "string \"a\\\"b\\n\""},
      {"string \"\x7f\xE2\x80\x8B\"", "string \"\\u{7f}\\u{200b}\""},
  };
  // Fails the build if a case is added without its expected pair.
  static_assert(std::size(cases) == std::size(expected));
  for (size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_EQ(cases[k].json_words, expected[k].first) << k;
    EXPECT_EQ(cases[k].debug_words, expected[k].second) << k;
  }
}
