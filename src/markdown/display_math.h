// Display formulas written over lines: a line that is "$$" alone (blanks aside) opens one
// and the next such line closes it. What lies between is TeX, taken as written: it is
// lifted out before the extension passes and Markdown's block rules see the text, and put
// back into the HTML as one element the page typesets:
//   <div class="math-display">the TeX, HTML-escaped</div>
// A "$$" line inside code opens nothing; one that nothing closes stays Markdown text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellora::markdown {

struct LiftedMath {
  // The text with each formula, its "$$" lines included, replaced by one placeholder line
  // (an HTML comment, indented as the opening line was, so it stays in its list item).
  std::string text;
  std::vector<std::string> formulas;
  // What the placeholders begin and end with: a run of U+0001 longer than any the text holds.
  std::string marker;
};

// `text` must be valid UTF-8. Linear in the text, but for formulas that open code running
// on past their end; those are bounded too.
LiftedMath lift_display_math(std::string_view text);

// `html` with every placeholder of `math` replaced by its formula's element.
std::string place_display_math(std::string html, const LiftedMath& math);

}  // namespace vellora::markdown
