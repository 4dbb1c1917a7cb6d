/*
 * Tests the Markdown pipeline at three levels: `parse_markdown` from source to HTML, `run_passes`
 * for the text the extension passes hand to the CommonMark renderer, and the regex and emoji
 * helpers the passes use. Most tables pair an input with the exact expected string and print the
 * case name on a mismatch. A recurring rule is that code spans, fences and indented blocks keep
 * every pass trigger as written, while the same trigger outside code in the same document is still
 * rewritten. A seeded generator checks that rule on many documents. Size tests check that
 * self-feeding abbreviation definitions stay within `passes_growth_allowance`.
 */
#include "markdown/markdown.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "base/utf8.h"
#include "markdown/emoji.h"
#include "markdown/passes.h"
#include "markdown/regex.h"
#include "markdown/render.h"
#include "support/code_mix.h"

namespace vellora::markdown {
namespace {

// One table row: `name` labels the failure message, `in` is the Markdown source and `out` is the
// exact expected string, so a single stray newline or space fails the case.
struct Case {
  const char* name;
  std::string in;
  std::string out;
};

// Markdown in, HTML out: the extension passes and the rendering profile together.
TEST(ParseMarkdown, Cases) {
  // Expected strings include every newline the renderer writes, including the trailing one after
  // each block; an empty input gives an empty string, not a lone newline.
  const Case cases[] = {
      {"empty", "", ""},
      {"crlf", "a\r\nb", "<p>a\nb</p>\n"},
      {"emoticon in code span stays", "`;)` and ;)",
       "<p><code>;)</code> and \xF0\x9F\x98\x89</p>\n"},
      {"markup inside fenced code stays as written", "```\n[[x]] ==a==\n::: note\n```\n",
       "<pre><code>[[x]] ==a==\n::: note\n</code></pre>\n"},
      {"shortcodes", ":+1: :100: :Smile:", "<p>\xF0\x9F\x91\x8D \xF0\x9F\x92\xAF :Smile:</p>\n"},
      {"unknown name is skipped with its closing colon", ":foo:smile:", "<p>:foo:smile:</p>\n"},
      {"smiley emoticon name is not in the set", ":-)", "<p>:slight_smile:</p>\n"},
      {"subscript", "H~2~O", "<p>H<sub>2</sub>O</p>\n"},
      {"superscript", "x^2^ and x^a b^", "<p>x<sup>2</sup> and x^a b^</p>\n"},
      {"double tilde around a subscript", "~~gone~~", "<p><del><sub>gone</sub></del></p>\n"},
      {"single tilde with a space", "~two words~", "<p><del>two words</del></p>\n"},
      {"single tildes inside words stay", "a~b c~d", "<p>a~b c~d</p>\n"},
      {"three tildes stay", "say ~~~ x ~~~ now", "<p>say ~~~ x ~~~ now</p>\n"},
      {"inserted", "C++ and C++", "<p>C<ins> and C</ins></p>\n"},
      {"marked", "a == b and c == d", "<p>a <mark> b and c </mark> d</p>\n"},
      {"abbreviation before and after its definition",
       "The CPU.\n*[CPU]: Central Processing Unit\nCPUs and CPU",
       "<p>The <abbr title=\"Central Processing Unit\">CPU</abbr>.\nCPUs and <abbr title=\"Central "
       "Processing Unit\">CPU</abbr></p>\n"},
      {"no definitions", "  *[CPU]: x\n*[RAM]:", "<p>*[CPU]: x\n*[RAM]:</p>\n"},
      {"abbreviation title as a template", "*[AB]: Costs $5, $$ and $0\nAB",
       "<p><abbr title=\"Costs , $ and AB\">AB</abbr></p>\n"},
      {"inline footnotes", "a^[one] b^[two]",
       "<p>a<sup class=\"footnote-reference\"><a href=\"#ifn-1\">1</a></sup> b<sup "
       "class=\"footnote-reference\"><a href=\"#ifn-2\">2</a></sup></p>\n"
       "<div class=\"footnote-definition\" id=\"ifn-1\"><sup "
       "class=\"footnote-definition-label\">1</sup>\n"
       "<p>one</p>\n</div>\n"
       "<div class=\"footnote-definition\" id=\"ifn-2\"><sup "
       "class=\"footnote-definition-label\">2</sup>\n"
       "<p>two</p>\n</div>\n"},
      {"definition list", "Term\n\n: Meaning", "<dl>\n<dt>Term</dt>\n<dd>Meaning</dd>\n</dl>\n"},
      {"definition list, indented definition", "Term\n\n   : Meaning",
       "<dl>\n<dt>Term</dt>\n<dd>Meaning</dd>\n</dl>\n"},
      {"no blank line, no list", "Term\n: Meaning", "<p>Term\n: Meaning</p>\n"},
      {"wikilink", "[[My Note]]",
       "<p><a href=\"#\" class=\"wikilink\" data-path=\"My Note\">My Note</a></p>\n"},
      {"wikilink with a bar, empty one", "[[a|b]] [[]]",
       "<p><a href=\"#\" class=\"wikilink\" data-path=\"a|b\">a|b</a> [[]]</p>\n"},
      {"callout", "> [!WARNING]\n> Be careful\n>\n> More\n\nAfter",
       "<div class=\"md-container md-container-warning\">\n<p>Be careful</p>\n<p>More</p>\n</div>\n"
       "<p>After</p>\n"},
      {"callout at the end", "> [!TIP]\n> last",
       "<div class=\"md-container md-container-tip\">\n<p>last</p>\n</div>\n"},
      {"callout header with a title is a quote", "> [!NOTE] Title\n> text",
       "<blockquote>\n<p>[!NOTE] Title\ntext</p>\n</blockquote>\n"},
      {"container kind as written", "::: Info\nInside\n:::\n",
       "<div class=\"md-container md-container-Info\">\n<p>Inside</p>\n</div>\n"},
      {"closing line without a container", ":::\ntext", "<p>:::\ntext</p>\n"},
      {"container never closed", "::: note\nopen",
       "<div class=\"md-container md-container-note\">\n<p>open</p>\n"},
      {"front matter", "---\ntitle: Notes\n---\nBody", "<p>Body</p>\n"},
      {"metadata block after a blank line", "Para\n\n---\nSome text\n...\nafter",
       "<p>Para</p>\n<p>after</p>\n"},
      {"thematic break", "---\n\nhr", "<hr />\n<p>hr</p>\n"},
      {"heading underlines are no metadata", "A\n---\nb\n---", "<h2>A</h2>\n<h2>b</h2>\n"},
      {"dashes in fenced code", "```\n---\na\n---\n```", "<pre><code>---\na\n---\n</code></pre>\n"},
      {"aligned table", "| a | b | c |\n|:--|:-:|--:|\n| 1 | 2 | 3 |\n| 4 |",
       "<table>\n<thead>\n<tr>\n<th style=\"text-align: left\">a</th>\n<th style=\"text-align: "
       "center\">b</th>\n"
       "<th style=\"text-align: right\">c</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n"
       "<td style=\"text-align: left\">1</td>\n<td style=\"text-align: center\">2</td>\n"
       "<td style=\"text-align: right\">3</td>\n</tr>\n<tr>\n<td style=\"text-align: "
       "left\">4</td>\n"
       "<td style=\"text-align: center\"></td>\n<td style=\"text-align: "
       "right\"></td>\n</tr>\n</tbody>\n</table>\n"},
      {"table without alignment", "| a |\n|---|\n| 1 |",
       "<table>\n<thead>\n<tr>\n<th>a</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n</tr>\n</"
       "tbody>\n</table>\n"},
      {"task list", "- [x] done\n- [X] big\n- [ ] open",
       "<ul>\n<li><input disabled=\"\" type=\"checkbox\" checked=\"\"/>\ndone</li>\n"
       "<li><input disabled=\"\" type=\"checkbox\" checked=\"\"/>\nbig</li>\n"
       "<li><input disabled=\"\" type=\"checkbox\"/>\nopen</li>\n</ul>\n"},
      {"code language", "```mermaid extra\ngraph\n```",
       "<pre><code class=\"language-mermaid\">graph\n</code></pre>\n"},
      {"code without info", "```\nx < y\n```", "<pre><code>x &lt; y\n</code></pre>\n"},
      {"math left alone", "$E = mc^2$", "<p>$E = mc^2$</p>\n"},
      {"raw html", "<span>x</span> and\n\n<div>\n*raw*\n</div>",
       "<p><span>x</span> and</p>\n<div>\n*raw*\n</div>\n"},
      {"smart punctuation", "\"quoted\" 'single' -- --- ...",
       "<p>\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x98single\xE2\x80\x99 \xE2\x80\x93 \xE2\x80\x94 "
       "\xE2\x80\xA6</p>\n"},
      {"no smart punctuation in code", "`\"a\" -- ...`",
       "<p><code>&quot;a&quot; -- ...</code></p>\n"},
      {"heading attributes", "# Title {#top .a .b data-x=1 lone}\n\nSetext {.c}\n---",
       "<h1 id=\"top\" class=\"a b\" data-x=\"1\" lone=\"\">Title</h1>\n<h2 "
       "class=\"c\">Setext</h2>\n"},
      {"heading without attributes", "## Plain {not closed", "<h2>Plain {not closed</h2>\n"},
      {"footnotes in place, numbered by first meeting",
       "x [^a] y [^a] z [^none]\n\n[^b]: unused\n\n[^a]: used\n",
       "<p>x <sup class=\"footnote-reference\"><a href=\"#a\">1</a></sup> y <sup "
       "class=\"footnote-reference\"><a "
       "href=\"#a\">1</a></sup> z <sup class=\"footnote-reference\"><a "
       "href=\"#none\">2</a></sup></p>\n"
       "<div class=\"footnote-definition\" id=\"b\"><sup "
       "class=\"footnote-definition-label\">3</sup>\n"
       "<p>unused</p>\n</div>\n"
       "<div class=\"footnote-definition\" id=\"a\"><sup "
       "class=\"footnote-definition-label\">1</sup>\n"
       "<p>used</p>\n</div>\n"},
      {"footnote definition inside a quote", "> quote\n> [^q]: in quote\n\nafter [^q]",
       "<blockquote>\n<p>quote</p>\n<div class=\"footnote-definition\" id=\"q\"><sup "
       "class=\"footnote-definition-label\">1</sup>\n<p>in quote</p>\n</div>\n</blockquote>\n"
       "<p>after <sup class=\"footnote-reference\"><a href=\"#q\">1</a></sup></p>\n"},
      {"footnote reference on a lazy line, defined only by the tail", "- item\nlazy [^x]",
       "<ul>\n<li>item\nlazy <sup class=\"footnote-reference\"><a "
       "href=\"#x\">1</a></sup></li>\n</ul>\n"},
      {"reference label over a line break stays text", "a [^one\ntwo] b\n\n`[^x\ny]`",
       "<p>a [^one\ntwo] b</p>\n<p><code>[^x y]</code></p>\n"},
      {"footnote reference inside code stays text", "`[^a]`", "<p><code>[^a]</code></p>\n"},
      {"footnote label escaped", "[^a\"b]\n\n[^a\"b]: x",
       "<p><sup class=\"footnote-reference\"><a href=\"#a&quot;b\">1</a></sup></p>\n"
       "<div class=\"footnote-definition\" id=\"a&quot;b\"><sup "
       "class=\"footnote-definition-label\">1</sup>\n"
       "<p>x</p>\n</div>\n"},
      {"footnote with an unclosed fence at the end, which now ends where the text does",
       "x [^a]\n\n```\nopen",
       "<p>x <sup class=\"footnote-reference\"><a "
       "href=\"#a\">1</a></sup></p>\n<pre><code>open\n</code></pre>\n"},
      {"footnote with an unclosed comment at the end", "x [^a]\n\n<!-- open",
       "<p>x [^a]</p>\n<!-- open\n"},
      {"links and images", "[l](/a%20b \"t\") ![alt *em*](i.png)",
       "<p><a href=\"/a%20b\" title=\"t\">l</a> <img src=\"i.png\" alt=\"alt em\" /></p>\n"},
      {"lists", "1. a\n2. b\n\n3) c\n\n- x\n\n- y",
       "<ol>\n<li>a</li>\n<li>b</li>\n</ol>\n<ol "
       "start=\"3\">\n<li>c</li>\n</ol>\n<ul>\n<li>\n<p>x</p>\n</li>\n"
       "<li>\n<p>y</p>\n</li>\n</ul>\n"},
  };
  // The input is streamed after the name so a failure shows the raw source next to the diff; each
  // case is checked independently, so one failure does not hide the others.
  for (const Case& c : cases) EXPECT_EQ(parse_markdown(c.in), c.out) << c.name << "\n" << c.in;
}

// Escapes `&`, `<`, `>` and `"` only, which is how the renderer writes code content; the expected
// code element is built from this rather than from the raw trigger.
std::string escaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out.push_back(c);
  }
  return out;
}

