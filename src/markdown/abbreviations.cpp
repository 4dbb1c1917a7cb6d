#include "markdown/abbreviations.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "markdown/regex.h"

namespace vellora::markdown {
namespace {

// Word characters: letters, marks, decimal digits and connector punctuation.
#define WORD "[\\p{L}\\p{M}\\p{Nd}\\p{Pc}]"

bool is_word_char(std::string_view s, bool last) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t len = static_cast<int32_t>(s.size()), i = last ? len : 0;
  UChar32 c;
  if (last) {
    U8_PREV(p, 0, i, c);
  } else {
    U8_NEXT(p, i, len, c);
  }
  return c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK));
}

// "\b", the abbreviation taken literally, "\b". Beside a known first or last character a
// word boundary is one lookaround, which lets the engine search for the literal.
std::string abbreviation_pattern(std::string_view abbr) {
  static constexpr std::string_view kSpecial = "#$&()*+-.?[\\]^{|}~";
  std::string p = is_word_char(abbr, false) ? "(?<!" WORD ")" : "(?<=" WORD ")";
  for (char c : abbr) {
    if (kSpecial.find(c) != std::string_view::npos) p.push_back('\\');
    p.push_back(c);
  }
  p += is_word_char(abbr, true) ? "(?!" WORD ")" : "(?=" WORD ")";
  return p;
}

// Word characters as the engine's lookarounds see them (its Unicode tables, not ICU's).
class EngineWords {
 public:
  EngineWords() : re_(Regex::compile("\\A" WORD, false)) {}

  // Whether the character that begins at `pos` is one.
  bool at(std::string_view s, std::size_t pos) {
    const auto c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80)
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    int32_t i = static_cast<int32_t>(pos), len = static_cast<int32_t>(s.size());
    UChar32 cp;
    U8_NEXT(p, i, len, cp);
    auto [it, fresh] = cache_.try_emplace(cp, false);
    if (fresh && re_) {
      Regex::Matcher m(*re_);
      it->second =
          m.find(s.substr(pos, static_cast<std::size_t>(i) - pos), 0) == Regex::Find::kMatch;
    }
    return it->second;
  }
  // Calls f with each run of word characters in `s`.
  template <class F>
  void each_word(std::string_view s, F&& f) {
    for (std::size_t p = 0; p < s.size();) {
      std::size_t q = p;
      while (q < s.size() && at(s, q)) q = next(s, q);
      if (q > p) f(s.substr(p, q - p));
      p = q > p ? q : next(s, p);
    }
  }
  // Whether the character that ends just before `pos` is one.
  bool before(std::string_view s, std::size_t pos) {
    std::size_t b = pos - 1;
    while (b > 0 && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) --b;
    return at(s, b);
  }

 private:
  static std::size_t next(std::string_view s, std::size_t pos) {
    ++pos;
    while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) ++pos;
    return pos;
  }

  std::unique_ptr<Regex> re_;
  std::unordered_map<UChar32, bool> cache_;
};

struct Rule {
  std::string_view literal;
  std::string tmpl;
  std::unique_ptr<Regex> re;  // none: the pattern does not compile and the rule is skipped
  std::string replacement;    // what each match becomes
  std::size_t code_per_match = 0;
  bool word_start = false, word_end = false;  // the kinds of its two lookarounds
  // Taken the fast way: the engine agrees with the lookarounds' kinds on the literal's first
  // and last characters, so a neighbour that an earlier rule replaced reads as the one
  // written there did.
  bool fast = false;
};

