// parse_markdown beside cmark-gfm's own renderer with the same extensions on the same
// text (the baseline), on generated note documents of 1 MB and 8 MB, then the hostile
// inputs. Prints figures; judges nothing.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "baselines.h"
#include "markdown/code_regions.h"
#include "markdown/markdown.h"

namespace {

using Clock = std::chrono::steady_clock;

double once_ms(const std::function<void()>& f) {
  auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Best of `runs` for each, in milliseconds, the two taking turns so that a busy machine
// weighs on both alike.
std::pair<double, double> time_pair_ms(const std::function<void()>& a,
                                       const std::function<void()>& b, int runs) {
  // A running editor renders again and again; the first calls of a fresh process pay
  // for growing its heap (page faults), which would say more about the machine.
  for (int i = 0; i < 2; ++i) once_ms(a), once_ms(b);
  double best_a = 1e300, best_b = 1e300;
  for (int i = 0; i < runs; ++i) {
    best_a = std::min(best_a, once_ms(a));
    best_b = std::min(best_b, once_ms(b));
  }
  return {best_a, best_b};
}

// Kilobytes of a /proc/self/status field.
long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return -1;
}

// Peak memory that one call of `f` adds, in MiB: measured in a child process, whose
// high-water mark is reset first (clear_refs 5) after the heap gave back what it could.
double peak_mib(const std::function<void()>& f) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    malloc_trim(0);
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long before = status_kib("VmRSS");
    f();
    const long peak = status_kib("VmHWM") - before;
    (void)!write(fds[1], &peak, sizeof peak);
    _exit(0);
  }
  close(fds[1]);
  long peak = -1;
  if (pid < 0 || read(fds[0], &peak, sizeof peak) != sizeof peak) peak = -1;
  close(fds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return peak < 0 ? -1 : static_cast<double>(peak) / 1024;
}

// A note of the usual kinds: front matter, headings, prose with emphasis, links,
// wikilinks, emoji and math, lists and task lists, tables, code, quotes, callouts and
// footnotes.
std::string note_document(std::size_t bytes) {
  std::string s = "---\ntitle: Benchmark notes\ntags: [bench, notes]\n---\n\n";
  for (int section = 1; s.size() < bytes; ++section) {
    std::string n = std::to_string(section);
    s += "# Section " + n + " {#section-" + n + "}\n\n";
    s += "Some *prose* with **strong** words, a [link](https://example.com/" + n +
         ") and a [[Note " + n +
         "]] wikilink. It is ok :+1: and fine ;) with $x^2 + y^2$ inline math, "
         "H~2~O, ==marked== text and a footnote[^f" +
         n + "]. \"Quotes\" -- and more...\n";
    s += "A second line of the paragraph continues the thought with `inline code` and ^[an inline "
         "note].\n\n";
    s += "## Tasks\n\n- [x] done item " + n +
         "\n- [ ] open item\n- plain item with *emphasis*\n"
         "  - nested item\n\n1. first\n2. second\n\n";
    s += "| Name | Value | Notes |\n|:-----|------:|:-----:|\n";
    for (int r = 0; r < 4; ++r)
      s += "| row " + std::to_string(r) + " | " + std::to_string(r * 17) + " | ~strike me~ |\n";
    s += "\n```cpp\nint main() { return " + n + "; }\n// [[not a link]] inside code\n```\n\n";
    s += "> [!NOTE]\n> A callout with **bold** text.\n\nAfter the callout.\n\n";
    s += "> A plain quote\n> over two lines.\n\n$$\n\\int_0^1 f(x)\\,dx\n$$\n\n";
    s += "[^f" + n + "]: The footnote text of section " + n + ".\n\n***\n\n";
  }
  return s;
}

std::string repeat(std::string_view s, std::size_t bytes) {
  std::string out;
  out.reserve(bytes + s.size());
  while (out.size() < bytes) out.append(s);
  return out;
}

