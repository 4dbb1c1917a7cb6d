#include "markdown/render.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/utf8.h"
#include "markdown/text.h"

// The extensions' node types and the footnote fields are not in the public headers;
// node.h is the installed library's own view of its nodes.
extern "C" {
#include <cmark-gfm/node.h>
extern cmark_node_type CMARK_NODE_TABLE, CMARK_NODE_TABLE_ROW, CMARK_NODE_TABLE_CELL,
    CMARK_NODE_STRIKETHROUGH;
}

namespace vellora::markdown {
namespace {

// ---------------------------------------------------------------------------------------
// The text as cmark-gfm sees it: lines end at "\n", "\r\n" or a lone "\r".

class Source {
 public:
  explicit Source(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
        starts_.push_back(i + 1);
    }
    if (starts_.back() == text.size() && starts_.size() > 1) starts_.pop_back();
  }
  int lines() const { return text_.empty() ? 0 : static_cast<int>(starts_.size()); }
  // Line n (from 1) without its line ending.
  std::string_view line(int n) const {
    if (n < 1 || n > lines()) return {};
    std::size_t b = starts_[n - 1];
    std::size_t e = n < lines() ? starts_[n] : text_.size();
    while (e > b && (text_[e - 1] == '\n' || text_[e - 1] == '\r')) --e;
    return text_.substr(b, e - b);
  }
  std::size_t line_start(int n) const { return starts_[n - 1]; }
  // Byte offset of line n, column c (both from 1); npos when outside the text.
  std::size_t offset(int n, int c) const {
    if (n < 1 || n > lines() || c < 1) return std::string_view::npos;
    std::size_t o = starts_[n - 1] + static_cast<std::size_t>(c - 1);
    return o < text_.size() ? o : std::string_view::npos;
  }
  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
};

bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

bool is_blank(std::string_view l) { return std::all_of(l.begin(), l.end(), is_space_or_tab); }

std::string_view rtrim_spaces(std::string_view s) {
  while (!s.empty() && is_space_or_tab(s.back())) s.remove_suffix(1);
  return s;
}

// ---------------------------------------------------------------------------------------
// Parsing

struct Document {
  cmark_parser* parser = nullptr;
  cmark_node* root = nullptr;
  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  Document(Document&& o) noexcept : parser(o.parser), root(o.root) { o.parser = nullptr, o.root = nullptr; }
  Document& operator=(Document&& o) noexcept {
    std::swap(parser, o.parser);
    std::swap(root, o.root);
    return *this;
  }
  ~Document() {
    if (root) cmark_node_free(root);
    if (parser) cmark_parser_free(parser);
  }
};

constexpr int kOptions = CMARK_OPT_FOOTNOTES | CMARK_OPT_SMART | CMARK_OPT_UNSAFE;

Document parse(std::string_view text) {
  cmark_gfm_core_extensions_ensure_registered();
  Document d;
  d.parser = cmark_parser_new(kOptions);
  for (const char* name : {"table", "strikethrough", "tasklist"}) {
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(d.parser, ext);
  }
  cmark_parser_feed(d.parser, text.data(), text.size());
  d.root = cmark_parser_finish(d.parser);
  return d;
}

// ---------------------------------------------------------------------------------------
// Metadata blocks: a "---" line where a block begins at the left margin, a next line that
// is neither blank nor a closing line, and a closing line later ("---" or "...").

struct LineRange {
  int first, last;  // from 1, both included
};

// A "---" line that could open a metadata block, with the closing line it would take.
struct Candidate {
  int first, last;
};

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

// Whether a "---" line begins a block at the left margin is the parser's call, after the
// metadata blocks before it are blanked (a block's content is no Markdown and never
// changes how the text after it reads). One parse answers it for every line at once when
// the guesses it was given were right, so the guesses come from a look at the lines
// themselves: not inside a fence or an HTML block, and not under a paragraph's last line
// (where "---" underlines a heading). A wrong guess costs one more parse.
constexpr int kMetadataGuesses = 3;

class MetadataGuess {
 public:
  explicit MetadataGuess(const Source& src) : src_(src) {}