std::vector<Rule> prepare(const std::vector<Abbreviation>& defs, EngineWords& words) {
  std::vector<Rule> rules(defs.size());
  for (std::size_t i = 0; i < defs.size(); ++i) {
    Rule& r = rules[i];
    r.literal = defs[i].abbreviation;
    r.code_per_match = defs[i].code_per_match;
    r.re = Regex::compile(abbreviation_pattern(r.literal), false);
    if (!r.re) continue;  // skipped without a message
    r.tmpl =
        "<abbr title=\"" + std::string(defs[i].title) + "\">" + std::string(r.literal) + "</abbr>";
    r.word_start = is_word_char(r.literal, false);
    r.word_end = is_word_char(r.literal, true);
    // Every match is the literal, so every replacement is the same: the one of a match
    // between neighbours that the lookarounds accept.
    const std::string probe =
        (r.word_start ? " " : "a") + std::string(r.literal) + (r.word_end ? " " : "a");
    Regex::Matcher m(*r.re);
    if (m.find(probe, 0) != Regex::Find::kMatch || m.begin() != 1) continue;
    expand_template(r.tmpl, probe, m, r.replacement);
    r.fast = words.at(r.literal, 0) == r.word_start &&
             words.before(r.literal, r.literal.size()) == r.word_end;
  }
  return rules;
}

// One rule the plain way: one search of the whole text. False when its matches would
// take the text past the limit; the text is then left as it was.
bool apply_one(std::string& text, const Rule& r, std::size_t& code_growth, std::size_t limit) {
  if (!r.re) return true;
  // JIT compilation costs more than it saves on short texts.
  std::unique_ptr<Regex> jit;
  if (text.size() > (256u << 10)) jit = Regex::compile(abbreviation_pattern(r.literal), true);
  std::size_t matches = 0;
  bool limited = false, too_big = false;
  std::string_view subject = text;
  std::string out = replace_all(
      jit ? *jit : *r.re, subject,
      [&](const Regex::Matcher& m, std::string& o) {
        expand_template(r.tmpl, subject, m, o);
        too_big = o.size() + code_growth + ++matches * r.code_per_match > limit;
        return !too_big;
      },
      limited);
  if (too_big) return false;
  if (!limited) {
    text = std::move(out);
    code_growth += matches * r.code_per_match;
  }
  return true;
}

// Every literal of the fast rules in one automaton (Aho-Corasick), so that one scan of the
// text finds where each of them stands.
class Literals {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  explicit Literals(const std::vector<Rule>& rules) {
    nodes_.emplace_back();
    for (uint32_t i = 0; i < rules.size(); ++i) {
      if (!rules[i].fast) continue;
      uint32_t n = 0;
      for (char c : rules[i].literal) {
        auto [it, fresh] = edges_.try_emplace(key(n, static_cast<unsigned char>(c)),
                                              static_cast<uint32_t>(nodes_.size()));
        if (fresh) {
          nodes_.emplace_back();
          nodes_[n].children.push_back(it->second);
          nodes_.back().byte = static_cast<unsigned char>(c);
        }
        n = it->second;
      }
      nodes_[n].length = static_cast<uint32_t>(rules[i].literal.size());
      nodes_[n].rules.push_back(i);
    }
    // Failure links breadth first: each node's longest proper suffix that is a node too.
    std::vector<uint32_t> queue(nodes_[0].children);
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const uint32_t u = queue[q];
      for (uint32_t v : nodes_[u].children) {
        const uint32_t f = step(nodes_[u].fail, nodes_[v].byte);
        nodes_[v].fail = f;
        nodes_[v].output = nodes_[f].rules.empty() ? nodes_[f].output : f;
        queue.push_back(v);
      }
    }
  }

  // Calls found(rules, start, end) for each place a literal ends, scan order; stops and
  // answers false once `budget` places have been visited.
  template <class F>
  bool scan(std::string_view text, std::size_t budget, F&& found) const {
    uint32_t n = 0;
    for (std::size_t e = 0; e < text.size(); ++e) {
      n = step(n, static_cast<unsigned char>(text[e]));
      for (uint32_t t = nodes_[n].rules.empty() ? nodes_[n].output : n; t != kNone;
           t = nodes_[t].output) {
        if (budget-- == 0) return false;
        found(nodes_[t].rules, e + 1 - nodes_[t].length, e + 1);
      }
    }
    return true;
  }

 private:
  struct Node {
    uint32_t fail = 0, output = kNone, length = 0;
    unsigned char byte = 0;
    std::vector<uint32_t> children, rules;  // rules in definition order
  };

  static uint64_t key(uint32_t n, unsigned char c) { return uint64_t{n} << 8 | c; }

  uint32_t step(uint32_t n, unsigned char c) const {
    for (;;) {
      auto it = edges_.find(key(n, c));
      if (it != edges_.end()) return it->second;
      if (n == 0) return 0;
      n = nodes_[n].fail;
    }
  }

  std::vector<Node> nodes_;
  std::unordered_map<uint64_t, uint32_t> edges_;
};

