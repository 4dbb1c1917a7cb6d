/*
 * Works around footnotes in CommonMark text and its cmark tree. protect_broken_references puts
 * kJoiner after the "[" of each "[^" that a line ending reaches before any bracket.
 * footnote_labels and footnote_tail gather the distinct "[^label]" labels and build text that
 * references and defines each one. place_definitions moves definition nodes back into the tree by
 * their start lines.
 */
#include "markdown/footnotes.h"

#include <algorithm>
#include <unordered_set>

#include "markdown/source_lines.h"

namespace vellora::markdown::commonmark {
namespace {

bool is_container(cmark_node* n) {
  cmark_node_type t = cmark_node_get_type(n);
  return t == CMARK_NODE_BLOCK_QUOTE || t == CMARK_NODE_LIST || t == CMARK_NODE_ITEM ||
         t == CMARK_NODE_FOOTNOTE_DEFINITION;
}

}  // namespace

bool protect_broken_references(std::string& text) {
  std::vector<std::size_t> at;
  for (std::size_t pos = text.find("[^"); pos != std::string::npos;
       pos = text.find("[^", pos + 2)) {
    // A "[^" counts only when a line ending comes before the next bracket; when the text ends
    // first, it is left alone.
    std::size_t e = text.find_first_of("[]\n\r", pos + 2);
    // Inserting at pos + 1 splits "[" from "^".
    if (e != std::string::npos && (text[e] == '\n' || text[e] == '\r')) at.push_back(pos + 1);
  }
  if (at.empty()) return false;
  std::string out;
  out.reserve(text.size() + at.size() * kJoiner.size());
  std::size_t from = 0;
  for (std::size_t p : at) {
    out.append(text, from, p - from);
    out.append(kJoiner);
    from = p;
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
  return true;
}

std::vector<std::string_view> footnote_labels(std::string_view text) {
  std::vector<std::string_view> labels;
  std::unordered_set<std::string_view> seen;
  for (std::size_t pos = text.find("[^"); pos != std::string_view::npos;
       pos = text.find("[^", pos + 2)) {
    std::size_t b = pos + 2, e = b;
    // A label stops at a bracket or line ending, or after 1000 bytes; a longer one fails the "]"
    // check and is skipped.
    while (e < text.size() && e - b < 1000 && text[e] != ']' && text[e] != '[' && text[e] != '\n' &&
           text[e] != '\r')
      ++e;
    if (e == b || e >= text.size() || text[e] != ']') continue;
    std::string_view label = text.substr(b, e - b);
    if (is_blank(label)) continue;
    // The first occurrence decides each label's place; the views point into `text`.
    if (seen.insert(label).second) labels.push_back(label);
  }
  return labels;
}

// For labels {"a"} the result is "\n\n[^a]\n\n[^a]: .\n".
std::string footnote_tail(const std::vector<std::string_view>& labels) {
  std::string tail = "\n\n";
  for (std::string_view l : labels) tail.append("[^").append(l).append("]");
  tail += "\n";
  for (std::string_view l : labels) tail.append("\n[^").append(l).append("]: .\n");
  return tail;
}

// Puts each definition back among the blocks by the line it starts on, inside the
// deepest container that spans that line.
void place_definitions(cmark_node* root, std::vector<cmark_node*>& defs) {
  // The stable sort keeps definitions that start on the same line in their given order.
  std::stable_sort(defs.begin(), defs.end(), [](cmark_node* a, cmark_node* b) {
    return cmark_node_get_start_line(a) < cmark_node_get_start_line(b);
  });
  std::vector<cmark_node*> top;
  for (cmark_node* c = cmark_node_first_child(root); c; c = cmark_node_next(c)) top.push_back(c);
  for (cmark_node* def : defs) {
    int line = cmark_node_get_start_line(def);
    // `it` is the first top-level block that starts after the line, so `holder` is the last one
    // starting at or before it.
    auto it = std::upper_bound(top.begin(), top.end(), line, [](int l, cmark_node* c) {
      return l < cmark_node_get_start_line(c);
    });
    cmark_node* before = it == top.end() ? nullptr : *it;
    cmark_node* holder = it == top.begin() ? nullptr : *(it - 1);
    cmark_node* parent = root;
    // Descend while the block before spans the line.
    while (holder && is_container(holder) && cmark_node_get_end_line(holder) >= line) {
      parent = holder;
      before = nullptr;
      holder = nullptr;
      // The child scan relies on children being in line order.
      for (cmark_node* c = cmark_node_first_child(parent); c; c = cmark_node_next(c)) {
        if (cmark_node_get_start_line(c) > line) {
          before = c;
          break;
        }
        holder = c;
      }
    }
    if (before) {
      cmark_node_insert_before(before, def);
    } else {
      cmark_node_append_child(parent, def);
    }
  }
}

}  // namespace vellora::markdown::commonmark
