// Footnotes written in place. cmark-gfm keeps only referenced definitions, turns
// references without a definition back into text and moves definitions to the end. So
// the text gets a tail that references every label and defines each one once more (a
// real definition comes first and wins); afterwards the tail is dropped and each
// definition goes back where it stood, found by its line.
#pragma once

#include <cmark-gfm.h>

#include <string>
#include <string_view>
#include <vector>

namespace vellora::markdown::commonmark {

// cmark-gfm measures a reference label by its columns, which goes wrong when the label
// runs over a line break: it then writes a cut label, split UTF-8 included. An invisible
// word joiner after such a "[" keeps the bracket from being a reference at all; the
// writer takes the joiners out again.
inline constexpr std::string_view kJoiner = "\xE2\x81\xA0";

// Puts a joiner after each "[^" whose label runs over a line break; true when any.
bool protect_broken_references(std::string& text);

// Each label of a "[^label]" in the text once, in order of first meeting.
std::vector<std::string_view> footnote_labels(std::string_view text);

// The tail that references and defines every label.
std::string footnote_tail(const std::vector<std::string_view>& labels);

// Puts each definition back among the blocks by the line it starts on, inside the
// deepest container that spans that line.
void place_definitions(cmark_node* root, std::vector<cmark_node*>& defs);

}  // namespace vellora::markdown::commonmark
