// Records answered by the Git commands; members in serialised order.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellora::git {

// Plain records the Git commands answer; the system provider fills GitStatus and BranchList from
// git's output and GitOperationResult after a checkout or rebase.
struct GitCapabilities {
  bool systemGitAvailable = false;
  bool builtInAvailable = true;
  std::string activeProvider;
  std::optional<std::string> fallbackReason;
};

struct GitFileStatus {
  std::string path;
  std::string status;
  bool staged = false;
};

struct GitStatus {
  std::string currentBranch;
  std::vector<GitFileStatus> files;
};

struct BranchList {
  std::string currentBranch;
  std::vector<std::string> branches;
};

// The system provider sets autoStashApplied only when its auto-stash made a new entry, and
// autoStashPopError when popping that entry back failed.
struct GitOperationResult {
  std::string providerUsed;
  bool autoStashApplied = false;
  std::optional<std::string> autoStashPopError;
};

struct CommitInfo {
  std::string hash;
  std::string author;
  std::string date;
  std::string message;
};

}  // namespace vellora::git