// Each line of `text` with `prefix` before it.
std::string prefixed(std::string_view prefix, std::string_view text) {
  std::string out;
  // The bound is `<=` so the piece after the last newline also gets a prefixed line: "a\n" gives "
  // a\n    \n", and empty text gives one line holding only the prefix.
  for (std::size_t p = 0; p <= text.size();) {
    // `find` returns npos when no newline is left, and `min` turns that into the end of the text
    // so `substr` takes the rest.
    std::size_t e = std::min(text.find('\n', p), text.size());
    out.append(prefix).append(text.substr(p, e - p)).push_back('\n');
    // Steps past the newline; on the last piece e equals the size, so p becomes size + 1 and the
    // loop ends.
    p = e + 1;
  }
  return out;
}

// Every pass's trigger inside each kind of code shows as written; the same trigger
// outside code, in the same document, is still rewritten.
TEST(ParseMarkdown, CodeShowsAsWritten) {
  // The closing part starts with a newline because triggers carry no trailing newline, while code
  // block content always ends with one.
  static constexpr const char* kPre = "<pre><code>";
  static constexpr const char* kPreEnd = "\n</code></pre>";
  // Each trigger holds text at least one pass would rewrite; `outside` is a substring that must
  // appear in the HTML from the copy outside code, and multi-line triggers are marked so they skip
  // span wrappers.
  const struct {
    const char* trigger;
    const char* outside;  // what the trigger becomes outside code
    bool one_line;        // fits in a code span
  } triggers[] = {
      {";) and for (;;) i++; j++", "\xF0\x9F\x98\x89", true},
      {":+1: and root:x:0", "\xE2\x9D\x8C", true},
      {"a == b && c == d", "<mark>", true},
      {"x^2^ and H~2~O", "<sup>2</sup>", true},
      {"C++ and C++", "<ins>", true},
      {"CPU *[CPU]: Central", "<abbr title=\"Central unit\">CPU</abbr>", true},
      {"see ^[a note]", "footnote-reference", true},
      {"[[ -f x ]] && [[My Note]]", "class=\"wikilink\"", true},
      {"*[RAM]: Random access\nRAM", "<abbr title=\"Central unit\">CPU</abbr>", false},
      {"Term\n\n: Meaning", "<dl>", false},
      {"> [!NOTE]\n> careful", "md-container-note", false},
      {"::: note\ninside\n:::", "md-container-note", false},
      {"echo $HOME and $PATH", "$HOME", true},
  };
  // Each wrapper builds one way of putting a trigger into code: `code` returns the Markdown,
  // `open` and `close` surround the escaped trigger in the expected HTML, and `block` says whether
  // newlines survive inside it.
  const struct {
    const char* name;
    std::string (*code)(std::string_view);
    const char* open;  // the code element around the trigger as written
    const char* close;
    bool block;
  } wrappers[] = {
      {"code span", [](std::string_view t) { return "A `" + std::string(t) + "` span\n"; },
       "<code>", "</code>", false},
      {"backtick fence", [](std::string_view t) { return "```\n" + std::string(t) + "\n```\n"; },
       kPre, kPreEnd, true},
      {"backtick fence with info",
       [](std::string_view t) { return "```sh\n" + std::string(t) + "\n```\n"; },
       "<pre><code class=\"language-sh\">", kPreEnd, true},
      {"tilde fence", [](std::string_view t) { return "~~~\n" + std::string(t) + "\n~~~\n"; }, kPre,
       kPreEnd, true},
      {"tilde fence with info",
       [](std::string_view t) { return "~~~ sh {x}\n" + std::string(t) + "\n~~~\n"; },
       "<pre><code class=\"language-sh\">", kPreEnd, true},
      {"unclosed fence at the end",
       [](std::string_view t) { return "```\n" + std::string(t) + "\n"; }, kPre, kPreEnd, true},
      {"indented block", [](std::string_view t) { return prefixed("    ", t); }, kPre, kPreEnd,
       true},
      {"fence in a list item",
       [](std::string_view t) { return "- item\n\n  ```\n" + prefixed("  ", t) + "  ```\n"; }, kPre,
       kPreEnd, true},
      {"indented block in a list item",
       [](std::string_view t) { return "1. item\n\n" + prefixed("       ", t); }, kPre, kPreEnd,
       true},
      {"fence in a block quote",
       [](std::string_view t) { return "> ```\n" + prefixed("> ", t) + "> ```\n"; }, kPre, kPreEnd,
       true},
      {"unclosed fence in a block quote",
       [](std::string_view t) { return "> ```\n" + prefixed("> ", t) + "\nafter\n"; }, kPre,
       kPreEnd, true},
      {"fence in a callout",
       [](std::string_view t) { return "> [!TIP]\n> ```\n" + prefixed("> ", t) + "> ```\n"; }, kPre,
       kPreEnd, true},
      {"unclosed fence in a callout",
       [](std::string_view t) { return "> [!TIP]\n> ```\n" + prefixed("> ", t) + "\nafter\n"; },
       kPre, kPreEnd, true},
      {"span in a block quote",
       [](std::string_view t) { return "> quoted `" + std::string(t) + "` span\n"; }, "<code>",
       "</code>", false},
  };
  for (const auto& w : wrappers) {
    for (const auto& t : triggers) {
      // A code span turns a newline into a space, so a multi-line trigger inside one would no
      // longer read as written and the contiguous search below could not find it.
      if (!w.block && !t.one_line) continue;
      // The same trigger first stands outside code, followed by a "CPU" paragraph and a definition
      // for it, so the abbreviation triggers have something to rewrite outside whatever the
      // trigger itself defines.
      std::string outside = std::string(t.trigger) + "\n\nCPU\n\n*[CPU]: Central unit\n";
      // Both copies share one document, so a pass that simply stopped running would fail the
      // outside check below, and a pass that ran everywhere would fail the inside check.
      std::string doc = outside + "\n" + w.code(t.trigger);
      std::string html = parse_markdown(doc);
      // The open tag, the escaped trigger and the close tag must stand next to each other, so even
      // a partly rewritten trigger inside code fails the test.
      EXPECT_NE(html.find(w.open + escaped(t.trigger) + w.close), std::string::npos)
          << w.name << ": " << t.trigger << "\n"
          << html;
      EXPECT_NE(html.find(t.outside), std::string::npos)
          << w.name << ": outside " << t.trigger << "\n"
          << html;
    }
  }
}

