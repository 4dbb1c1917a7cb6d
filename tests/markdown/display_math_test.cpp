// Display formulas over several lines: taken as written, one element for the page, with
// Markdown around them unchanged.
#include <gtest/gtest.h>

#include <string>

#include "markdown/display_math.h"
#include "markdown/markdown.h"
#include "markdown/passes.h"
#include "markdown/render.h"

namespace vellora::markdown {
namespace {

// name labels a failure, in is the Markdown source, and out is the exact HTML expected for it.
struct Case {
  const char* name;
  std::string in;
  std::string out;
};

// The whole rendered HTML is compared. Inside a formula, text is HTML-escaped but otherwise kept
// as written: & becomes &amp;, and a list item keeps its own indentation, as in "  a". An unclosed
// "$$" goes back to Markdown, so "$$\na\n=" becomes a setext heading.
TEST(DisplayMath, Cases) {
  const Case cases[] = {
      {"block rules, passes and escapes stay out",
       "$$\nt = \\frac{a}{b}\n=\n- x + y\n+ z\n# w\n\\begin{pmatrix} 1 & 2 \\\\\n3 & 4 "
       "\\end{pmatrix}\n:-) ==m== ^s^ ~u~ [[n]] \\{ \\_\n$$\n",
       "<div class=\"math-display\">t = \\frac{a}{b}\n=\n- x + y\n+ z\n# w\n\\begin{pmatrix} 1 "
       "&amp; 2 \\\\\n3 &amp; 4 \\end{pmatrix}\n:-) ==m== ^s^ ~u~ [[n]] \\{ \\_</div>\n"},
      {"blanks around the dollar lines", "  $$ \t\n<x> \"q\"\n\t$$  \n",
       "<div class=\"math-display\">&lt;x&gt; &quot;q&quot;</div>\n"},
      {"ends the paragraph before, and the one after is its own", "Text\n$$\nx\n$$\nmore",
       "<p>Text</p>\n<div class=\"math-display\">x</div>\n<p>more</p>\n"},
      {"two formulas", "$$\na\n$$\n\n$$\nb\n$$",
       "<div class=\"math-display\">a</div>\n<div class=\"math-display\">b</div>\n"},
      {"empty", "$$\n$$\n", "<div class=\"math-display\"></div>\n"},
      {"crlf", "$$\r\nx\r\ny\r\n$$\r\n", "<div class=\"math-display\">x\ny</div>\n"},
      {"in a list item, as written there", "- item\n\n  $$\n  a\n  -b\n  $$\n- next\n",
       "<ul>\n<li>\n<p>item</p>\n<div class=\"math-display\">  a\n  -b</div>\n</li>\n<li>\n"
       "<p>next</p>\n</li>\n</ul>\n"},
      {"in a fence, code", "```\n$$\n# x\n$$\n```\n", "<pre><code>$$\n# x\n$$\n</code></pre>\n"},
      {"in indented code, code", "    $$\n    x\n    $$\n",
       "<pre><code>$$\nx\n$$\n</code></pre>\n"},
      {"a code span over the line is code", "`a\n$$\nb` and\n$$\nc\n$$",
       "<p><code>a $$ b</code> and</p>\n<div class=\"math-display\">c</div>\n"},
      {"a quote's lines are not alone", "> $$\n> x\n> $$",
       "<blockquote>\n<p>$$\nx\n$$</p>\n</blockquote>\n"},
      {"unclosed at the end stays Markdown", "$$\na\n=\n", "<h1>$$\na</h1>\n"},
      {"within a line stays for the page", "a $$x$$ b\n$$ y $$\n", "<p>a $$x$$ b\n$$ y $$</p>\n"},
      {"a fence in the TeX leaves later formulas and code as they are",
       "$$\n```\n$$\n$$\ny\n$$\n```\nz\n```\n",
       "<div class=\"math-display\">```</div>\n<div class=\"math-display\">y</div>\n"
       "<pre><code>z\n</code></pre>\n"},
      {"placeholder bytes in the text stay theirs", "\x01\x01<!--\x01\x02\x01-->\n\n$$\nq\n$$\n",
       "<p>\x01\x01<!--\x01\x02\x01--></p>\n<div class=\"math-display\">q</div>\n"},
      {"abbreviations defined outside do not reach in", "*[AB]: Alpha Beta\nAB\n\n$$\nAB\n$$\n",
       "<p><abbr title=\"Alpha Beta\">AB</abbr></p>\n<div class=\"math-display\">AB</div>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_markdown(c.in), c.out) << c.name;
}

// None of these texts holds a complete display formula. parse_markdown must therefore give exactly
// what rendering run_passes' output directly gives.
TEST(DisplayMath, TextWithoutFormulasRendersAsBefore) {
  const std::string texts[] = {
      "# T\n\n$x$ and $$y$$\n\n- a\n- b\n", "$$\n", "x\n$$", "$", "```\n$$\n```\n$$\n",
  };
  for (const std::string& t : texts)
    EXPECT_EQ(parse_markdown(t), render_commonmark(run_passes(t))) << t;
}

// Each of the 20000 formulas holds a fence line. The test checks only the output: the first
// formula must start the HTML at offset 0 with text "```", and the final formula must still be
// found.
TEST(DisplayMath, FencesInManyFormulasStayLinear) {
  std::string doc;
  for (int i = 0; i < 20000; ++i) doc += "$$\n```\n$$\n";
  doc += "$$\nlast\n$$\n";
  const std::string html = parse_markdown(doc);
  EXPECT_EQ(html.rfind("<div class=\"math-display\">```</div>\n", 0), 0u);
  EXPECT_NE(html.find("last"), std::string::npos);
}

}  // namespace
}  // namespace vellora::markdown
