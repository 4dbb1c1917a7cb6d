// The HTML writer: a walk over cmark-gfm's tree that writes exactly the forms the
// preview takes, leaving out the breaks that stand for metadata blocks, numbering
// footnotes by first meeting and keeping strikethrough's tilde rules.
#pragma once

#include <cmark-gfm.h>

#include <string>
#include <vector>

#include "markdown/metadata_blocks.h"
#include "markdown/source_lines.h"

namespace vellora::markdown::commonmark {

// The HTML of the tree under `root`, parsed from `src`. `metadata` holds the blocks that
// were blanked (in order), `tasklist` the task-list extension, `joined` whether joiners
// were put into the text (they are taken out again).
std::string write_html(cmark_node* root, const Source& src, const std::vector<LineRange>& metadata,
                       cmark_syntax_extension* tasklist, bool joined);

}  // namespace vellora::markdown::commonmark
