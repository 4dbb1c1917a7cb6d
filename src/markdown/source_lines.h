// The text as cmark-gfm counts its lines (they end at "\n", "\r\n" or a lone "\r"),
// so that the parser's line and column numbers lead back into it, and the blank-line
// tests the render stage shares.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/ascii.h"

namespace vellora::markdown::commonmark {

class Source {
 public:
  explicit Source(std::string_view text) : text_(text) {
    starts_.push_back(0);
    const char* p = text.data();
    const std::size_t n = text.size();
    if (!std::memchr(p, '\r', n)) {
      // Most documents: "\n" alone ends lines, found a word at a time.
      for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '\n', n - (q - p))));
           ++q)
        starts_.push_back(static_cast<std::size_t>(q - p) + 1);
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        if (p[i] == '\n' || (p[i] == '\r' && (i + 1 == n || p[i + 1] != '\n')))
          starts_.push_back(i + 1);
      }
    }
    if (starts_.back() == n && starts_.size() > 1) starts_.pop_back();
  }
  int lines() const { return text_.empty() ? 0 : static_cast<int>(starts_.size()); }
  // Line n (from 1) without its line ending.
  std::string_view line(int n) const {
    if (n < 1 || n > lines()) return {};
    std::size_t b = starts_[n - 1];
    std::size_t e = n < lines() ? starts_[n] : text_.size();
    while (e > b && (text_[e - 1] == '\n' || text_[e - 1] == '\r')) --e;
    return text_.substr(b, e - b);
  }
  std::size_t line_start(int n) const { return starts_[n - 1]; }
  // Byte offset of line n, column c (both from 1); npos when outside the text.
  std::size_t offset(int n, int c) const {
    if (n < 1 || n > lines() || c < 1) return std::string_view::npos;
    std::size_t o = starts_[n - 1] + static_cast<std::size_t>(c - 1);
    return o < text_.size() ? o : std::string_view::npos;
  }
  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
};

using base::is_blank;
using base::is_space_or_tab;

inline std::string_view rtrim_spaces(std::string_view s) {
  while (!s.empty() && is_space_or_tab(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace vellora::markdown::commonmark
