#include "markdown/passes.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/lines.h"
#include "base/unicode.h"
#include "markdown/abbreviations.h"
#include "markdown/code_regions.h"
#include "markdown/emoji.h"
#include "markdown/markdown.h"
#include "markdown/regex.h"

namespace vellora::markdown {

std::string_view find_emoji(std::string_view name) {
  const EmojiEntry* end = kEmojiTable + kEmojiTableSize;
  const EmojiEntry* it = std::lower_bound(
      kEmojiTable, end, name, [](const EmojiEntry& e, std::string_view n) { return e.name < n; });
  return it != end && it->name == name ? it->emoji : std::string_view{};
}

namespace {

// Code kept out of the passes' reach. Each run of code (and each reserved byte of the
// text, so that the text holds those bytes nowhere else) stands in the working text as a
// token: NUL, the marks of what the code holds, its number in base 8 written with the
// bytes 1 to 8, NUL. No pattern of the passes matches those bytes or starts or ends a
// match between them, trimming and lower-casing leave them alone, and they are neither
// word characters nor white space, like the backticks or the line's edge that a code
// run begins and ends with. So a pass either leaves a token where it stands or carries
// it whole, and putting the code back afterwards gives what carrying the code's ranges
// through every pass would.
//
// A class that refuses a character the code holds refuses its token too (by its mark),
// so a match carries a run of code only where the same pattern on the written text
// would carry it, from the same start to the same end: there the written match would
// stop inside the code instead.
class Shield {
 public:
  // Marks, bytes 14 to 19, each refused by the classes that refuse what it marks. The
  // code holds...
  enum Mark : unsigned char {
    kRefusedBySup = 0x0E,   // "^", "[", "]" or white space
    kRefusedBySub = 0x0F,   // "~", "[", "]" or white space
    kRefusedByIns = 0x10,   // "+"
    kRefusedByMark = 0x11,  // "="
    kRefusedByName = 0x12,  // "]": footnotes, wikilinks, abbreviations and callout kinds end there
    kRefusedByLine = 0x13,  // a line feed: where a pattern reads one line, it would end inside
  };

  Shield(std::string_view content, CodeMap code) {
    std::vector<std::size_t> last(code.elements.size());
    for (std::size_t i = 0; i < code.pieces.size(); ++i) last[code.pieces[i].element] = i;
    text_.reserve(content.size());
    std::size_t from = 0;
    for (std::size_t i = 0; i < code.pieces.size();) {
      const CodePiece& first = code.pieces[i];
      std::size_t end = first.end, j = i;
      // Lines of one element with nothing but a line feed between them make one token.
      while (j + 1 < code.pieces.size() && code.pieces[j + 1].element == first.element &&
             code.pieces[j + 1].begin == end + 1 && content[end] == '\n')
        end = code.pieces[++j].end;
      const CodeElement& e = code.elements[first.element];
      const bool block = e.kind != CodeKind::kSpan;
      append_plain(content.substr(from, first.begin - from));
      if (end > first.begin) add_run(content.substr(first.begin, end - first.begin), block);
      from = end;
      if (j == last[first.element] && !e.closer.empty()) {
        // The closing line's containers stay in reach (a callout takes its "> " away).
        std::string_view closer = e.closer;
        std::size_t fence = closer.find_last_not_of(closer.back()) + 1;
        append_plain(closer.substr(0, fence));
        add_run(closer.substr(fence), block);
      }
      i = j + 1;
    }
    append_plain(content.substr(from));
    elements_ =
        std::move(code.elements);  // the closers' runs point into them; a move keeps them in place
  }

  std::string& text() { return text_; }

  // The worked text with every token replaced by what it stands for.
  std::string restore(std::string&& worked) const {
    if (!tokens_) return std::move(worked);
    std::string out;
    out.reserve(worked.size() + worked.size() / 2);
    std::size_t pos = 0;
    for (std::size_t t; (t = worked.find('\0', pos)) != std::string::npos;) {
      out.append(worked, pos, t - pos);
      std::size_t index = 0;
      pos = read_token(worked, t, index);
      if (index < kRawBytes) {
        out.push_back(static_cast<char>(index));
      } else {
        out.append(runs_[index - kRawBytes].text);
      }
    }
    out.append(worked, pos, std::string::npos);
    return out;
  }

  // How much longer `s` grows when its tokens are put back.
  std::size_t growth(std::string_view s) const {
    std::size_t grow = 0;
    for (std::size_t t = 0; (t = s.find('\0', t)) != std::string_view::npos;) {
      std::size_t index = 0, next = read_token(s, t, index);
      std::size_t restored = index < kRawBytes ? 1 : runs_[index - kRawBytes].text.size();
      if (restored > next - t) grow += restored - (next - t);
      t = next;
    }
    return grow;
  }