// A match carries code only where the written text has the same match; where that
// match would stop inside the code, or there is none, the text stays.
TEST(CodeAsWritten, MatchesCarryCodeOnlyAsTheWrittenTextWould) {
  // Expectations are the output of `run_passes`, the Markdown handed to the renderer, not HTML; a
  // refused match therefore shows the input unchanged plus a trailing newline.
  const Case cases[] = {
      // Refused: the written match stops inside the code, or there is none.
      {"strike around code with spaces", "~~`strike emphasis code`~~",
       "~~`strike emphasis code`~~\n"},
      {"subscript across code with a space", "~`a b`~", "~`a b`~\n"},
      {"superscript across code with a space", "^`a b`^", "^`a b`^\n"},
      {"superscript across code with a bracket", "^`a[b`^ x^`c]`^", "^`a[b`^ x^`c]`^\n"},
      {"subscript across a tilde fence", "a~\n~~~\nx\n~~~\n~b", "a~\n~~~\nx\n~~~\n~b\n"},
      {"wikilink across code holding ]", "[[a `]` b]]", "[[a `]` b]]\n"},
      {"inline footnote across code holding ]", "^[a `]` b]", "^[a `]` b]\n"},
      {"inserted text ending inside the code", "++a `b++c` d++", "++a `b++c` d++\n"},
      {"marked text ending inside the code", "==a `b==c` d==", "==a `b==c` d==\n"},
      {"tilde inside the code", "~~`~`~~", "~~`~`~~\n"},
      {"abbreviation name holding ]", "*[a `]` b]: title\na", "*[a `]` b]: title\na\n"},
      // On the written text the definition would end inside the code and take half of it.
      {"abbreviation title whose line the code goes past", "*[a]: t `x\ny`\na",
       "*[a]: t `x\ny`\na\n"},
      {"callout kind holding ]", "> [!a `]` b]\n> x", "> [!a `]` b]\n> x\n"},
      // Kept: the written text has the same match, code and all.
      {"subscript over code without white space", "~`ab`~", "<sub>`ab`</sub>\n"},
      {"superscript over code without white space", "^`ab`^", "<sup>`ab`</sup>\n"},
      {"strike over subscript over code", "~~`ab`~~", "~<sub>`ab`</sub>~\n"},
      {"inserted text over code with spaces", "++a `b c` d++", "<ins>a `b c` d</ins>\n"},
      {"marked text over a fence", "==a\n```\nx y\n```\nb==", "<mark>a\n```\nx y\n```\nb</mark>\n"},
      {"wikilink over code with spaces", "[[a `b c` d]]",
       "<a href=\"#\" class=\"wikilink\" data-path=\"a `b c` d\">a `b c` d</a>\n"},
      {"inline footnote over code with spaces", "x^[a `b c`]",
       "x[^ifn-1]\n\n\n[^ifn-1]: a `b c`\n"},
      {"abbreviation title holding code", "*[A]: t `x y`\nA", "<abbr title=\"t `x y`\">A</abbr>\n"},
      {"bytes that tokens use stay text",
       "^a\x01\x0E\x13"
       "b^ `c` ~\x12~",
       "<sup>a\x01\x0E\x13"
       "b</sup> `c` <sub>\x12</sub>\n"},
      {"callout kind holding code", "> [!`x`]\n> y",
       "<div class=\"md-container md-container-`x`\">\n\ny\n\n\n</div>\n\n"},
  };
  for (const Case& c : cases) {
    // Each case first checks the passes as they run around code.
    EXPECT_EQ(run_passes(c.in), c.out) << c.name;
    // Where the code holds nothing a pass rewrites, the written text agrees (a line
    // pass on the written text would cut code over two lines).
    if (testing::code_is_inert(c.in) && c.in.find("`x\ny`") == std::string::npos) {
      EXPECT_EQ(run_passes_on_written_text(c.in), c.out) << c.name;
    }
  }
}