  // The candidates taken; `known[k]` (-1 none) fixes the verdict of candidate k.
  std::vector<LineRange> choose(const std::vector<Candidate>& cands, const std::vector<int>& known,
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

 private:
  struct Scan {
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

  const Source& src_;
};

// Blanks the lines of each block after its opening one, so that the parser sees an
// ordinary thematic break there; the writer leaves that break out.
std::string blank_blocks(std::string_view text, const Source& src, const std::vector<LineRange>& blocks) {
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
    if (cmark_node_get_type(c) == CMARK_NODE_THEMATIC_BREAK) breaks.insert(cmark_node_get_start_line(c));
  return breaks;
}

// ---------------------------------------------------------------------------------------
// Footnotes. cmark-gfm keeps only referenced definitions, turns references without a
// definition back into text and moves definitions to the end. So the text gets a tail
// that references every label and defines each one once more (a real definition comes
// first and wins); afterwards the tail is dropped and each definition goes back where it
// stood, found by its line.

// cmark-gfm measures a reference label by its columns, which goes wrong when the label
// runs over a line break: it then writes a cut label, split UTF-8 included. An invisible
// word joiner after such a "[" keeps the bracket from being a reference at all; the
// writer takes the joiners out again.
constexpr std::string_view kJoiner = "\xE2\x81\xA0";

bool protect_broken_references(std::string& text) {
  std::vector<std::size_t> at;
  for (std::size_t pos = text.find("[^"); pos != std::string::npos; pos = text.find("[^", pos + 2)) {
    std::size_t e = text.find_first_of("[]\n\r", pos + 2);
    if (e != std::string::npos && (text[e] == '\n' || text[e] == '\r')) at.push_back(pos + 1);
  }
  if (at.empty()) return false;
  std::string out;
  out.reserve(text.size() + at.size() * kJoiner.size());
  std::size_t from = 0;
  for (std::size_t p : at) {
    out.append(text, from, p - from);
    out.append(kJoiner);
    from = p;
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
  return true;
}

std::vector<std::string_view> footnote_labels(std::string_view text) {
  std::vector<std::string_view> labels;
  std::unordered_set<std::string_view> seen;
  for (std::size_t pos = text.find("[^"); pos != std::string_view::npos; pos = text.find("[^", pos + 2)) {
    std::size_t b = pos + 2, e = b;
    while (e < text.size() && e - b < 1000 && text[e] != ']' && text[e] != '[' && text[e] != '\n' &&
           text[e] != '\r')
      ++e;
    if (e == b || e >= text.size() || text[e] != ']') continue;
    std::string_view label = text.substr(b, e - b);
    if (is_blank(label)) continue;
    if (seen.insert(label).second) labels.push_back(label);
  }
  return labels;
}

std::string footnote_tail(const std::vector<std::string_view>& labels) {
  std::string tail = "\n\n";
  for (std::string_view l : labels) tail.append("[^").append(l).append("]");
  tail += "\n";
  for (std::string_view l : labels) tail.append("\n[^").append(l).append("]: .\n");
  return tail;
}

bool is_container(cmark_node* n) {
  cmark_node_type t = cmark_node_get_type(n);
  return t == CMARK_NODE_BLOCK_QUOTE || t == CMARK_NODE_LIST || t == CMARK_NODE_ITEM ||
         t == CMARK_NODE_FOOTNOTE_DEFINITION;
}

// Puts each definition back among the blocks by the line it starts on, inside the
// deepest container that spans that line.
void place_definitions(cmark_node* root, std::vector<cmark_node*>& defs) {
  std::stable_sort(defs.begin(), defs.end(), [](cmark_node* a, cmark_node* b) {
    return cmark_node_get_start_line(a) < cmark_node_get_start_line(b);
  });
  std::vector<cmark_node*> top;
  for (cmark_node* c = cmark_node_first_child(root); c; c = cmark_node_next(c)) top.push_back(c);
  for (cmark_node* def : defs) {
    int line = cmark_node_get_start_line(def);
    auto it = std::upper_bound(top.begin(), top.end(), line, [](int l, cmark_node* c) {
      return l < cmark_node_get_start_line(c);
    });
    cmark_node* before = it == top.end() ? nullptr : *it;
    cmark_node* holder = it == top.begin() ? nullptr : *(it - 1);
    cmark_node* parent = root;
    // Descend while the block before spans the line.
    while (holder && is_container(holder) && cmark_node_get_end_line(holder) >= line) {
      parent = holder;
      before = nullptr;
      holder = nullptr;
      for (cmark_node* c = cmark_node_first_child(parent); c; c = cmark_node_next(c)) {
        if (cmark_node_get_start_line(c) > line) {
          before = c;
          break;
        }
        holder = c;
      }
    }
    if (before) {
      cmark_node_insert_before(before, def);
    } else {
      cmark_node_append_child(parent, def);
    }
  }
}

// ---------------------------------------------------------------------------------------
// The writer

void escape_html(std::string& out, std::string_view s) {
  static constexpr auto kSpecial = [] {
    std::array<bool, 256> t{};
    t['&'] = t['<'] = t['>'] = t['"'] = true;
    return t;
  }();
  std::size_t from = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (!kSpecial[static_cast<unsigned char>(c)]) continue;
    out.append(s.data() + from, i - from);
    out.append(c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : "&quot;");
    from = i + 1;
  }
  out.append(s.data() + from, s.size() - from);
}

void escape_href(std::string& out, std::string_view s) {
  static constexpr std::string_view kSafe = "-_.+!*(),%#@?=;:/$~";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        kSafe.find(ch) != std::string_view::npos) {
      out.push_back(ch);
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '\'') {
      out += "&#x27;";
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
}

std::string_view chunk(const cmark_chunk& c) {
  return c.data ? std::string_view(reinterpret_cast<const char*>(c.data), static_cast<std::size_t>(c.len))
                : std::string_view{};
}

// Read in place: cmark_node_get_literal copies every literal that is not NUL-terminated.
std::string_view literal(cmark_node* n) {
  switch (n->type) {
    case CMARK_NODE_CODE_BLOCK: return chunk(n->as.code.literal);
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_HTML_BLOCK: return chunk(n->as.literal);
    default: return {};
  }
}

// Reads "{#id .class key=value}" at the end of a heading's text, drops it from the text
// and returns the attributes as HTML; empty when there is none.
std::string take_heading_attributes(cmark_node* heading) {
  std::vector<cmark_node*> texts;
  for (cmark_node* c = cmark_node_last_child(heading); c && cmark_node_get_type(c) == CMARK_NODE_TEXT;
       c = cmark_node_previous(c))
    texts.insert(texts.begin(), c);
  if (texts.empty()) return {};
  std::string tail;
  for (cmark_node* t : texts) tail += literal(t);
  std::string_view r = rtrim_spaces(tail);
  if (r.empty() || r.back() != '}') return {};
  std::size_t open = r.rfind('{');
  if (open == std::string_view::npos) return {};
  std::string_view inner = r.substr(open + 1, r.size() - open - 2);
  if (inner.find('}') != std::string_view::npos) return {};

  std::string id;
  std::vector<std::string_view> classes;
  std::vector<std::pair<std::string_view, std::string_view>> named;
  std::vector<bool> has_value;
  std::size_t i = 0;
  while (i < inner.size()) {
    while (i < inner.size() && (is_space_or_tab(inner[i]) || inner[i] == '\n')) ++i;
    std::size_t b = i;
    while (i < inner.size() && !is_space_or_tab(inner[i]) && inner[i] != '\n') ++i;
    std::string_view tok = inner.substr(b, i - b);
    if (tok.size() < 2) continue;
    if (tok[0] == '#') {
      id = tok.substr(1);
    } else if (tok[0] == '.') {
      classes.push_back(tok.substr(1));
    } else if (std::size_t eq = tok.find('='); eq != std::string_view::npos) {
      named.emplace_back(tok.substr(0, eq), tok.substr(eq + 1));
    } else {
      named.emplace_back(tok, std::string_view{});
    }
  }
  std::string html;
  if (!id.empty()) {
    html += " id=\"";
    escape_html(html, id);
    html += "\"";
  }
  if (!classes.empty()) {
    html += " class=\"";
    for (std::size_t c = 0; c < classes.size(); ++c) {
      if (c) html += ' ';
      escape_html(html, classes[c]);
    }
    html += "\"";
  }
  for (const auto& [key, value] : named) {
    html += ' ';
    escape_html(html, key);
    html += "=\"";
    escape_html(html, value);
    html += "\"";
  }

  // Cut the block and the white space before it off the trailing text nodes.
  std::size_t keep = rtrim_spaces(std::string_view(tail).substr(0, open)).size();
  for (cmark_node* t : texts) {
    std::string s(literal(t));
    std::size_t take = std::min(keep, s.size());
    keep -= take;
    s.resize(take);
    cmark_node_set_literal(t, s.c_str());
  }
  return html.empty() ? std::string(" ") : html;
}

class Writer {
 public:
  Writer(const Source& src, const std::vector<LineRange>& metadata, cmark_syntax_extension* tasklist,
         bool joined)
      : src_(src), metadata_(metadata), tasklist_(tasklist), joined_(joined) {}

  std::string write(cmark_node* root) {
    out_.reserve(src_.text().size() + src_.text().size() / 2);
    cmark_iter* iter = cmark_iter_new(root);
    cmark_event_type ev;
    while ((ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
      cmark_node* node = cmark_iter_get_node(iter);
      if (skip(node)) {
        if (ev == CMARK_EVENT_ENTER) cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
        continue;
      }
      visit(node, ev == CMARK_EVENT_ENTER);
    }
    cmark_iter_free(iter);
    return std::move(out_);
  }

 private:
  bool skip(cmark_node* node) {
    if (node->type != CMARK_NODE_THEMATIC_BREAK || metadata_.empty()) return false;
    if (cmark_node_parent(node) != nullptr && cmark_node_get_type(cmark_node_parent(node)) != CMARK_NODE_DOCUMENT)
      return false;
    int line = cmark_node_get_start_line(node);
    auto it = std::upper_bound(metadata_.begin(), metadata_.end(), line,
                               [](int l, const LineRange& r) { return l < r.first; });
    return it != metadata_.begin() && (it - 1)->first == line;
  }

  // A node's literal without the joiners put in before parsing.
  std::string_view text_of(cmark_node* n) {
    std::string_view s = literal(n);
    if (!joined_ || s.find(kJoiner) == std::string_view::npos) return s;
    scratch_.clear();
    for (std::size_t from = 0;;) {
      std::size_t j = s.find(kJoiner, from);
      scratch_.append(s.substr(from, j - from));
      if (j == std::string_view::npos) break;
      from = j + kJoiner.size();
    }
    return scratch_;
  }

  void cr() {
    if (!out_.empty() && out_.back() != '\n') out_.push_back('\n');
  }

  int number(std::string_view label) {
    auto [it, added] = numbers_.try_emplace(std::string(label), static_cast<int>(numbers_.size()) + 1);
    return it->second;
  }

  // The label as written in the reference, from its place in the text.
  std::string_view reference_label(cmark_node* node) {
    std::size_t o = src_.offset(cmark_node_get_start_line(node), cmark_node_get_start_column(node));
    std::string_view t = src_.text();
    if (o != std::string_view::npos && t.substr(o, 2) == "[^") {
      std::size_t e = t.find(']', o + 2);
      if (e != std::string_view::npos && e > o + 2) return t.substr(o + 2, e - o - 2);
    }
    return node->parent_footnote_def ? chunk(node->parent_footnote_def->as.literal) : std::string_view{};
  }

  // A single tilde may not stand inside a word: such a pair is written as text.
  bool strikethrough_holds(cmark_node* node) {
    std::string_view t = src_.text();
    std::size_t o = src_.offset(cmark_node_get_start_line(node), cmark_node_get_start_column(node));
    if (o == std::string_view::npos || t[o] != '~') return true;
    if (o + 1 < t.size() && t[o + 1] == '~') return true;  // a double run
    if (is_alnum_at(t, o, true) && is_alnum_at(t, o + 1, false)) return false;
    std::size_t e = src_.offset(cmark_node_get_end_line(node), cmark_node_get_end_column(node));
    if (e == std::string_view::npos || t[e] != '~') return true;
    return !(is_alnum_at(t, e, true) && is_alnum_at(t, e + 1, false));
  }

  bool tight_paragraph(cmark_node* node) {
    cmark_node* item = cmark_node_parent(node);
    cmark_node* list = item ? cmark_node_parent(item) : nullptr;
    return list && cmark_node_get_type(item) == CMARK_NODE_ITEM &&
           cmark_node_get_type(list) == CMARK_NODE_LIST && cmark_node_get_list_tight(list);
  }

  void visit(cmark_node* node, bool entering) {
    auto type = static_cast<cmark_node_type>(node->type);
    if (plain_ > 0) {  // inside an image: its text becomes the alt attribute
      if (type == CMARK_NODE_IMAGE) {
        if (entering) {
          ++plain_;
        } else if (--plain_ == 0) {
          finish_image(node);
        }
      } else if (entering && (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE ||
                              type == CMARK_NODE_HTML_INLINE)) {
        escape_html(out_, text_of(node));
      } else if (entering && (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK)) {
        out_.push_back(' ');
      }
      return;
    }
    switch (type) {
      case CMARK_NODE_DOCUMENT: break;
      case CMARK_NODE_BLOCK_QUOTE:
        cr();
        out_ += entering ? "<blockquote>\n" : "</blockquote>\n";
        break;
      case CMARK_NODE_LIST: {
        cr();
        bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
        if (!entering) {
          out_ += ordered ? "</ol>\n" : "</ul>\n";
        } else if (!ordered) {
          out_ += "<ul>\n";
        } else if (int start = cmark_node_get_list_start(node); start != 1) {
          out_ += "<ol start=\"" + std::to_string(start) + "\">\n";
        } else {
          out_ += "<ol>\n";
        }
        break;
      }
      case CMARK_NODE_ITEM:
        if (entering) {
          cr();
          out_ += "<li>";
          if (tasklist_ && cmark_node_get_syntax_extension(node) == tasklist_) {
            out_ += cmark_gfm_extensions_get_tasklist_item_checked(node)
                        ? "<input disabled=\"\" type=\"checkbox\" checked=\"\"/>\n"
                        : "<input disabled=\"\" type=\"checkbox\"/>\n";
          }
        } else {
          out_ += "</li>\n";
        }
        break;
      case CMARK_NODE_HEADING: {
        std::string level = std::to_string(cmark_node_get_heading_level(node));
        if (entering) {
          cr();
          out_ += "<h" + level + take_heading_attributes(node);
          if (out_.back() == ' ') out_.pop_back();
          out_ += ">";
        } else {
          out_ += "</h" + level + ">\n";
        }
        break;
      }
      case CMARK_NODE_CODE_BLOCK: {
        cr();
        std::string_view info = chunk(node->as.code.info);
        std::size_t end = info.find_first_of(" \t\n");
        std::string_view lang = info.substr(0, end);
        if (lang.empty()) {
          out_ += "<pre><code>";
        } else {
          out_ += "<pre><code class=\"language-";
          escape_html(out_, lang);
          out_ += "\">";
        }
        escape_html(out_, text_of(node));
        out_ += "</code></pre>\n";
        break;
      }
      case CMARK_NODE_HTML_BLOCK:
        cr();
        out_ += text_of(node);
        cr();
        break;
      case CMARK_NODE_PARAGRAPH:
        if (tight_paragraph(node)) break;
        if (entering) {
          cr();
          out_ += "<p>";
        } else {
          out_ += "</p>\n";
        }
        break;
      case CMARK_NODE_THEMATIC_BREAK:
        cr();
        out_ += "<hr />\n";
        break;
      case CMARK_NODE_FOOTNOTE_DEFINITION:
        if (entering) {
          cr();
          std::string_view label = chunk(node->as.literal);
          out_ += "<div class=\"footnote-definition\" id=\"";
          escape_html(out_, label);
          out_ += "\"><sup class=\"footnote-definition-label\">" + std::to_string(number(label)) + "</sup>\n";
        } else {
          cr();
          out_ += "</div>\n";
        }
        break;
      case CMARK_NODE_TEXT: escape_html(out_, text_of(node)); break;
      case CMARK_NODE_SOFTBREAK: out_ += '\n'; break;
      case CMARK_NODE_LINEBREAK: out_ += "<br />\n"; break;
      case CMARK_NODE_CODE:
        out_ += "<code>";
        escape_html(out_, text_of(node));
        out_ += "</code>";
        break;
      case CMARK_NODE_HTML_INLINE: out_ += text_of(node); break;
      case CMARK_NODE_EMPH: out_ += entering ? "<em>" : "</em>"; break;
      case CMARK_NODE_STRONG: out_ += entering ? "<strong>" : "</strong>"; break;
      case CMARK_NODE_LINK:
        if (entering) {
          out_ += "<a href=\"";
          escape_href(out_, chunk(node->as.link.url));
          if (std::string_view title = chunk(node->as.link.title); !title.empty()) {
            out_ += "\" title=\"";
            escape_html(out_, title);
          }
          out_ += "\">";
        } else {
          out_ += "</a>";
        }
        break;
      case CMARK_NODE_IMAGE:
        if (entering) {
          out_ += "<img src=\"";
          escape_href(out_, chunk(node->as.link.url));
          out_ += "\" alt=\"";
          plain_ = 1;
        }
        break;
      case CMARK_NODE_FOOTNOTE_REFERENCE: {
        if (!entering) break;  // the iterator does not count it as a leaf
        std::string_view label = reference_label(node);
        out_ += "<sup class=\"footnote-reference\"><a href=\"#";
        escape_html(out_, label);
        out_ += "\">" + std::to_string(number(label)) + "</a></sup>";
        break;
      }
      default:
        if (type == CMARK_NODE_TABLE) {
          cr();
          if (entering) {
            out_ += "<table>\n";
            body_open_ = false;
          } else {
            if (body_open_) out_ += "</tbody>\n";
            out_ += "</table>\n";
          }
        } else if (type == CMARK_NODE_TABLE_ROW) {
          bool header = cmark_gfm_extensions_get_table_row_is_header(node);
          if (entering) {
            cell_ = 0;
            if (header) {
              out_ += "<thead>\n";
            } else if (!body_open_) {
              out_ += "<tbody>\n";
              body_open_ = true;
            }
            out_ += "<tr>\n";
          } else {
            out_ += "</tr>\n";
            if (header) out_ += "</thead>\n";
          }
        } else if (type == CMARK_NODE_TABLE_CELL) {
          cmark_node* row = cmark_node_parent(node);
          bool header = row && cmark_gfm_extensions_get_table_row_is_header(row);
          if (entering) {
            out_ += header ? "<th" : "<td";
            cmark_node* table = row ? cmark_node_parent(row) : nullptr;
            uint16_t columns = table ? cmark_gfm_extensions_get_table_columns(table) : 0;
            uint8_t* align = table ? cmark_gfm_extensions_get_table_alignments(table) : nullptr;
            char a = align && cell_ < columns ? static_cast<char>(align[cell_]) : 0;
            if (a == 'l') out_ += " style=\"text-align: left\"";
            if (a == 'c') out_ += " style=\"text-align: center\"";
            if (a == 'r') out_ += " style=\"text-align: right\"";
            out_ += ">";
          } else {
            out_ += header ? "</th>\n" : "</td>\n";
            ++cell_;
          }
        } else if (type == CMARK_NODE_STRIKETHROUGH) {
          if (entering) {
            bool holds = strikethrough_holds(node);
            struck_.push_back(holds);
            out_ += holds ? "<del>" : "~";
          } else {
            bool holds = struck_.empty() || struck_.back();
            if (!struck_.empty()) struck_.pop_back();
            out_ += holds ? "</del>" : "~";
          }
        }
        break;
    }
  }

  void finish_image(cmark_node* node) {
    if (std::string_view title = chunk(node->as.link.title); !title.empty()) {
      out_ += "\" title=\"";
      escape_html(out_, title);
    }
    out_ += "\" />";
  }

  const Source& src_;
  const std::vector<LineRange>& metadata_;
  cmark_syntax_extension* tasklist_;
  bool joined_;
  std::string out_;
  std::unordered_map<std::string, int> numbers_;
  std::vector<bool> struck_;
  std::string scratch_;
  int plain_ = 0;
  bool body_open_ = false;
  std::size_t cell_ = 0;
};

}  // namespace

std::string render_commonmark(std::string text) {
  // cmark-gfm would turn NUL into U+FFFD itself, shifting columns; doing it first keeps
  // the text the writer reads positions in identical to the parser's.
  if (text.find('\0') != std::string::npos) {
    std::string_view input = text;
    std::string replaced;
    replaced.reserve(input.size() + input.size() / 4);
    for (std::size_t pos = 0;;) {
      std::size_t nul = input.find('\0', pos);
      replaced.append(input.substr(pos, nul - pos));
      if (nul == std::string_view::npos) break;
      replaced.append("\xEF\xBF\xBD");
      pos = nul + 1;
    }
    text = std::move(replaced);
  }
  const std::string source = std::move(text);
  const Source source_lines(source);
  const std::vector<Candidate> candidates = metadata_candidates(source_lines);
  const MetadataGuess guess(source_lines);
  std::vector<int> known(candidates.size(), -1), verdicts;
  std::vector<LineRange> metadata;
  bool joined = false;
  int lines = 0;
  std::vector<std::string_view> labels;
  std::size_t own_size = 0;
  Document doc;
  bool last_pass = false;
  for (int attempt = 1;; ++attempt) {
    metadata = guess.choose(candidates, known, verdicts);
    text = metadata.empty() ? source : blank_blocks(source, source_lines, metadata);
    joined = protect_broken_references(text);
    lines = Source(text).lines();
    labels = footnote_labels(text);
    own_size = text.size();
    if (!labels.empty()) text += footnote_tail(labels);
    doc = parse(text);
    if (candidates.empty() || last_pass) break;
    // Check each guess, in order, against the parse; the first wrong one is fixed and
    // the rest guessed again, as everything after it may read differently.
    const std::unordered_set<int> breaks = top_level_breaks(doc.root);
    auto actual = [&](std::size_t k) {
      return (k == 0 && candidates[k].first == 1) || breaks.count(candidates[k].first) ? 1 : -1;
    };
    std::size_t wrong = candidates.size();
    for (std::size_t k = 0; k < candidates.size() && wrong == candidates.size(); ++k)
      if (verdicts[k] != 0 && verdicts[k] != actual(k)) wrong = k;
    if (wrong == candidates.size()) break;
    for (std::size_t k = 0; k < wrong; ++k) known[k] = verdicts[k] ? verdicts[k] : known[k];
    known[wrong] = actual(wrong);
    if (attempt == kMetadataGuesses) {
      // Text that keeps fooling the guess: this parse's answer for the rest, as is.
      for (std::size_t k = wrong + 1; k < candidates.size(); ++k) known[k] = actual(k);
      last_pass = true;
    }
  }

  std::unique_ptr<cmark_node, void (*)(cmark_node*)> tail_holder(cmark_node_new(CMARK_NODE_DOCUMENT),
                                                                 cmark_node_free);
  if (!labels.empty()) {
    // The tail must have stayed a paragraph of its own; an open fence or raw HTML block
    // at the end swallows it, and then the text is parsed again without it.
    bool tail_ok = false;
    for (cmark_node* c = cmark_node_first_child(doc.root); c; c = cmark_node_next(c)) {
      if (cmark_node_get_start_line(c) > lines && cmark_node_get_type(c) == CMARK_NODE_PARAGRAPH)
        tail_ok = true;
    }
    if (!tail_ok) {
      text.resize(own_size);
      doc = parse(text);
    } else {
      std::vector<cmark_node*> defs, drop;
      for (cmark_node* c = cmark_node_first_child(doc.root); c; c = cmark_node_next(c)) {
        if (cmark_node_get_start_line(c) > lines) {
          drop.push_back(c);
        } else if (cmark_node_get_type(c) == CMARK_NODE_FOOTNOTE_DEFINITION) {
          defs.push_back(c);
        }
      }
      // References may still point at the tail's definitions: free them after writing.
      for (cmark_node* c : drop) cmark_node_append_child(tail_holder.get(), c);
      for (cmark_node* c : defs) cmark_node_unlink(c);
      place_definitions(doc.root, defs);
    }
  }
  Source src(text);
  Writer writer(src, metadata, cmark_find_syntax_extension("tasklist"), joined);
  std::string html = writer.write(doc.root);
  // cmark-gfm has cut UTF-8 apart before (see above); nothing invalid leaves here.
  return base::is_valid_utf8(html) ? html : base::to_utf8_lossy(html);
}

}  // namespace vellora::markdown
