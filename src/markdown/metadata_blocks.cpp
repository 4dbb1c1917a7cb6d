#include "markdown/metadata_blocks.h"

#include <algorithm>

namespace vellora::markdown {

bool is_metadata_opener(std::string_view l) {
  return l.starts_with("---") &&
         std::all_of(l.begin() + 3, l.end(), [](char c) { return c == ' ' || c == '\t'; });
}

bool is_metadata_closer(std::string_view l) {
  if (!l.starts_with("---") && !l.starts_with("...")) return false;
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
    if (l.starts_with("---") && i + 1 <= n && closer > i + 1 && is_metadata_opener(l)) {
      std::string_view next = src.line(i + 1);
      if (!is_blank(next) && !is_metadata_closer(next)) out.push_back({i, closer});
    }
    if (is_metadata_closer(l)) closer = i;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

struct MetadataGuess::Scan {
  char fence = 0;
  std::size_t fence_len = 0;
  bool paragraph = false, html = false, after_break = false;

  bool block_may_begin() const { return fence == 0 && !html && !paragraph; }

  void step(std::string_view l) {
    std::size_t indent = 0;
    while (indent < l.size() && l[indent] == ' ') ++indent;
    std::string_view rest = l.substr(indent);
    if (fence != 0) {
      std::size_t run = 0;
      while (run < rest.size() && rest[run] == fence) ++run;
      if (indent < 4 && run >= fence_len && is_blank(rest.substr(run))) fence = 0;
      return;
    }
    if (is_blank(l)) {
      paragraph = html = false;
      return;
    }
    if (html) return;
    if (indent >= 4) return;  // code, or a paragraph's continuation: unchanged
    const char c = rest.empty() ? 0 : rest[0];
    if (c == '`' || c == '~') {
      std::size_t run = 0;
      while (run < rest.size() && rest[run] == c) ++run;
      if (run >= 3 && (c == '~' || rest.substr(run).find('`') == std::string_view::npos)) {
        fence = c;
        fence_len = run;
        paragraph = false;
        return;
      }
    }
    if (c == '<') {
      html = true;
      paragraph = false;
      return;
    }
    // Headings, quotes, list items and breaks leave no paragraph for "---" to underline.
    if (c == '#' || c == '>' || c == '-' || c == '*' || c == '+' || c == '_' || c == '=' ||
        (c >= '0' && c <= '9' && rest.find_first_of(".)") < 10)) {
      paragraph = false;
      return;
    }
    paragraph = true;
  }
};

std::vector<LineRange> MetadataGuess::choose(const std::vector<Candidate>& cands,
                                             const std::vector<int>& known,
                                             std::vector<int>& verdicts) const {
  std::vector<LineRange> blocks;
  verdicts.assign(cands.size(), 0);
  Scan scan;
  int line = 1;
  for (std::size_t k = 0; k < cands.size(); ++k) {
    const Candidate& c = cands[k];
    if (!blocks.empty() && c.first <= blocks.back().last) continue;
    for (; line < c.first; ++line) scan.step(src_.line(line));
    bool take = known[k] >= 0 ? known[k] == 1 : (c.first == 1 || scan.block_may_begin());
    verdicts[k] = take ? 1 : -1;
    if (!take) continue;
    blocks.push_back({c.first, c.last});
    scan = Scan();
    scan.after_break = true;
    line = c.last + 1;
  }
  return blocks;
}

// Blanks the lines of each block after its opening one, so that the parser sees an
// ordinary thematic break there; the writer leaves that break out.
std::string blank_blocks(std::string_view text, const Source& src,
                         const std::vector<LineRange>& blocks) {
  std::string out(text);
  for (const LineRange& r : blocks) {
    for (int l = r.first + 1; l <= r.last; ++l) {
      std::size_t b = src.line_start(l);
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(b), src.line(l).size(), ' ');
    }
  }
  return out;
}

// Lines on which the parser saw a thematic break at the top level.
std::unordered_set<int> top_level_breaks(cmark_node* root) {
  std::unordered_set<int> breaks;
  for (cmark_node* c = cmark_node_first_child(root); c; c = cmark_node_next(c))
    if (cmark_node_get_type(c) == CMARK_NODE_THEMATIC_BREAK)
      breaks.insert(cmark_node_get_start_line(c));
  return breaks;
}

}  // namespace vellora::markdown::commonmark
