#include "markdown/markdown.h"

#include "base/utf8.h"
#include "markdown/display_math.h"
#include "markdown/passes.h"
#include "markdown/render.h"

namespace vellora::markdown {

std::string parse_markdown(std::string_view content) {
  if (content.empty()) return {};
  // Invalid sequences become U+FFFD first, so every later step sees valid UTF-8; lengths,
  // not C strings, carry the text, so NUL bytes go through.
  std::string text =
      base::is_valid_utf8(content) ? std::string(content) : base::to_utf8_lossy(content);
  const LiftedMath math = lift_display_math(text);
  return place_display_math(render_commonmark(run_passes(math.text)), math);
}

}  // namespace vellora::markdown
