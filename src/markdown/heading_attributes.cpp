/*
 * Reads a brace block of attributes that ends a heading's text, writes it as HTML attribute text
 * and cuts it off the text nodes. The trailing text children are joined first, so a block split
 * over several nodes is still found.
 */
#include "markdown/heading_attributes.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "markdown/cmark_tree.h"
#include "markdown/html_escape.h"
#include "markdown/source_lines.h"

namespace vellora::markdown::commonmark {

// Reads "{#id .class key=value}" at the end of a heading's text, drops it from the text
// and returns the attributes as HTML; empty when there is none.
std::string take_heading_attributes(cmark_node* heading) {
  // Collects the trailing text children in document order; a heading whose last child is code or
  // emphasis has none, so it has no block.
  std::vector<cmark_node*> texts;
  for (cmark_node* c = cmark_node_last_child(heading);
       c && cmark_node_get_type(c) == CMARK_NODE_TEXT; c = cmark_node_previous(c))
    texts.insert(texts.begin(), c);
  if (texts.empty()) return {};
  std::string tail;
  for (cmark_node* t : texts) tail += literal(t);
  std::string_view r = rtrim_spaces(tail);
  if (r.empty() || r.back() != '}') return {};
  std::size_t open = r.rfind('{');
  if (open == std::string_view::npos) return {};
  std::string_view inner = r.substr(open + 1, r.size() - open - 2);
  // The block runs from the last "{" to the final "}"; a "}" inside it, as in "{a}b}", rejects it.
  if (inner.find('}') != std::string_view::npos) return {};

  std::string id;
  std::vector<std::string_view> classes;
  std::vector<std::pair<std::string_view, std::string_view>> named;
  std::vector<bool> has_value;
  std::size_t i = 0;
  while (i < inner.size()) {
    while (i < inner.size() && (is_space_or_tab(inner[i]) || inner[i] == '\n')) ++i;
    std::size_t b = i;
    while (i < inner.size() && !is_space_or_tab(inner[i]) && inner[i] != '\n') ++i;
    std::string_view tok = inner.substr(b, i - b);
    // Tokens under two bytes set nothing; a later "#id" replaces an earlier one.
    if (tok.size() < 2) continue;
    if (tok[0] == '#') {
      id = tok.substr(1);
    } else if (tok[0] == '.') {
      classes.push_back(tok.substr(1));
    } else if (std::size_t eq = tok.find('='); eq != std::string_view::npos) {
      named.emplace_back(tok.substr(0, eq), tok.substr(eq + 1));
    } else {
      named.emplace_back(tok, std::string_view{});
    }
  }
  std::string html;
  if (!id.empty()) {
    html += " id=\"";
    escape_html(html, id);
    html += "\"";
  }
  if (!classes.empty()) {
    html += " class=\"";
    for (std::size_t c = 0; c < classes.size(); ++c) {
      if (c) html += ' ';
      escape_html(html, classes[c]);
    }
    html += "\"";
  }
  for (const auto& [key, value] : named) {
    html += ' ';
    escape_html(html, key);
    html += "=\"";
    escape_html(html, value);
    html += "\"";
  }

  // Cut the block and the white space before it off the trailing text nodes.
  std::size_t keep = rtrim_spaces(std::string_view(tail).substr(0, open)).size();
  for (cmark_node* t : texts) {
    std::string s(literal(t));
    std::size_t take = std::min(keep, s.size());
    keep -= take;
    s.resize(take);
    cmark_node_set_literal(t, s.c_str());
  }
  // A block with no tokens still answers one space, so the caller can tell a block was cut; the
  // writer drops that space.
  return html.empty() ? std::string(" ") : html;
}

}  // namespace vellora::markdown::commonmark
