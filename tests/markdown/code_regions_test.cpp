// The code scanner beside cmark-gfm's own tree: on fixed cases and on many generated
// documents, both must find the same code spans and blocks with the same text.
#include "markdown/code_regions.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace vellora::markdown {
namespace {

// One code element found by either side. block tells a code block from a span, and text has been
// normalised so both sides can be compared as equals.
struct Code {
  bool block;
  std::string text;
  bool operator==(const Code&) const = default;
};

// Normalises span text. A backslash before a pipe is dropped, as table cells unescape it. Each run
// of spaces, tabs or line ends becomes one space, and leading and trailing spaces go. Example: "a
// \\| b\n c " becomes "a | b c".
std::string collapse(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '|') continue;  // tables unescape pipes
    bool space = s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r';
    if (space) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(s[i]);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Strips spaces and tabs at both ends of each line, and a carriage return at its end, then ends
// every line with "\n". The loop runs while p <= size, so text ending in "\n" also yields an empty
// last line: "x\n" becomes "x\n\n", and "" becomes "\n". Both sides go through it, so those extra
// lines match.
std::string trim_lines(std::string_view s) {
  std::string out;
  std::size_t p = 0;
  while (p <= s.size()) {
    std::size_t e = s.find('\n', p);
    if (e == std::string_view::npos) e = s.size();
    std::string_view l = s.substr(p, e - p);
    while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
    while (!l.empty() && (l.back() == ' ' || l.back() == '\t' || l.back() == '\r'))
      l.remove_suffix(1);
    out.append(l).push_back('\n');
    p = e + 1;
  }
  return out;
}

// Parses with footnotes, smart punctuation, raw HTML and the table, strikethrough and tasklist
// extensions. It collects the literal of each code block and code span in document order. exact
// keeps the literal untouched for the closers check.
std::vector<Code> cmark_codes(std::string_view text, bool exact = false) {
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_FOOTNOTES | CMARK_OPT_SMART | CMARK_OPT_UNSAFE);
  for (const char* name : {"table", "strikethrough", "tasklist"})
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
  cmark_parser_feed(parser, text.data(), text.size());
  cmark_node* root = cmark_parser_finish(parser);
  std::vector<Code> out;
  cmark_iter* it = cmark_iter_new(root);
  for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    cmark_node* n = cmark_iter_get_node(it);
    // Code nodes are leaves, and cmark's iterator gives leaves only an enter event. Skipping exits
    // therefore loses nothing.
    if (ev != CMARK_EVENT_ENTER) continue;
    const char* lit = cmark_node_get_literal(n);
    std::string s = lit ? lit : "";
    if (cmark_node_get_type(n) == CMARK_NODE_CODE_BLOCK) {
      // A cmark block literal ends with a newline, but the scanner's joined lines do not. Dropping
      // it lines the two up before trim_lines.
      if (!exact && !s.empty() && s.back() == '\n') s.pop_back();
      out.push_back({true, exact ? s : trim_lines(s)});
    } else if (cmark_node_get_type(n) == CMARK_NODE_CODE) {
      out.push_back({false, exact ? s : collapse(s)});
    }
  }
  cmark_iter_free(it);
  cmark_node_free(root);
  cmark_parser_free(parser);
  return out;
}

// find_code returns elements plus pieces: byte ranges each tagged with an element index. The
// pieces are grouped per element in text order.
std::vector<Code> scanner_codes(std::string_view text) {
  CodeMap map = find_code(text);
  std::vector<std::vector<std::string_view>> parts(map.elements.size());
  for (const CodePiece& p : map.pieces)
    parts[p.element].push_back(text.substr(p.begin, p.end - p.begin));
  std::vector<Code> out;
  for (std::size_t i = 0; i < map.elements.size(); ++i) {
    const CodeElement& e = map.elements[i];
    std::vector<std::string_view>& lines = parts[i];
    if (e.kind == CodeKind::kSpan) {
      std::string joined;
      for (std::size_t k = 0; k < lines.size(); ++k) joined.append(k ? "\n" : "").append(lines[k]);
      // Span pieces include their backtick delimiters. Stripping every leading and trailing
      // backtick turns "``b ` c``" into "b ` c". A span of backticks alone gives "".
      std::size_t b = joined.find_first_not_of('`'), end = joined.find_last_not_of('`');
      out.push_back({false, b == std::string::npos ? "" : collapse(joined.substr(b, end - b + 1))});
      continue;
    }
    // For a fence, the first piece is the opening line and is skipped. An empty closer means the
    // fence was closed in the text, so its last piece is the closing line and is dropped too,
    // unless it is the only piece. Indented code keeps every piece.
    std::size_t first = 0, last = lines.size();
    if (e.kind == CodeKind::kFence) {
      first = 1;
      if (e.closer.empty() && last > 1) --last;
    }
    std::string joined;
    for (std::size_t k = first; k < last; ++k)
      joined.append(k > first ? "\n" : "").append(lines[k]);
    out.push_back({true, trim_lines(joined)});
  }
  return out;
}

