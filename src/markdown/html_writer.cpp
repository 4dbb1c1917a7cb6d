/*
 * Turns a cmark-gfm tree into HTML with one Writer per call: write drives cmark's iterator over
 * enter and exit events, skip drops top-level thematic breaks that begin a blanked metadata block,
 * and visit appends each node's markup to out_. Some state spans events: plain_ counts nested
 * images while their content goes into an alt attribute, struck_ keeps each strikethrough's
 * decision for its exit, numbers_ numbers footnote labels by first meeting, and body_open_ and
 * cell_ track the table body and column. Node text goes through text_of, which removes joiners
 * when joined_ is set.
 */
#include "markdown/html_writer.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "base/unicode.h"
#include "markdown/cmark_tree.h"
#include "markdown/footnotes.h"
#include "markdown/heading_attributes.h"
#include "markdown/html_escape.h"

namespace vellora::markdown::commonmark {
namespace {

class Writer {
 public:
  Writer(const Source& src, const std::vector<LineRange>& metadata,
         cmark_syntax_extension* tasklist, bool joined)
      : src_(src), metadata_(metadata), tasklist_(tasklist), joined_(joined) {}

  std::string write(cmark_node* root) {
    // A capacity hint of one and a half times the source; the output may still grow past it.
    out_.reserve(src_.text().size() + src_.text().size() / 2);
    cmark_iter* iter = cmark_iter_new(root);
    cmark_event_type ev;
    while ((ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
      cmark_node* node = cmark_iter_get_node(iter);
      if (skip(node)) {
        // Moving the iterator to the node's exit event makes the next step go past the node.
        if (ev == CMARK_EVENT_ENTER) cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
        continue;
      }
      visit(node, ev == CMARK_EVENT_ENTER);
    }
    cmark_iter_free(iter);
    return std::move(out_);
  }

 private:
  bool skip(cmark_node* node) {
    // Only thematic breaks at the top level, and only when blocks were blanked, can be skipped.
    if (node->type != CMARK_NODE_THEMATIC_BREAK || metadata_.empty()) return false;
    if (cmark_node_parent(node) != nullptr &&
        cmark_node_get_type(cmark_node_parent(node)) != CMARK_NODE_DOCUMENT)
      return false;
    int line = cmark_node_get_start_line(node);
    auto it = std::upper_bound(metadata_.begin(), metadata_.end(), line,
                               [](int l, const LineRange& r) { return l < r.first; });
    return it != metadata_.begin() && (it - 1)->first == line;
  }

  // A node's literal without the joiners put in before parsing.
  std::string_view text_of(cmark_node* n) {
    std::string_view s = literal(n);
    // Without joiners the literal is returned as it stands; otherwise the copy lives in scratch_
    // and holds only until the next call.
    if (!joined_ || s.find(kJoiner) == std::string_view::npos) return s;
    scratch_.clear();
    for (std::size_t from = 0;;) {
      std::size_t j = s.find(kJoiner, from);
      scratch_.append(s.substr(from, j - from));
      if (j == std::string_view::npos) break;
      from = j + kJoiner.size();
    }
    return scratch_;
  }

  void cr() {
    if (!out_.empty() && out_.back() != '\n') out_.push_back('\n');
  }

  int number(std::string_view label) {
    // An existing label keeps its number and a new one gets one more than the count, so labels are
    // numbered 1, 2, 3 by first meeting, references and definitions alike.
    auto [it, added] =
        numbers_.try_emplace(std::string(label), static_cast<int>(numbers_.size()) + 1);
    return it->second;
  }

  // The label as written in the reference, from its place in the text.
  std::string_view reference_label(cmark_node* node) {
    std::size_t o = src_.offset(cmark_node_get_start_line(node), cmark_node_get_start_column(node));
    std::string_view t = src_.text();
    // The node's start is mapped to a byte offset, and "[^note]" there gives "note". An empty
    // "[^]" or a missing "]" falls back to the definition cmark attached, or to empty.
    if (o != std::string_view::npos && t.substr(o, 2) == "[^") {
      std::size_t e = t.find(']', o + 2);
      if (e != std::string_view::npos && e > o + 2) return t.substr(o + 2, e - o - 2);
    }
    return node->parent_footnote_def ? chunk(node->parent_footnote_def->as.literal)
                                     : std::string_view{};
  }

  // A single tilde may not stand inside a word: such a pair is written as text.
  bool strikethrough_holds(cmark_node* node) {
    std::string_view t = src_.text();
    std::size_t o = src_.offset(cmark_node_get_start_line(node), cmark_node_get_start_column(node));
    // Only a single tilde is judged: an offset that does not map to a tilde, or a "~~" run, keeps
    // the strikethrough. The opening tilde is tested first, then the one at the node's end.
    if (o == std::string_view::npos || t[o] != '~') return true;
    if (o + 1 < t.size() && t[o + 1] == '~') return true;  // a double run
    if (base::is_alnum_at(t, o, true) && base::is_alnum_at(t, o + 1, false)) return false;
    std::size_t e = src_.offset(cmark_node_get_end_line(node), cmark_node_get_end_column(node));
    if (e == std::string_view::npos || t[e] != '~') return true;
    return !(base::is_alnum_at(t, e, true) && base::is_alnum_at(t, e + 1, false));
  }

  bool tight_paragraph(cmark_node* node) {
    // A paragraph directly inside an item of a tight list gets no <p> tags, so its text lands
    // straight in the <li>.
    cmark_node* item = cmark_node_parent(node);
    cmark_node* list = item ? cmark_node_parent(item) : nullptr;
    return list && cmark_node_get_type(item) == CMARK_NODE_ITEM &&
           cmark_node_get_type(list) == CMARK_NODE_LIST && cmark_node_get_list_tight(list);
  }

  void visit(cmark_node* node, bool entering) {
    auto type = static_cast<cmark_node_type>(node->type);
    // Here only text, code and raw HTML are written, all escaped, and breaks become spaces; other
    // nodes add no tags. Nested images raise the count, so only the outermost image's exit closes
    // the attribute.
    if (plain_ > 0) {  // inside an image: its text becomes the alt attribute
      if (type == CMARK_NODE_IMAGE) {
        if (entering) {
          ++plain_;
        } else if (--plain_ == 0) {
          finish_image(node);
        }
      } else if (entering && (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE ||
                              type == CMARK_NODE_HTML_INLINE)) {
        escape_html(out_, text_of(node));
      } else if (entering && (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK)) {
        out_.push_back(' ');
      }
      return;
    }
    switch (type) {
      case CMARK_NODE_DOCUMENT:
        break;
      case CMARK_NODE_BLOCK_QUOTE:
        cr();
        out_ += entering ? "<blockquote>\n" : "</blockquote>\n";
        break;
      case CMARK_NODE_LIST: {
        cr();
        bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
        if (!entering) {
          out_ += ordered ? "</ol>\n" : "</ul>\n";
        } else if (!ordered) {
          out_ += "<ul>\n";
        } else if (int start = cmark_node_get_list_start(node); start != 1) {
          out_ += "<ol start=\"" + std::to_string(start) + "\">\n";
        } else {
          out_ += "<ol>\n";
        }
        break;
      }
      case CMARK_NODE_ITEM:
        if (entering) {
          cr();
          out_ += "<li>";
          if (tasklist_ && cmark_node_get_syntax_extension(node) == tasklist_) {
            out_ += cmark_gfm_extensions_get_tasklist_item_checked(node)
                        ? "<input disabled=\"\" type=\"checkbox\" checked=\"\"/>\n"
                        : "<input disabled=\"\" type=\"checkbox\"/>\n";
          }
        } else {
          out_ += "</li>\n";
        }
        break;
      case CMARK_NODE_HEADING: {
        std::string level = std::to_string(cmark_node_get_heading_level(node));
        if (entering) {
          cr();
          // The call also cuts the block off the text children, which are visited after this; its
          // lone space for an empty block is popped below.
          out_ += "<h" + level + take_heading_attributes(node);
          if (out_.back() == ' ') out_.pop_back();
          out_ += ">";
        } else {
          out_ += "</h" + level + ">\n";
        }
        break;
      }
      case CMARK_NODE_CODE_BLOCK: {
        cr();
        std::string_view info = chunk(node->as.code.info);
        std::size_t end = info.find_first_of(" \t\n");
        // The language is the info string up to its first space, tab or newline: "cpp linenums"
        // gives class "language-cpp".
        std::string_view lang = info.substr(0, end);
        if (lang.empty()) {
          out_ += "<pre><code>";
        } else {
          out_ += "<pre><code class=\"language-";
          escape_html(out_, lang);
          out_ += "\">";
        }
        escape_html(out_, text_of(node));
        out_ += "</code></pre>\n";
        break;
      }
      case CMARK_NODE_HTML_BLOCK:
        cr();
        // Raw HTML is written unescaped, on lines of its own.
        out_ += text_of(node);
        cr();
        break;
      case CMARK_NODE_PARAGRAPH:
        if (tight_paragraph(node)) break;
        if (entering) {
          cr();
          out_ += "<p>";
        } else {
          out_ += "</p>\n";
        }
        break;
      case CMARK_NODE_THEMATIC_BREAK:
        cr();
        out_ += "<hr />\n";
        break;
      case CMARK_NODE_FOOTNOTE_DEFINITION:
        if (entering) {
          cr();
          std::string_view label = chunk(node->as.literal);
          out_ += "<div class=\"footnote-definition\" id=\"";
          escape_html(out_, label);
          // The id is the escaped label, the same text the references' href points at; a label not
          // met before takes the next number here.
          out_ += "\"><sup class=\"footnote-definition-label\">" + std::to_string(number(label)) +
                  "</sup>\n";
        } else {
          cr();
          out_ += "</div>\n";
        }
        break;
      case CMARK_NODE_TEXT:
        escape_html(out_, text_of(node));
        break;
      case CMARK_NODE_SOFTBREAK:
        out_ += '\n';
        break;
      case CMARK_NODE_LINEBREAK:
        out_ += "<br />\n";
        break;
      case CMARK_NODE_CODE:
        out_ += "<code>";
        escape_html(out_, text_of(node));
        out_ += "</code>";
        break;
      case CMARK_NODE_HTML_INLINE:
        out_ += text_of(node);
        break;
      case CMARK_NODE_EMPH:
        out_ += entering ? "<em>" : "</em>";
        break;
      case CMARK_NODE_STRONG:
        out_ += entering ? "<strong>" : "</strong>";
        break;
      case CMARK_NODE_LINK:
        if (entering) {
          out_ += "<a href=\"";
          escape_href(out_, chunk(node->as.link.url));
          if (std::string_view title = chunk(node->as.link.title); !title.empty()) {
            out_ += "\" title=\"";
            escape_html(out_, title);
          }
          out_ += "\">";
        } else {
          out_ += "</a>";
        }
        break;
      case CMARK_NODE_IMAGE:
        if (entering) {
          out_ += "<img src=\"";
          escape_href(out_, chunk(node->as.link.url));
          out_ += "\" alt=\"";
          // The alt value stays open: the children are written into it by the plain_ branch, and
          // finish_image closes it.
          plain_ = 1;
        }
        break;
      case CMARK_NODE_FOOTNOTE_REFERENCE: {
        if (!entering) break;  // the iterator does not count it as a leaf
        std::string_view label = reference_label(node);
        out_ += "<sup class=\"footnote-reference\"><a href=\"#";
        escape_html(out_, label);
        out_ += "\">" + std::to_string(number(label)) + "</a></sup>";
        break;
      }
      default:
        if (type == CMARK_NODE_TABLE) {
          cr();
          if (entering) {
            out_ += "<table>\n";
            // Reset for each table, so <tbody> opens once, at the first body row, and is closed
            // only if it was opened.
            body_open_ = false;
          } else {
            if (body_open_) out_ += "</tbody>\n";
            out_ += "</table>\n";
          }
        } else if (type == CMARK_NODE_TABLE_ROW) {
          bool header = cmark_gfm_extensions_get_table_row_is_header(node);
          if (entering) {
            // cell_ indexes the table's alignments; it restarts with each row and moves on at each
            // cell's exit.
            cell_ = 0;
            if (header) {
              out_ += "<thead>\n";
            } else if (!body_open_) {
              out_ += "<tbody>\n";
              body_open_ = true;
            }
            out_ += "<tr>\n";
          } else {
            out_ += "</tr>\n";
            if (header) out_ += "</thead>\n";
          }
        } else if (type == CMARK_NODE_TABLE_CELL) {
          cmark_node* row = cmark_node_parent(node);
          bool header = row && cmark_gfm_extensions_get_table_row_is_header(row);
          if (entering) {
            out_ += header ? "<th" : "<td";
            cmark_node* table = row ? cmark_node_parent(row) : nullptr;
            uint16_t columns = table ? cmark_gfm_extensions_get_table_columns(table) : 0;
            uint8_t* align = table ? cmark_gfm_extensions_get_table_alignments(table) : nullptr;
            // A cell past the column count, or in a table without alignments, gets no style; the
            // bytes 'l', 'c' and 'r' choose one.
            char a = align && cell_ < columns ? static_cast<char>(align[cell_]) : 0;
            if (a == 'l') out_ += " style=\"text-align: left\"";
            if (a == 'c') out_ += " style=\"text-align: center\"";
            if (a == 'r') out_ += " style=\"text-align: right\"";
            out_ += ">";
          } else {
            out_ += header ? "</th>\n" : "</td>\n";
            ++cell_;
          }
        } else if (type == CMARK_NODE_STRIKETHROUGH) {
          if (entering) {
            bool holds = strikethrough_holds(node);
            // A stack, since strikethroughs nest: each exit pops the answer its own entry pushed
            // and writes a plain tilde when the pair did not hold.
            struck_.push_back(holds);
            out_ += holds ? "<del>" : "~";
          } else {
            bool holds = struck_.empty() || struck_.back();
            if (!struck_.empty()) struck_.pop_back();
            out_ += holds ? "</del>" : "~";
          }
        }
        break;
    }
  }

  // Runs at the outermost image's exit, after its alt text.
  void finish_image(cmark_node* node) {
    if (std::string_view title = chunk(node->as.link.title); !title.empty()) {
      out_ += "\" title=\"";
      escape_html(out_, title);
    }
    out_ += "\" />";
  }

  const Source& src_;
  const std::vector<LineRange>& metadata_;
  cmark_syntax_extension* tasklist_;
  bool joined_;
  std::string out_;
  std::unordered_map<std::string, int> numbers_;
  std::vector<bool> struck_;
  std::string scratch_;
  int plain_ = 0;
  bool body_open_ = false;
  std::size_t cell_ = 0;
};

}  // namespace

std::string write_html(cmark_node* root, const Source& src, const std::vector<LineRange>& metadata,
                       cmark_syntax_extension* tasklist, bool joined) {
  // A fresh Writer per call, so footnote numbers and table state start anew for each tree.
  return Writer(src, metadata, tasklist, joined).write(root);
}

}  // namespace vellora::markdown::commonmark
