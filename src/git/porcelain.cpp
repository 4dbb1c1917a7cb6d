/*
 * Turns the git program's text output into the app's types, one line at a time through
 * base::split_lines. Status lines are classified by their two code letters, their paths are
 * unquoted by read_porcelain_path, and the "## " header supplies the branch. Branch and log output
 * are only trimmed or split. Status paths and the header branch pass through to_utf8_lossy, so
 * malformed bytes become valid text.
 */
#include "git/porcelain.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "base/lines.h"
#include "base/utf8.h"
#include "git/trimmed.h"

namespace vellora::git {
namespace {

// substr clamps to the size of s, so a shorter s simply compares unequal.
bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The first run of non-White_Space code points in `s`.
std::string_view first_word(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const int32_t n = static_cast<int32_t>(s.size());
  int32_t i = 0, begin = -1;
  while (i < n) {
    int32_t at = i;
    UChar32 c;
    // U8_NEXT moves i past one code point and sets c negative for an ill-formed sequence, which
    // then counts as part of a word. For example, "main  x" starts at 0 and stops at the space at
    // 4, giving "main".
    U8_NEXT(p, i, n, c);
    bool space = c >= 0 && u_isUWhiteSpace(c);
    if (begin < 0 && !space) begin = at;
    if (begin >= 0 && space)
      return s.substr(static_cast<size_t>(begin), static_cast<size_t>(at - begin));
  }
  return begin < 0 ? std::string_view() : s.substr(static_cast<size_t>(begin));
}

const char* status_word(char x, char y, std::string_view line) {
  // Any U, or AA, marks an unmerged path whatever the other letter is.
  if (x == 'U' || y == 'U') return "conflicted";
  if (x == 'A') {
    if (y == 'A') return "conflicted";
    if (y == '?') return "untracked";
    if (y == 'D') return "deleted";
    return "added";
  }
  if (x == '?' || y == '?' || starts_with(line, "??")) return "untracked";
  if (x == 'D' || y == 'D') return "deleted";
  if (x == 'R' || y == 'R') return "renamed";
  if (x == 'M' || y == 'M' || x == 'T' || y == 'T') return "modified";
  // Codes such as "!!" or "C " get no word, so parse_status_line drops their lines.
  return nullptr;
}

int octal(char c) {
  return c >= '0' && c <= '7' ? c - '0' : -1;
}

}  // namespace

std::string branch_from_header(std::string_view line) {
  while (starts_with(line, "## ")) line.remove_prefix(3);
  std::string text = trimmed(line);
  // An unborn branch has no commit to name; answer as the library does.
  if (starts_with(text, "No commits yet on ") || starts_with(text, "Initial commit on "))
    return "HEAD";
  std::string_view head(text);
  // "main...origin/main [ahead 1]" is cut at the dots, and first_word then gives "main".
  if (auto dots = head.find("..."); dots != std::string_view::npos) head = head.substr(0, dots);
  auto word = first_word(head);
  return word.empty() ? "HEAD" : base::to_utf8_lossy(word);
}

std::optional<std::string> read_porcelain_path(std::string_view text, size_t& pos) {
  if (pos >= text.size() || text[pos] != '"') {
    // A bare path runs up to " -> " or the end. pos is left at the arrow so parse_status_line can
    // see a rename.
    size_t arrow = text.find(" -> ", pos);
    size_t end = arrow == std::string_view::npos ? text.size() : arrow;
    std::string out(text.substr(pos, end - pos));
    pos = end;
    return out;
  }
  std::string out;
  size_t i = pos + 1;
  while (i < text.size()) {
    char c = text[i];
    if (c == '"') {
      pos = i + 1;
      return base::to_utf8_lossy(out);
    }
    // A backslash that is the last character stands for itself.
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      ++i;
      continue;
    }
    char e = text[i + 1];
    i += 2;
    switch (e) {
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'v':
        out += '\v';
        break;
      case 'f':
        out += '\f';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        // Only three octal digits form a byte: "\101" gives (1<<6)|(0<<3)|1 = 65, which is 'A'.
        // Fewer digits fall through, and each digit stands for itself.
        if (octal(e) >= 0 && i + 1 < text.size() && octal(text[i]) >= 0 &&
            octal(text[i + 1]) >= 0) {
          out += static_cast<char>((octal(e) << 6) | (octal(text[i]) << 3) | octal(text[i + 1]));
          i += 2;
        } else {
          out += e;  // \" and \\ and anything unknown stand for themselves
        }
    }
  }
  // This is reached only when no closing quote follows.
  return std::nullopt;
}

std::optional<GitFileStatus> parse_status_line(std::string_view line) {
  // At least one byte must follow the "XY " prefix.
  if (line.size() <= 3) return std::nullopt;
  const char x = line[0], y = line[1];
  const char* word = status_word(x, y, line);
  if (!word) return std::nullopt;

  std::string rest = trimmed(line.substr(3));
  std::string_view text(rest);
  std::string path;
  size_t pos = 0;
  auto first = read_porcelain_path(text, pos);
  if (!first) {
    path = rest;  // an unclosed quote: keep what git printed
  } else if (starts_with(text.substr(pos), " -> ")) {
    pos += 4;
    auto second = read_porcelain_path(text, pos);
    path = second ? trimmed(*second) : std::string(text.substr(pos));
  } else {
    path = *first;
  }
  // git puts a blank third; any other byte there may have cut a character in two.
  path = base::to_utf8_lossy(path);
  // Every backslash left in the path becomes '/'.
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.empty()) return std::nullopt;
  return GitFileStatus{path, word, x != ' ' && x != '?'};
}

GitStatus parse_status_output(std::string_view output) {
  GitStatus status;
  // This stays "HEAD" when the output has no header line.
  status.currentBranch = "HEAD";
  for (auto line : base::split_lines(output)) {
    // A shorter line cannot hold a code, a space and a path.
    if (line.size() < 3) continue;
    if (starts_with(line, "## ")) {
      status.currentBranch = branch_from_header(line);
      continue;
    }
    if (auto entry = parse_status_line(line)) status.files.push_back(std::move(*entry));
  }
  return status;
}

std::vector<std::string> parse_branch_output(std::string_view output) {
  std::vector<std::string> branches;
  for (auto line : base::split_lines(output)) {
    auto name = trimmed(line);
    if (name.empty()) continue;
    // "(HEAD detached at ...)", "(no branch, rebasing ...)": a branch name holds no space.
    if (name.front() == '(' && name.find(' ') != std::string::npos) continue;
    branches.push_back(std::move(name));
  }
  return branches;
}

std::vector<std::string> split_log_fields(std::string_view line) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    // Every '|' splits, so "h|a|d|fix a|b" gives five parts. parse_log_output keeps the first
    // four, which makes the subject "fix a".
    size_t bar = line.find('|', start);
    if (bar == std::string_view::npos) {
      parts.emplace_back(line.substr(start));
      return parts;
    }
    parts.emplace_back(line.substr(start, bar - start));
    start = bar + 1;
  }
}

std::vector<CommitInfo> parse_log_output(std::string_view output) {
  std::vector<CommitInfo> commits;
  for (auto line : base::split_lines(output)) {
    auto parts = split_log_fields(line);
    // A line with fewer than four fields is skipped rather than failing the whole parse.
    if (parts.size() < 4) continue;
    commits.push_back(CommitInfo{parts[0], parts[1], parts[2], parts[3]});
  }
  return commits;
}

}  // namespace vellora::git
