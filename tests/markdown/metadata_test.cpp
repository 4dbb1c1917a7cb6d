// Metadata blocks anywhere a block begins at the left margin: what a document gives
// must be what it gives with each block's lines left empty (the block writes nothing
// and its content is no Markdown), however the lines around it read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/markdown.h"

namespace vellora::markdown {
namespace {

// `doc` with lines first..last (from 1) of each block emptied.
std::string without(const std::string& doc, const std::vector<std::pair<int, int>>& blocks) {
  std::string out;
  int line = 1;
  for (size_t i = 0; i <= doc.size(); ++i) {
    bool in_block = false;
    for (auto [f, l] : blocks) in_block |= line >= f && line <= l;
    if (i == doc.size()) break;
    if (doc[i] == '\n') {
      out += '\n';
      ++line;
    } else if (!in_block) {
      out += doc[i];
    }
  }
  return out;
}

TEST(MetadataBlocks, WriteWhatTheTextWithoutThemWrites) {
  const struct {
    const char* name;
    std::string doc;
    std::vector<std::pair<int, int>> blocks;
  } cases[] = {
      {"front matter and a block after a blank line",
       "---\na: 1\n---\nBody\n\n---\nb: 2\n...\nafter",
       {{1, 3}, {6, 8}}},
      {"under a paragraph the dashes underline a heading", "Text\n---\nb: 2\n---\nafter", {}},
      {"after a lazy quote line the dashes are a break",
       "> quote\ncontinued\n---\nb: 2\n---\nafter",
       {{3, 5}}},
      {"after a list item", "- item\n---\nb: 2\n---\nafter", {{2, 4}}},
      {"after a heading", "# Title\n---\nb: 2\n---\nafter", {{2, 4}}},
      {"inside a fence nothing is a block", "```\n---\nb: 2\n---\n```\nafter", {}},
      {"after a fence closes", "```\ncode\n```\n---\nb: 2\n---\nafter", {{4, 6}}},
      {"inside an HTML block", "<div>\n---\nb: 2\n---\n</div>\n\nafter", {}},
      {"after an HTML block ends", "<div>\nx\n</div>\n\n---\nb: 2\n---\nafter", {{5, 7}}},
      {"after a table row", "| a |\n|---|\n| 1 |\n---\nb: 2\n---\nafter", {{4, 6}}},
      {"under a link definition the dashes are text", "[r]: /u\n---\nb: 2\n---\nafter [r]", {}},
      {"indented text continues a paragraph", "Para\n    more\n---\nb: 2\n---\nafter", {}},
      // A block's content is no Markdown: a fence opened in it runs nowhere.
      {"a fence inside a block opens nothing",
       "Para\n\n---\n```\n---\n\n---\nb: 2\n---\nafter",
       {{3, 5}, {7, 9}}},
      {"a paragraph under a dotted closer is closed",
       "Para\n\n---\na: 1\n...\n---\nb: 2\n---\nafter",
       {{3, 5}, {6, 8}}},
      {"CRLF lines",
       "---\r\na: 1\r\n---\r\nBody\r\n\r\n---\r\nb: 2\r\n---\r\nafter",
       {{1, 3}, {6, 8}}},
  };
  for (const auto& c : cases) {
    const std::string expected = parse_markdown(without(c.doc, c.blocks));
    EXPECT_EQ(parse_markdown(c.doc), expected) << c.name;
    for (const char* word : {"a: 1", "b: 2"}) {
      if (!c.blocks.empty()) {
        EXPECT_EQ(parse_markdown(c.doc).find(word), std::string::npos) << c.name;
      }
    }
  }
  EXPECT_EQ(parse_markdown("Text\n---\nb: 2\n---\nafter"),
            "<h2>Text</h2>\n<h2>b: 2</h2>\n<p>after</p>\n");
}

// Notes put one after another, each with its front matter, some under the last line of
// the note before: every block is found however many the guesses miss.
TEST(MetadataBlocks, ConcatenatedNotes) {
  for (int tight_every : {0, 1, 2, 7}) {
    std::string doc;
    std::vector<std::pair<int, int>> blocks;
    int line = 1;
    for (int i = 0; i < 60; ++i) {
      const bool tight = tight_every && i % tight_every == 0 && i > 0;
      if (!tight && i > 0) doc += "\n", ++line;
      if (!tight || i == 0) blocks.push_back({line, line + 3});
      doc += "---\ntitle: note " + std::to_string(i) + "\ntags: [x]\n---\n# Note " +
             std::to_string(i) + "\n\nText of note " + std::to_string(i) +
             " with > and ``` marks\n";
      line += 7;
    }
    const std::string html = parse_markdown(doc);
    EXPECT_EQ(html, parse_markdown(without(doc, blocks))) << tight_every;
    EXPECT_NE(html.find("Text of note 59"), std::string::npos);
  }
}

// Blocks after a table row, which reads like a paragraph line but is not one, beside
// front-matter-like blocks under a line that reads like a list item but is a paragraph
// (their dashes underline it): many of each, in turns.
TEST(MetadataBlocks, LinesThatReadLikeWhatTheyAreNot) {
  std::string doc;
  std::vector<std::pair<int, int>> blocks;
  for (int i = 0; i < 8; ++i) {
    const int at = i * 12;
    doc += "| a |\n|---|\n| 1 |\n---\nb: 2\n---\n\n1.5 apples\n---\nc: 3\n---\n\n";
    blocks.push_back({at + 4, at + 6});
  }
  const std::string html = parse_markdown(doc);
  EXPECT_EQ(html, parse_markdown(without(doc, blocks)));
  EXPECT_EQ(html.find("b: 2"), std::string::npos);
  EXPECT_NE(html.find("<h2>c: 3</h2>"), std::string::npos);
}

}  // namespace
}  // namespace vellora::markdown
