// PCRE2 for the extension passes: UTF-8 with Unicode properties, lengths not C strings,
// and an engine limit reported as its own outcome, never as "no match".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vellora::markdown {

class Regex {
 public:
  // Generous for the passes' patterns, which are linear; reaching it still means
  // something went wrong, so it is reported, never read as "no match".
  static constexpr uint32_t kMatchLimit = 100'000'000;

  // Nothing when the pattern does not compile. `jit` pays off on long subjects only. A
  // search that reaches `match_limit` is tried once more without JIT at ten times it.
  static std::unique_ptr<Regex> compile(std::string_view pattern, bool jit = true,
                                        uint32_t match_limit = kMatchLimit);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  enum class Find { kMatch, kNone, kLimit };

  // One search over `subject` from byte `start`. After kMatch, group(i) gives capture i
  // (0 = the whole match), as offsets into `subject`.
  class Matcher {
   public:
    explicit Matcher(const Regex& re);
    ~Matcher();
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;
    Find find(std::string_view subject, std::size_t start);
    // False when group i does not exist or did not take part.
    bool group(std::size_t i, std::size_t& begin, std::size_t& end) const;
    std::size_t begin() const;
    std::size_t end() const;

   private:
    const Regex& re_;
    void* data_;
  };

  bool matches(std::string_view subject) const;  // a limit counts as no match: tests only

 private:
  Regex() = default;
  friend class Matcher;
  void* code_ = nullptr;
  void* context_ = nullptr;
  uint32_t match_limit_ = kMatchLimit;
};

// Appends `tmpl` to `out` with "$$", "$name", "${name}" expanded from the match: a number
// names a group, any other name inserts nothing (these patterns have no named groups),
// a "$" followed by neither form stays. Captured text is inserted as it stands.
void expand_template(std::string_view tmpl, std::string_view subject, const Regex::Matcher& m,
                     std::string& out);

// Replaces every match, left to right, with what `replace` appends for it. Sets
// `limited` and stops when the engine hit its limit; the caller decides what then stands.
template <class F>
std::string replace_all(const Regex& re, std::string_view text, F&& replace, bool& limited) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  Regex::Matcher m(re);
  std::size_t pos = 0, copied = 0;
  limited = false;
  while (pos <= text.size()) {
    Regex::Find r = m.find(text, pos);
    if (r == Regex::Find::kNone) break;
    if (r == Regex::Find::kLimit) {
      limited = true;
      return out;
    }
    out.append(text, copied, m.begin() - copied);
    if (!replace(m, out)) {
      limited = true;
      return out;
    }
    copied = m.end();
    // An empty match would loop: step over one character.
    pos = m.end() > m.begin() ? m.end() : m.end() + 1;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  }
  out.append(text, copied, std::string_view::npos);
  return out;
}

}  // namespace vellora::markdown
