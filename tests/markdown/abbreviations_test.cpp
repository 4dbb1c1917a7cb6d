// The abbreviation replacements, taken all at once, must write what one search of the
// whole text per definition writes: on generated definitions and texts made of the pieces
// where the two could part (words inside words, non-word edges, markup the replacements
// write, templates, repeated and nested abbreviations, the growth limit).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "markdown/abbreviations.h"

namespace vellora::markdown {
namespace {

struct Case {
  std::string text;
  std::vector<std::string> abbrs, titles;
  std::vector<std::size_t> code;
  std::size_t code_growth, limit;

  std::vector<Abbreviation> defs() const {
    std::vector<Abbreviation> out;
    for (std::size_t i = 0; i < abbrs.size(); ++i) out.push_back({abbrs[i], titles[i], code[i]});
    return out;
  }
};

void expect_same(const Case& c, const std::string& name) {
  const std::string fast = apply_abbreviations(c.text, c.defs(), c.code_growth, c.limit);
  const std::string reference =
      apply_abbreviations_one_by_one(c.text, c.defs(), c.code_growth, c.limit);
  ASSERT_EQ(fast, reference) << name << "\ntext: " << c.text;
}

TEST(Abbreviations, AllAtOnceWritesWhatOneByOneWrites) {
  static const char* const kPieces[] = {
      "a", "ab",           "abbr", "title", "CPU", "C",  "x1", "caf\xC3\xA9", "e\xCC\x81",
      "_", "\xE4\xB8\xAD", " ",    " ",     "  ",  ".",  "+",  "++",          "<",
      ">", "\"",           "=",    "$",     "$$",  "$0", "$1", "-",           "\x01",
      "\n"};
  constexpr std::size_t kCount = sizeof kPieces / sizeof *kPieces;
  std::mt19937 rng(38);
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  auto pieces = [&](std::size_t min, std::size_t max, bool lines) {
    std::string s;
    const std::size_t n = min + pick(max - min + 1);
    while (s.size() < n || s.empty()) {
      std::string p = kPieces[pick(lines ? kCount : kCount - 1)];
      s += p;
    }
    return s;
  };
  for (int round = 0; round < 4000; ++round) {
    Case c;
    c.text = pieces(1, 120, true);
    const std::size_t defs = 1 + pick(10);
    for (std::size_t i = 0; i < defs; ++i) {
      // Some repeat an earlier abbreviation, some take a stretch of the text.
      if (i > 0 && pick(5) == 0) {
        c.abbrs.push_back(c.abbrs[pick(i)]);
      } else if (pick(3) == 0) {
        std::size_t b = pick(c.text.size()), len = 1 + pick(8);
        std::string s = c.text.substr(b, len);
        while (!s.empty() && (static_cast<unsigned char>(s[0]) & 0xC0) == 0x80) s.erase(0, 1);
        while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0x80)) s.pop_back();
        if (s.find('\n') != std::string::npos || s.empty()) s = "a";
        c.abbrs.push_back(s);
      } else {
        c.abbrs.push_back(pieces(1, 6, false));
      }
      c.titles.push_back(pick(4) == 0 ? "" : pieces(1, 12, false));
      c.code.push_back(pick(3) == 0 ? pick(4) : 0);
    }
    c.code_growth = pick(4) == 0 ? pick(20) : 0;
    c.limit = pick(3) == 0 ? c.text.size() + pick(400) : std::size_t{1} << 20;
    expect_same(c, "round " + std::to_string(round));
  }
}

TEST(Abbreviations, ManyDefinitionsOverManyWords) {
  Case c{"", {}, {}, {}, 0, std::size_t{1} << 26};
  for (int i = 0; i < 2000; ++i) {
    c.abbrs.push_back("AB" + std::to_string(i));
    c.titles.push_back(i % 97 == 0 ? "title of AB" + std::to_string(i + 1)
                                   : "title " + std::to_string(i));
    c.code.push_back(0);
  }
  // Repeats, a definition that rewrites the markup, one with a non-word end.
  c.abbrs.push_back("AB7");
  c.titles.push_back("again");
  c.abbrs.push_back("title");
  c.titles.push_back("t");
  c.abbrs.push_back("AB9+");
  c.titles.push_back("plus");
  for (std::size_t i = 0; i < 3; ++i) c.code.push_back(1);
  for (int i = 0; i < 20000; ++i)
    c.text += i % 3 ? "word " : "AB" + std::to_string(i * 7919 % 2100) + (i % 5 ? " " : "+x ");
  expect_same(c, "many");
}

// Abbreviations that stand inside each other at every place: too many places for one
// scan, so the rest go one by one.
TEST(Abbreviations, NestedEverywhere) {
  Case c{"", {}, {}, {}, 0, std::size_t{1} << 26};
  std::string a;
  for (int i = 0; i < 150; ++i) a += a.empty() ? "a" : " a";
  for (int i = 150; i > 0; --i) {
    c.abbrs.push_back(a.substr(0, 2 * i - 1));
    c.titles.push_back("n" + std::to_string(i));
    c.code.push_back(0);
  }
  for (int i = 0; i < 8000; ++i) c.text += "a ";
  c.text += "b a";
  expect_same(c, "nested");
}

}  // namespace
}  // namespace vellora::markdown
