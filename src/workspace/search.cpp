// search_workspace: the lines holding a query, ignoring case, in files and folders.
#include <sys/stat.h>

#include <cstring>

#include "base/fs.h"
#include "base/path.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "workspace/links.h"
#include "workspace/walk.h"

namespace vellora::workspace {
namespace {

constexpr size_t kMaxHits = 100;
constexpr size_t kHitsPerFile = 11;
constexpr size_t kMaxScannedFiles = 1000;
constexpr size_t kSnippetChars = 100;

bool is_folder_path(const std::string& path) {
  if (base::has_nul(path)) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A file met in a folder is searched when its path, lower-cased, ends in a note's
// extension. Lower-casing is per character, so the name's tail decides.
bool is_searchable_name(std::string_view name) {
  const std::string lower = base::to_lower(base::to_utf8_lossy(name));
  return ends_with(lower, ".md") || ends_with(lower, ".txt") || ends_with(lower, ".markdown");
}

// [start, end) of the line that starts at `start`: `newline` is the position of its
// line feed (or the text's end); one carriage return before the line feed is dropped.
size_t content_end(std::string_view text, size_t start, size_t newline) {
  if (newline < text.size() && newline > start && text[newline - 1] == '\r') return newline - 1;
  return newline;
}

size_t find_newline(std::string_view text, size_t from) {
  const void* p = std::memchr(text.data() + from, '\n', text.size() - from);
  return p ? static_cast<size_t>(static_cast<const char*>(p) - text.data()) : text.size();
}

std::string make_snippet(std::string_view line) {
  const std::string_view trimmed = base::trim_white_space(line);
  if (base::count_scalars(trimmed) <= kSnippetChars) return std::string(trimmed);
  std::string out(base::first_scalars(trimmed, kSnippetChars));
  out += "...";
  return out;
}

// Only two characters lower-case to text holding ASCII: "K" (KELVIN SIGN) gives "k"
// and "İ" gives "i" and a combining dot. Elsewhere the ASCII bytes of a lower-cased
// text are its own ASCII bytes lower-cased, in the same runs.
constexpr std::string_view kKelvin = "\xE2\x84\xAA", kDottedCapitalI = "\xC4\xB0";

// The longest run of ASCII bytes of the lower-cased query: a text whose ASCII,
// folded to lower case, does not hold it cannot hold the query in any case.
std::string ascii_key(std::string_view lower_query) {
  std::string best, run;
  for (char c : lower_query) {
    if (static_cast<unsigned char>(c) < 0x80) {
      run += c;
      if (run.size() > best.size()) best = run;
    } else {
      run.clear();
    }
  }
  return best;
}

void fold_ascii(std::string_view text, std::string& out) {
  out.resize(text.size());
  const auto* src = reinterpret_cast<const unsigned char*>(text.data());
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = src[i];
    dst[i] = static_cast<unsigned char>(c + ((static_cast<unsigned char>(c - 'A') < 26) << 5));
  }
}

bool contains(std::string_view text, std::string_view what) {
  return ::memmem(text.data(), text.size(), what.data(), what.size()) != nullptr;
}

class Search : public WalkVisitor {
 public:
  explicit Search(std::string query)
      : query_(std::move(query)),
        key_(ascii_key(query_)),
        key_has_i_or_k_(key_.find_first_of("ik") != std::string::npos) {}

  std::vector<SearchResult>& results() { return results_; }

  bool enter_folder() override { return scanned_ < kMaxScannedFiles && results_.size() < kMaxHits; }
  bool next_entry() override { return results_.size() < kMaxHits; }
  void file(const DirEntry& entry) override {
    if (!is_searchable_name(entry.name)) return;
    ++scanned_;
    search_file(entry.path, base::to_utf8_lossy(entry.path), base::to_utf8_lossy(entry.name));
  }

  // Searches the notes below `folder`; the limits are tested on entering each folder.
  void search_directory(const std::string& folder) { walk_tree(folder, *this); }

  void search_file(const std::string& path, const std::string& path_text,
                   const std::string& name_text) {
    if (results_.size() >= kMaxHits) return;
    if (!read_whole_file(path, text_)) return;
    // Most files hold no hit: rule them out before the costly validation and
    // lower-casing. A text that is not UTF-8 would give nothing either way.
    if (!key_.empty() &&
        !(key_has_i_or_k_ && (contains(text_, kKelvin) || contains(text_, kDottedCapitalI)))) {
      fold_ascii(text_, lower_);
      if (!contains(lower_, key_)) return;
    }
    if (!base::is_valid_utf8(text_)) return;
    // Lower-casing never makes or removes a line feed, and no casing rule looks
    // across one, so the whole text lower-cased holds each line lower-cased.
    lower_ = base::to_lower(text_);
    const std::string_view low(lower_), orig(text_);
    size_t lstart = 0, ostart = 0;  // current line's start in each text
    uint64_t line = 1;
    size_t hits = 0;
    size_t from = 0;
    while (hits < kHitsPerFile) {
      size_t at;
      if (query_.empty()) {
        if (from >= low.size()) break;
        at = from;
      } else {
        const void* p =
            ::memmem(low.data() + from, low.size() - from, query_.data(), query_.size());
        if (!p) break;
        at = static_cast<size_t>(static_cast<const char*>(p) - low.data());
      }
      // Step to the line that holds the match.
      size_t lnl = find_newline(low, lstart);
      size_t onl = find_newline(orig, ostart);
      while (lnl < at) {
        lstart = lnl + 1;
        ostart = onl + 1;
        ++line;
        lnl = find_newline(low, lstart);
        onl = find_newline(orig, ostart);
      }
      if (at + query_.size() <= content_end(low, lstart, lnl)) {
        results_.push_back(SearchResult{
            path_text, name_text,
            make_snippet(orig.substr(ostart, content_end(orig, ostart, onl) - ostart)), line});
        ++hits;
      }
      // One hit per line at most; a match running past the line's end is none.
      if (lnl >= low.size()) break;
      from = lstart = lnl + 1;
      ostart = onl + 1;
      ++line;
    }
  }

 private:
  std::string query_;
  std::string key_;
  bool key_has_i_or_k_;
  std::vector<SearchResult> results_;
  size_t scanned_ = 0;
  std::string text_, lower_;  // buffers reused from file to file
};

}  // namespace

Result<std::vector<SearchResult>> search_workspace(const std::vector<std::string>& paths,
                                                   const std::string& query) {
  Search search(base::to_lower(query));
  for (const auto& path : paths) {
    if (is_folder_path(path)) {
      search.search_directory(path);
    } else {
      const auto name = base::file_name_of(path);
      search.search_file(path, path, name ? std::string(*name) : std::string());
    }
  }
  auto& results = search.results();
  if (results.size() > kMaxHits) results.resize(kMaxHits);
  return std::move(results);
}

}  // namespace vellora::workspace
