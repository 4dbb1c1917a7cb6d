/*
 * Path arithmetic done on the text alone. components() splits a path into byte ranges after the
 * offset that body_start() gives, dropping empty and "." parts. path_parent cuts the path before
 * its last range. path_below compares ranges of path and base one by one. trim_back and trim_front
 * then strip separators and "." parts from what is left.
 */
#include "workspace/path_text.h"

#include <vector>

namespace vellora::workspace {
namespace {

// Byte range [start, end) of one component in the text it was taken from.
struct Component {
  size_t start;
  size_t end;
};

// Where the components start: after a root "/" or a leading "." component.
size_t body_start(std::string_view p) {
  if (!p.empty() && p[0] == '/') return 1;
  // A ".." start is not caught here, since its first two bytes are not "./".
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
    // "a/./b" gives "a" at 0..1 and "b" at 4..5.
    if (!c.empty() && c != ".") out.push_back({i, j});
    i = j + 1;
  }
  return out;
}

// `p` without trailing separators and "." components, down to `floor`.
std::string_view trim_back(std::string_view p, size_t floor) {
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
  // For "/a/b", the cut at 3 gives "/a/", which is trimmed to "/a". For "/a", the cut "/" sits at
  // the floor and stays.
  return std::string(trim_back(path.substr(0, comps.back().start), floor));
}

std::string path_join(std::string_view base, std::string_view rest) {
  if (!rest.empty() && rest[0] == '/') return std::string(rest);
  std::string out(base);
  if (!out.empty() && out.back() != '/') out += '/';
  out.append(rest);
  return out;
}

std::optional<std::string> path_below(std::string_view path, std::string_view base) {
  const bool path_root = !path.empty() && path[0] == '/';
  const bool base_root = !base.empty() && base[0] == '/';
  const bool path_dot = !path_root && body_start(path) == 1;
  const bool base_dot = !base_root && body_start(base) == 1;
  if (base_root && !path_root) return std::nullopt;
  if (base_dot && !path_dot) return std::nullopt;
  auto pc = components(path);
  auto bc = components(base);
  // A plain empty base such as "" has no components and leaves the path whole.
  if (!base_root && !base_dot && bc.empty()) return std::string(path);
  if (path_root != base_root || path_dot != base_dot) return std::nullopt;
  if (bc.size() > pc.size()) return std::nullopt;
  for (size_t k = 0; k < bc.size(); ++k) {
    if (path.substr(pc[k].start, pc[k].end - pc[k].start) !=
        base.substr(bc[k].start, bc[k].end - bc[k].start))
      return std::nullopt;
  }
  // For "/a/b/c/" below "/a", the rest starts at 2. "/b/c/" becomes "b/c".
  size_t from = bc.empty() ? body_start(path) : pc[bc.size() - 1].end;
  std::string_view rest = trim_front(path.substr(from));
  return std::string(trim_back(rest, 0));
}

}  // namespace vellora::workspace
