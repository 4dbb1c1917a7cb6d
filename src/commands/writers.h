// Compact JSON of the command replies, written straight into one string reserved up
// front: no tree in between, members in the order their records declare them.
// Strings are escaped exactly as nlohmann's compact dump escapes them (non-ASCII as
// UTF-8, invalid sequences replaced by U+FFFD), so replies keep their bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_text.h"
#include "base/result.h"
#include "git/types.h"
#include "workspace/types.h"

namespace vellora::commands {

inline void write_json(std::string& out, std::string_view s) {
  base::append_json_string(out, s);
}
inline void write_json(std::string& out, const std::string& s) {
  base::append_json_string(out, s);
}
inline void write_json(std::string& out, const char* s) {
  base::append_json_string(out, s);
}
void write_json(std::string& out, bool b);
void write_json(std::string& out, uint64_t n);
inline void write_json(std::string& out, const Unit&) {
  out += "null";
}
template <class T>
void write_json(std::string& out, const std::optional<T>& v) {
  if (v)
    write_json(out, *v);
  else
    out += "null";
}
void write_json(std::string& out, const workspace::FileEntry& e);
void write_json(std::string& out, const workspace::FileSnapshot& s);
void write_json(std::string& out, const workspace::SearchResult& r);
void write_json(std::string& out, const workspace::GraphNode& n);
void write_json(std::string& out, const workspace::GraphLink& l);
void write_json(std::string& out, const workspace::KnowledgeGraph& g);
void write_json(std::string& out, const git::GitCapabilities& c);
void write_json(std::string& out, const git::GitFileStatus& f);
void write_json(std::string& out, const git::GitStatus& s);
void write_json(std::string& out, const git::BranchList& b);
void write_json(std::string& out, const git::GitOperationResult& r);
void write_json(std::string& out, const git::CommitInfo& c);
template <class T>
void write_json(std::string& out, const std::vector<T>& items) {
  out += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    write_json(out, items[i]);
  }
  out += ']';
}

// About how many bytes a value's JSON takes (its texts unescaped), to reserve once.
inline size_t json_size_hint(const std::string& s) {
  return s.size() + 2;
}
inline size_t json_size_hint(std::string_view s) {
  return s.size() + 2;
}
template <class T>
size_t json_size_hint(const std::optional<T>& v) {
  return v ? json_size_hint(*v) : 4;
}
template <class T>
size_t json_size_hint(const T&) {
  return 64;
}
size_t json_size_hint(const workspace::FileEntry& e);
size_t json_size_hint(const workspace::FileSnapshot& s);
size_t json_size_hint(const workspace::SearchResult& r);
size_t json_size_hint(const workspace::KnowledgeGraph& g);
size_t json_size_hint(const git::GitStatus& s);
template <class T>
size_t json_size_hint(const std::vector<T>& items) {
  size_t n = 2;
  for (const auto& i : items) n += json_size_hint(i) + 1;
  return n;
}

// The compact JSON of a value in one string, reserved once.
template <class T>
std::string to_json_text(const T& value) {
  std::string out;
  out.reserve(json_size_hint(value) + 16);
  write_json(out, value);
  return out;
}

}  // namespace vellora::commands
