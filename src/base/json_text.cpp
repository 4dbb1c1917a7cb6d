#include "base/json_text.h"

#include <array>

#include "base/utf8.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellora::base {
namespace {

// Bytes that JSON strings must escape: controls, quotation mark, reverse solidus.
constexpr bool needs_escape(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\';
}

// The letter after the reverse solidus of a two-byte escape, 0 for "\u00XX".
constexpr auto kShortEscapes = [] {
  std::array<char, 256> t{};
  t['"'] = '"', t['\\'] = '\\', t['\b'] = 'b', t['\t'] = 't', t['\n'] = 'n', t['\f'] = 'f',
  t['\r'] = 'r';
  return t;
}();

// Writes the escape of `c` at `d`; answers its length.
inline size_t write_escape(char* d, unsigned char c) {
  d[0] = '\\';
  if (const char e = kShortEscapes[c]) {
    d[1] = e;
    return 2;
  }
  static const char hex[] = "0123456789abcdef";
  d[1] = 'u', d[2] = '0', d[3] = '0', d[4] = hex[c >> 4], d[5] = hex[c & 15];
  return 6;
}

// Offset of the first byte from `i` that needs escaping, or `n`.
size_t next_escape(const char* p, size_t i, size_t n) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'),
                controls = _mm_set1_epi8(0x1F);
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
                     _mm_cmpeq_epi8(_mm_max_epu8(x, controls), controls));
    if (const int mask = _mm_movemask_epi8(hit))
      return i + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  while (i < n && !needs_escape(static_cast<unsigned char>(p[i]))) ++i;
  return i;
}

// Escapes short texts (names, paths) run by run into the string.
void escape_by_runs(std::string& out, const char* p, size_t n) {
  for (size_t i = 0;;) {
    const size_t e = next_escape(p, i, n);
    out.append(p + i, e - i);
    if (e == n) break;
    char esc[6];
    out.append(esc, write_escape(esc, static_cast<unsigned char>(p[e])));
    i = e + 1;
  }
}

#if defined(__x86_64__)
// Where a long text is escaped: a small buffer that stays in cache, handed to the
// string a few kilobytes at a time, so that the scan stores as it goes.
struct Sink {
  std::string& out;
  size_t at = 0;
  char d[8192];
  void room(size_t k) {
    if (at + k <= sizeof d) return;
    out.append(d, at);
    at = 0;
  }
};

constexpr size_t kMaxEscape = 6;

// Scans and copies 32 bytes a step (replies carry whole documents, and this is most
// of writing them); answers where fewer than 32 are left.
__attribute__((target("avx2"))) size_t escape_avx2(Sink& s, const char* p, size_t n) {
  const __m256i quote = _mm256_set1_epi8('"'), backslash = _mm256_set1_epi8('\\'),
                controls = _mm256_set1_epi8(0x1F);
  size_t i = 0;
  while (i + 32 <= n) {
    s.room(32 + kMaxEscape);
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(s.d + s.at), x);
    const __m256i hit = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(x, quote), _mm256_cmpeq_epi8(x, backslash)),
        _mm256_cmpeq_epi8(_mm256_max_epu8(x, controls), controls));
    const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hit));
    if (!mask) {
      i += 32, s.at += 32;
      continue;
    }
    const size_t j = static_cast<size_t>(__builtin_ctz(mask));
    s.at += j, i += j;
    s.at += write_escape(s.d + s.at, static_cast<unsigned char>(p[i++]));
  }
  return i;
}
#endif

// Answers false where the processor lacks the 32-byte steps.
bool escape_long(std::string& out, const char* p, size_t n) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (!avx2) return false;
  Sink s{out, 0, {}};
  size_t i = escape_avx2(s, p, n);
  for (; i < n; ++i) {
    s.room(kMaxEscape);
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (needs_escape(c))
      s.at += write_escape(s.d + s.at, c);
    else
      s.d[s.at++] = static_cast<char>(c);
  }
  out.append(s.d, s.at);
  return true;
#else
  return false;
#endif
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  if (!base::is_valid_utf8(s)) {
    // Rare (the bodies hand over text): let nlohmann replace, byte for byte as before.
    out += json_text(nlohmann::json(std::string(s)));
    return;
  }
  append_utf8_json_string(out, s);
}

void append_utf8_json_string(std::string& out, std::string_view s) {
  out += '"';
  if (s.size() < 256 || !escape_long(out, s.data(), s.size()))
    escape_by_runs(out, s.data(), s.size());
  out += '"';
}

std::string json_quoted(std::string_view s) {
  std::string out;
  append_json_string(out, s);
  return out;
}

}  // namespace vellora::base
