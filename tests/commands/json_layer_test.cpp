// The reply writer and the argument reader against nlohmann, the reference they
// replaced: every reply and every rejection text must keep its bytes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "commands/args.h"
#include "commands/dispatch.h"
#include "commands/writers.h"

using nlohmann::json;
using vellora::commands::ArgError;
using vellora::commands::Args;
using vellora::commands::to_json_text;
using ordered = nlohmann::ordered_json;

namespace {

// The target bytes: compact output (indent -1), non-ASCII left as UTF-8 (ensure_ascii false), and
// invalid UTF-8 replaced with U+FFFD instead of throwing.
std::string reference(const std::string& s) {
  return json(s).dump(-1, ' ', false, json::error_handler_t::replace);
}

// This line is outside the try, like the other file's reader helper, so only the reader can
// produce a rejection.
std::string rejection(const char* args_json, const std::function<void(const Args&)>& reader) {
  Args args("cmd", std::string_view(args_json));
  try {
    reader(args);
    return "";
  } catch (const ArgError& e) {
    return e.what();
  }
}

}  // namespace

// The fixed cases cover escapes, DEL and multibyte text, and a NUL inside the string. They also
// cover broken UTF-8: a lone bad byte, a sequence cut short mid-string and at the end, an overlong
// form, an encoded surrogate and a code point past U+10FFFF.
TEST(ReplyWriter, StringsEscapeAsTheReferenceDoes) {
  std::vector<std::string> cases = {"",
                                    "plain",
                                    "say \"hi\"\\",
                                    "tab\tnl\ncr\rff\fbs\b",
                                    "\x7f del",
                                    "é ü 日本語 😀",
                                    std::string("nul \0 inside", 12),
                                    "bad \xff byte",
                                    "cut \xE6\x97",
                                    "\xC0\xAF",
                                    "\xED\xA0\x80 surrogate",
                                    "\xF4\x90\x80\x80 past U+10FFFF",
                                    "x\xE2\x82"};
  std::string every;
  // All 256 byte values in one string.
  for (int c = 0; c < 256; ++c) every.push_back(static_cast<char>(c));
  cases.push_back(every);
  // Long runs cross the 16-byte steps with the special byte at every offset.
  for (int at = 0; at < 40; ++at) {
    std::string s(40, 'a');
    // The special byte cycles through quote, backslash, 0x01 and newline as its offset moves from
    // 0 to 39.
    s[at] = "\"\\\x01\n"[at % 4];
    cases.push_back(s);
  }
  // A fixed seed makes the random cases the same on every run. Lengths run from 0 to 63, and about
  // 6 of every 10 bytes are lowercase letters, the rest any byte.
  std::mt19937 rng(5);
  for (int i = 0; i < 2000; ++i) {
    std::string s;
    const int n = static_cast<int>(rng() % 64);
    for (int k = 0; k < n; ++k) {
      const unsigned r = rng() % 10;
      s.push_back(r < 6 ? static_cast<char>('a' + rng() % 26) : static_cast<char>(rng() % 256));
    }
    cases.push_back(s);
  }
  // Documents: long texts with escapes at every offset of the wide steps, dense
  // control bytes (more escape than text) and one far larger than any buffer.
  for (int at = 0; at < 70; ++at) {
    std::string s(300, 'b');
    s[static_cast<size_t>(at)] = "\"\\\x1f\r\n\t"[at % 6];
    // A second newline mirrors the first from the end. At offset 0, both ends of the string hold
    // an escape.
    s[static_cast<size_t>(299 - at)] = '\n';
    cases.push_back(s);
  }
  std::string controls;
  // Bytes 0 to 32 repeat, so 32 of every 33 must be escaped and only the space is not.
  for (int i = 0; i < 20000; ++i) controls.push_back(static_cast<char>(i % 33));
  cases.push_back(controls);
  std::string document;
  while (document.size() < 300000) document += "line \"é\" with \\ a tab\t and 日本語 text\r\n";
  cases.push_back(document);
  // Lengths run from 256 to 3255. Letters make up about 17 in 20 bytes and the rest are below 128,
  // so these cases hold escapes but no invalid UTF-8.
  for (int i = 0; i < 200; ++i) {
    std::string s;
    const int n = 256 + static_cast<int>(rng() % 3000);
    for (int k = 0; k < n; ++k) {
      const unsigned r = rng() % 20;
      s.push_back(r < 17 ? static_cast<char>('a' + rng() % 26) : static_cast<char>(rng() % 128));
    }
    cases.push_back(s);
  }
  // The streamed s prints the failing input.
  for (const auto& s : cases) EXPECT_EQ(to_json_text(s), reference(s)) << s;
  // After other text in the same reply, as the members of a record are written.
  std::string reply = "[1,";
  // The writer appends to a reply already in progress. The "[1," prefix must survive untouched,
  // with the escaped string right after it.
  vellora::base::append_utf8_json_string(reply, document);
  EXPECT_EQ(reply, "[1," + reference(document));
}

