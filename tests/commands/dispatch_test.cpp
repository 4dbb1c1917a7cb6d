/*
 * Pins the command layer's rejection texts byte for byte, first reader by reader and then through
 * whole calls. Each argument reader runs over a small JSON text, and its thrown ArgError, or ""
 * when it accepts, is compared with the expected text. Whole calls then go through dispatch or
 * dispatch_bytes, and error_text turns their failed Reply back into the plain message. Every
 * rejection has one shape: "invalid args `key` for command `name`: " followed by the cause. The
 * last tests check unknown command names, that every command answers once, and how error replies
 * encode their message.
 */
#include "commands/dispatch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/args.h"

using nlohmann::json;
using vellora::commands::ArgError;
using vellora::commands::Args;
using vellora::commands::dispatch;
using vellora::commands::dispatch_bytes;

namespace {

// A failed reply carries its message as one JSON string, so parsing it back gives the plain text
// that the tables compare against.
std::string error_text(const vellora::commands::Reply& r) {
  EXPECT_FALSE(r.ok) << r.json;
  return json::parse(r.json).get<std::string>();
}

// Runs one reader over `args_json` and answers its rejection text, or "" when it accepts.
template <class F>
std::string read_with(const char* args_json, F reader) {
  // This line is outside the try, so construction must not throw for any row in the tables,
  // including a top-level array or string. Every rejection therefore comes from the reader.
  Args args("cmd", std::string_view(args_json));
  try {
    reader(args);
    return "";
  } catch (const ArgError& e) {
    return e.what();
  }
}

// One table row: the argument text and the exact what() the reader must give.
struct KindCase {
  const char* args;
  const char* expected;  // "" = accepted
};

}  // namespace

// A missing key, a key spelled "K" instead of "k" and a top level that is not an object all give
// the same "missing required key" text. A present value of the wrong kind is named instead: null,
// integer `5`, boolean `true`, sequence or map. The empty string is accepted.
TEST(ArgReaders, Text) {
  const KindCase cases[] = {
      {R"({"k":"abc"})", ""},
      {R"({"k":""})", ""},
      {R"({})", "invalid args `k` for command `cmd`: command cmd missing required key k"},
      {R"({"K":"x"})", "invalid args `k` for command `cmd`: command cmd missing required key k"},
      {R"([1,2])", "invalid args `k` for command `cmd`: command cmd missing required key k"},
      {R"("k")", "invalid args `k` for command `cmd`: command cmd missing required key k"},
      {R"({"k":null})",
       "invalid args `k` for command `cmd`: invalid type: null, expected a string"},
      {R"({"k":5})",
       "invalid args `k` for command `cmd`: invalid type: integer `5`, expected a string"},
      {R"({"k":true})",
       "invalid args `k` for command `cmd`: invalid type: boolean `true`, expected a string"},
      {R"({"k":[]})",
       "invalid args `k` for command `cmd`: invalid type: sequence, expected a string"},
      {R"({"k":{}})", "invalid args `k` for command `cmd`: invalid type: map, expected a string"},
  };
  // The streamed args label a failing row with its input.
  for (const auto& c : cases)
    EXPECT_EQ(read_with(c.args, [](const Args& a) { a.text("k"); }), c.expected) << c.args;
}