// The generated notes of 1 MB and 8 MB.
void documents() {
  using vellora::markdown::parse_markdown;
  const std::string one = note_document(1u << 20);
  const std::string eight = note_document(8u << 20);
  const int runs = 5;

  auto [ours1, base1] =
      time_pair_ms([&] { (void)parse_markdown(one); }, [&] { (void)bench::cmark_html(one); }, runs);
  auto [ours8, base8] = time_pair_ms([&] { (void)parse_markdown(eight); },
                                     [&] { (void)bench::cmark_html(eight); }, 3);

  std::printf("document  size      parse_markdown  cmark-gfm baseline  ratio\n");
  std::printf("1 MB      %7zu B  %10.1f ms  %14.1f ms  %5.2fx\n", one.size(), ours1, base1,
              ours1 / base1);
  std::printf("8 MB      %7zu B  %10.1f ms  %14.1f ms  %5.2fx\n", eight.size(), ours8, base8,
              ours8 / base8);
  std::printf("growth 8 MB / 1 MB: parse_markdown %.2fx, baseline %.2fx\n", ours8 / ours1,
              base8 / base1);
  // The code scan that keeps code out of the passes' reach, on its own.
  auto [scan1, base1b] = time_pair_ms([&] { (void)vellora::markdown::find_code(one); },
                                      [&] { (void)bench::cmark_html(one); }, runs);
  std::printf("code scan alone, 1 MB: %.1f ms beside cmark-gfm %.1f ms (%.2fx)\n", scan1, base1b,
              scan1 / base1b);
}

}  // namespace

