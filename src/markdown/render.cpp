#include "markdown/render.h"

#include <memory>
#include <string>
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
  std::vector<LineRange> metadata;
  bool joined = false;
  // Whether a "---" line begins a block at the left margin is the parser's call, given the
  // blocks taken before it, and it makes it when it reads that line: so the text is fed
  // up to each candidate, the verdict read off the parse so far, and the block's content
  // blanked before it is fed (the parser then sees a thematic break, which the writer
  // leaves out). One parse, whatever the number of candidates.
  Document doc = start_parse();
  text.clear();
  text.reserve(source.size() + source.size() / 64);
  const int source_line_count = source_lines.lines();
  auto line_end = [&](int l) {
    return l < source_line_count ? source_lines.line_start(l + 1) : source.size();
  };
  std::string piece;
  auto feed_lines = [&](int from, int to, bool blank) {
    if (from > to) return;
    const std::size_t b = source_lines.line_start(from), e = line_end(to);
    piece.assign(source, b, e - b);
    if (blank) {
      for (int l = from; l <= to; ++l) {
        std::size_t at = source_lines.line_start(l) - b;
        std::fill_n(piece.begin() + static_cast<std::ptrdiff_t>(at), source_lines.line(l).size(),
                    ' ');
      }
    }
    // References broken by a line end are a matter of one line: a piece of whole lines
    // gets what the whole text would.
    joined = protect_broken_references(piece) || joined;
    feed(doc, piece);
    text += piece;
  };
  int next = 1;
  for (const Candidate& c : candidates) {
    if (c.first < next) continue;  // inside a block taken
    feed_lines(next, c.first, false);
    cmark_node* last = last_top_level_block(doc);
    const bool taken =
        c.first == 1 || (last && cmark_node_get_type(last) == CMARK_NODE_THEMATIC_BREAK &&
                         cmark_node_get_start_line(last) == c.first);
    next = c.first + 1;
    if (!taken) continue;
    metadata.push_back({c.first, c.last});
    feed_lines(c.first + 1, c.last, true);
    next = c.last + 1;
  }
  feed_lines(next, source_line_count, false);
  const int lines = Source(text).lines();
  const std::vector<std::string_view> labels = footnote_labels(text);
  const std::size_t own_size = text.size();
  if (!labels.empty()) {
    const std::string tail = footnote_tail(labels);
    feed(doc, tail);
    text += tail;
  }
  finish_parse(doc);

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
