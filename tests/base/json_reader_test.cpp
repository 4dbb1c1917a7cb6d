// The strict reader on a small format of its own: a record holding a text, a list of
// records and an optional free value. Messages and positions are what users read.
#include "base/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vellora::base::StrictJsonReader;

namespace {

struct Item {
  std::string id;
};
struct Doc {
  std::string title;
  std::vector<Item> items;
  std::optional<nlohmann::json> extra;
};

// Reads one Item. The field's action runs when its key, or its place in array form, is reached.
Item item(StrictJsonReader& r) {
  Item it;
  // Each field gives its key, whether it is required, and the action that reads its value.
  std::vector<StrictJsonReader::Field> fields{{"id", true, [&] { it.id = r.text_value(); }}};
  r.record("Item", fields);
  return it;
}

// The document, or the error text.
std::string read(std::string_view text) {
  Doc d;
  // The callback gets the reader positioned at the top value. A failure anywhere comes back as the
  // Result's error text.
  auto ok = vellora::base::read_strict_json(text, [&](StrictJsonReader& r) {
    // The field order is also the order of the array form, so ["T",[],{...}] fills title, items
    // and extra in turn.
    std::vector<StrictJsonReader::Field> fields{
        {"title", true, [&] { d.title = r.text_value(); }},
        {"items", true, [&] { r.sequence([&] { d.items.push_back(item(r)); }); }},
        {"extra", false, [&] { d.extra = r.null_or_value(); }}};
    r.record("Doc", fields);
  });
  if (!ok) return "error: " + ok.error();
  std::string out = d.title;
  for (const auto& i : d.items) out += "|" + i.id;
  if (d.extra) out += "|" + d.extra->dump();
  return out;
}

}  // namespace

TEST(StrictJsonReader, RecordsInEitherFormAndUnknownKeysSkipped) {
  // The unknown key "x" is skipped with all its nesting, and the second item is read from its
  // array form ["b"].
  EXPECT_EQ(read(R"({"title":"T","items":[{"id":"a"},["b"]],"x":[[[{"deep":1}]]]})"), "T|a|b");
  // The free value is printed with its object keys in byte order, "a" before "k".
  EXPECT_EQ(read(R"(["T",[],{"k":[1,2.5,"\u00e9"],"a":true}])"),
            "T|{\"a\":true,\"k\":[1,2.5,\"é\"]}");
  EXPECT_EQ(read(R"({"extra":null,"items":[],"title":"\ud83d\ude00"})"), "\xF0\x9F\x98\x80");
  // A repeated key inside the free value keeps its last value, while a repeated record field is an
  // error.
  EXPECT_EQ(read(R"({"title":"T","items":[],"extra":{"k":1,"k":2}})"), "T|{\"k\":2}");
}

TEST(StrictJsonReader, ErrorsWithTheirPlace) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"items":[]})", "error: missing field `title` at line 1 column 12"},
      {"{\"title\":\"T\",\n\"title\":\"U\",\"items\":[]}",
       "error: duplicate field `title` at line 2 column 7"},
      {R"({"title":5,"items":[]})",
       "error: invalid type: integer `5`, expected a string at line 1 column 10"},
      {R"({"title":null,"items":[]})",
       "error: invalid type: unit value, expected a string at line 1 column 13"},
      {R"({"title":"T","items":{}})",
       "error: invalid type: map, expected a sequence at line 1 column 21"},
      {R"({"title":"T","items":[3.50]})",
       "error: invalid type: floating point `3.5`, expected struct Item at line 1 column 26"},
      {R"(["T"])",
       "error: invalid length 1, expected struct Doc with 3 elements at line 1 column 5"},
      {R"({"title":"T","items":[],})", "error: trailing comma at line 1 column 25"},
      {R"({"title":"T","items":[]} x)", "error: trailing characters at line 1 column 26"},
      {R"({"title":"a)", "error: EOF while parsing a string at line 1 column 11"},
      {"", "error: EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(read(text), message) << text;

  std::string deep =
      R"({"title":"T","items":[],"extra":)" + std::string(200, '[') + std::string(200, ']') + "}";
  // Two hundred levels in a value that is read exceed the nesting limit.
  EXPECT_EQ(read(deep).substr(0, 33), "error: recursion limit exceeded a");
  std::string skipped =
      R"({"title":"T","items":[],"other":)" + std::string(5000, '[') + std::string(5000, ']') + "}";
  // Five thousand levels under an unknown key are skipped without hitting the limit.
  EXPECT_EQ(read(skipped), "T");
}
