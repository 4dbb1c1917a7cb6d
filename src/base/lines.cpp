/*
 * Splits text at each LF into views of text, dropping one CR before each LF; a trailing LF adds no
 * empty line, and a last line without an LF keeps its CR.
 */
#include "base/lines.h"

namespace vellora::base {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = lf + 1;
  }
  return lines;
}

}  // namespace vellora::base
