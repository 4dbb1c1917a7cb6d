// Wikilink helpers shared by resolve_wikilink, the backlinks and the knowledge graph.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellora::workspace {

// The stem by which a wikilink names `path`: its stem, or "" when the stem is
// missing or not valid UTF-8.
std::string_view link_stem(std::string_view path);

// Appends, in walk order, the path (as text) of every file below `folder` whose
// stem equals `name` byte for byte. Files of every extension count.
void find_files_by_stem(const std::string& folder, const std::string& name,
                        std::vector<std::string>& paths);

// Calls `found` with the name of each "[[name]]" in `text`, left to right: the
// shortest text between "[[" and the next "]]" on the same line.
template <class F>
void for_each_wikilink(std::string_view text, F&& found) {
  size_t from = 0;
  for (;;) {
    const size_t open = text.find("[[", from);
    if (open == std::string_view::npos) return;
    const size_t close = text.find("]]", open + 2);
    const size_t newline = text.find('\n', open + 2);
    if (close == std::string_view::npos) return;
    if (newline < close) {
      // No link opened before this line feed can close after it.
      from = newline + 1;
      continue;
    }
    found(text.substr(open + 2, close - open - 2));
    from = close + 2;
  }
}

}  // namespace vellora::workspace
