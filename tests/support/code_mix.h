// Documents that mix code with every pass's triggers, before, after and around it, while
// the code itself holds nothing a pass would rewrite: on those the passes around the
// code must give what they give on the written text. Shared by the markdown tests and the
// markdown fuzz target, which drive it with a seeded generator and with the fuzzer's
// bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "markdown/code_regions.h"

namespace vellora::testing {

// `pick(n)` answers a number below n (n >= 1).
template <class Pick>
class CodeMix {
 public:
  explicit CodeMix(Pick& pick) : pick_(pick) {}

  std::string document() {
    std::string doc;
    for (std::size_t blocks = 1 + pick_(8); blocks > 0; --blocks) {
      if (!doc.empty()) doc += pick_(4) == 0 ? "\n" : "\n\n";
      block(doc);
    }
    if (pick_(2) == 0) doc += "\n";
    return doc;
  }

 private:
  // Triggers of every pass, only ever outside code. Those of the first list match
  // within one line and cannot pair with their neighbours into one that matches across
  // lines: a callout or container holds only these, so that no match carries its closing
  // line away (code after it would then be inside it).
  static constexpr std::string_view kOneLine[] = {
      "p",  "a b", "x1",  "Hello", "w.",  "9", "!", "\t", "<b>",     "$1",     "*", "_", ":",
      ";)", ":-)", "8-)", "~a~",   "^b^", "^", "~", "~~", ":smile:", ":nope:", " ", "  "};
  static constexpr std::string_view kAcrossLines[] = {"HTML", "CPU", ":+1:", "+",  "=",  "++",
                                                      "==",   "[",   "]",    "]]", "[[", "^["};
  static constexpr char kInert[] = "abcxyz019 .,";

  std::string_view trigger(bool across_lines) {
    std::size_t k = pick_(std::size(kOneLine) + (across_lines ? std::size(kAcrossLines) : 0));
    return k < std::size(kOneLine) ? kOneLine[k] : kAcrossLines[k - std::size(kOneLine)];
  }

  std::string inert(std::size_t max) {
    std::string s;
    for (std::size_t n = pick_(max + 1); n > 0; --n) s.push_back(kInert[pick_(sizeof kInert - 1)]);
    return s;
  }

  // A code span of one to six backticks; longer ones may hold a shorter run inside.
  std::string span() {
    std::size_t ticks = 1 + pick_(6);
    std::string body = inert(6);
    if (body.empty() || body.find_first_not_of(' ') == std::string::npos) body += "c";
    if (ticks > 1 && pick_(3) == 0) body = "a" + std::string(pick_(ticks - 1) + 1, '`') + body;
    std::string fence(ticks, '`');
    return fence + body + fence;
  }

  enum class Mix { kCode, kOneLine };

  // Triggers and (for kCode) code spans on one line, after a word so that the line
  // begins no block and is no definition.
  std::string inline_mix(Mix kind = Mix::kCode) {
    const bool code = kind == Mix::kCode;
    std::string s = pick_(2) == 0 ? "p" : "Hello";
    bool after_span = false;
    for (std::size_t n = pick_(12); n > 0; --n) {
      if (code && !after_span && pick_(4) == 0) {  // two spans side by side would be one run
        s += span();
        after_span = true;
      } else {
        s += trigger(code);
        after_span = false;
      }
    }
    return s;
  }

  void lines_of(std::string& doc, std::string_view prefix, Mix kind = Mix::kCode) {
    for (std::size_t n = 1 + pick_(3); n > 0; --n) {
      doc += prefix;
      doc += inline_mix(kind);
      if (n > 1) doc += "\n";
    }
  }

  // A closed fence, prefixed line by line with its container's markers.
  void fence(std::string& doc, std::string_view prefix) {
    char c = pick_(2) == 0 ? '`' : '~';
    std::size_t len = 3 + pick_(3);
    doc += prefix;
    doc += std::string(len, c);
    if (pick_(2) == 0) doc += (pick_(2) == 0 ? " " : "") + std::string("sh");
    for (std::size_t n = pick_(4); n > 0; --n) {
      doc += "\n";
      doc += prefix;
      doc += std::string(pick_(3), ' ') + inert(10);
    }
    doc += "\n";
    doc += prefix;
    doc += std::string(len + pick_(2), c);
  }

  void indented(std::string& doc, std::string_view prefix) {
    for (std::size_t n = 1 + pick_(3); n > 0; --n) {
      doc += prefix;
      doc += "    " + inert(8) + "x";
      if (n > 1) doc += pick_(3) == 0 ? "\n\n" : "\n";
    }
  }

  void block(std::string& doc) {
    switch (pick_(13)) {
      case 0:
      case 1:
        lines_of(doc, "");
        break;
      case 2:
        doc += std::string(1 + pick_(3), '#') + " " + inline_mix();
        break;
      case 3:
        lines_of(doc, pick_(2) == 0 ? "- " : "1. ");
        break;
      case 4:
        lines_of(doc, "> ");
        break;
      case 5:
        fence(doc, "");
        break;
      case 6: {
        const char* prefix[] = {"> ", "  ", "   "};
        std::size_t k = pick_(3);
        doc += k == 0 ? "> p\n>\n" : k == 1 ? "- p\n\n" : "1. p\n\n";
        if (pick_(2) == 0) {
          fence(doc, prefix[k]);
        } else {
          indented(doc, k == 0 ? "> " : prefix[k]);
        }
        break;
      }
      case 7:
        indented(doc, "");
        break;
      case 8:
        doc += inline_mix() + "\n\n: " + inline_mix();
        break;
      case 9:
        doc += std::string("*[") + (pick_(2) == 0 ? "HTML" : "CPU") + "]: " + inline_mix();
        break;
      case 10:
        // A callout and a container, closed, with no code inside.
        doc += "> [!NOTE]\n";
        lines_of(doc, "> ", Mix::kOneLine);
        doc += "\nafter";
        break;
      case 11:
        doc += "::: info\n";
        lines_of(doc, "", Mix::kOneLine);
        doc += "\n:::";
        break;
      case 12:
        doc += "| " + inline_mix() + " | " + inline_mix() + " |\n|---|---|\n| " + inline_mix() +
               " | " + inline_mix() + " |";
        break;
    }
  }

  Pick& pick_;
};

// Whether every piece of code in `text` holds only characters that no pass rewrites,
// past the backticks or tildes that open and close it, and no fence is left open: then
// the two ways of running the passes must agree.
inline bool code_is_inert(std::string_view text) {
  markdown::CodeMap code = markdown::find_code(text);
  return std::all_of(code.elements.begin(), code.elements.end(),
                     [](const markdown::CodeElement& e) { return e.closer.empty(); }) &&
         std::all_of(code.pieces.begin(), code.pieces.end(), [&](const markdown::CodePiece& p) {
           std::string_view s = text.substr(p.begin, p.end - p.begin);
           const char* edge =
               code.elements[p.element].kind == markdown::CodeKind::kSpan ? "`" : "`~";
           std::size_t b = s.find_first_not_of(edge), e = s.find_last_not_of(edge);
           s = b == std::string_view::npos ? std::string_view{} : s.substr(b, e + 1 - b);
           return s.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789 .,`") ==
                  std::string_view::npos;
         });
}

}  // namespace vellora::testing
