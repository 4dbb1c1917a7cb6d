// The abbreviation pass's replacements: each definition in turn replaces every whole-word
// occurrence of its abbreviation in what the ones before it left, with an abbr element.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::markdown {

struct Abbreviation {
  std::string_view abbreviation;  // as defined, taken literally
  std::string_view title;         // a replacement template: "$$", "$0"...
  std::size_t code_per_match;     // how much each match grows once code is put back
};

// The definitions in order on `text`. Stops before the first whose matches would take the
// text, with `code_growth` and the code its matches carry, past `limit`; it and the ones
// after it are left out. Costs about the text's length, whatever the number of definitions,
// unless they rewrite each other's markup.
std::string apply_abbreviations(std::string text, const std::vector<Abbreviation>& defs,
                                std::size_t code_growth, std::size_t limit);

// The same, one search of the whole text per definition: what the above must equal.
std::string apply_abbreviations_one_by_one(std::string text, const std::vector<Abbreviation>& defs,
                                           std::size_t code_growth, std::size_t limit);

}  // namespace vellora::markdown
