// parse_markdown on arbitrary bytes: it must answer, with valid UTF-8, for any input, and
// the text of every code span and block must reach the renderer as written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "markdown/code_regions.h"
#include "markdown/markdown.h"
#include "markdown/passes.h"

namespace {

// An abbreviation definition line leaves the text with all it holds, code included.
bool on_definition_line(std::string_view text, std::size_t pos) {
  std::size_t start = text.find_last_of('\n', pos == 0 ? 0 : pos - 1);
  start = start == std::string_view::npos || pos == 0 ? 0 : start + 1;
  return text.substr(start, 2) == "*[";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string out = vellora::markdown::parse_markdown(in);
  if (!vellora::base::is_valid_utf8(out)) std::abort();
  if (in.empty() && !out.empty()) std::abort();

  std::string text =
      vellora::base::is_valid_utf8(in) ? std::string(in) : vellora::base::to_utf8_lossy(in);
  std::string passed = vellora::markdown::run_passes(text);
  vellora::markdown::CodeMap code = vellora::markdown::find_code(text);
  std::vector<bool> defined(code.elements.size());
  for (const auto& piece : code.pieces)
    defined[piece.element] = defined[piece.element] || on_definition_line(text, piece.begin);
  for (const auto& piece : code.pieces) {
    std::string_view written = std::string_view(text).substr(piece.begin, piece.end - piece.begin);
    if (!written.empty() && !defined[piece.element] && passed.find(written) == std::string::npos)
      std::abort();
  }
  return 0;
}
