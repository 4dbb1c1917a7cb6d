// parse_markdown on arbitrary bytes: it must answer, with valid UTF-8, for any input, and
// the text of every code span and block must reach the renderer as written. The same
// bytes also choose a document that mixes code with the passes' triggers: around code
// that holds none, the passes must give what they give on the written text.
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
#include "support/code_mix.h"

namespace {

// The elements that an abbreviation definition line takes out of the text with all it
// holds. The passes see a line as the code does: a code run over a line feed with nothing
// else between its lines is one token, so the line goes on after it.
std::vector<bool> on_definition_lines(std::string_view text,
                                      const vellora::markdown::CodeMap& code) {
  std::vector<bool> hidden(text.size() + 1);
  for (std::size_t i = 0; i + 1 < code.pieces.size(); ++i) {
    const auto &a = code.pieces[i], &b = code.pieces[i + 1];
    if (a.element == b.element && b.begin == a.end + 1 && text[a.end] == '\n') hidden[a.end] = true;
  }
  std::vector<bool> defined(code.elements.size());
  std::size_t k = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = start;
    while (end < text.size() && (text[end] != '\n' || hidden[end])) ++end;
    bool definition = text.substr(start, 2) == "*[";
    for (; k < code.pieces.size() && code.pieces[k].begin < end; ++k)
      if (definition) defined[code.pieces[k].element] = true;
    start = end + 1;
  }
  return defined;
}

// The input's bytes as a generator's choices, 0 once they run out.
struct BytePick {
  std::string_view bytes;
  std::size_t at = 0;
  std::size_t operator()(std::size_t n) {
    return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) % n : 0;
  }
};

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
  std::vector<bool> defined = on_definition_lines(text, code);
  for (const auto& piece : code.pieces) {
    std::string_view written = std::string_view(text).substr(piece.begin, piece.end - piece.begin);
    if (!written.empty() && !defined[piece.element] && passed.find(written) == std::string::npos)
      std::abort();
  }

  BytePick pick{in};
  std::string doc = vellora::testing::CodeMix<BytePick>(pick).document();
  if (vellora::testing::code_is_inert(doc) &&
      vellora::markdown::run_passes(doc) != vellora::markdown::run_passes_on_written_text(doc))
    std::abort();
  return 0;
}
