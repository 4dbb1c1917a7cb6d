// Path arithmetic on the text alone, as the workspace commands need it: the parent
// of a path, joining, and the part of a path below a base folder. No call touches
// the disk; "." components and repeated separators are read the usual way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellora::workspace {

// The path without its last component: "/a/b" -> "/a", "/a" -> "/", "a" -> "",
// "./a" -> ".". The root and the empty path have none.
std::optional<std::string> path_parent(std::string_view path);

// `base` joined with `rest`: an absolute `rest` stands alone, an empty `base` adds
// no separator, and none is doubled.
std::string path_join(std::string_view base, std::string_view rest);

// The text of `path` after the components of `base` when every component of `base`
// equals the leading component of `path` at its place; leading and trailing
// separators of that rest are dropped.
std::optional<std::string> path_below(std::string_view path, std::string_view base);

}  // namespace vellora::workspace