  // Whether `line` holds part of a code block.
  bool holds_block_code(std::string_view line) const {
    for (std::size_t t = 0; (t = line.find('\0', t)) != std::string_view::npos;) {
      std::size_t index = 0;
      t = read_token(line, t, index);
      if (index >= kRawBytes && runs_[index - kRawBytes].block) return true;
    }
    return false;
  }

 private:
  // Bytes that stand in the working text only inside tokens: NUL and the digits, the marks.
  static bool reserved(unsigned char c) {
    return c <= 8 || (c >= kRefusedBySup && c <= kRefusedByLine);
  }
  // Tokens below this number stand for a reserved byte of the text, the others for runs.
  static constexpr std::size_t kRawBytes = kRefusedByLine + 1;

  struct Run {
    std::string_view text;
    bool block;
  };

  void add_run(std::string_view code, bool block) {
    append_token(kRawBytes + runs_.size(), marks(code));
    runs_.push_back({code, block});
  }

  static constexpr unsigned bit(Mark m) { return 1u << (m - kRefusedBySup); }

  // The marks of `code`, as bits.
  static unsigned marks(std::string_view code) {
    constexpr unsigned kSupAndSub = bit(kRefusedBySup) | bit(kRefusedBySub);
    unsigned m = 0;
    const auto* p = reinterpret_cast<const uint8_t*>(code.data());
    const auto len = static_cast<int32_t>(code.size());
    for (int32_t i = 0; i < len;) {
      UChar32 c;
      U8_NEXT(p, i, len, c);
      if (c == '^') {
        m |= bit(kRefusedBySup);
      } else if (c == '~') {
        m |= bit(kRefusedBySub);
      } else if (c == '[') {
        m |= kSupAndSub;
      } else if (c == ']') {
        m |= kSupAndSub | bit(kRefusedByName);
      } else if (c == '+') {
        m |= bit(kRefusedByIns);
      } else if (c == '=') {
        m |= bit(kRefusedByMark);
      } else if (c == '\n') {
        m |= kSupAndSub | bit(kRefusedByLine);
      } else if ((c >= '\t' && c <= '\r') || c == 0x85 ||
                 (c >= 0 && (U_GET_GC_MASK(c) & U_GC_Z_MASK))) {
        m |= kSupAndSub;  // white space as the patterns have it: \t to \r, U+0085, the separators
      }
    }
    return m;
  }

  void append_token(std::size_t index, unsigned mark_bits = 0) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>(1 + index % 8);
      index /= 8;
    } while (index);
    text_.push_back('\0');
    for (int mark = kRefusedBySup; mark_bits; ++mark, mark_bits >>= 1)
      if (mark_bits & 1) text_.push_back(static_cast<char>(mark));
    while (n) text_.push_back(digits[--n]);
    text_.push_back('\0');
    tokens_ = true;
  }

  void append_plain(std::string_view s) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (!reserved(static_cast<unsigned char>(s[i]))) continue;
      text_.append(s.substr(from, i - from));
      append_token(static_cast<unsigned char>(s[i]));
      from = i + 1;
    }
    text_.append(s.substr(from));
  }

  // Reads the token at `t` (a NUL); answers the position after it.
  static std::size_t read_token(std::string_view s, std::size_t t, std::size_t& index) {
    std::size_t p = t + 1;
    index = 0;
    for (; p < s.size() && s[p] != '\0'; ++p)
      if (static_cast<unsigned char>(s[p]) <= 8)
        index = index * 8 + static_cast<unsigned char>(s[p]) - 1;
    return p + 1;
  }

  std::string text_;
  std::vector<Run> runs_;
  std::vector<CodeElement> elements_;
  bool tokens_ = false;
};

// Unicode White_Space, for use inside a character class: PCRE2's own \s leaves out U+0085.
#define WS "\\t-\\r\\x{85}\\p{Z}"

// Shield's marks, in the classes that refuse what they mark. The text holds those bytes
// only in tokens, so the classes refuse nothing else that they did not refuse before.
#define SUP_MARK "\\x0e"
#define SUB_MARK "\\x0f"
#define INS_MARK "\\x10"
#define MARK_MARK "\\x11"
#define NAME_MARK "\\x12"
#define LINE_MARK "\\x13"

constexpr std::string_view kShortcode = R"(:([a-z1238+-][a-z0-9_-]*):)";
constexpr std::string_view kSup = "\\^([^\\^\\[\\]" WS SUP_MARK "]+)\\^";
constexpr std::string_view kSub = "~([^~\\[\\]" WS SUB_MARK "]+)~";
constexpr std::string_view kIns = "\\+\\+([^\\+" INS_MARK "]+)\\+\\+";
constexpr std::string_view kMark = "==([^=" MARK_MARK "]+)==";
constexpr std::string_view kAbbrDefinition =
    "(?m)^\\*\\[([^\\]" NAME_MARK LINE_MARK "]+)\\]:[" WS "]*([^\\n" LINE_MARK "]+)$";