// With an argument, only the hostile rows whose name holds it.
int main(int argc, char** argv) {
  using vellora::markdown::parse_markdown;
  const std::string_view only = argc > 1 ? argv[1] : "";
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each row as it is measured
  if (only.empty()) documents();
  const std::size_t mb = 1u << 20;
  std::string abbreviations;
  for (int i = 0; i < 1000; ++i)
    abbreviations += "*[AB" + std::to_string(i) + "]: title " + std::to_string(i) + "\n";
  for (int i = 0; i < 1000; ++i) abbreviations += "AB" + std::to_string(i) + " ";
  // Six definitions whose titles are sixteen words of the next, over 2,000 words.
  std::string chain;
  for (char c = 'a'; c < 'g'; ++c) {
    chain += std::string("*[") + c + "]:";
    for (int i = 0; i < 16; ++i) chain += std::string(" ") + static_cast<char>(c + 1);
    chain += "\n";
  }
  for (int i = 0; i < 2000; ++i) chain += "a ";
  std::string bytes;
  for (std::size_t i = 0; bytes.size() < mb; ++i) {
    bytes.push_back(static_cast<char>(i * 37 % 256));
    if (i % 7 == 0) bytes.push_back('\0');
  }
  // The notes: many abbreviation definitions over many words.
  auto abbreviation_note = [](int definitions, int words) {
    std::string s;
    for (int i = 0; i < definitions; ++i)
      s += "*[AB" + std::to_string(i) + "]: title of abbreviation " + std::to_string(i) + "\n";
    for (int i = 0; i < words; ++i)
      s += i % 3 ? "word " : "AB" + std::to_string(i * 7919 % definitions) + " ";
    return s;
  };
  std::string wide_table = "|" + repeat("c|", 20000) + "\n|" + repeat("-|", 20000) + "\n";
  while (wide_table.size() < 234'000) wide_table += "|" + repeat("x|", 20000) + "\n";
  // Front-matter-like blocks under a line that reads as a list item but is a paragraph,
  // whose "---" underlines it: none of them is metadata.
  std::string refuted = wide_table;
  for (int i = 0; i < 6; ++i) refuted += "\n1.5 apples\n---\ntitle: x\n---\n";
  std::string footnotes, callouts, long_line;
  for (int i = 0; i < 50000; ++i) footnotes += "x[^" + std::to_string(i) + "] ";
  footnotes += "\n\n";
  for (int i = 0; i < 50000; ++i) footnotes += "[^" + std::to_string(i) + "]: n\n";
  callouts = repeat("> [!NOTE]\n> x\n\n::: tip\ny\n:::\n", mb);
  // cmark-gfm's own cost grows with the square of such a line: kept short.
  long_line = repeat("word *em* **strong** `c` [l](u) ", 128u << 10) + "\n";
  std::string quote_lines, list_lines;
  for (std::size_t i = 1; i <= 10000; i += 50) quote_lines += std::string(i, '>') + " x\n";
  for (std::size_t i = 0; i < 1000; ++i) list_lines += std::string(2 * i, ' ') + "- x\n";
  const struct {
    const char* name;
    std::string input;
  } hostile[] = {
      {"1 MB of [[", repeat("[[", mb)},
      {"1 MB of ==", repeat("==", mb)},
      {"1 MB of ~", repeat("~", mb)},
      {"1 MB of ^", repeat("^", mb)},
      {"1 MB of :", repeat(":", mb)},
      {"1 MB of ^[", repeat("^[", mb)},
      {"1 MB of [^", repeat("[^", mb)},
      {"1 MB of `", repeat("`", mb)},
      {"1 MB of ::: x lines", repeat("::: x\n", mb)},
      {"1 MB of ---/a lines", repeat("---\na\n", mb)},
      {"1 MB of `a", repeat("`a", mb)},
      {"1 MB of [[`]`", repeat("[[`]` ", mb)},
      {"1 MB of ~`a b`~", repeat("~`a b`~", mb)},
      {"1 MB of <!--", repeat("<!--", mb)},
      {"1 MB of <a b=\"", repeat("<a b=\"", mb)},
      {"1 MB of ``` lines", repeat("```\n", mb)},
      {"1 MB of > ``` lines", repeat("> ```\n", mb)},
      {"10,000 nested quotes, one line", repeat(">", 10000) + " deep\n"},
      {"nested quotes to 10,000, line by line", quote_lines},
      {"10,000 nested lists, one line", repeat("- ", 20000) + "deep\n"},
      {"1,000 nested lists, line by line", list_lines},
      {"1,000 abbreviation definitions", abbreviations},
      {"4 KB of chained abbreviations", chain},
      {"1 MB of invalid UTF-8 and NUL", bytes},
      {"1,000 abbreviations over 10k words", abbreviation_note(1000, 10000)},
      {"10,000 abbreviations over 100k words", abbreviation_note(10000, 100000)},
      {"10,000-column table", wide_table},
      {"the same, 6 refuted metadata blocks", refuted},
      {"4 MB of *a", repeat("*a", 4 * mb)},
      {"4 MB of _a", repeat("_a", 4 * mb)},
      {"1 MB of [a](", repeat("[a](", mb)},
      {"50,000 footnotes", footnotes},
      {"1 MB of callouts and containers", callouts},
      {"one 128 KB line", long_line},
      {"1 MB of [[a]]", repeat("[[a]] ", mb)},
  };
  std::printf(
      "\nhostile input                              size  parse_markdown  cmark-gfm  time  "
      "peak MiB: ours  cmark  ratio\n");
  for (const auto& h : hostile) {
    if (std::string_view(h.name).find(only) == std::string_view::npos) continue;
    auto ours = [&] { (void)parse_markdown(h.input); };
    auto base = [&] { (void)bench::cmark_html(h.input); };
    // A call of a tenth of a second or more is timed once, after one call of each that
    // grows the heap for both alike: turns would say little more.
    double t = once_ms(ours), b = once_ms(base);
    if (t < 100) {
      std::tie(t, b) = time_pair_ms(ours, base, 2);
    } else {
      t = once_ms(ours);
      b = once_ms(base);
    }
    const double m = peak_mib(ours), mb_base = peak_mib(base);
    std::printf("%-38s %9zu B %10.1f ms %7.1f ms %5.1fx %12.1f %6.1f %5.1fx\n", h.name,
                h.input.size(), t, b, t / b, m, mb_base, mb_base > 0 ? m / mb_base : 0.0);
  }
  return 0;
}
