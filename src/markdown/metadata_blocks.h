// "---" metadata blocks: a "---" line where a block begins at the left margin, a next
// line that is neither blank nor a closing line, and a closing line later ("---" or
// "..."). The render stage finds the candidates, guesses which the parser will see at a
// block start, and blanks the chosen blocks before parsing; the writer leaves them out.
#pragma once

#include <cmark-gfm.h>

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "markdown/source_lines.h"

namespace vellora::markdown {

// The lines of a "---" metadata block: an opening line is three dashes and nothing but
// white space; a closing line three dashes or three dots and nothing but spaces.
bool is_metadata_opener(std::string_view line);
bool is_metadata_closer(std::string_view line);

}  // namespace vellora::markdown

namespace vellora::markdown::commonmark {

struct LineRange {
  int first, last;  // from 1, both included
};

// A "---" line that could open a metadata block, with the closing line it would take.
struct Candidate {
  int first, last;
};

// Every opening line with the closing line it would take, in text order.
std::vector<Candidate> metadata_candidates(const Source& src);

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
                                std::vector<int>& verdicts) const;

 private:
  struct Scan;
  const Source& src_;
};

// Blanks the lines of each block after its opening one, so that the parser sees an
// ordinary thematic break there; the writer leaves that break out.
std::string blank_blocks(std::string_view text, const Source& src,
                         const std::vector<LineRange>& blocks);

// Lines on which the parser saw a thematic break at the top level.
std::unordered_set<int> top_level_breaks(cmark_node* root);

}  // namespace vellora::markdown::commonmark
