#include "markdown/display_math.h"

#include <algorithm>
#include <cstddef>

#include "markdown/code_regions.h"
#include "markdown/html_escape.h"
#include "markdown/source_lines.h"

namespace vellora::markdown {

namespace {

using commonmark::is_space_or_tab;
using commonmark::Source;

bool is_dollars_line(std::string_view line) {
  std::size_t b = 0, e = line.size();
  while (b < e && is_space_or_tab(line[b])) ++b;
  while (e > b && is_space_or_tab(line[e - 1])) --e;
  return line.substr(b, e - b) == "$$";
}

// A placeholder's number: base 7, written with the bytes 2 to 8, which no pass rewrites.
void append_number(std::string& out, std::size_t n) {
  char digits[32];
  int k = 0;
  do {
    digits[k++] = static_cast<char>(2 + n % 7);
    n /= 7;
  } while (n);
  while (k) out.push_back(digits[--k]);
}

}  // namespace

LiftedMath lift_display_math(std::string_view text) {
  LiftedMath out;
  std::size_t longest = 0;
  for (std::size_t i = 0, run = 0; i < text.size(); ++i) {
    run = text[i] == '\x01' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  out.marker.assign(longest + 1, '\x01');
  if (text.find("$$") == std::string_view::npos) {
    out.text = text;
    return out;
  }

  // Where code stands decides which "$$" lines open a formula. A formula that opens code
  // running on past its end (a fence line in the TeX) leaves the rest read wrongly, so the
  // rest is read again, the formulas so far taken out; such rereads are held to a budget.
  std::size_t budget = 16 * text.size() + (std::size_t{1} << 20);
  std::string src(text), done;
  std::size_t copied = 0;  // src's bytes before this are in `done`
  bool from_start = true;  // else scanning goes on with the first line after `copied`
  for (;;) {
    const CodeMap code = find_code(src);
    std::vector<std::size_t> last_end(code.elements.size(), 0);
    for (const CodePiece& p : code.pieces) last_end[p.element] = p.end;
    const Source lines(src);
    const int count = lines.lines();
    int n = 1;
    if (!from_start)
      while (n <= count && lines.line_start(n) <= copied) ++n;
    std::size_t piece = 0;
    bool reread = false;
    for (; n <= count; ++n) {
      const std::string_view line = lines.line(n);
      if (!is_dollars_line(line)) continue;
      const std::size_t at = lines.line_start(n) + line.find('$');
      while (piece < code.pieces.size() && code.pieces[piece].end <= at) ++piece;
      if (piece < code.pieces.size() && code.pieces[piece].begin <= at) continue;
      int close = n + 1;
      while (close <= count && !is_dollars_line(lines.line(close))) ++close;
      if (close > count) break;  // unclosed: it and every "$$" line after stay text

      std::string tex;
      for (int k = n + 1; k < close; ++k) {
        if (k > n + 1) tex += '\n';
        tex += lines.line(k);
      }
      // NUL as the renderer shows it elsewhere.
      for (std::size_t z; (z = tex.find('\0')) != std::string::npos;)
        tex.replace(z, 1, "\xEF\xBF\xBD");
      const std::size_t begin = lines.line_start(n);
      done.append(src, copied, begin - copied);
      done.append(line.substr(0, line.find('$')));
      done += "<!--";
      done += out.marker;
      append_number(done, out.formulas.size());
      done += out.marker;
      done += "-->";
      out.formulas.push_back(std::move(tex));
      copied = lines.line_start(close) + lines.line(close).size();

      for (; piece < code.pieces.size() && code.pieces[piece].begin < copied; ++piece)
        if (last_end[code.pieces[piece].element] > copied) reread = true;
      if (reread) break;
      n = close;
    }
    if (!reread) break;
    src = done + src.substr(copied);
    copied = done.size();
    from_start = false;
    if (src.size() > budget) break;  // the rest as the last reading had it
    budget -= src.size();
  }
  done.append(src, copied);
  out.text = std::move(done);
  return out;
}

std::string place_display_math(std::string html, const LiftedMath& math) {
  if (math.formulas.empty()) return html;
  const std::string& m = math.marker;
  // The comment around a placeholder: raw where it made an HTML block, else escaped as
  // text, its dashes perhaps made an en dash by smart punctuation.
  static constexpr std::string_view kOpen[] = {"<!--", "&lt;!--", "&lt;!\xE2\x80\x93"};
  static constexpr std::string_view kClose[] = {"-->", "--&gt;", "\xE2\x80\x93&gt;"};
  std::string out;
  out.reserve(html.size());
  std::size_t pos = 0;
  for (std::size_t at; (at = html.find(m, pos)) != std::string::npos;) {
    std::size_t d = at + m.size(), e = d, index = 0;
    for (; e < html.size() && html[e] >= 2 && html[e] <= 8; ++e)
      if (index < math.formulas.size()) index = index * 7 + static_cast<std::size_t>(html[e] - 2);
    if (e == d || index >= math.formulas.size() || html.compare(e, m.size(), m) != 0) {
      out.append(html, pos, d - pos);
      pos = d;
      continue;
    }
    std::size_t begin = at, end = e + m.size();
    for (std::string_view o : kOpen) {
      if (begin - pos >= o.size() && html.compare(begin - o.size(), o.size(), o) == 0) {
        begin -= o.size();
        break;
      }
    }
    // the indentation an HTML block keeps
    std::size_t lead = begin;
    while (lead > pos && is_space_or_tab(html[lead - 1])) --lead;
    if (lead == 0 || html[lead - 1] == '\n') begin = lead;
    for (std::string_view c : kClose) {
      if (html.compare(end, c.size(), c) == 0) {
        end += c.size();
        break;
      }
    }
    out.append(html, pos, begin - pos);
    out += "<div class=\"math-display\">";
    commonmark::escape_html(out, math.formulas[index]);
    out += "</div>";
    pos = end;
  }
  out.append(html, pos);
  return out;
}

}  // namespace vellora::markdown
