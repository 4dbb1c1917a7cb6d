/*
 * Holds the out-of-line JSON writers: booleans, unsigned integers, one writer per reply record,
 * and size estimates for the records whose text can grow large. Each record writer emits its
 * members in a fixed order through a shared helper and closes the object itself. That helper
 * prefixes the opening brace for the first member and a comma for the rest. Nested records and
 * vectors go back through the overloads declared in the header. The size hints add fixed constants
 * for keys and punctuation to the raw lengths of the strings, feeding the single reserve in
 * to_json_text. An underestimate only means the string grows again.
 */
#include "commands/writers.h"

#include <charconv>

namespace vellora::commands {
namespace {

// One member; the first opens its object.
template <class T>
void member(std::string& out, const char* key, const T& value, bool first = false) {
  // The caller closes the object with '}' after its last member, so a record's first member must
  // pass first=true or the output has no opening brace.
  out += first ? "{\"" : ",\"";
  out += key;
  out += "\":";
  write_json(out, value);
}

}  // namespace

void write_json(std::string& out, bool b) {
  out += b ? "true" : "false";
}

void write_json(std::string& out, uint64_t n) {
  // 24 bytes hold the 20 digits of the largest uint64_t, so the conversion always fits.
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
  // The body has checked the content is UTF-8: a whole document is not checked twice.
  out += ",\"content\":";
  // An absent content becomes null, distinct from an empty string.
  if (s.content)
    base::append_utf8_json_string(out, *s.content);
  else
    out += "null";
  out += '}';
}

void write_json(std::string& out, const workspace::SearchResult& r) {
  member(out, "path", r.path, true);
  member(out, "name", r.name);
  member(out, "snippet", r.snippet);
  member(out, "line", r.line);
  out += '}';
}

void write_json(std::string& out, const workspace::GraphNode& n) {
  member(out, "id", n.id, true);
  member(out, "name", n.name);
  member(out, "path", n.path);
  out += '}';
}

void write_json(std::string& out, const workspace::GraphLink& l) {
  member(out, "source", l.source, true);
  member(out, "target", l.target);
  out += '}';
}

void write_json(std::string& out, const workspace::KnowledgeGraph& g) {
  member(out, "nodes", g.nodes, true);
  member(out, "links", g.links);
  out += '}';
}

void write_json(std::string& out, const git::GitCapabilities& c) {
  member(out, "systemGitAvailable", c.systemGitAvailable, true);
  member(out, "builtInAvailable", c.builtInAvailable);
  member(out, "activeProvider", c.activeProvider);
  member(out, "fallbackReason", c.fallbackReason);
  out += '}';
}

void write_json(std::string& out, const git::GitFileStatus& f) {
  member(out, "path", f.path, true);
  member(out, "status", f.status);
  member(out, "staged", f.staged);
  out += '}';
}

void write_json(std::string& out, const git::GitStatus& s) {
  member(out, "currentBranch", s.currentBranch, true);
  member(out, "files", s.files);
  out += '}';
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

size_t json_size_hint(const workspace::FileEntry& e) {
  // The constant covers keys and punctuation: {"name":"","path":"","is_dir":false} is 36 bytes
  // with empty texts, under 40.
  return e.name.size() + e.path.size() + 40;
}
size_t json_size_hint(const workspace::FileSnapshot& s) {
  // Content gets an eighth more for escapes, so 800 bytes of content reserve 900 plus the path and
  // 64.
  return s.path.size() + (s.content ? s.content->size() + s.content->size() / 8 : 0) + 64;
}
size_t json_size_hint(const workspace::SearchResult& r) {
  return r.path.size() + r.name.size() + r.snippet.size() + 64;
}
size_t json_size_hint(const workspace::KnowledgeGraph& g) {
  size_t n = 32;
  // Per node, 32 covers the 30 bytes of an empty node object and its comma; per link, 28 covers
  // the 26 of an empty link.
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
