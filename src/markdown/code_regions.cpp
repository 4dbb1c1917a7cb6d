#include "markdown/code_regions.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/ascii.h"
#include "markdown/metadata_blocks.h"

namespace vellora::markdown {
namespace {

constexpr int kTabStop = 4;
constexpr int kCodeIndent = 4;

using base::ascii_lower;
using base::is_ascii_alnum;
using base::is_ascii_digit;
using base::is_ascii_letter;
using base::is_ascii_punct;
using base::is_blank;
using base::is_space_or_tab;

// Case-insensitive: does `s` begin with the lower-case ASCII `word` at `pos`?
bool starts_with_word(std::string_view s, std::size_t pos, std::string_view word) {
  if (s.size() - std::min(pos, s.size()) < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (ascii_lower(s[pos + i]) != word[i]) return false;
  return true;
}

bool contains_ci(std::string_view s, std::string_view word) {
  for (std::size_t i = 0; i + word.size() <= s.size(); ++i)
    if (starts_with_word(s, i, word)) return true;
  return false;
}

// ---------------------------------------------------------------------------------------
// Inline: code spans in one paragraph, heading or table cell. Backslash escapes, raw HTML
// and autolinks begin before a backtick can and hide the backticks inside them.

// The next occurrence of a fixed text, remembered: tries that start at growing positions
// and fail (an unclosed comment, a quote never closed) cost one search in all.
class Finder {
 public:
  explicit Finder(std::string_view needle) : needle_(needle) {}
  std::size_t find(std::string_view s, std::size_t from) {
    if (from >= from_ && (found_ == std::string_view::npos || found_ >= from)) return found_;
    from_ = from;
    found_ = s.find(needle_, from);
    return found_;
  }

 private:
  std::string_view needle_;
  std::size_t from_ = std::string_view::npos;
  std::size_t found_ = 0;
};

// Where a run of each length of backticks was last seen, kept across the scanners of one
// text so that each paragraph does not clear a table of its own.
struct BacktickMemo {
  static constexpr std::size_t kMaxBackticks = 1000;
  std::vector<std::pair<uint32_t, std::size_t>> seen =
      std::vector<std::pair<uint32_t, std::size_t>>(kMaxBackticks + 1);
  uint32_t scan = 0;  // entries of other scans count as never seen
};

class InlineScanner {
 public:
  // `memo` is needed by scan() only.
  explicit InlineScanner(std::string_view s, BacktickMemo* memo = nullptr) : s_(s), memo_(memo) {
    if (memo_) ++memo_->scan;
  }

  // Calls `span(begin, end)` for each code span, backticks included, in order.
  template <class F>
  void scan(F&& span) {
    if (s_.find('`') == std::string_view::npos) return;
    static constexpr auto kSpecial = [] {
      std::array<bool, 256> t{};
      t['\\'] = t['`'] = t['<'] = true;
      return t;
    }();
    std::size_t pos = 0, n = s_.size();
    while (pos < n) {
      char c = s_[pos];
      if (!kSpecial[static_cast<unsigned char>(c)]) {
        ++pos;
        continue;
      }
      if (c == '\\') {
        pos += pos + 1 < n && is_ascii_punct(s_[pos + 1]) ? 2 : 1;
      } else if (c == '`') {
        std::size_t len = 0;
        while (pos + len < n && s_[pos + len] == '`') ++len;
        std::size_t close = closer(pos + len, len);
        if (close == std::string_view::npos) {
          pos += len;
        } else {
          span(pos, close + len);
          pos = close + len;
        }
      } else {
        std::size_t end = html_or_autolink(pos);
        pos = end == 0 ? pos + 1 : end;
      }
    }
  }

  // Start of the run of exactly `len` backticks that closes a span opened before `from`,
  // or npos. The renderer remembers, for each length, where it last saw such a run, and
  // once it has read to the end it trusts that memory: a closer after a remembered run
  // that lies behind is then not looked for. The same memory here gives the same spans.
  std::size_t closer(std::size_t from, std::size_t len) {
    if (len > BacktickMemo::kMaxBackticks) return std::string_view::npos;
    if (scanned_to_end_ && seen(len) <= from) return std::string_view::npos;
    std::size_t p = from, n = s_.size();
    for (;;) {
      while (p < n && s_[p] != '`') ++p;
      if (p >= n) break;
      std::size_t b = p;
      while (p < n && s_[p] == '`') ++p;
      if (p - b <= BacktickMemo::kMaxBackticks) memo_->seen[p - b] = {memo_->scan, b};
      if (p - b == len) return b;
    }
    scanned_to_end_ = true;
    return std::string_view::npos;
  }

  bool space_at(std::size_t p) const {
    return p < s_.size() && (s_[p] == ' ' || s_[p] == '\t' || s_[p] == '\n' || s_[p] == '\r' ||
                             s_[p] == '\f' || s_[p] == '\v');
  }

  // End of the open or closing tag that begins at `p` (a "<"), or 0.
  std::size_t tag_end(std::size_t p) {
    std::size_t n = s_.size(), q = p + 1;
    if (q < n && is_ascii_letter(s_[q])) return open_tag(q);
    if (q >= n || s_[q] != '/') return 0;
    q += 1;
    if (q >= n || !is_ascii_letter(s_[q])) return 0;
    while (q < n && (is_ascii_alnum(s_[q]) || s_[q] == '-')) ++q;
    while (space_at(q)) ++q;
    return q < n && s_[q] == '>' ? q + 1 : 0;
  }

 private:
  // End of the raw HTML or autolink that begins at `p` (a "<"), or 0.
  std::size_t html_or_autolink(std::size_t p) {
    if (std::size_t e = autolink(p)) return e;
    if (std::size_t e = tag_end(p)) return e;
    std::size_t n = s_.size(), q = p + 1;
    if (q >= n) return 0;
    if (s_[q] == '?') {
      std::size_t e = pi_end_.find(s_, q + 1);
      return e == std::string_view::npos ? 0 : e + 2;
    }
    if (s_[q] != '!') return 0;
    if (s_.substr(q, 3) == "!--") {
      std::size_t b = q + 3;
      if (s_.substr(b, 1) == ">" || s_.substr(b, 2) == "->") return 0;
      std::size_t e = dashes_.find(s_, b);
      return e != std::string_view::npos && e + 2 < n && s_[e + 2] == '>' ? e + 3 : 0;
    }
    if (s_.substr(q, 8) == "![CDATA[") {
      std::size_t e = cdata_end_.find(s_, q + 8);
      return e == std::string_view::npos ? 0 : e + 3;
    }
    if (q + 1 < n && is_ascii_letter(s_[q + 1])) {
      std::size_t e = gt_.find(s_, q + 1);
      return e == std::string_view::npos ? 0 : e + 1;
    }
    return 0;
  }

  std::size_t autolink(std::size_t p) {
    std::size_t n = s_.size(), q = p + 1;
    // <scheme:rest>
    if (q < n && is_ascii_letter(s_[q])) {
      std::size_t e = q + 1;
      while (e < n && e - q < 33 &&
             (is_ascii_alnum(s_[e]) || s_[e] == '+' || s_[e] == '.' || s_[e] == '-'))
        ++e;
      if (e < n && s_[e] == ':' && e - q >= 2 && e - q <= 32) {
        ++e;
        while (e<n&& static_cast<unsigned char>(s_[e])> 0x20 && s_[e] != '<' && s_[e] != '>') ++e;
        if (e < n && s_[e] == '>') return e + 1;
      }
    }
    // <local@domain>
    static constexpr std::string_view kLocal = ".!#$%&'*+/=?^_`{|}~-";
    std::size_t e = q;
    while (e < n && (is_ascii_alnum(s_[e]) || kLocal.find(s_[e]) != std::string_view::npos)) ++e;
    if (e == q || e >= n || s_[e] != '@') return 0;
    ++e;
    for (bool first = true;; first = false) {
      if (!first) {
        if (e >= n || s_[e] != '.') break;
        ++e;
      }
      std::size_t b = e;
      while (e < n && e - b < 63 && (is_ascii_alnum(s_[e]) || s_[e] == '-')) ++e;
      if (e == b || s_[b] == '-' || s_[e - 1] == '-') return 0;
    }
    return e < n && s_[e] == '>' ? e + 1 : 0;
  }

  // An open tag from its name at `q`: attributes, then ">" or "/>".
  std::size_t open_tag(std::size_t q) {
    std::size_t n = s_.size();
    while (q < n && (is_ascii_alnum(s_[q]) || s_[q] == '-')) ++q;
    for (;;) {
      std::size_t w = q;
      while (space_at(w)) ++w;
      if (w < n && s_[w] == '>') return w + 1;
      if (w + 1 < n && s_[w] == '/' && s_[w + 1] == '>') return w + 2;
      if (w == q || w >= n) return 0;
      char c = s_[w];
      if (!(is_ascii_letter(c) || c == '_' || c == ':')) return 0;
      q = w + 1;
      while (q < n && (is_ascii_alnum(s_[q]) || s_[q] == '_' || s_[q] == '.' || s_[q] == ':' ||
                       s_[q] == '-'))
        ++q;
      std::size_t v = q;
      while (space_at(v)) ++v;
      if (v >= n || s_[v] != '=') continue;
      ++v;
      while (space_at(v)) ++v;
      if (v >= n) return 0;
      if (s_[v] == '"' || s_[v] == '\'') {
        std::size_t e = (s_[v] == '"' ? dquote_ : squote_).find(s_, v + 1);
        if (e == std::string_view::npos) return 0;
        q = e + 1;
      } else {
        std::size_t b = v;
        static constexpr std::string_view kStop = "\"'=<>`";
        while (v < n && !space_at(v) && kStop.find(s_[v]) == std::string_view::npos) ++v;
        if (v == b) return 0;
        q = v;
      }
    }
  }

  std::size_t seen(std::size_t len) const {
    const auto& [scan, pos] = memo_->seen[len];
    return scan == memo_->scan ? pos : 0;
  }

  std::string_view s_;
  BacktickMemo* memo_;
  bool scanned_to_end_ = false;
  Finder pi_end_{"?>"}, dashes_{"--"}, cdata_end_{"]]>"}, gt_{">"}, dquote_{"\""}, squote_{"'"};
};

// ---------------------------------------------------------------------------------------
// Blocks

enum class Kind : uint8_t {
  kQuote,
  kItem,
  kFootnote,
  kParagraph,
  kHeading,
  kTable,
  kFence,
  kIndented,
  kHtml
};

bool is_container(Kind k) {
  return k == Kind::kQuote || k == Kind::kItem || k == Kind::kFootnote;
}

struct Block {
  Kind kind;
  int content_indent = 0;  // item: columns from the containers' edge to its content
  bool has_child = false;
  char fence_char = 0;
  std::size_t fence_len = 0;
  int fence_indent = 0;
  bool fence_closed = false;
  int html_type = 0;
  std::size_t columns = 0;  // table
  uint32_t element = 0;
};

// Text of one paragraph line: bytes of the document.
struct Segment {
  std::size_t begin, end;
};

constexpr std::string_view kBlockTags[] = {
    "address",  "article",  "aside",    "base",       "basefont", "blockquote", "body",   "caption",
    "center",   "col",      "colgroup", "dd",         "details",  "dialog",     "dir",    "div",
    "dl",       "dt",       "fieldset", "figcaption", "figure",   "footer",     "form",   "frame",
    "frameset", "h1",       "h2",       "h3",         "h4",       "h5",         "h6",     "head",
    "header",   "hr",       "html",     "iframe",     "legend",   "li",         "link",   "main",
    "menu",     "menuitem", "nav",      "noframes",   "ol",       "optgroup",   "option", "p",
    "param",    "section",  "source",   "summary",    "table",    "tbody",      "td",     "tfoot",
    "th",       "thead",    "title",    "tr",         "track",    "ul"};

class BlockScanner {
 public:
  explicit BlockScanner(std::string_view text) : text_(text) {}

  CodeMap run() {
    split_lines();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      // A metadata block on the first line, whatever follows.
      if (i == 0) {
        if (std::size_t close = metadata_end(0)) {
          i = close;
          continue;
        }
      }
      i = process_line(i);
    }
    close_from(0);
    return std::move(map_);
  }

 private:
  struct Line {
    std::size_t begin, end, next;  // text, line ending excluded; start of the next line
  };

  void split_lines() {
    std::size_t p = 0, n = text_.size();
    while (p < n) {
      std::size_t e = p;
      while (e < n && text_[e] != '\n' && text_[e] != '\r') ++e;
      std::size_t next = e;
      if (next < n) next += text_[next] == '\r' && next + 1 < n && text_[next + 1] == '\n' ? 2 : 1;
      lines_.push_back({p, e, next});
      p = next;
    }
  }

  std::string_view line_text(std::size_t i) const {
    return text_.substr(lines_[i].begin, lines_[i].end - lines_[i].begin);
  }

  // The closing line of a metadata block opened by line i, or 0.
  std::size_t metadata_end(std::size_t i) {
    if (i + 1 >= lines_.size() || !is_metadata_opener(line_text(i))) return 0;
    std::string_view next = line_text(i + 1);
    if (is_blank(next) || is_metadata_closer(next)) return 0;
    if (next_closer_.empty()) {
      // Found once for all lines: openers without a closer after them stay cheap.
      next_closer_.assign(lines_.size() + 1, 0);
      for (std::size_t j = lines_.size(); j-- > 0;)
        next_closer_[j] = is_metadata_closer(line_text(j)) ? j : next_closer_[j + 1];
    }
    return i + 2 < lines_.size() ? next_closer_[i + 2] : 0;
  }

  // --- the position in the current line, in bytes and in columns (tabs to stops of 4)

  char peek(std::size_t o) const { return o < line_.size() ? line_[o] : '\n'; }

  // Once per stretch of white space: a deep list would otherwise rescan it at every level.
  void find_first_nonspace() {
    if (first_nonspace_ > offset_) {
      indent_ = first_nonspace_column_ - column_;
      return;
    }
    first_nonspace_ = offset_;
    first_nonspace_column_ = column_;
    int to_tab = kTabStop - column_ % kTabStop;
    while (first_nonspace_ < line_.size()) {
      char c = line_[first_nonspace_];
      if (c == ' ') {
        ++first_nonspace_;
        ++first_nonspace_column_;
        if (--to_tab == 0) to_tab = kTabStop;
      } else if (c == '\t') {
        ++first_nonspace_;
        first_nonspace_column_ += to_tab;
        to_tab = kTabStop;
      } else {
        break;
      }
    }
    indent_ = first_nonspace_column_ - column_;
    blank_ = first_nonspace_ >= line_.size();
  }

  void advance(std::size_t count, bool columns) {
    while (count > 0 && offset_ < line_.size()) {
      if (line_[offset_] == '\t') {
        int to_tab = kTabStop - column_ % kTabStop;
        if (columns) {
          partial_tab_ = static_cast<std::size_t>(to_tab) > count;
          std::size_t step = std::min(count, static_cast<std::size_t>(to_tab));
          column_ += static_cast<int>(step);
          offset_ += partial_tab_ ? 0 : 1;
          count -= step;
        } else {
          partial_tab_ = false;
          column_ += to_tab;
          offset_ += 1;
          count -= 1;
        }
      } else {
        partial_tab_ = false;
        ++offset_;
        ++column_;
        --count;
      }
    }
  }

  // --- block starts, each read at first_nonspace_

  std::size_t run_of(std::size_t o, char c) const {
    std::size_t e = o;
    while (e < line_.size() && line_[e] == c) ++e;
    return e - o;
  }

  // A scan that failed at some byte fails from every later start before it too: "- - - x"
  // is read once, not once for each of its list items.
  bool thematic_break(std::size_t o) {
    char c = peek(o);
    if (c != '*' && c != '-' && c != '_') return false;
    if (o < break_kill_pos_) return false;
    int count = 0;
    for (std::size_t i = o; i < line_.size(); ++i) {
      if (line_[i] == c) {
        ++count;
      } else if (!is_space_or_tab(line_[i])) {
        break_kill_pos_ = i;
        return false;
      }
    }
    return count >= 3;
  }

  // Length of "#"s and the white space after them, or 0.
  std::size_t atx_heading(std::size_t o) const {
    std::size_t hashes = run_of(o, '#');
    if (hashes < 1 || hashes > 6) return 0;
    std::size_t e = o + hashes;
    if (e < line_.size() && !is_space_or_tab(line_[e])) return 0;
    while (e < line_.size() && is_space_or_tab(line_[e])) ++e;
    return e - o;
  }

  std::size_t open_fence(std::size_t o) const {
    char c = peek(o);
    if (c != '`' && c != '~') return 0;
    std::size_t len = run_of(o, c);
    if (len < 3) return 0;
    if (c == '`' && line_.find('`', o + len) != std::string_view::npos) return 0;
    return len;
  }

  bool close_fence(std::size_t o, const Block& b) const {
    if (peek(o) != b.fence_char) return false;
    std::size_t len = run_of(o, b.fence_char);
    return len >= 3 && len >= b.fence_len && is_blank(line_.substr(o + len));
  }

  int setext_underline(std::size_t o) const {
    char c = peek(o);
    if (c != '=' && c != '-') return 0;
    std::size_t len = run_of(o, c);
    return is_blank(line_.substr(o + len)) ? (c == '=' ? 1 : 2) : 0;
  }

  // The HTML block kind (1 to 7) that line_ starts at o, or 0.
  int html_start(std::size_t o, bool in_paragraph) const {
    if (peek(o) != '<') return 0;
    std::string_view l = line_;
    std::size_t q = o + 1;
    auto ends_tag = [&](std::size_t p) {
      return p >= l.size() || is_space_or_tab(l[p]) || l[p] == '>';
    };
    for (std::string_view w : {"script", "pre", "style"})
      if (starts_with_word(l, q, w) && ends_tag(q + w.size())) return 1;
    if (l.substr(q, 3) == "!--") return 2;
    if (l.substr(q, 1) == "?") return 3;
    if (q + 1 < l.size() && l[q] == '!' && l[q + 1] >= 'A' && l[q + 1] <= 'Z') return 4;
    if (l.substr(q, 8) == "![CDATA[") return 5;
    std::size_t name = q + (l.substr(q, 1) == "/" ? 1 : 0);
    std::size_t e = name;
    while (e < l.size() && is_ascii_alnum(l[e])) ++e;
    if (e > name) {
      std::string tag;
      for (std::size_t i = name; i < e; ++i) tag.push_back(ascii_lower(l[i]));
      bool block_tag =
          std::find(std::begin(kBlockTags), std::end(kBlockTags), tag) != std::end(kBlockTags);
      if (block_tag && (ends_tag(e) || l.substr(e, 2) == "/>")) return 6;
    }
    if (in_paragraph) return 0;
    // Kind 7: one whole open or closing tag, then only white space.
    std::size_t end = InlineScanner(l).tag_end(o);
    return end != 0 && is_blank(l.substr(end)) ? 7 : 0;
  }

  bool html_end(int type, std::size_t o) const {
    std::string_view l = line_.substr(std::min(o, line_.size()));
    switch (type) {
      case 1:
        return contains_ci(l, "</script>") || contains_ci(l, "</pre>") ||
               contains_ci(l, "</style>");
      case 2:
        return l.find("-->") != std::string_view::npos;
      case 3:
        return l.find("?>") != std::string_view::npos;
      case 4:
        return l.find('>') != std::string_view::npos;
      case 5:
        return l.find("]]>") != std::string_view::npos;
      default:
        return false;
    }
  }

  // Length of a list marker at o, or 0.
  std::size_t list_marker(std::size_t o, bool interrupts_paragraph) const {
    char c = peek(o);
    std::size_t p = o;
    if (c == '*' || c == '-' || c == '+') {
      ++p;  // a thematic break was tried first
    } else if (is_ascii_digit(c)) {
      int digits = 0;
      long start = 0;
      while (digits < 9 && is_ascii_digit(peek(p)))
        start = start * 10 + (peek(p++) - '0'), ++digits;
      if (interrupts_paragraph && start != 1) return 0;
      if (peek(p) != '.' && peek(p) != ')') return 0;
      ++p;
    } else {
      return 0;
    }
    char after = peek(p);
    if (!(after == ' ' || after == '\t' || after == '\n')) return 0;
    if (interrupts_paragraph && is_blank(line_.substr(std::min(p, line_.size())))) return 0;
    return p - o;
  }

  // "[^label]:" and the white space after it, or 0.
  std::size_t footnote_definition(std::size_t o) const {
    if (line_.substr(o, 2) != "[^") return 0;
    std::size_t e = o + 2;
    while (e < line_.size() && line_[e] != ']' && line_[e] != ' ' && line_[e] != '\t') ++e;
    if (e == o + 2 || line_.substr(e, 2) != "]:") return 0;
    e += 2;
    while (e < line_.size() && is_space_or_tab(line_[e])) ++e;
    return e - o;
  }

  // --- the stack of open blocks

  Block* tip() { return stack_.empty() ? nullptr : &stack_.back(); }

  void push(Block b) {
    if (!stack_.empty()) stack_.back().has_child = true;
    stack_.push_back(b);
  }

  // Adds a block under the deepest open one that may hold it, closing the others.
  void add(Block b, std::size_t matched) {
    close_from(matched);
    while (!stack_.empty() && !is_container(stack_.back().kind)) close_from(stack_.size() - 1);
    push(b);
  }

  void close_from(std::size_t depth) {
    while (stack_.size() > depth) {
      finish(stack_.back());
      stack_.pop_back();
    }
  }

  uint32_t new_element(CodeKind kind) {
    map_.elements.push_back({kind, {}});
    return static_cast<uint32_t>(map_.elements.size() - 1);
  }

  void add_piece(std::size_t b, std::size_t e, uint32_t element) {
    map_.pieces.push_back({b, e, element});
  }

  void finish(Block& b) {
    switch (b.kind) {
      case Kind::kParagraph:
      case Kind::kHeading:
        scan_segments();
        break;
      case Kind::kIndented:
        // Blank lines at its end are not part of it.
        while (!map_.pieces.empty() && map_.pieces.back().element == b.element &&
               is_blank(text_.substr(map_.pieces.back().begin,
                                     map_.pieces.back().end - map_.pieces.back().begin)))
          map_.pieces.pop_back();
        break;
      case Kind::kFence:
        if (!b.fence_closed) {
          std::string closer = "\n";
          for (const Block& c : stack_) {
            if (&c == &b) break;
            if (c.kind == Kind::kQuote) closer += "> ";
            if (c.kind == Kind::kItem || c.kind == Kind::kFootnote)
              closer.append(static_cast<std::size_t>(c.content_indent), ' ');
          }
          closer.append(b.fence_len, b.fence_char);
          map_.elements[b.element].closer = std::move(closer);
        }
        break;
      default:
        break;
    }
  }

  // Code spans of the open paragraph or heading, whose lines are joined by line feeds.
  void scan_segments() {
    if (segments_.empty()) return;
    bool any = false;
    for (const Segment& s : segments_)
      any = any || std::memchr(text_.data() + s.begin, '`', s.end - s.begin);
    if (!any) {
      segments_.clear();
      return;
    }
    std::string joined;
    std::vector<std::size_t> at;  // where each segment starts in `joined`
    for (const Segment& s : segments_) {
      if (!joined.empty() || !at.empty()) joined.push_back('\n');
      at.push_back(joined.size());
      joined.append(text_.substr(s.begin, s.end - s.begin));
    }
    InlineScanner scanner(joined, &memo_);
    std::size_t k = 0;
    scanner.scan([&](std::size_t b, std::size_t e) {
      uint32_t element = new_element(CodeKind::kSpan);
      while (k + 1 < at.size() && at[k + 1] <= b) ++k;
      for (std::size_t i = k; i < at.size() && at[i] < e; ++i) {
        std::size_t sb = std::max(b, at[i]),
                    se = std::min(e, at[i] + (segments_[i].end - segments_[i].begin));
        if (se > sb)
          add_piece(segments_[i].begin + (sb - at[i]), segments_[i].begin + (se - at[i]), element);
      }
    });
    segments_.clear();
  }

  // Code spans of one table row, cell by cell: a "|" ends a cell even inside backticks,
  // and cells past the header's count are dropped.
  void scan_row(std::size_t b, std::size_t e, std::size_t columns) {
    std::string_view row = text_.substr(b, e - b);
    if (row.find('`') == std::string_view::npos) return;
    for_each_cell(row, columns, [&](std::size_t cb, std::size_t ce) {
      segments_.push_back({b + cb, b + ce});
      scan_segments();
    });
  }

  // Calls `cell(begin, end)` for the first `limit` cells of a row as the table reads it:
  // a first "|" is optional, a last one ends the last cell, and white space before a
  // first "|" is a cell of its own. Answers the number of cells.
  template <class F>
  static std::size_t for_each_cell(std::string_view row, std::size_t limit, F&& cell) {
    auto spaces = [&](std::size_t p) {
      while (p < row.size() && is_space_or_tab(row[p])) ++p;
      return p;
    };
    std::size_t cells = 0, p = row.starts_with('|') ? spaces(1) : 0;
    while (p < row.size()) {
      std::size_t c = p;
      while (c < row.size() && row[c] != '|')
        c += row[c] == '\\' && c + 1 < row.size() && row[c + 1] == '|' ? 2 : 1;
      c = std::min(c, row.size());
      if (cells++ < limit) cell(p, c);
      if (c >= row.size()) break;
      p = spaces(c + 1);
    }
    return cells;
  }

  static std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && is_space_or_tab(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space_or_tab(s.back())) s.remove_suffix(1);
    return s;
  }

