/*
 * Wraps PCRE2 so the extension passes can compile a pattern once and search it many times. compile
 * builds the code and a match context that holds the match limit. A Matcher owns match data sized
 * from that code and borrows its Regex, so the Regex must outlive every Matcher made from it. find
 * reports an engine limit apart from "no match", and first retries once through the interpreter
 * with a higher match limit and a heap limit. group, begin and end then read offsets from the last
 * search, and expand_template builds replacement text from them.
 */
#include "markdown/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <charconv>

namespace vellora::markdown {
namespace {

// Heap limit for the retry, in KiB as pcre2_set_heap_limit takes it: 1024 × 1024 KiB is 1 GiB.
constexpr uint32_t kRetryHeapLimitKiB = 1024 * 1024;

// Return codes meaning the engine gave up rather than decided. find retries once on these, and
// turns any other negative code into kLimit without a retry.
bool is_limit(int rc) {
  return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
         rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT ||
         rc == PCRE2_ERROR_NOMEMORY;
}

}  // namespace

std::unique_ptr<Regex> Regex::compile(std::string_view pattern, bool jit, uint32_t match_limit) {
  pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
  if (!cc) return nullptr;
  // Only LF ends a line, so ^, $ and \N see the same lines whatever default newline PCRE2 was
  // built with.
  pcre2_set_newline(cc, PCRE2_NEWLINE_LF);
  int err = 0;
  PCRE2_SIZE offset = 0;
  // UTF makes pattern and subjects UTF-8, and UCP makes \d, \w and the like use Unicode
  // properties. The error code and offset are not read: a pattern that fails to compile just
  // yields nullptr.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP, &err, &offset, cc);
  pcre2_compile_context_free(cc);
  if (!code) return nullptr;
  if (jit) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // without JIT the interpreter serves
  pcre2_match_context* mc = pcre2_match_context_create(nullptr);
  if (!mc) {
    pcre2_code_free(code);
    return nullptr;
  }
  // The limit lives in the match context, so every Matcher of this Regex shares it. match_limit_
  // is kept as well so the retry can compute its tenfold value.
  pcre2_set_match_limit(mc, match_limit);
  std::unique_ptr<Regex> re(new Regex());
  re->match_limit_ = match_limit;
  re->code_ = code;
  re->context_ = mc;
  return re;
}

Regex::~Regex() {
  pcre2_match_context_free(static_cast<pcre2_match_context*>(context_));
  pcre2_code_free(static_cast<pcre2_code*>(code_));
}

// Match data created from the pattern holds one offset pair per capture group plus one for the
// whole match. A null data_ makes every find report kLimit.
Regex::Matcher::Matcher(const Regex& re)
    : re_(re),
      data_(pcre2_match_data_create_from_pattern(static_cast<pcre2_code*>(re.code_), nullptr)) {}

Regex::Matcher::~Matcher() {
  pcre2_match_data_free(static_cast<pcre2_match_data*>(data_));
}

Regex::Find Regex::Matcher::find(std::string_view subject, std::size_t start) {
  // A start past the end is no match. A start equal to the size is allowed, so a pattern that
  // matches empty at the very end can still be found. Failed allocation of match data reads as a
  // limit, never as no match.
  if (!data_ || start > subject.size()) return data_ ? Find::kNone : Find::kLimit;
  auto* code = static_cast<pcre2_code*>(re_.code_);
  auto* md = static_cast<pcre2_match_data*>(data_);
  auto* mc = static_cast<pcre2_match_context*>(re_.context_);
  // The text is valid UTF-8 by the time it gets here (converted on entry), so the
  // per-call check, which would rescan the rest of the text each time, is skipped.
  int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                       PCRE2_NO_UTF_CHECK, md, mc);
  if (is_limit(rc)) {
    // One more try with the interpreter and much higher limits before giving up.
    pcre2_match_context* big = pcre2_match_context_copy(mc);
    if (!big) return Find::kLimit;
    // Tenfold, saturating at UINT32_MAX: the default 100'000'000 becomes 1'000'000'000, and any
    // limit above 429'496'729 would overflow when multiplied, so it is capped instead.
    pcre2_set_match_limit(big,
                          re_.match_limit_ > UINT32_MAX / 10 ? UINT32_MAX : re_.match_limit_ * 10);
    pcre2_set_heap_limit(big, kRetryHeapLimitKiB);
    // PCRE2_NO_JIT forces the interpreter. The copied context keeps the original's other settings
    // and is freed before the result is read.
    rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                     PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT, md, big);
    pcre2_match_context_free(big);
  }
  // Only NOMATCH becomes kNone. A second limit or any other error is kLimit, so callers never
  // mistake an aborted search for an absent match.
  if (rc == PCRE2_ERROR_NOMATCH) return Find::kNone;
  if (rc < 0) return Find::kLimit;
  return Find::kMatch;
}

