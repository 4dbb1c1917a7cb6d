// Inputs built to make a renderer hang, blow its stack or crash: each must answer.
// The guard only catches a hang (minutes, not a speed goal); the benchmark times them.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/utf8.h"
#include "markdown/markdown.h"

namespace vellora::markdown {
namespace {

// A render that passes this limit counts as a hang. The limit is not a speed target.
constexpr auto kHangGuard = std::chrono::seconds(120);

// Appends whole copies until at least `bytes` are reached, so the result can overrun by up to
// s.size()-1 bytes, which the reserve covers. Example: "::: x\n" is 6 bytes, and 174763 copies
// give 1048578 bytes.
std::string repeat(std::string_view s, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + s.size());
  while (out.size() < bytes) out.append(s);
  return out;
}

// Renders on a worker thread; a render still running after the guard ends the program,
// since a thread cannot be stopped and the test would otherwise never report.
std::string render_guarded(const std::string& input, const char* name) {
  // The state is shared with the detached thread. That thread can still hold the lock after the
  // waiter returns, so the state must outlive this call.
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    std::string out;
  };
  auto state = std::make_shared<State>();
  // input is captured by copy, so the thread never reads the caller's string.
  std::thread([state, input] {
    std::string out = parse_markdown(input);
    std::lock_guard lock(state->mu);
    state->out = std::move(out);
    state->done = true;
    state->cv.notify_all();
  }).detach();
  std::unique_lock lock(state->mu);
  // The predicate covers a render that finished before the wait began and any spurious wakeup.
  if (!state->cv.wait_for(lock, kHangGuard, [&] { return state->done; })) {
    std::fprintf(stderr, "parse_markdown did not answer within the guard: %s\n", name);
    std::fflush(stderr);
    // _Exit ends the process without running destructors, since the running worker cannot be
    // stopped or joined.
    std::_Exit(1);
  }
  return std::move(state->out);
}

// Each input is about 1 MiB of one repeated pattern. Names write line ends as "\n" so each prints
// on one line. The output must be non-empty and valid UTF-8.
TEST(Hostile, LongRunsOfOneDelimiter) {
  const std::size_t mb = 1u << 20;
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"[[", repeat("[[", mb)},
      {"==", repeat("==", mb)},
      {"~", repeat("~", mb)},
      {"^", repeat("^", mb)},
      {":", repeat(":", mb)},
      {"^[", repeat("^[", mb)},
      {"++", repeat("++", mb)},
      {"[[a]", repeat("[[a]", mb)},
      {":a", repeat(":a", mb)},
      {"*[", repeat("*[", mb)},
      {"> [!", repeat("> [!", mb)},
      {"[^", repeat("[^", mb)},
      {"::: \\n", repeat("::: x\n", mb)},
      {"---\\n", repeat("---\na\n", mb)},
      {"`", repeat("`", mb)},
      {"`a", repeat("`a", mb)},
      {"`` a `", repeat("`` a `", mb)},
      {"<!--", repeat("<!--", mb)},
      {"[[`]` ", repeat("[[`]` ", mb)},
      {"~`a b`~", repeat("~`a b`~", mb)},
      {"^[`]`", repeat("^[`]`", mb)},
      {"<a b=\"", repeat("<a b=\"", mb)},
      {"<a b='x'", repeat("<a b='x'", mb)},
      {"\\`", repeat("\\`", mb)},
      {"---\\t\\nx\\n", repeat("---\t\nx\n", mb)},
      {"```\\n", repeat("```\n", mb)},
      {"> ```\\n", repeat("> ```\n", mb)},
      {"| `a` |\\n|-|\\n", repeat("| `a` |\n|-|\n", mb)},
  };
  for (const auto& c : cases) {
    std::string out = render_guarded(c.input, c.name);
    EXPECT_FALSE(out.empty()) << c.name;
    EXPECT_TRUE(base::is_valid_utf8(out)) << c.name;
  }
}

TEST(Hostile, DeepNesting) {
  const std::size_t depth = 10000;
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"quotes on one line", repeat(">", depth) + " deep\n"},
      {"quotes line by line",
       [&] {
         std::string s;
         // Quote depths run 1, 51, 101 … 9951, which makes 200 lines.
         for (std::size_t i = 1; i <= depth; i += 50) s += std::string(i, '>') + " x\n";
         return s;
       }()},
      {"lists on one line", repeat("- ", 2 * depth) + "deep\n"},
      {"lists line by line, 1,000 deep (1 MB)",
       [&] {
         std::string s;
         // There are 1000 lines, each indented two spaces more than the last. The indentation
         // alone comes to 2·(0+…+999) = 999000 bytes.
         for (std::size_t i = 0; i < depth / 10; ++i) s += std::string(2 * i, ' ') + "- x\n";
         return s;
       }()},
      {"emphasis", repeat("*a ", depth) + repeat("b* ", depth)},
      {"links", repeat("[", depth) + "x" + repeat("](u)", depth)},
  };
  for (const auto& c : cases) {
    std::string out = render_guarded(c.input, c.name);
    EXPECT_FALSE(out.empty()) << c.name;
  }
}

// 1000 definitions, each used once. The last one must still be rendered as an abbreviation.
TEST(Hostile, ThousandAbbreviations) {
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += "*[AB" + std::to_string(i) + "]: title " + std::to_string(i) + "\n";
  for (int i = 0; i < 1000; ++i) text += "AB" + std::to_string(i) + " ";
  std::string out = render_guarded(text, "abbreviations");
  EXPECT_NE(out.find("<abbr title=\"title 999\">AB999</abbr>"), std::string::npos);
}

TEST(Hostile, InvalidUtf8AndNul) {
  std::string text;
  for (int i = 0; i < 100000; ++i) {
    // 37 is odd, so i*37%256 runs through all 256 byte values. A NUL follows every seventh byte,
    // 14286 in all.
    text.push_back(static_cast<char>(i * 37 % 256));
    if (i % 7 == 0) text.push_back('\0');
  }
  std::string out = render_guarded(text, "bytes");
  EXPECT_TRUE(base::is_valid_utf8(out));
}

}  // namespace
}  // namespace vellora::markdown