// Rules applied to one text, all matches found by one scan of it. Sound while no rule can
// match inside what an earlier rule of the run wrote: a literal without "<" or ">" never
// crosses a replacement's edge, and one that stands in no replacement written so far (as
// a match there would stand) finds nothing inside them. Every match then lies in the text
// as it was, a replaced neighbour reads as the one written there did (see Rule::fast), and
// what stays is which places the rules take.
class Run {
 public:
  Run(std::string_view text, const std::vector<Rule>& rules, EngineWords& words)
      : text_(text), rules_(rules), words_(words), size_(text.size()) {}

  // The places where the rules from `first` on may match, by the text alone. False when
  // there are too many.
  bool scan(const Literals& literals, uint32_t first) {
    const std::size_t budget = 4 * text_.size() + (std::size_t{1} << 20);
    return literals.scan(text_, budget,
                         [&](const std::vector<uint32_t>& ids, std::size_t b, std::size_t e) {
                           // Of rules with the same literal only the first can take a place: where
                           // it does not, the same neighbours or an overlap refuse the later ones
                           // too.
                           auto it = std::lower_bound(ids.begin(), ids.end(), first);
                           if (it != ids.end() && fits(text_, b, e, rules_[*it]))
                             candidates_.emplace_back(*it, b);
                         });
  }

  // Applies the rules from `first` on while they keep to the text as it was; answers the
  // first rule it did not apply. Sets `near_limit` when that rule might pass the limit:
  // one search then tells where it would stop.
  uint32_t apply(uint32_t first, std::size_t& code_growth, std::size_t limit, bool& near_limit) {
    std::sort(candidates_.begin(), candidates_.end());
    auto c = candidates_.begin();
    uint32_t i = first;
    for (; i < rules_.size(); ++i) {
      const Rule& r = rules_[i];
      if (!r.re) continue;
      if (!r.fast || reaches_replacements(r)) break;
      while (c != candidates_.end() && c->first < i) ++c;
      auto end = c;
      while (end != candidates_.end() && end->first == i) ++end;
      const auto places = static_cast<std::size_t>(end - c);
      const int64_t delta =
          static_cast<int64_t>(r.replacement.size()) - static_cast<int64_t>(r.literal.size());
      // The text written up to any match is at most the larger of the text before and
      // after the rule.
      const std::size_t grown =
          delta > 0 ? size_ + places * static_cast<std::size_t>(delta) : size_;
      if (grown + code_growth + places * r.code_per_match > limit) {
        near_limit = true;
        return i;
      }
      std::size_t taken = 0;
      for (; c != end; ++c) {
        const std::size_t b = c->second, e = b + r.literal.size();
        if (overlaps(b, e) || (!r.word_start && replaced_by_earlier(b - 1, i)) ||
            (!r.word_end && replaced_by_earlier(e, i)))
          continue;
        claims_.emplace(b, Claim{e, i});
        ++taken;
      }
      if (!taken) continue;
      code_growth += taken * r.code_per_match;
      size_ = static_cast<std::size_t>(static_cast<int64_t>(size_) +
                                       delta * static_cast<int64_t>(taken));
      note_replacement(r.replacement);
    }
    return i;
  }

