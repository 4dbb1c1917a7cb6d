#include "commands/writers.h"

#include <charconv>
#include <cstring>

#include <nlohmann/json.hpp>

#include "base/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellora::commands {
namespace {

// Bytes that JSON strings must escape: controls, quotation mark, reverse solidus.
constexpr bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Offset of the first byte from `i` that needs escaping, or `n`.
size_t next_escape(const char* p, size_t i, size_t n) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), controls = _mm_set1_epi8(0x1F);
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
                                     _mm_cmpeq_epi8(_mm_max_epu8(x, controls), controls));
    if (const int mask = _mm_movemask_epi8(hit)) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  while (i < n && !needs_escape(static_cast<unsigned char>(p[i]))) ++i;
  return i;
}

// One member; the first opens its object.
template <class T>
void member(std::string& out, const char* key, const T& value, bool first = false) {
  out += first ? "{\"" : ",\"";
  out += key;
  out += "\":";
  write_json(out, value);
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  if (!base::is_valid_utf8(s)) {
    // Rare (the bodies hand over text): let nlohmann replace, byte for byte as before.
    out += nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  out += '"';
  const char* p = s.data();
  const size_t n = s.size();
  for (size_t i = 0;;) {
    const size_t e = next_escape(p, i, n);
    out.append(p + i, e - i);
    if (e == n) break;
    const unsigned char c = static_cast<unsigned char>(p[e]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default: {
        static const char hex[] = "0123456789abcdef";
        const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        out.append(esc, 6);
      }
    }
    i = e + 1;
  }
  out += '"';
}

void write_json(std::string& out, bool b) { out += b ? "true" : "false"; }

void write_json(std::string& out, uint64_t n) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, end);
}

void write_json(std::string& out, const workspace::FileEntry& e) {
  member(out, "name", e.name, true);
  member(out, "path", e.path);
  member(out, "is_dir", e.is_dir);
  out += '}';
}

void write_json(std::string& out, const workspace::FileSnapshot& s) {
  member(out, "path", s.path, true);
  member(out, "exists", s.exists);
  member(out, "modifiedMs", s.modifiedMs);
  member(out, "content", s.content);
  out += '}';
}

void write_json(std::string& out, const workspace::SearchResult& r) {
  member(out, "path", r.path, true);
  member(out, "name", r.name);
  member(out, "snippet", r.snippet);
  member(out, "line", r.line);
  out += '}';
}

void write_json(std::string& out, const workspace::KnowledgeGraph& g) {
  out += "{\"nodes\":[";
  for (size_t i = 0; i < g.nodes.size(); ++i) {
    const auto& n = g.nodes[i];
    if (i) out += ',';
    member(out, "id", n.id, true);
    member(out, "name", n.name);
    member(out, "path", n.path);
    out += '}';
  }
  out += "],\"links\":[";
  for (size_t i = 0; i < g.links.size(); ++i) {
    const auto& l = g.links[i];
    if (i) out += ',';
    member(out, "source", l.source, true);
    member(out, "target", l.target);
    out += '}';
  }
  out += "]}";
}

void write_json(std::string& out, const git::GitCapabilities& c) {
  member(out, "systemGitAvailable", c.systemGitAvailable, true);
  member(out, "builtInAvailable", c.builtInAvailable);
  member(out, "activeProvider", c.activeProvider);
  member(out, "fallbackReason", c.fallbackReason);
  out += '}';
}

void write_json(std::string& out, const git::GitStatus& s) {
  member(out, "currentBranch", s.currentBranch, true);
  out += ",\"files\":[";
  for (size_t i = 0; i < s.files.size(); ++i) {
    const auto& f = s.files[i];
    if (i) out += ',';
    member(out, "path", f.path, true);
    member(out, "status", f.status);
    member(out, "staged", f.staged);
    out += '}';
  }
  out += "]}";
}

void write_json(std::string& out, const git::BranchList& b) {
  member(out, "currentBranch", b.currentBranch, true);
  member(out, "branches", b.branches);
  out += '}';
}

void write_json(std::string& out, const git::GitOperationResult& r) {
  member(out, "providerUsed", r.providerUsed, true);
  member(out, "autoStashApplied", r.autoStashApplied);
  member(out, "autoStashPopError", r.autoStashPopError);
  out += '}';
}

void write_json(std::string& out, const git::CommitInfo& c) {
  member(out, "hash", c.hash, true);
  member(out, "author", c.author);
  member(out, "date", c.date);
  member(out, "message", c.message);
  out += '}';
}

size_t json_size_hint(const workspace::FileEntry& e) { return e.name.size() + e.path.size() + 40; }
size_t json_size_hint(const workspace::FileSnapshot& s) {
  return s.path.size() + (s.content ? s.content->size() : 0) + 64;
}
size_t json_size_hint(const workspace::SearchResult& r) {
  return r.path.size() + r.name.size() + r.snippet.size() + 64;
}
size_t json_size_hint(const workspace::KnowledgeGraph& g) {
  size_t n = 32;
  for (const auto& x : g.nodes) n += x.id.size() + x.name.size() + x.path.size() + 32;
  for (const auto& l : g.links) n += l.source.size() + l.target.size() + 28;
  return n;
}
size_t json_size_hint(const git::GitStatus& s) {
  size_t n = s.currentBranch.size() + 40;
  for (const auto& f : s.files) n += f.path.size() + f.status.size() + 40;
  return n;
}

}  // namespace vellora::commands
