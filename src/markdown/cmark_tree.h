// cmark-gfm as the render stage uses it: one parse with our extensions and options
// (footnotes, smart punctuation, raw HTML kept, tables, strikethrough, task lists),
// owned by a Document, and node literals read in place.
#pragma once

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <string_view>
#include <utility>

// The extensions' node types and the footnote fields are not in the public headers;
// node.h is the installed library's own view of its nodes.
extern "C" {
#include <cmark-gfm/node.h>
extern cmark_node_type CMARK_NODE_TABLE, CMARK_NODE_TABLE_ROW, CMARK_NODE_TABLE_CELL,
    CMARK_NODE_STRIKETHROUGH;
}

namespace vellora::markdown::commonmark {

struct Document {
  cmark_parser* parser = nullptr;
  cmark_node* root = nullptr;
  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  Document(Document&& o) noexcept : parser(o.parser), root(o.root) {
    o.parser = nullptr, o.root = nullptr;
  }
  Document& operator=(Document&& o) noexcept {
    std::swap(parser, o.parser);
    std::swap(root, o.root);
    return *this;
  }
  ~Document() {
    if (root) cmark_node_free(root);
    if (parser) cmark_parser_free(parser);
  }
};

// The parse of `text`; never fails.
Document parse(std::string_view text);

// The same, fed piece by piece: start_parse, feed for each piece, finish_parse.
Document start_parse();
void feed(Document& d, std::string_view text);
void finish_parse(Document& d);
// The last block at the top level of what has been fed, whole lines read: nullptr when
// there is none yet.
cmark_node* last_top_level_block(const Document& d);

// A chunk's bytes, without copying.
std::string_view chunk(const cmark_chunk& c);

// A node's literal read in place (code, text, inline and block HTML); empty for others.
std::string_view literal(cmark_node* n);

}  // namespace vellora::markdown::commonmark
