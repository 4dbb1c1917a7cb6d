// The string escaper gives nlohmann's compact bytes for every kind of text, invalid
// UTF-8 included; json_text never throws on invalid UTF-8.
#include "base/json_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace vellora::base;
using nlohmann::json;

namespace {
// nlohmann's compact dump, with UTF-8 output left as is and invalid bytes replaced rather than
// thrown on, is the bytes json_quoted must match.
std::string reference(const std::string& s) {
  return json(s).dump(-1, ' ', false, json::error_handler_t::replace);
}
}  // namespace

TEST(JsonText, StringsAsNlohmannWritesThem) {
  const std::string cases[] = {
      "",
      "plain",
      "q\"b\\s/",
      std::string("\0\x01\x1f\x7f", 4),
      "\b\f\n\r\t",
      "caf\xC3\xA9 \xF0\x9F\x98\x80",
      "bad \xFF byte",
      "cut \xE2\x82",
      std::string(40, 'x') + "\"" + std::string(40, 'y'),
  };
  for (const auto& s : cases) {
    EXPECT_EQ(json_quoted(s), reference(s)) << s;
    std::string out = "[";
    append_json_string(out, s);
    EXPECT_EQ(out, "[" + reference(s));
  }
  // The fixed seed makes the random strings repeat from run to run. About three characters in four
  // are ASCII; the rest may be any byte, invalid UTF-8 included.
  std::mt19937 rng(7);
  for (int n = 0; n < 300; ++n) {
    std::string s(rng() % 70, '\0');
    for (char& c : s) c = static_cast<char>(rng() % 4 ? rng() % 128 : rng() % 256);
    EXPECT_EQ(json_quoted(s), reference(s));
  }
}

TEST(JsonText, ValuesCompactOrIndented) {
  const json v = {{"a", 1}, {"b", "\xFF"}};
  // The invalid byte comes out as the three bytes of the replacement character instead of an
  // exception.
  EXPECT_EQ(json_text(v), "{\"a\":1,\"b\":\"\xEF\xBF\xBD\"}");
  nlohmann::ordered_json o;
  o["z"] = 1;
  o["a"] = json::array({true});
  // ordered_json keeps insertion order, so "z" is written before "a".
  EXPECT_EQ(json_text(o), R"({"z":1,"a":[true]})");
  // With an indent of 2, nested values go one level deeper per container.
  EXPECT_EQ(json_text(o, 2), "{\n  \"z\": 1,\n  \"a\": [\n    true\n  ]\n}");
  EXPECT_EQ(json_text({{"ok", false}}), R"({"ok":false})");
}
