// The lanes of the page's commands: which call may wait behind which (the orders a
// lane keeps are in platform/worker.h).
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace vellora::app {

// "files" (first, one thread): the file, folder, workspace-file and settings commands.
// Each is quick, and the page relies on their order: a save before the snapshot of the
// same file, two saves of one file, a create or rename before the listing or opening.
// "git" (one thread): every Git command. The page waits for each answer before the next
// call, and git must not run twice at once on one repository (its index lock).
// "preview" (three): `parse_markdown`. Only the newest answer is shown, so they keep no
// order; a costly note's render must not hold another note's.
// "graph", "links" and "search" (two each): the folder walks, which may take minutes
// on a folder that reaches far. Apart, a graph under way holds no wikilink click and no
// search; two of a kind, so that one more (another folder) still answers.
std::vector<platform::Lane> command_lanes();

// The lane of `command`; "files" for a name that is no command.
std::string lane_of(const std::string& command);

}  // namespace vellora::app
