/*
 * Path arithmetic built on two text steps: components() yields the byte ranges of each component
 * after a root or leading ".", and the trim helpers strip separators and "." components from
 * either end. The public functions slice those ranges back out of the same text, so a range only
 * means something against the string it came from. ".." is never resolved, and bases are compared
 * component by component, not as byte prefixes.
 */
#include "base/path.h"

namespace vellora::base {
namespace {

struct Component {
  size_t start;
  size_t end;
};

// Where the components start: after a root "/" or a leading "." component.
size_t body_start(std::string_view p) {
  if (!p.empty() && p[0] == '/') return 1;
  if (p == "." || p.substr(0, 2) == "./") return 1;
  return 0;
}

// The components after the root or leading ".", skipping empty and "." ones.
std::vector<Component> components(std::string_view p) {
  std::vector<Component> out;
  size_t i = body_start(p);
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view c = p.substr(i, j - i);
    // An empty piece comes from a doubled or trailing "/", so "./c//d" yields only "c" at 2..3 and
    // "d" at 5..6.
    if (!c.empty() && c != ".") out.push_back({i, j});
    i = j + 1;
  }
  return out;
}

// `p` without trailing separators and "." components, down to `floor`.
std::string_view trim_back(std::string_view p, size_t floor) {
  // `floor` protects the root "/" or leading "." counted by body_start; "a/./" shrinks to "a/."
  // then "a/" then "a", while "a/.." stops at once because the character before its last dot is
  // not "/".
  while (p.size() > floor) {
    if (p.back() == '/') {
      p.remove_suffix(1);
    } else if (p.back() == '.' && (p.size() - 1 == floor || p[p.size() - 2] == '/')) {
      p.remove_suffix(1);
    } else {
      break;
    }
  }
  return p;
}

// Strips from the front the same way, for the rest left after a base: "/./b/c" becomes "b/c".
std::string_view trim_front(std::string_view p) {
  while (!p.empty()) {
    if (p[0] == '/') {
      p.remove_prefix(1);
    } else if (p[0] == '.' && (p.size() == 1 || p[1] == '/')) {
      p.remove_prefix(1);
    } else {
      break;
    }
  }
  return p;
}

}  // namespace

std::optional<std::string> path_parent(std::string_view path) {
  const size_t floor = body_start(path);
  auto comps = components(path);
  if (comps.empty()) {
    // Only a leading "." is left: its parent is the empty path.
    if (floor == 1 && path[0] == '.') return std::string();
    return std::nullopt;
  }
  // Cutting at the start of the last component, then trimming back to the floor: "/a/b" gives
  // "/a/" and then "/a"; for "/a" the cut is "/" itself, already at the floor.
  return std::string(trim_back(path.substr(0, comps.back().start), floor));
}

std::string join_path(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out.empty() || out.back() != '/') out += '/';
  out.append(name);
  return out;
}

std::string join_relative(std::string_view base, std::string_view rest) {
  if (!rest.empty() && rest[0] == '/') return std::string(rest);
  std::string out(base);
  if (!out.empty() && out.back() != '/') out += '/';
  out.append(rest);
  return out;
}

std::string join_path_pieces(const std::vector<std::string>& pieces) {
  bool absolute = false;
  std::vector<std::string_view> names;
  for (const std::string& p : pieces) {
    if (p.empty()) continue;
    // An absolute piece discards every name gathered so far, so {"a", "/b", "c"} gives "/b/c".
    if (p[0] == '/') {
      absolute = true;
      names.clear();
    }
    for (const Component& c : components(p))
      names.push_back(std::string_view(p).substr(c.start, c.end - c.start));
  }
  std::string out = absolute ? "/" : "";
  for (size_t k = 0; k < names.size(); ++k) {
    if (k) out += '/';
    out.append(names[k]);
  }
  return out;
}

std::optional<std::string> path_below(std::string_view path, std::string_view base) {
  const bool path_root = !path.empty() && path[0] == '/';
  const bool base_root = !base.empty() && base[0] == '/';
  const bool path_dot = !path_root && body_start(path) == 1;
  const bool base_dot = !base_root && body_start(base) == 1;
  // A rooted base can only hold a rooted path, and a "."-led base only a "."-led one.
  if (base_root && !path_root) return std::nullopt;
  if (base_dot && !path_dot) return std::nullopt;
  auto pc = components(path);
  auto bc = components(base);
  // An empty base holds every path and returns it untouched.
  if (!base_root && !base_dot && bc.empty()) return std::string(path);
  // A rooted or "."-led path under a plain relative base is refused here.
  if (path_root != base_root || path_dot != base_dot) return std::nullopt;
  if (bc.size() > pc.size()) return std::nullopt;
  // Components are compared whole, so base "a" does not hold "ab/c".
  for (size_t k = 0; k < bc.size(); ++k) {
    if (path.substr(pc[k].start, pc[k].end - pc[k].start) !=
        base.substr(bc[k].start, bc[k].end - bc[k].start))
      return std::nullopt;
  }
  // The rest starts after the base's last matched component, or after the root or leading "." when
  // the base has none: "/a/b/c" under "/a" leaves "/b/c", trimmed to "b/c"; under "/" it leaves
  // "a/b/c".
  size_t from = bc.empty() ? body_start(path) : pc[bc.size() - 1].end;
  std::string_view rest = trim_front(path.substr(from));
  return std::string(trim_back(rest, 0));
}

std::optional<std::string_view> file_name_of(std::string_view path) {
  // Drop trailing separators and "." components, which name no file.
  for (;;) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path == ".") return std::nullopt;
    // Each "/." removed may expose another trailing "/" or "/.", so the loop repeats: "a/./."
    // gives "a".
    if (path.size() >= 2 && path.substr(path.size() - 2) == "/.") {
      path.remove_suffix(2);
      continue;
    }
    break;
  }
  if (path.empty()) return std::nullopt;
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "..") return std::nullopt;
  return name;
}

namespace {
// The file name split at its last dot; a dot that starts the name starts no extension.
std::pair<std::string_view, std::optional<std::string_view>> split_extension(
    std::string_view name) {
  const size_t dot = name.rfind('.');
  // A name ending in a dot, such as "a.", gives stem "a" and an empty but present extension.
  if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}
}  // namespace

std::optional<std::string_view> stem_of(std::string_view path) {
  const auto name = file_name_of(path);
  if (!name) return std::nullopt;
  return split_extension(*name).first;
}

std::optional<std::string_view> extension_of(std::string_view path) {
  const auto name = file_name_of(path);
  if (!name) return std::nullopt;
  return split_extension(*name).second;
}

std::string lowercase_extension(std::string_view path) {
  // Unlike the other name helpers this takes the raw text after the last "/", and only ASCII
  // letters are lower-cased.
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::string out(split_extension(name).second.value_or(""));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return out;
}

}  // namespace vellora::base