std::string show(const std::vector<Code>& codes) {
  std::string s;
  for (const Code& c : codes) s += (c.block ? "[block] " : "[span] ") + c.text + "|\n";
  return s;
}

// The text with every closer put in after its element's last piece.
std::string with_closers(std::string_view text) {
  // The position after each element's last piece is recorded. Only elements with a closer and at
  // least one piece get an insertion.
  CodeMap map = find_code(text);
  std::vector<std::size_t> last(map.elements.size(), std::string::npos);
  for (const CodePiece& p : map.pieces) last[p.element] = p.end;
  std::vector<std::pair<std::size_t, const std::string*>> at;
  for (std::size_t i = 0; i < map.elements.size(); ++i)
    if (!map.elements[i].closer.empty() && last[i] != std::string::npos)
      at.emplace_back(last[i], &map.elements[i].closer);
  // Sorting by position lets the text be copied out in one forward pass, splicing each closer in
  // where it belongs.
  std::sort(at.begin(), at.end());
  std::string out;
  std::size_t from = 0;
  for (auto& [pos, closer] : at) {
    out.append(text.substr(from, pos - from)).append(*closer);
    from = pos;
  }
  out.append(text.substr(from));
  return out;
}

// Runs two checks. First, the scanner's elements must match cmark's. Second, inserting every
// closer must leave cmark's exact code literals unchanged.
void expect_same_as_cmark(const std::string& text) {
  std::vector<Code> ours = scanner_codes(text), theirs = cmark_codes(text);
  if (text.find("]:") != std::string::npos) {
    // cmark-gfm moves footnote definitions to the end: compare without the order.
    auto by_text = [](const Code& a, const Code& b) {
      return std::tie(a.block, a.text) < std::tie(b.block, b.text);
    };
    std::sort(ours.begin(), ours.end(), by_text);
    std::sort(theirs.begin(), theirs.end(), by_text);
  }
  EXPECT_EQ(show(ours), show(theirs)) << "input:\n" << text << "\n---";
  // Compares exact literals, so even a trailing newline that a closer added or removed counts as a
  // change.
  EXPECT_EQ(show(cmark_codes(with_closers(text), true)), show(cmark_codes(text, true)))
      << "closers change the code of:\n"
      << text << "\n---\nwith closers:\n"
      << with_closers(text);
}

// Fixed inputs, each checked both ways by expect_same_as_cmark. The last case opens with 300
// backticks. Its 256-backtick line is shorter than the opener, so it cannot close the fence, and
// the fence runs to the end.
TEST(CodeRegions, FixedCasesAgreeWithCmark) {
  const std::string cases[] = {
      "`a` and ``b ` c`` and ```d``` `unclosed",
      "a `span\nover lines` b",
      "> quote `span\n> continued` here",
      "> quote `span\ncontinued lazily` here",
      "\\`not code` but `this`",
      "\\\\`code after an escaped backslash`",
      "<a title=\"`\">`inside`</a> `after`",
      "<http://x.y/`a> `b`",
      "<!-- `c` --> `d`",
      "```\ncode ;)\n```\nafter `x`",
      "```sh info\n$HOME\n```",
      "~~~\n```\nstill code\n~~~",
      "````\n```\n````",
      "```\nunclosed\n\nto the end\n",
      "   ```\n   indented fence\n  less\n```",
      "    indented\n    code\n\n    more\n\n\nafter",
      "para\n    not code\n",
      "- item\n\n      code in item\n- ```\n  fenced in item\n  ```\n",
      "- ```\n  unclosed in item\nafter",
      "> ```\n> in quote\n> ```\n",
      "> ```\n> unclosed in quote\n\nafter",
      "> - ```\n>   deep\n> after",
      "1. one\n\n   ```\n   code\n   ```\n2. two `x`",
      "- a\n-\n  ```\n  b\n  ```",
      "\t\tcode with tabs\n\tmore",
      ">\tcode\n>\t\tcode",
      "# heading `x` #\n## `y`\nsetext `z`\n---",
      "| a | `b` |\n|---|---|\n| `c | d` | e |\n| `f` \\| g |",
      "text\n| h |\n|---|\n| `x` |",
      "<div>\n`not code`\n</div>\n\n`code`",
      "<pre>\n`not`\n\n`still not`\n</pre>\n`code`",
      "<span>\n`type seven`\n\n`code`",
      "x[^1]\n\n[^1]: note with `code`\n\n        indented code in note\n",
      "***\n`a`\n---\n`b`",
      "````\n```x\n````",
      "``` ```\nnot a fence",
      "~~~ info `with` backticks\ncode\n~~~",
      "a\n```\nfence interrupts\n```",
      "* * *\n- - -\n`x`",
      "- a\n  - b\n    ```\n    deep\n    ```\n  c `d`",
      "> a\n>\n>     code in quote\n",
      "1) x\n2) `y`\n\n10. `z`",
      "  - a\n     - b\n\n           code",
      "`a\n\nb`",
      "x <a\nb=\"`\">` y`",
      std::string(300, '`') + "\ncode\n" + std::string(256, '`') + "\nafter `x`",
  };
  for (const std::string& c : cases) expect_same_as_cmark(c);
}