// opt_text accepts an absent key, null and a non-object top level such as [], but it still rejects
// a present value of the wrong kind. opt_flag behaves the same way, and neither the string "true"
// nor the integer 1 counts as a boolean.
TEST(ArgReaders, OptionalTextAndFlag) {
  const KindCase text_cases[] = {
      {R"({})", ""},
      {R"({"k":null})", ""},
      {R"({"k":"system"})", ""},
      {R"([])", ""},
      {R"({"k":5})",
       "invalid args `k` for command `cmd`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : text_cases)
    EXPECT_EQ(read_with(c.args, [](const Args& a) { a.opt_text("k"); }), c.expected) << c.args;

  const KindCase flag_cases[] = {
      {R"({})", ""},
      {R"({"k":null})", ""},
      {R"({"k":false})", ""},
      {R"({"k":"true"})",
       "invalid args `k` for command `cmd`: invalid type: string \"true\", expected a boolean"},
      {R"({"k":1})",
       "invalid args `k` for command `cmd`: invalid type: integer `1`, expected a boolean"},
  };
  for (const auto& c : flag_cases)
    EXPECT_EQ(read_with(c.args, [](const Args& a) { a.opt_flag("k"); }), c.expected) << c.args;

  // null reads as an empty optional, not as false.
  EXPECT_FALSE(Args("cmd", std::string_view(R"({"k":null})")).opt_flag("k").has_value());
  EXPECT_EQ(Args("cmd", std::string_view(R"({"k":true})")).opt_flag("k"),
            std::optional<bool>(true));
}

// null is rejected rather than read as an empty list. A bad element is reported by its own kind,
// integer `1`, while the key named stays `k`.
TEST(ArgReaders, TextList) {
  const KindCase cases[] = {
      {R"({"k":[]})", ""},
      {R"({"k":["a","b"]})", ""},
      {R"({})", "invalid args `k` for command `cmd`: command cmd missing required key k"},
      {R"({"k":null})",
       "invalid args `k` for command `cmd`: invalid type: null, expected a sequence"},
      {R"({"k":"a"})",
       "invalid args `k` for command `cmd`: invalid type: string \"a\", expected a sequence"},
      {R"({"k":["a",1]})",
       "invalid args `k` for command `cmd`: invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_with(c.args, [](const Args& a) { a.text_list("k"); }), c.expected) << c.args;
}

// The range runs from 0 to 2^64−1. -1 is the right kind but out of range, so it is an "invalid
// value". Fractions and exponent forms are an "invalid type: floating point", even when they are
// whole: 20.0 and 2e1 both fail, and 2e1 is shown as `20.0`.
TEST(ArgReaders, UnsignedInteger) {
  const KindCase cases[] = {
      {R"({"k":20})", ""},
      {R"({"k":0})", ""},
      {R"({"k":18446744073709551615})", ""},
      {R"({"k":-1})",
       "invalid args `k` for command `cmd`: invalid value: integer `-1`, expected u64"},
      {R"({"k":20.5})",
       "invalid args `k` for command `cmd`: invalid type: floating point `20.5`, expected u64"},
      {R"({"k":20.0})",
       "invalid args `k` for command `cmd`: invalid type: floating point `20.0`, expected u64"},
      {R"({"k":2e1})",
       "invalid args `k` for command `cmd`: invalid type: floating point `20.0`, expected u64"},
      {R"({"k":null})", "invalid args `k` for command `cmd`: invalid type: null, expected u64"},
      {R"({"k":"20"})",
       "invalid args `k` for command `cmd`: invalid type: string \"20\", expected u64"},
      {R"({})", "invalid args `k` for command `cmd`: command cmd missing required key k"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_with(c.args, [](const Args& a) { a.u64("k"); }), c.expected) << c.args;
  // Past u64 the reader sees a floating-point number and names it so.
  EXPECT_NE(read_with(R"({"k":18446744073709551616})", [](const Args& a) { a.u64("k"); })
                .find("invalid type: floating point"),
            std::string::npos);
  // The top value comes back exactly, so it is not read through a double.
  EXPECT_EQ(Args("cmd", std::string_view(R"({"k":18446744073709551615})")).u64("k"),
            18446744073709551615ull);
}

// A bytes payload has no keys at all. Every reader, the optional ones included, throws this one
// text instead of treating the key as absent.
TEST(ArgReaders, BytesPayloadRejectsEveryKeyedKind) {
  Args a = Args::bytes_payload("read_dir");
  const std::string expected =
      "invalid args `path` for command `read_dir`: command read_dir expected a value for key path "
      "but the IPC call used a bytes payload";
  // Holding the readers in one array lets a single loop try all five against the same Args.
  const std::function<void()> readers[] = {
      [&] { a.text("path"); },      [&] { a.opt_text("path"); }, [&] { a.opt_flag("path"); },
      [&] { a.text_list("path"); }, [&] { a.u64("path"); },
  };
  for (const auto& r : readers) {
    try {
      r();
      // This line is reached only if the reader returned instead of throwing.
      ADD_FAILURE() << "accepted a bytes payload";
    } catch (const ArgError& e) {
      EXPECT_EQ(e.what(), expected);
    }
  }
}

// Each command reads its keys in a fixed order, and the first failure ends the call. save_file
// with {"content":5} names `path`, because path is read first. git_checkout with provider 7 and
// autoStash "true" names provider, so provider comes before autoStash. Without provider, autoStash
// is the key named, so provider is optional.
TEST(Dispatch, RejectionTextsAndReadingOrder) {
  const struct {
    const char* name;
    const char* args;
    const char* expected;
  } cases[] = {
      {"read_dir", "{}",
       "invalid args `path` for command `read_dir`: command read_dir missing required key path"},
      {"read_dir", "[1]",
       "invalid args `path` for command `read_dir`: command read_dir missing required key path"},
      {"save_file", R"({"path":"/tmp/x","content":5})",
       "invalid args `content` for command `save_file`: invalid type: integer `5`, expected a "
       "string"},
      // The first failing key in reading order is the one named.
      {"save_file", R"({"content":5})",
       "invalid args `path` for command `save_file`: command save_file missing required key path"},
      {"git_checkout", R"({"repoPath":"/r","branch":"main","provider":7,"autoStash":"true"})",
       "invalid args `provider` for command `git_checkout`: invalid type: integer `7`, expected a "
       "string"},
      {"git_checkout", R"({"repoPath":"/r","branch":"main","autoStash":"true"})",
       "invalid args `autoStash` for command `git_checkout`: invalid type: string \"true\", "
       "expected a boolean"},
      {"git_status", R"({"repoPath":"/r","provider":5})",
       "invalid args `provider` for command `git_status`: invalid type: integer `5`, expected a "
       "string"},
      {"git_commit_history", R"({"repoPath":"/r","limit":-1})",
       "invalid args `limit` for command `git_commit_history`: invalid value: integer `-1`, "
       "expected u64"},
      {"git_commit_history", R"({"repoPath":"/r","limit":20.5})",
       "invalid args `limit` for command `git_commit_history`: invalid type: floating point "
       "`20.5`, expected u64"},
      {"git_commit_history", R"({"repoPath":"/r"})",
       "invalid args `limit` for command `git_commit_history`: command git_commit_history missing "
       "required key limit"},
      {"git_commit", R"({"repoPath":"/r","message":"m","selectedPaths":[1]})",
       "invalid args `selectedPaths` for command `git_commit`: invalid type: integer `1`, expected "
       "a string"},
      {"save_image_asset", R"({"targetDir":"/d","filename":"a.png"})",
       "invalid args `base64Data` for command `save_image_asset`: command save_image_asset missing "
       "required key base64Data"},
      {"rename_path", R"({"newPath":"/b"})",
       "invalid args `oldPath` for command `rename_path`: command rename_path missing required key "
       "oldPath"},
  };
  // error_text also checks that every one of these replies failed.
  for (const auto& c : cases)
    EXPECT_EQ(error_text(dispatch(c.name, c.args)), c.expected) << c.name << " " << c.args;

  // The bytes payload fails at the first key read_dir reads, which is `path`.
  EXPECT_EQ(error_text(dispatch_bytes("read_dir", "\x01\x02")),
            "invalid args `path` for command `read_dir`: command read_dir expected a value for key "
            "path but the IPC call used a bytes payload");
}

// Names must match exactly: a different case, a space on either side, a trailing newline, a
// prefix, the empty name and a plugin-style name all miss. The reply echoes the name as it was
// given.
TEST(Dispatch, UnknownAndNearMissNames) {
  const char* names[] = {"Parse_markdown",     "parse_markdown ", " parse_markdown", "parse", "",
                         "plugin:dialog|open", "PARSE_MARKDOWN",  "git_status\n"};
  for (const char* n : names) {
    EXPECT_FALSE(vellora::commands::is_command(n)) << n;
    EXPECT_EQ(error_text(dispatch(n, "{}")), std::string("Command ") + n + " not found");
  }
  // is_command agrees with the table for every listed name.
  for (auto n : vellora::commands::kCommandNames)
    EXPECT_TRUE(vellora::commands::is_command(n)) << n;
}

// With "{}", commands that need arguments fail while reading them, and the others run their body.
// Either way the reply must be one JSON value.
TEST(Dispatch, EveryCallAnswersOnceEvenWhenTheBodyThrows) {
  // Commands without arguments reach their body; whatever it throws becomes an error reply.
  for (auto n : vellora::commands::kCommandNames) {
    auto r = dispatch(n, "{}");
    EXPECT_NO_THROW(json::parse(r.json)) << n << ": " << r.json;
  }
}

// The message mixes a quote, a backslash, a newline, a tab, the control byte 0x01 and a two-byte
// UTF-8 letter.
TEST(Dispatch, ErrorTextSurvivesJsonRoundTrip) {
  const std::string message = "say \"hi\"\\ back\nline two\ttab \x01 é";
  auto r = vellora::commands::error_reply(message);
  EXPECT_FALSE(r.ok);
  // A raw newline would mean it was not escaped to \n.
  EXPECT_EQ(r.json.find('\n'), std::string::npos) << "replies are one compact JSON value";
  EXPECT_EQ(json::parse(r.json).get<std::string>(), message);
  // Non-ASCII stays UTF-8 rather than \u escapes.
  EXPECT_NE(r.json.find("é"), std::string::npos);
}

// 0xff cannot start a UTF-8 sequence. The reply swaps it for U+FFFD (EF BF BD) and stays parseable
// instead of failing.
TEST(Dispatch, InvalidUtf8InAReplyIsReplacedNotFatal) {
  auto r = vellora::commands::error_reply(std::string("bad \xff byte"));
  EXPECT_EQ(json::parse(r.json).get<std::string>(), "bad \xEF\xBF\xBD byte");
}