// Member names and their order are fixed per record. Absent optionals write null, empty lists
// write [], and the top u64 prints exactly.
TEST(ReplyWriter, RecordsKeepTheirMembersAndOrder) {
  namespace ws = vellora::workspace;
  namespace g = vellora::git;
  std::vector<ws::FileSnapshot> snaps = {
      {"/a \"b\".md", true, 1700000000123ull, std::string("text\n")},
      {"/gone", false, std::nullopt, std::nullopt}};
  EXPECT_EQ(
      to_json_text(snaps),
      R"([{"path":"/a \"b\".md","exists":true,"modifiedMs":1700000000123,"content":"text\n"},)"
      R"({"path":"/gone","exists":false,"modifiedMs":null,"content":null}])");
  ws::KnowledgeGraph graph{{{"/n/a.md", "a", "/n/a.md"}, {"/n/b.md", "b", "/n/b.md"}},
                           {{"/n/a.md", "/n/b.md"}}};
  EXPECT_EQ(to_json_text(graph), R"({"nodes":[{"id":"/n/a.md","name":"a","path":"/n/a.md"},)"
                                 R"({"id":"/n/b.md","name":"b","path":"/n/b.md"}],)"
                                 R"("links":[{"source":"/n/a.md","target":"/n/b.md"}]})");
  EXPECT_EQ(to_json_text(ws::KnowledgeGraph{}), R"({"nodes":[],"links":[]})");
  EXPECT_EQ(to_json_text(std::vector<ws::FileEntry>{{"x", "/d/x", true}}),
            R"([{"name":"x","path":"/d/x","is_dir":true}])");
  EXPECT_EQ(to_json_text(
                std::vector<ws::SearchResult>{{"/p", "p", "a \"hit\"", 18446744073709551615ull}}),
            R"([{"path":"/p","name":"p","snippet":"a \"hit\"","line":18446744073709551615}])");
  EXPECT_EQ(to_json_text(g::GitStatus{"main", {{"a b", "M", true}, {"c", "??", false}}}),
            R"({"currentBranch":"main","files":[{"path":"a b","status":"M","staged":true},)"
            R"({"path":"c","status":"??","staged":false}]})");
  EXPECT_EQ(to_json_text(g::GitStatus{"", {}}), R"({"currentBranch":"","files":[]})");
  EXPECT_EQ(to_json_text(g::BranchList{"main", {"main", "feature"}}),
            R"({"currentBranch":"main","branches":["main","feature"]})");
  EXPECT_EQ(
      to_json_text(g::GitCapabilities{true, true, "system", std::nullopt}),
      R"({"systemGitAvailable":true,"builtInAvailable":true,"activeProvider":"system","fallbackReason":null})");
  EXPECT_EQ(to_json_text(g::GitOperationResult{"builtin", true, std::string("conflict")}),
            R"({"providerUsed":"builtin","autoStashApplied":true,"autoStashPopError":"conflict"})");
  EXPECT_EQ(to_json_text(std::vector<g::CommitInfo>{{"abc", "Ann", "2024-01-02", "fix\nit"}}),
            R"([{"hash":"abc","author":"Ann","date":"2024-01-02","message":"fix\nit"}])");
  // An empty optional and Unit both write null.
  EXPECT_EQ(to_json_text(std::optional<std::string>()), "null");
  EXPECT_EQ(to_json_text(vellora::Unit{}), "null");
}