// Only meaningful after find returned kMatch. i indexes pairs in the ovector, with pair 0 the
// whole match.
bool Regex::Matcher::group(std::size_t i, std::size_t& begin, std::size_t& end) const {
  auto* md = static_cast<pcre2_match_data*>(data_);
  // The match data holds exactly the pattern's groups; unset ones read PCRE2_UNSET.
  if (i >= pcre2_get_ovector_count(md)) return false;
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  if (ov[2 * i] == PCRE2_UNSET) return false;
  begin = ov[2 * i];
  end = ov[2 * i + 1];
  return true;
}

// Start of the whole match from the last kMatch. It is read without any check, so call it only
// after a successful find.
std::size_t Regex::Matcher::begin() const {
  return pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(data_))[0];
}

std::size_t Regex::Matcher::end() const {
  return pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(data_))[1];
}

bool Regex::matches(std::string_view subject) const {
  Matcher m(*this);
  return m.find(subject, 0) == Find::kMatch;
}

// Copies literal runs between dollars and expands each reference. For example, with group 1 = "x",
// "a$1b" appends "axb". "$1x" reads the name "1x" and inserts nothing, while "${1}x" appends "xx".
void expand_template(std::string_view tmpl, std::string_view subject, const Regex::Matcher& m,
                     std::string& out) {
  auto is_name_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  auto insert_group = [&](std::string_view name) {
    if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return;  // a name: there are no named groups
    std::size_t index = 0;
    auto [p, ec] = std::from_chars(name.data(), name.data() + name.size(), index);
    if (ec != std::errc() || p != name.data() + name.size()) return;  // too large: no such group
    std::size_t b = 0, e = 0;
    // A group that exists but did not take part inserts nothing. subject must be the text the
    // matcher searched, since the offsets index into it.
    if (m.group(index, b, e)) out.append(subject.substr(b, e - b));
  };
  std::size_t i = 0;
  while (i < tmpl.size()) {
    std::size_t dollar = tmpl.find('$', i);
    if (dollar == std::string_view::npos) {
      out.append(tmpl.substr(i));
      return;
    }
    out.append(tmpl.substr(i, dollar - i));
    std::size_t j = dollar + 1;
    if (j < tmpl.size() && tmpl[j] == '$') {
      out.push_back('$');
      i = j + 1;
      continue;
    }
    // An unclosed "${" or an empty "${}" keeps the dollar and resumes at the brace, so the brace
    // is copied as literal text.
    if (j < tmpl.size() && tmpl[j] == '{') {
      std::size_t close = tmpl.find('}', j + 1);
      if (close != std::string_view::npos && close > j + 1) {
        insert_group(tmpl.substr(j + 1, close - j - 1));
        i = close + 1;
        continue;
      }
    } else {
      // "$name" takes the longest run of ASCII letters, digits and underscores after the dollar.
      std::size_t k = j;
      while (k < tmpl.size() && is_name_char(tmpl[k])) ++k;
      if (k > j) {
        insert_group(tmpl.substr(j, k - j));
        i = k;
        continue;
      }
    }
    out.push_back('$');  // neither form: the dollar stays
    i = j;
  }
}

}  // namespace vellora::markdown