// Where the passes refuse a match around code, the renderer can still handle the same marks
// itself: doubled or single tildes become `<del>`, while carets have no renderer meaning and stay
// as text.
TEST(CodeAsWritten, StrikethroughAroundCode) {
  const Case cases[] = {
      {"code with spaces", "~~`strike emphasis code`~~",
       "<p><del><code>strike emphasis code</code></del></p>\n"},
      {"words and code", "~~foo `bar baz` qux~~",
       "<p><del>foo <code>bar baz</code> qux</del></p>\n"},
      {"one tilde", "~`a b`~", "<p><del><code>a b</code></del></p>\n"},
      {"code holding tildes", "~~`~~`~~", "<p><del><code>~~</code></del></p>\n"},
      {"double backticks", "~~``a ` b``~~", "<p><del><code>a ` b</code></del></p>\n"},
      {"superscript marks around code", "^`a b`^", "<p>^<code>a b</code>^</p>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_markdown(c.in), c.out) << c.name;
}

// Generated documents whose code holds nothing a pass rewrites: around that code the
// passes must give exactly what they give on the written text.
TEST(CodeAsWritten, SameAsOnTheWrittenText) {
  // A fixed seed makes every generated document reproducible, and the seed and case index are
  // printed when a check fails.
  constexpr uint64_t kSeed = 20261217;
  constexpr int kCases = 20000;
  std::mt19937_64 rng(kSeed);
  // Draws an index below n from the generator; `CodeMix` gets this picker rather than the
  // generator itself.
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  testing::CodeMix<decltype(pick)> mix(pick);
  int compared = 0;
  for (int i = 0; i < kCases; ++i) {
    std::string doc = mix.document();
    // ASSERT stops at the first document whose code holds a trigger, since the comparisons below
    // assume inert code.
    ASSERT_TRUE(testing::code_is_inert(doc))
        << "case " << i << ": the generator put a trigger in code\n"
        << doc;
    // Runs the passes both ways on the same document; they must agree byte for byte.
    std::string around = run_passes(doc), written = run_passes_on_written_text(doc);
    ASSERT_EQ(around, written) << "case " << i << " of seed " << kSeed << ":\n" << doc;
    // Also checks that the full pipeline gives exactly what rendering the written-text result
    // gives, so nothing after the passes depends on how code was handled.
    ASSERT_EQ(parse_markdown(doc), render_commonmark(written)) << "case " << i << ":\n" << doc;
    ++compared;
  }
  // Counts completed comparisons so the test fails if the loop ever skips cases.
  EXPECT_EQ(compared, kCases);
}

// Both documents hold one inline footnote; if numbering carried over between calls, the second
// would get `ifn-2`, which must not appear.
TEST(ParseMarkdown, FootnoteIdsStartAgainOnEveryCall) {
  std::string first = parse_markdown("a^[x]");
  EXPECT_EQ(parse_markdown("b^[y]").find("ifn-2"), std::string::npos);
  EXPECT_NE(first.find("#ifn-1"), std::string::npos);
}

TEST(ParseMarkdown, NulAndInvalidUtf8GoThrough) {
  // The array holds an embedded NUL and the byte 0xFF; `sizeof - 1` drops only the terminating
  // NUL, so the inner one reaches the parser.
  static constexpr char kText[] = "a\0b \xFF [[x\0y]] end";
  std::string out = parse_markdown(std::string(kText, sizeof kText - 1));
  // Output is valid UTF-8 even though the input was not.
  EXPECT_TRUE(base::is_valid_utf8(out));
  // The NUL and the invalid byte each come out as the same three-byte sequence, in place, with the
  // text around them kept.
  EXPECT_NE(out.find("a\xEF\xBF\xBD"
                     "b \xEF\xBF\xBD"),
            std::string::npos)
      << out;
  // The same substitution applies inside the wikilink path attribute.
  EXPECT_NE(out.find("data-path=\"x\xEF\xBF\xBDy\""), std::string::npos) << out;
  // Text after the NUL still arrives, so processing did not stop at the first zero byte.
  EXPECT_NE(out.find("end</p>"), std::string::npos) << out;
}

// What the passes hand to the renderer, where the edge cases speak of that text.
TEST(Passes, TextReachingTheRenderer) {
  // A lone carriage return is kept, while CRLF becomes LF; the passes also end non-empty output
  // with a newline.
  const Case cases[] = {
      {"empty", "", ""},
      {"crlf becomes lf", "a\r\nb\r\n", "a\nb\n"},
      {"lone cr stays", "a\rb", "a\rb\n"},
      {"double tilde", "~~gone~~", "~<sub>gone</sub>~\n"},
      {"emoticon rows in order", "8-) :-( ", "\xF0\x9F\x98\x8E \xF0\x9F\x98\xA6 \n"},
      {"inline footnotes appended", "a^[one] b^[two\nlines]",
       "a[^ifn-1] b[^ifn-2]\n\n\n[^ifn-1]: one\n\n[^ifn-2]: two\nlines\n"},
      {"abbreviation rewrites an earlier title", "*[CPU]: Central unit\n*[unit]: Part\nCPU",
       "<abbr title=\"Central <abbr title=\"Part\">unit</abbr>\">CPU</abbr>\n"},
      {"abbreviation with regex characters", "*[C.S.]: Computer Science\nC.S. and CxS.",
       "C.S. and CxS.\n"},
      {"abbreviation ending in a word character", "*[v1.0]: first\nv1.0 v1.00 xv1.0",
       "<abbr title=\"first\">v1.0</abbr> v1.00 xv1.0\n"},
      {"unicode word boundary", "*[caf\xC3\xA9]: x\ncaf\xC3\xA9s caf\xC3\xA9 caf\xC3\xA9\xCC\x81",
       "caf\xC3\xA9s <abbr title=\"x\">caf\xC3\xA9</abbr> caf\xC3\xA9\xCC\x81\n"},
      {"second definition line after a term is text", "T\n\n: one\n: two",
       "<dl>\n<dt>T</dt>\n<dd>one</dd>\n</dl>\n\n: two\n"},
      {"callout kind lower-cased, one space dropped", "> [!\xC3\x89Tat]\n>  two spaces\n>",
       "<div class=\"md-container md-container-\xC3\xA9tat\">\n\n two spaces\n\n\n\n</div>\n\n"},
      {"opening while open, closing twice", "::: a\n::: b\n:::\n::",
       "<div class=\"md-container md-container-a\">\n\n<div class=\"md-container "
       "md-container-b\">\n\n"
       "\n\n</div>\n\n::\n"},
      {"unicode white space trims container lines", "\xC2\xA0::: k\xE3\x80\x80\n\xC2\x85:::",
       "<div class=\"md-container md-container-k\">\n\n\n\n</div>\n\n"},
  };
  // Compares only the pass output, so these cases pin the text between the passes and the
  // renderer.
  for (const Case& c : cases) EXPECT_EQ(run_passes(c.in), c.out) << c.name;
}

// Sixty definitions of "a" whose title holds "a" three times; if each definition rewrote the
// titles before it, the size would multiply at every step.
TEST(Passes, AbbreviationsThatFeedOnEachOtherStopGrowing) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "*[a]: a a a\n";
  text += "a\n";
  std::string out = run_passes(text);  // unbounded, this would need 4^60 bytes
  // The bound is a function of the input length alone, so any input has a known ceiling on pass
  // output.
  EXPECT_LE(out.size(), passes_growth_allowance(text.size()));
  // The first-level rewrite must still happen; only the growth beyond the allowance is cut.
  EXPECT_NE(out.find("<abbr title=\"a a a\">a</abbr>"), std::string::npos);
}

// A title holding code counts at the code's length, not at that of what stands for it.
TEST(Passes, AbbreviationTitlesHoldingCodeStopGrowing) {
  // The title is a 100,000-byte code span; copied into each of the 20,000 uses of "a" it would
  // come to 2,000,000,000 bytes, so it must be counted at its full length.
  std::string text = "*[a]: `" + std::string(100000, 'c') + "`\n";
  for (int i = 0; i < 20000; ++i) text += "a ";
  std::string out = run_passes(text);  // unbounded, 2 GB
  EXPECT_LE(out.size(), passes_growth_allowance(text.size()));
}

// Six definitions, each title sixteen words of the next, over 2,000 words: 4 KB that
// would grow to gigabytes (the page froze for half a minute on 30 MB of it). Within the
// allowance the first definitions apply and the one that would pass it stops, with the
// rest.
TEST(Passes, ChainedAbbreviationsStayWithinTheAllowance) {
  // Letters a to f each get a definition whose title is sixteen copies of the next letter, so one
  // "a" would expand to 16^6 = 16,777,216 words; each line is 38 bytes, which with 4,000 bytes of
  // "a " gives 4,228 bytes of input.
  std::string text;
  for (char c = 'a'; c < 'g'; ++c) {
    text += std::string("*[") + c + "]:";
    for (int i = 0; i < 16; ++i) text += std::string(" ") + static_cast<char>(c + 1);
    text += "\n";
  }
  for (int i = 0; i < 2000; ++i) text += "a ";
  const std::size_t allowance = passes_growth_allowance(text.size());
  // The allowance for those 4,228 bytes stays under 1,228,800 bytes (1200 KiB), so the cap is
  // small as well as finite.
  EXPECT_LT(allowance, std::size_t{1200} << 10);
  std::string passes = run_passes(text);
  EXPECT_LE(passes.size(), allowance);
  // The first definition applies: "a" gets a title of sixteen b's.
  EXPECT_NE(passes.find("<abbr title=\"b b b b b b b b b b b b b b b b\">a</abbr>"),
            std::string::npos);
  // No title starting with "g" appears, so the definition of f, the last in the chain, was never
  // applied.
  EXPECT_EQ(passes.find("<abbr title=\"g"), std::string::npos);
  // The rendered HTML also stays within the allowance, not just the pass output.
  EXPECT_LE(parse_markdown(text).size(), allowance);
}

struct TemplateCase {
  const char* tmpl;
  const char* out;
};

// The pattern matches "bc" at offset 1 of "abcd"; group 1 is "b", optional group 2 does not take
// part, and group 3 is "c".
TEST(Regex, TemplateExpansion) {
  auto re = Regex::compile("(b)(x)?(c)");
  ASSERT_TRUE(re);
  const std::string subject = "abcd";
  Regex::Matcher m(*re);
  ASSERT_EQ(m.find(subject, 0), Regex::Find::kMatch);
  // From these cases: `$$` writes one dollar and takes no digit after it; a dollar followed by
  // letters or digits reads the whole run as a name, so "$1a" asks for a name that does not exist
  // and writes nothing; braces end a number early; a missing group, an unknown name or an
  // oversized number writes nothing; a dollar that starts no valid reference, including "${}" and
  // an unclosed "${1", is copied as written.
  const TemplateCase cases[] = {
      {"<$1>", "<b>"}, {"$0", "bc"},
      {"$$", "$"},     {"$3$1", "cb"},
      {"${1}a", "ba"}, {"$1a", ""},
      {"$2", ""},      {"$9", ""},
      {"$name", ""},   {"${}", "${}"},
      {"$", "$"},      {"a$-b", "a$-b"},
      {"${1", "${1"},  {"$99999999999999999999999", ""},
      {"$$1", "$1"},
  };
  for (const auto& c : cases) {
    std::string out;
    // Each case gets a fresh `out` and reuses the single match found above.
    expand_template(c.tmpl, subject, m, out);
    EXPECT_EQ(out, c.out) << c.tmpl;
  }
}

TEST(Regex, BadPatternDoesNotCompile) {
  // An unbalanced parenthesis makes `compile` return an empty result instead of a regex.
  EXPECT_FALSE(Regex::compile("("));
}

// A search that runs into the engine's limit is reported as such, never as "no match".
TEST(Regex, LimitIsNotNoMatch) {
  // The nested quantifier backtracks over every way of splitting the a's; with 30 a's and no "b"
  // right after them, that search runs past the engine's limit long before it can answer.
  auto re = Regex::compile("(a+)+b", true, 1000);
  ASSERT_TRUE(re);
  const std::string subject = std::string(30, 'a') + "cb";  // b is there, but not after the a's
  Regex::Matcher m(*re);
  // `find` reports the limit itself, not "no match".
  EXPECT_EQ(m.find(subject, 0), Regex::Find::kLimit);
  bool limited = false;
  // `replace_all` runs into the same limit and reports it through `limited`; the callback appends
  // "x" for each match and returns true.
  std::string out = replace_all(
      *re, subject,
      [](const Regex::Matcher&, std::string& o) {
        o += "x";
        return true;
      },
      limited);
  EXPECT_TRUE(limited);
  // On "aab" the same pattern matches within the limit, so the limit does not break short
  // searches.
  EXPECT_EQ(Regex::compile("(a+)+b", true, 1000)->matches("aab"), true);
}

TEST(Emoji, TableIsGitHubsSet) {
  // The table holds exactly 1,913 entries.
  EXPECT_EQ(kEmojiTableSize, 1913u);
  for (std::size_t i = 1; i < kEmojiTableSize; ++i)
    ASSERT_LT(kEmojiTable[i - 1].name, kEmojiTable[i].name);
  EXPECT_EQ(find_emoji("+1"), "\xF0\x9F\x91\x8D");
  EXPECT_EQ(find_emoji("wink"), "\xF0\x9F\x98\x89");
  // Lookup is case-sensitive: "Smile" is not found even though "smile" is used as a shortcode
  // above.
  EXPECT_EQ(find_emoji("Smile"), "");
  // This name is missing from the table, which is why the emoticon case above keeps the shortcode
  // as text.
  EXPECT_EQ(find_emoji("slight_smile"), "");
}

}  // namespace
}  // namespace vellora::markdown