  // Cells of a delimiter row such as "|:--|--:|", or 0 when it is none.
  static std::size_t delimiter_cells(std::string_view row) {
    row = trim_spaces(row);
    bool piped = false;
    if (row.starts_with('|')) row.remove_prefix(1), piped = true;
    if (row.ends_with('|')) row.remove_suffix(1), piped = true;
    std::size_t cells = 0;
    for (;;) {
      std::size_t bar = row.find('|');
      std::string_view cell = trim_spaces(row.substr(0, bar));
      if (cell.starts_with(':')) cell.remove_prefix(1);
      if (cell.ends_with(':')) cell.remove_suffix(1);
      if (cell.empty() || cell.find_first_not_of('-') != std::string_view::npos) return 0;
      ++cells;
      if (bar == std::string_view::npos) break;
      piped = true;
      row.remove_prefix(bar + 1);
    }
    return cells > 1 || piped ? cells : 0;
  }

  // --- one line

  // Returns the index of the last line it used.
  std::size_t process_line(std::size_t li) {
    const Line& L = lines_[li];
    line_ = line_text(li);
    base_ = L.begin;
    offset_ = 0;
    column_ = 0;
    first_nonspace_ = 0;
    first_nonspace_column_ = 0;
    break_kill_pos_ = 0;
    partial_tab_ = false;

    // 1. Which open blocks does the line continue?
    std::size_t matched = 0;
    bool all_matched = true;
    for (; matched < stack_.size(); ++matched) {
      Block& b = stack_[matched];
      find_first_nonspace();
      bool ok = false;
      switch (b.kind) {
        case Kind::kQuote:
          if (indent_ <= 3 && peek(first_nonspace_) == '>') {
            advance(static_cast<std::size_t>(indent_) + 1, true);
            if (is_space_or_tab(peek(offset_))) advance(1, true);
            ok = true;
          }
          break;
        case Kind::kItem:
        case Kind::kFootnote:
          if (indent_ >= b.content_indent) {
            advance(static_cast<std::size_t>(b.content_indent), true);
            ok = true;
          } else if (b.kind == Kind::kItem && blank_ && b.has_child) {
            advance(first_nonspace_ - offset_, false);
            ok = true;
          } else if (b.kind == Kind::kFootnote && line_.empty()) {
            ok = true;  // only a line with nothing on it at all, whatever the containers
          }
          break;
        case Kind::kFence:
          if (indent_ <= 3 && close_fence(first_nonspace_, b)) {
            add_piece(base_ + offset_, base_ + line_.size(), b.element);
            b.fence_closed = true;
            close_from(matched);
            return li;
          }
          leaf_start_ = offset_;
          for (int i = b.fence_indent; i > 0 && is_space_or_tab(peek(offset_)); --i)
            advance(1, true);
          ok = true;
          break;
        case Kind::kIndented:
          leaf_start_ = offset_;
          if (indent_ >= kCodeIndent) {
            advance(kCodeIndent, true);
            ok = true;
          } else if (blank_) {
            advance(first_nonspace_ - offset_, false);
            ok = true;
          }
          break;
        case Kind::kHtml:
          ok = !(blank_ && (b.html_type == 6 || b.html_type == 7));
          break;
        case Kind::kParagraph:
        case Kind::kTable:
          ok = !blank_;
          break;
        case Kind::kHeading:
          ok = false;
          break;
      }
      if (!ok) {
        all_matched = false;
        break;
      }
    }
    std::size_t depth = matched;  // blocks [0, depth) stay; new ones go after them

    // 2. Does it open new blocks?
    Kind tip_kind = stack_.empty() ? Kind::kQuote : stack_.back().kind;
    bool maybe_lazy = !stack_.empty() && tip_kind == Kind::kParagraph;
    auto container_kind = [&]() -> int {
      return depth == 0 ? -1 : static_cast<int>(stack_[depth - 1].kind);
    };
    bool opened = false;
    for (;;) {
      int ck = container_kind();
      if (ck == static_cast<int>(Kind::kFence) || ck == static_cast<int>(Kind::kIndented) ||
          ck == static_cast<int>(Kind::kHtml))
        break;
      bool in_paragraph = ck == static_cast<int>(Kind::kParagraph);
      find_first_nonspace();
      const bool indented = indent_ >= kCodeIndent;
      const std::size_t fns = first_nonspace_;
      std::size_t m;
      if (!indented && peek(fns) == '>') {
        advance(fns + 1 - offset_, false);
        if (is_space_or_tab(peek(offset_))) advance(1, true);
        add({Kind::kQuote}, depth);
      } else if (!indented && (m = atx_heading(fns))) {
        advance(fns + m - offset_, false);
        add({Kind::kHeading}, depth);
        add_heading_text();
        return li;
      } else if (!indented && (m = open_fence(fns))) {
        Block b{Kind::kFence};
        b.fence_char = peek(fns);
        b.fence_len =
            std::min<std::size_t>(m, 255);  // as cmark-gfm keeps it: a longer opener closes sooner
        b.fence_indent = static_cast<int>(fns - offset_);
        std::size_t start = offset_;
        add(b, depth);  // first: it closes the paragraph before, whose spans come first
        stack_.back().element = new_element(CodeKind::kFence);
        add_piece(base_ + start, base_ + line_.size(), stack_.back().element);
        return li;
      } else if (!indented && (m = static_cast<std::size_t>(html_start(fns, in_paragraph)))) {
        Block b{Kind::kHtml};
        b.html_type = static_cast<int>(m);
        add(b, depth);
        if (html_end(b.html_type, fns)) close_from(stack_.size() - 1);
        return li;
      } else if (!indented && in_paragraph && setext_underline(fns)) {
        // The paragraph becomes a heading; its text is read as before.
        close_from(depth - 1);
        return li;
      } else if (!indented && thematic_break(fns)) {
        // A "---" block at the left margin may open a metadata block.
        if (depth == 0 && offset_ == 0 && fns == 0) {
          if (std::size_t close = metadata_end(li)) {
            close_from(0);
            return close;
          }
        }
        add({Kind::kHeading}, depth);
        close_from(stack_.size() - 1);
        return li;
      } else if (!indented && (m = footnote_definition(fns))) {
        advance(fns + m - offset_, false);
        Block b{Kind::kFootnote};
        b.content_indent = 4;
        add(b, depth);
      } else if (!indented && (m = list_marker(fns, in_paragraph))) {
        int marker_offset = indent_;
        advance(fns + m - offset_, false);
        std::size_t save_offset = offset_;
        int save_column = column_;
        bool save_tab = partial_tab_;
        while (column_ - save_column <= 5 && is_space_or_tab(peek(offset_))) advance(1, true);
        int spaces = column_ - save_column;
        int padding;
        if (spaces >= 5 || spaces < 1 || offset_ >= line_.size()) {
          padding = static_cast<int>(m) + 1;
          offset_ = save_offset;
          column_ = save_column;
          partial_tab_ = save_tab;
          if (spaces > 0) advance(1, true);
        } else {
          padding = static_cast<int>(m) + spaces;
        }
        Block b{Kind::kItem};
        b.content_indent = marker_offset + padding;
        add(b, depth);
      } else if (indented && !maybe_lazy && !blank_) {
        std::size_t start = offset_;
        advance(kCodeIndent, true);
        add({Kind::kIndented}, depth);
        stack_.back().element = new_element(CodeKind::kIndented);
        add_piece(base_ + start, base_ + line_.size(), stack_.back().element);
        return li;
      } else if (!indented && in_paragraph && table_header()) {
        return li;
      } else {
        break;
      }
      depth = stack_.size();
      opened = true;
      maybe_lazy = false;
    }

    // 3. The rest of the line.
    find_first_nonspace();
    if (!opened && !all_matched && !blank_ && !stack_.empty() &&
        stack_.back().kind == Kind::kParagraph) {
      // A lazy continuation line, its leading white space kept (a table header counts it).
      segments_.push_back({base_ + offset_, base_ + line_.size()});
      return li;
    }
    close_from(depth);
    Block* t = tip();
    Kind k = t ? t->kind : Kind::kQuote;
    if (t && (k == Kind::kFence || k == Kind::kIndented)) {
      // Only a matched block is still open here: new ones took their line already.
      add_piece(base_ + leaf_start_, base_ + line_.size(), t->element);
    } else if (t && k == Kind::kHtml) {
      if (html_end(t->html_type, first_nonspace_)) close_from(stack_.size() - 1);
    } else if (blank_) {
      // nothing
    } else if (t && k == Kind::kTable) {
      scan_row(base_ + first_nonspace_, base_ + line_.size(), t->columns);
    } else if (t && k == Kind::kParagraph) {
      segments_.push_back({base_ + first_nonspace_, base_ + line_.size()});
    } else {
      add({Kind::kParagraph}, stack_.size());
      segments_.push_back({base_ + first_nonspace_, base_ + line_.size()});
    }
    return li;
  }