  std::string text() const {
    std::string out;
    out.reserve(size_);
    std::size_t pos = 0;
    for (const auto& [b, claim] : claims_) {
      out.append(text_.substr(pos, b - pos));
      out.append(rules_[claim.rule].replacement);
      pos = claim.end;
    }
    out.append(text_.substr(pos));
    return out;
  }

 private:
  struct Claim {
    std::size_t end;
    uint32_t rule;
  };

  // The lookarounds on the text as it was.
  bool fits(std::string_view s, std::size_t b, std::size_t e, const Rule& r) {
    const bool start = b == 0 ? r.word_start : words_.before(s, b) != r.word_start;
    return start && (e == s.size() ? r.word_end : words_.at(s, e) != r.word_end);
  }

  bool overlaps(std::size_t b, std::size_t e) const {
    auto it = claims_.lower_bound(b);
    if (it != claims_.end() && it->first < e) return true;
    return it != claims_.begin() && std::prev(it)->second.end > b;
  }

  // Whether an earlier rule replaced the character at `pos`: the rule's own matches are
  // not there yet for its search.
  bool replaced_by_earlier(std::size_t pos, uint32_t rule) const {
    auto it = claims_.upper_bound(pos);
    if (it == claims_.begin()) return false;
    --it;
    return pos < it->second.end && it->second.rule != rule;
  }

  bool reaches_replacements(const Rule& r) {
    if (written_.empty()) return false;
    if (r.literal.find_first_of("<>") != std::string_view::npos) return true;
    // Where it would match inside a replacement, each of its words is a word there.
    bool known = true;
    words_.each_word(r.literal, [&](std::string_view w) {
      known = known && known_words_.count(std::string(w));
    });
    if (!known) return false;
    for (std::size_t p = written_.find(r.literal); p != std::string::npos;
         p = written_.find(r.literal, p + 1))
      if (fits(written_, p, p + r.literal.size(), r)) return true;
    return false;
  }

  void note_replacement(const std::string& replacement) {
    if (!noted_.insert(replacement).second) return;
    written_ += replacement;
    written_ += '\n';
    words_.each_word(replacement, [&](std::string_view w) { known_words_.emplace(w); });
  }

  std::string_view text_;
  const std::vector<Rule>& rules_;
  EngineWords& words_;
  std::vector<std::pair<uint32_t, std::size_t>> candidates_;  // (rule, start)
  std::map<std::size_t, Claim> claims_;                       // the replaced places, by start
  std::size_t size_;
  std::string written_;  // each distinct replacement written so far, one a line
  std::unordered_set<std::string> noted_, known_words_;
};

}  // namespace

std::string apply_abbreviations(std::string text, const std::vector<Abbreviation>& defs,
                                std::size_t code_growth, std::size_t limit) {
  EngineWords words;
  const std::vector<Rule> rules = prepare(defs, words);
  std::unique_ptr<Literals> literals;
  for (uint32_t i = 0; i < rules.size();) {
    if (!rules[i].re) {
      ++i;
      continue;
    }
    if (!rules[i].fast) {
      if (!apply_one(text, rules[i], code_growth, limit)) return text;
      ++i;
      continue;
    }
    if (!literals) literals = std::make_unique<Literals>(rules);
    Run run(text, rules, words);
    if (!run.scan(*literals, i)) {
      // Literals that stand inside each other everywhere: the rest one by one.
      for (; i < rules.size(); ++i)
        if (!apply_one(text, rules[i], code_growth, limit)) break;
      return text;
    }
    bool near_limit = false;
    i = run.apply(i, code_growth, limit, near_limit);
    text = run.text();
    if (near_limit) {
      if (!apply_one(text, rules[i], code_growth, limit)) return text;
      ++i;
    }
  }
  return text;
}

std::string apply_abbreviations_one_by_one(std::string text, const std::vector<Abbreviation>& defs,
                                           std::size_t code_growth, std::size_t limit) {
  EngineWords words;
  for (const Rule& r : prepare(defs, words))
    if (!apply_one(text, r, code_growth, limit)) break;
  return text;
}

}  // namespace vellora::markdown