// Texts the fast reader refuses but the JSON rules allow are read as they were before.
TEST(ArgumentReader, EdgesOfTheJsonTextReadAsBefore) {
  // Numbers are read by their JSON kind. -0 is accepted. 2^64 and anything below -2^63 become
  // floating point, printed with ".0", and -2^63-1 prints as -9223372036854775808.0. -2^63 itself
  // fits a signed integer, so it is an "invalid value". 1E2 counts as floating point. A duplicate
  // key keeps its last value, -2.
  const struct {
    const char* args;
    const char* expected;
  } cases[] = {
      {R"({"k":-0})", ""},
      {R"({"k":18446744073709551616})",
       "invalid type: floating point `18446744073709551616.0`, expected u64"},
      {R"({"k":-9223372036854775809})",
       "invalid type: floating point `-9223372036854775808.0`, expected u64"},
      {R"({"k":-9223372036854775808})",
       "invalid value: integer `-9223372036854775808`, expected u64"},
      {R"({"k":1e400})", "command cmd missing required key k"},
      {R"({"k":1E2})", "invalid type: floating point `100.0`, expected u64"},
      {"\xEF\xBB\xBF{\"k\":3}", ""},
      {R"({"k":1,"k":-2})", "invalid value: integer `-2`, expected u64"},
      {R"({"k":"\udc00"})", "command cmd missing required key k"},
      {R"({"k":"x\u0000y"})", "invalid type: string \"x\\u0000y\", expected u64"},
      {R"({"k":5} trailing)", "command cmd missing required key k"},
      {"", "command cmd missing required key k"},
      {"{\"k\":\"\xff\"}", "command cmd missing required key k"},
  };
  // Cutting after the first ": " removes the "invalid args `k` for command `cmd`" prefix, leaving
  // only the cause.
  for (const auto& c : cases) {
    // Any text that cannot be read whole is treated as having no keys at all, so it reports a
    // missing key. This covers an overflowing 1e400, a lone surrogate escape, trailing text, empty
    // input and a raw 0xff byte. A leading byte-order mark is skipped, and an escaped NUL is kept
    // and shown escaped.
    std::string got = rejection(c.args, [](const Args& a) { a.u64("k"); });
    if (!got.empty()) got = got.substr(got.find(": ") + 2);
    EXPECT_EQ(got, c.expected) << c.args;
  }
  // Nesting deeper than the fast reader's limit still reads.
  std::string deep = R"({"k":"v","x":)" + std::string(5000, '[') + std::string(5000, ']') + "}";
  // Five thousand nested brackets after "k" still leave "k" readable.
  EXPECT_EQ(Args("cmd", std::string_view(deep)).text("k"), "v");
  // The nested array is reported as a sequence.
  EXPECT_EQ(rejection(deep.c_str(), [](const Args& a) { a.text("x"); }),
            "invalid args `x` for command `cmd`: invalid type: sequence, expected a string");
}

// A 1 MiB string has an escape every 997 bytes and ends in multibyte text. It must come back byte
// for byte, and the list keeps both its empty element and its order.
TEST(ArgumentReader, TextsComeBackWhole) {
  std::string big(1 << 20, 'x');
  for (size_t i = 0; i < big.size(); i += 997) big[i] = "\"\\\n\t\x01"[i % 5];
  big += "é日本語";
  const std::string args = json{{"content", big}, {"paths", {"a", "", "ü"}}}.dump();
  Args a("cmd", std::string_view(args));
  EXPECT_EQ(a.text("content"), big);
  EXPECT_EQ(a.text_list("paths"), (std::vector<std::string>{"a", "", "ü"}));
  // A dispatched call answers the same way with the arguments in any member order.
  auto r1 = vellora::commands::dispatch("git_status", R"({"provider":5,"repoPath":"/r"})");
  auto r2 = vellora::commands::dispatch("git_status", R"({"repoPath":"/r","provider":5})");
  EXPECT_EQ(r1.json, r2.json);
}
