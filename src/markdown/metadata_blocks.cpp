/*
 * Tests the lines of "---" metadata blocks and pairs each possible opening line with the closing
 * line it would take.
 */
#include "markdown/metadata_blocks.h"

#include <algorithm>

namespace vellora::markdown {

bool is_metadata_opener(std::string_view l) {
  return l.starts_with("---") &&
         std::all_of(l.begin() + 3, l.end(), [](char c) { return c == ' ' || c == '\t'; });
}

bool is_metadata_closer(std::string_view l) {
  if (!l.starts_with("---") && !l.starts_with("...")) return false;
  // Closing lines allow only trailing spaces, opening lines tabs too: "---\t" opens but cannot
  // close.
  return std::all_of(l.begin() + 3, l.end(), [](char c) { return c == ' '; });
}

}  // namespace vellora::markdown

namespace vellora::markdown::commonmark {

std::vector<Candidate> metadata_candidates(const Source& src) {
  std::vector<Candidate> out;
  const int n = src.lines();
  int closer = 0;  // the first closing line after the line being looked at, or 0
  for (int i = n; i >= 1; --i) {
    std::string_view l = src.line(i);
    // Walking up from the end keeps closer at the nearest closing line below i, set after this
    // test so no line closes itself; the lines "---", "a: b", "---" give {1, 3}.
    if (l.starts_with("---") && i + 1 <= n && closer > i + 1 && is_metadata_opener(l)) {
      std::string_view next = src.line(i + 1);
      if (!is_blank(next) && !is_metadata_closer(next)) out.push_back({i, closer});
    }
    if (is_metadata_closer(l)) closer = i;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace vellora::markdown::commonmark
