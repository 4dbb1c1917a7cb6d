#include "markdown/render.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/utf8.h"
#include "markdown/cmark_tree.h"
#include "markdown/footnotes.h"
#include "markdown/html_writer.h"
#include "markdown/metadata_blocks.h"
#include "markdown/source_lines.h"

namespace vellora::markdown {

using namespace commonmark;

std::string render_commonmark(std::string text) {
  // cmark-gfm would turn NUL into U+FFFD itself, shifting columns; doing it first keeps
  // the text the writer reads positions in identical to the parser's.
  if (text.find('\0') != std::string::npos) {
    std::string_view input = text;
    std::string replaced;
    replaced.reserve(input.size() + input.size() / 4);
    for (std::size_t pos = 0;;) {
      std::size_t nul = input.find('\0', pos);
      replaced.append(input.substr(pos, nul - pos));
      if (nul == std::string_view::npos) break;
      replaced.append("\xEF\xBF\xBD");
      pos = nul + 1;
    }
    text = std::move(replaced);
  }
  const std::string source = std::move(text);
  const Source source_lines(source);
  const std::vector<Candidate> candidates = metadata_candidates(source_lines);
  const MetadataGuess guess(source_lines);
  std::vector<int> known(candidates.size(), -1), verdicts;
  std::vector<LineRange> metadata;
  bool joined = false;
  int lines = 0;
  std::vector<std::string_view> labels;
  std::size_t own_size = 0;
  Document doc;
  bool last_pass = false;
  for (int attempt = 1;; ++attempt) {
    metadata = guess.choose(candidates, known, verdicts);
    text = metadata.empty() ? source : blank_blocks(source, source_lines, metadata);
    joined = protect_broken_references(text);
    lines = Source(text).lines();
    labels = footnote_labels(text);
    own_size = text.size();
    if (!labels.empty()) text += footnote_tail(labels);
    doc = parse(text);
    if (candidates.empty() || last_pass) break;
    // Check each guess, in order, against the parse; the first wrong one is fixed and
    // the rest guessed again, as everything after it may read differently.
    const std::unordered_set<int> breaks = top_level_breaks(doc.root);
    auto actual = [&](std::size_t k) {
      return (k == 0 && candidates[k].first == 1) || breaks.count(candidates[k].first) ? 1 : -1;
    };
    std::size_t wrong = candidates.size();
    for (std::size_t k = 0; k < candidates.size() && wrong == candidates.size(); ++k)
      if (verdicts[k] != 0 && verdicts[k] != actual(k)) wrong = k;
    if (wrong == candidates.size()) break;
    for (std::size_t k = 0; k < wrong; ++k) known[k] = verdicts[k] ? verdicts[k] : known[k];
    known[wrong] = actual(wrong);
    if (attempt == kMetadataGuesses) {
      // Text that keeps fooling the guess: this parse's answer for the rest, as is.
      for (std::size_t k = wrong + 1; k < candidates.size(); ++k) known[k] = actual(k);
      last_pass = true;
    }
  }

  std::unique_ptr<cmark_node, void (*)(cmark_node*)> tail_holder(
      cmark_node_new(CMARK_NODE_DOCUMENT), cmark_node_free);
  if (!labels.empty()) {
    // The tail must have stayed a paragraph of its own; an open fence or raw HTML block
    // at the end swallows it, and then the text is parsed again without it.
    bool tail_ok = false;
    for (cmark_node* c = cmark_node_first_child(doc.root); c; c = cmark_node_next(c)) {
      if (cmark_node_get_start_line(c) > lines && cmark_node_get_type(c) == CMARK_NODE_PARAGRAPH)
        tail_ok = true;
    }
    if (!tail_ok) {
      text.resize(own_size);
      doc = parse(text);
    } else {
      std::vector<cmark_node*> defs, drop;
      for (cmark_node* c = cmark_node_first_child(doc.root); c; c = cmark_node_next(c)) {
        if (cmark_node_get_start_line(c) > lines) {
          drop.push_back(c);
        } else if (cmark_node_get_type(c) == CMARK_NODE_FOOTNOTE_DEFINITION) {
          defs.push_back(c);
        }
      }
      // References may still point at the tail's definitions: free them after writing.
      for (cmark_node* c : drop) cmark_node_append_child(tail_holder.get(), c);
      for (cmark_node* c : defs) cmark_node_unlink(c);
      place_definitions(doc.root, defs);
    }
  }
  const Source src(text);
  std::string html =
      write_html(doc.root, src, metadata, cmark_find_syntax_extension("tasklist"), joined);
  // cmark-gfm has cut UTF-8 apart before (see above); nothing invalid leaves here.
  return base::is_valid_utf8(html) ? html : base::to_utf8_lossy(html);
}

}  // namespace vellora::markdown
