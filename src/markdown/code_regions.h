// Where code stands in a Markdown text, found the way the CommonMark renderer finds it:
// code spans, fenced and indented code blocks, inside block quotes, list items and
// footnote definitions too. Raw HTML, link-like text and "---" metadata blocks hold no
// code. The extension passes use it to leave code exactly as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::markdown {

enum class CodeKind : uint8_t { kSpan, kFence, kIndented };

// One code span or code block.
struct CodeElement {
  CodeKind kind;
  // A fence that the end of its container or of the text closes: the line that would
  // close it right there ("\n", the containers' continuation, the fence), empty for every
  // other element. Put after its last piece it changes nothing, and keeps the block as
  // long as it was when later text changes around it.
  std::string closer;
};

// One line's part of one element: bytes [begin, end) of the text. A block's part runs
// from where its containers' markers end to the line's end (the line ending left out);
// a span's from its opening backticks to its closing ones, line by line.
struct CodePiece {
  std::size_t begin, end;
  uint32_t element;
};

struct CodeMap {
  std::vector<CodeElement> elements;  // in the order they begin
  std::vector<CodePiece> pieces;      // in text order, never overlapping
};

// Linear in the text. `text` is any bytes; NUL counts as an ordinary character.
CodeMap find_code(std::string_view text);

}  // namespace vellora::markdown