  void add_heading_text() {
    std::string_view rest = line_.substr(offset_);
    // A closing run of "#"s after white space (or alone) is not text.
    std::size_t e = rest.size();
    while (e > 0 && is_space_or_tab(rest[e - 1])) --e;
    std::size_t h = e;
    while (h > 0 && rest[h - 1] == '#') --h;
    if (h < e && (h == 0 || is_space_or_tab(rest[h - 1]))) e = h;
    segments_.push_back({base_ + offset_, base_ + offset_ + e});
    close_from(stack_.size() - 1);
  }

  // The open paragraph's last line and this delimiter row begin a table.
  bool table_header() {
    if (segments_.empty()) return false;
    std::size_t cells = delimiter_cells(line_.substr(first_nonspace_));
    if (cells == 0) return false;
    Segment header = segments_.back();
    if (for_each_cell(text_.substr(header.begin, header.end - header.begin), 0,
                      [](std::size_t, std::size_t) {}) != cells)
      return false;
    segments_.pop_back();
    scan_segments();
    Block& p = stack_.back();
    p.kind = Kind::kTable;
    p.columns = cells;
    scan_row(header.begin, header.end, cells);
    return true;
  }

  std::string_view text_;
  std::vector<Line> lines_;
  std::vector<std::size_t> next_closer_;  // per line: the first closing line from it on, or 0
  std::vector<Block> stack_;
  std::vector<Segment> segments_;  // of the open paragraph or heading
  BacktickMemo memo_;
  CodeMap map_;

  std::string_view line_;
  std::size_t base_ = 0;
  std::size_t offset_ = 0, first_nonspace_ = 0, leaf_start_ = 0, break_kill_pos_ = 0;
  int column_ = 0, first_nonspace_column_ = 0, indent_ = 0;
  bool partial_tab_ = false, blank_ = false;
};

}  // namespace

CodeMap find_code(std::string_view text) {
  CodeMap map = BlockScanner(text).run();
  if (!std::is_sorted(map.pieces.begin(), map.pieces.end(),
                      [](const CodePiece& a, const CodePiece& b) { return a.begin < b.begin; }))
    std::sort(map.pieces.begin(), map.pieces.end(),
              [](const CodePiece& a, const CodePiece& b) { return a.begin < b.begin; });
  return map;
}

}  // namespace vellora::markdown