// (*SKIP): a failed try ran to the first "]" and every later start before it would
// fail there too, so the search resumes at it; it changes no match, only the cost,
// which would otherwise grow with the square of a run of openers.
constexpr std::string_view kInlineFootnote = "\\^\\[([^\\]" NAME_MARK "]++)(*SKIP)\\]";
constexpr std::string_view kWikilink = "\\[\\[([^\\]" NAME_MARK "]++)(*SKIP)\\]\\]";
constexpr std::string_view kCalloutHeader =
    "(?m)^>[" WS "]*\\[!([^\\]" NAME_MARK LINE_MARK "]+)\\][" WS "]*$";

// The passes' fixed patterns always compile; a build whose PCRE2 refuses one has no
// Unicode support and that pass leaves the text as it is.
struct Fixed {
  std::unique_ptr<Regex> re;
  explicit Fixed(std::string_view pattern) : re(Regex::compile(pattern)) {}
};

// A rewrite that hit the engine's limit keeps its input whole rather than stop halfway.
std::string replace_or_keep(const Regex* re, std::string&& text,
                            const std::function<bool(const Regex::Matcher&, std::string&)>& f) {
  if (!re) return std::move(text);
  {
    // Most passes find nothing in most texts: then the text stays, uncopied.
    Regex::Matcher probe(*re);
    if (probe.find(text, 0) == Regex::Find::kNone) return std::move(text);
  }
  bool limited = false;
  std::string out = replace_all(*re, text, f, limited);
  return limited ? std::move(text) : out;
}

std::string replace_with_template(const Regex* re, std::string&& text, std::string_view tmpl) {
  std::string_view subject;
  std::string input = std::move(text);
  subject = input;
  return replace_or_keep(re, std::move(input), [&](const Regex::Matcher& m, std::string& out) {
    expand_template(tmpl, subject, m, out);
    return true;
  });
}

std::string emoticons(std::string text) {
  static constexpr std::pair<std::string_view, std::string_view> kRows[] = {
      {":-)", ":slight_smile:"}, {":-(", ":frowning:"}, {"8-)", ":sunglasses:"}, {";)", ":wink:"}};
  for (const auto& [from, to] : kRows) {
    if (text.find(from) == std::string::npos) continue;
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos;
         pos = hit + from.size()) {
      out.append(text, pos, hit - pos);
      out.append(to);
    }
    out.append(text, pos, std::string::npos);
    text = std::move(out);
  }
  return text;
}

std::string shortcodes(std::string text) {
  Fixed re(kShortcode);
  std::string input = std::move(text);
  std::string_view subject = input;
  return replace_or_keep(
      re.re.get(), std::move(input), [&](const Regex::Matcher& m, std::string& out) {
        std::size_t b = 0, e = 0;
        m.group(1, b, e);
        std::string_view emoji = find_emoji(subject.substr(b, e - b));
        out.append(emoji.empty() ? subject.substr(m.begin(), m.end() - m.begin()) : emoji);
        return true;
      });
}

std::string inline_marks(std::string text) {
  static constexpr std::pair<std::string_view, std::string_view> kRows[] = {
      {kSup, "<sup>$1</sup>"},
      {kSub, "<sub>$1</sub>"},
      {kIns, "<ins>$1</ins>"},
      {kMark, "<mark>$1</mark>"}};
  for (const auto& [pattern, tmpl] : kRows) {
    Fixed re(pattern);
    text = replace_with_template(re.re.get(), std::move(text), tmpl);
  }
  return text;
}

void append_line(std::string& out, std::string_view line) {
  out.append(line);
  out.push_back('\n');
}

std::string abbreviations(std::string text, std::size_t growth_limit, const Shield& shield) {
  Fixed definition(kAbbrDefinition);
  if (!definition.re) return text;
  std::vector<std::pair<std::string, std::string>> defs;
  std::string kept;
  kept.reserve(text.size() + 1);
  {
    Regex::Matcher m(*definition.re);
    for (std::string_view line : base::split_lines(text)) {
      // The pattern is anchored to the line's start; most lines fail on their first bytes.
      if (line.size() > 2 && line[0] == '*' && line[1] == '[' &&
          m.find(line, 0) == Regex::Find::kMatch) {
        std::size_t b1 = 0, e1 = 0, b2 = 0, e2 = 0;
        m.group(1, b1, e1);
        m.group(2, b2, e2);
        defs.emplace_back(line.substr(b1, e1 - b1), line.substr(b2, e2 - b2));
        continue;
      }
      append_line(kept, line);
    }
  }
  text = std::move(kept);
  // Tokens are short, the code they stand for need not be: the limit counts the code.
  std::vector<Abbreviation> rules;
  rules.reserve(defs.size());
  for (const auto& [abbr, title] : defs) rules.push_back({abbr, title, shield.growth(title)});
  const std::size_t code_growth = defs.empty() ? 0 : shield.growth(text);
  return apply_abbreviations(std::move(text), rules, code_growth, growth_limit);
}