// "---" metadata blocks are our renderer's, not cmark-gfm's: they hold no code.
TEST(CodeRegions, MetadataBlocksHoldNoCode) {
  // Each case pairs an input with the exact show() output the scanner must give for it. These are
  // checked against the scanner alone, not cmark.
  const struct {
    const char* in;
    const char* codes;
  } cases[] = {
      {"---\ntitle: `not code`\n```\n---\n`code`", "[span] code|\n"},
      {"para\n\n---\nkey: `meta`\n...\n`code`", "[span] code|\n"},
      {"---\n\n`code`\n---", "[span] code|\n"},
      {"```\n---\na\n---\n```", "[block] ---\na\n---\n|\n"},
      {"para\n---\n`code`\n---", "[span] code|\n"},
      {"- item\n---\nkey: `meta`\n---", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(show(scanner_codes(c.in)), c.codes) << c.in;
}

// Each generated line is a random prefix (quote, list marker or indentation) followed by one
// content, or two about one time in four. CODE_SEED and CODE_DOCS override the seed of 16 and the
// count of 20000.
TEST(CodeRegions, GeneratedDocumentsAgreeWithCmark) {
  static const char* prefixes[] = {"",     "",    "",     "> ",    ">",    "- ",   "  ",
                                   "    ", "1. ", "\t",   "   ",   "> > ", "* ",   "> - ",
                                   "-\t",  ">\t", "1.\t", "     ", " >  ", "-    "};
  static const char* contents[] = {
      "```",
      "~~~",
      "```sh",
      "`a`",
      "``b ` c``",
      "x `y",
      "z` w",
      "text",
      "",
      "",
      "<div>",
      "</div>",
      "<span>`q`</span>",
      "| a | `b` |",
      "|---|---|",
      "    code",
      "\\`not`",
      "<a href=\"`\">`x`</a>",
      "# h `c`",
      " ---",
      "===",
      "````",
      "~~~~",
      "`",
      "``",
      "<!-- `c` -->",
      "<http://a`b>",
      "- `i`",
      "> `q`",
      "\t`t`",
      "<pre>",
      "</pre>",
      "***",
      "1. `n`",
      "a | `b|c` | d",
      "|:-:|--|",
      "-- | --",
      "[^n]: `f`",
      "x[^n]",
      "\\```",
      "<span title='`'>",
      "``` `",
      "- ",
      "2) ",
      "<!-->`a`",
      "<?x `y` ?>",
      "``a\\``b``",
      "\t```",
      "  ~~~ x",
      "    ",
      "\t",
      "\t\tcode",
      " \t`s`",
      "+ ~~~",
      "#",
      "#`h`#",
      "  - ```",
      "> ```",
      "<script>",
      "</script>",
      "<DIV>",
      "`x\\`y`",
  };
  std::mt19937 rng(std::getenv("CODE_SEED") ? std::atoi(std::getenv("CODE_SEED")) : 16);
  const int docs = std::getenv("CODE_DOCS") ? std::atoi(std::getenv("CODE_DOCS")) : 20000;
  for (int doc = 0; doc < docs; ++doc) {
    std::string text;
    // Each document has 1 to 10 lines.
    int lines = 1 + static_cast<int>(rng() % 10);
    for (int l = 0; l < lines; ++l) {
      text += prefixes[rng() % std::size(prefixes)];
      text += contents[rng() % std::size(contents)];
      if (rng() % 4 == 0) text += contents[rng() % std::size(contents)];
      text += '\n';
    }
    // cmark-gfm keeps only the first definition of a label, and only one referred to.
    std::string refs = "x";
    // Each "[^n]:" has its 'n' at p+2 replaced with a numbered label, so the first becomes
    // "[^n1]:", the next "[^n2]:", and so on. The search resumes at p, where "[^n1]:" no longer
    // matches. The "x" line prepended afterwards refers to every label, so each definition is
    // unique and referred to.
    for (std::size_t p = 0, k = 1; (p = text.find("[^n]:", p)) != std::string::npos; ++k) {
      std::string label = "n" + std::to_string(k);
      text.replace(p + 2, 1, label);
      refs += "[^" + label + "]";
    }
    text = refs + "\n\n" + text;
    expect_same_as_cmark(text);
    // Stops at the first failing document so one problem does not flood the output.
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace vellora::markdown
