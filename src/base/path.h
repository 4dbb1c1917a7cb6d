// Path arithmetic on the text alone: the parent of a path, joining, the part of a
// path below a base folder, and the file-name rules (name, stem, extension). No call
// touches the disk; "." components and repeated separators are read the usual way.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::base {

// The path without its last component: "/a/b" -> "/a", "/a" -> "/", "a" -> "",
// "./a" -> ".". The root and the empty path have none.
std::optional<std::string> path_parent(std::string_view path);

// `dir` joined with an entry name as listings join them: one "/" between, none
// added when `dir` already ends in one.
std::string join_path(std::string_view dir, std::string_view name);

// `rest` taken relative to `base`: an absolute `rest` stands alone, an empty `base`
// adds no separator, and none is doubled.
std::string join_relative(std::string_view base, std::string_view rest);

// Every piece joined in turn, the result tidied: an absolute piece starts over,
// "." components and doubled separators go, ".." is kept as written.
std::string join_path_pieces(const std::vector<std::string>& pieces);

// The text of `path` after the components of `base` when every component of `base`
// equals the leading component of `path` at its place; leading and trailing
// separators of that rest are dropped.
std::optional<std::string> path_below(std::string_view path, std::string_view base);

// The last component of `path`, as a path's file name is taken: trailing "/" and
// "." components are ignored; none when the path is empty, a root, or ends in "..".
std::optional<std::string_view> file_name_of(std::string_view path);

// The file name less its last extension: "a.b.md" gives "a.b", "README" and
// ".hidden" stay whole. None when the path has no file name.
std::optional<std::string_view> stem_of(std::string_view path);

// The last extension without its dot, as written ("md" for "a.b.md"), none for
// "README" or ".hidden".
std::optional<std::string_view> extension_of(std::string_view path);

// The ending after the last dot of the text after the last "/", ASCII lower-cased,
// for looking up a content type: "" when there is none or the name starts with its
// only dot. Trailing separators are not skipped ("a.png/" has none).
std::string lowercase_extension(std::string_view path);

}  // namespace vellora::base
