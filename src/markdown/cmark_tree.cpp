/*
 * Builds a cmark-gfm parser with fixed options and the table, strikethrough and tasklist
 * extensions, and hands the parser and its finished tree to a Document that frees both. Parsing
 * takes the order start_parse, feed for each piece, then finish_parse, which stores the root;
 * parse does all three.
 */
#include "markdown/cmark_tree.h"

#include <cmark-gfm/parser.h>

namespace vellora::markdown::commonmark {
namespace {

constexpr int kOptions = CMARK_OPT_FOOTNOTES | CMARK_OPT_SMART | CMARK_OPT_UNSAFE;

}  // namespace

Document start_parse() {
  // Extensions must be registered before they can be found by name below.
  cmark_gfm_core_extensions_ensure_registered();
  Document d;
  d.parser = cmark_parser_new(kOptions);
  for (const char* name : {"table", "strikethrough", "tasklist"}) {
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(d.parser, ext);
  }
  return d;
}

void feed(Document& d, std::string_view text) {
  cmark_parser_feed(d.parser, text.data(), text.size());
}

void finish_parse(Document& d) {
  d.root = cmark_parser_finish(d.parser);
}

cmark_node* last_top_level_block(const Document& d) {
  // Reads the parser's own root rather than d.root, so it works while pieces are still being fed.
  return d.parser->root ? cmark_node_last_child(d.parser->root) : nullptr;
}

Document parse(std::string_view text) {
  Document d = start_parse();
  feed(d, text);
  finish_parse(d);
  return d;
}

std::string_view chunk(const cmark_chunk& c) {
  return c.data ? std::string_view(reinterpret_cast<const char*>(c.data),
                                   static_cast<std::size_t>(c.len))
                : std::string_view{};
}

// cmark_node_get_literal would copy every literal that is not NUL-terminated.
std::string_view literal(cmark_node* n) {
  // Code blocks keep their literal in a separate field.
  switch (n->type) {
    case CMARK_NODE_CODE_BLOCK:
      return chunk(n->as.code.literal);
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_HTML_BLOCK:
      return chunk(n->as.literal);
    default:
      return {};
  }
}

}  // namespace vellora::markdown::commonmark