std::string inline_footnotes(std::string text) {
  Fixed re(kInlineFootnote);
  std::vector<std::pair<std::string, std::string>> notes;
  int32_t counter = 0;
  std::string input = std::move(text);
  std::string_view subject = input;
  std::string out =
      replace_or_keep(re.re.get(), std::move(input), [&](const Regex::Matcher& m, std::string& o) {
        ++counter;
        std::string id = "ifn-" + std::to_string(counter);
        o += "[^" + id + "]";
        std::size_t b = 0, e = 0;
        m.group(1, b, e);
        notes.emplace_back(std::move(id), std::string(subject.substr(b, e - b)));
        return true;
      });
  for (const auto& [id, note] : notes) out += "\n\n[^" + id + "]: " + note;
  return out;
}

std::string definition_lists(const std::string& text, const Shield& shield) {
  std::vector<std::string_view> lines = base::split_lines(text);
  std::string out;
  out.reserve(text.size() + 1);
  for (std::size_t i = 0; i < lines.size();) {
    // A line of a code block is no term: wrapped in markup, the block would lose its fence.
    if (i + 2 < lines.size() && !base::trim_white_space(lines[i]).empty() &&
        base::trim_white_space(lines[i + 1]).empty() &&
        base::trim_white_space(lines[i + 2]).starts_with(": ") &&
        !shield.holds_block_code(lines[i])) {
      out += "<dl>\n<dt>";
      out += lines[i];
      out += "</dt>\n<dd>";
      out += base::trim_white_space(lines[i + 2]).substr(2);
      out += "</dd>\n</dl>\n\n";
      i += 3;
    } else {
      append_line(out, lines[i]);
      i += 1;
    }
  }
  return out;
}

std::string wikilinks(std::string text) {
  Fixed re(kWikilink);
  return replace_with_template(re.re.get(), std::move(text),
                               R"(<a href="#" class="wikilink" data-path="$1">$1</a>)");
}

std::string callouts(const std::string& text) {
  Fixed header(kCalloutHeader);
  if (!header.re) return text;
  std::string out;
  out.reserve(text.size() + 16);
  bool open = false;
  Regex::Matcher m(*header.re);
  for (std::string_view line : base::split_lines(text)) {
    std::string_view t = base::trim_white_space(line);
    if (!t.empty() && t[0] == '>' && m.find(t, 0) == Regex::Find::kMatch) {
      std::size_t b = 0, e = 0;
      m.group(1, b, e);
      out += "::: " + base::to_lower(t.substr(b, e - b)) + "\n";
      open = true;
    } else if (!open) {
      append_line(out, line);
    } else if (t.empty()) {
      out.push_back('\n');
    } else if (t[0] == '>') {
      t.remove_prefix(1);
      if (!t.empty() && t[0] == ' ') t.remove_prefix(1);
      append_line(out, t);
    } else {
      out += ":::\n\n";
      append_line(out, line);
      open = false;
    }
  }
  if (open) out += ":::\n";
  return out;
}

std::string containers(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  bool open = false;
  for (std::string_view line : base::split_lines(text)) {
    std::string_view t = base::trim_white_space(line);
    if (t.size() >= 4 && t.starts_with("::: ")) {
      out += "<div class=\"md-container md-container-";
      out += base::trim_white_space(t.substr(4));
      out += "\">\n\n";
      open = true;
    } else if ((t == ":::" || t == "::") && open) {
      out += "\n\n</div>\n\n";
      open = false;
    } else {
      append_line(out, line);
    }
  }
  return out;
}

std::string run_passes_around(std::string_view content, CodeMap code) {
  // Far above any real document; only definitions that feed on each other come near it.
  const std::size_t growth_limit = passes_growth_allowance(content.size());
  // Code shows as written: the passes see each run of it as one inert token.
  Shield shield(content, std::move(code));
  std::string text = emoticons(std::move(shield.text()));
  text = shortcodes(std::move(text));
  text = inline_marks(std::move(text));
  text = abbreviations(std::move(text), growth_limit, shield);
  text = inline_footnotes(std::move(text));
  text = definition_lists(text, shield);
  text = wikilinks(std::move(text));
  text = callouts(text);
  return shield.restore(containers(text));
}

}  // namespace

std::string run_passes(std::string_view content) {
  return run_passes_around(content, find_code(content));
}

std::string run_passes_on_written_text(std::string_view content) {
  return run_passes_around(content, {});
}

}  // namespace vellora::markdown
