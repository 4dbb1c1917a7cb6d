// Pure pieces of the page's Git side: the records the Git commands answer, the status map
// the tab bar reads, which changes can be committed from the page, and diff line kinds.

import type { BranchList, CommitInfo, GitCapabilities, GitFileStatus, GitOperationResult, GitProvider, GitStatus } from "../platform/commands";

export type { BranchList, CommitInfo, GitCapabilities, GitFileStatus, GitOperationResult, GitProvider, GitStatus };

// The root with one trailing separator removed, "/", the path with one leading separator
// removed, backslashes turned into "/".
export function joinRepoPath(root: string, path: string): string {
  const r = root.replace(/[/\\]$/, "");
  const p = path.replace(/^[/\\]/, "");
  return `${r}/${p}`.replace(/\\/g, "/");
}

// Two keys per change: the path as Git reports it, and that path joined to the root.
export function buildStatusMap(root: string, files: GitFileStatus[]): Record<string, string> {
  const map: Record<string, string> = {};
  for (const f of files) {
    map[f.path] = f.status;
    map[joinRepoPath(root, f.path)] = f.status;
  }
  return map;
}

const EDITABLE_EXTENSIONS = new Set(["md", "mkd", "mdwn", "mdown", "mdtxt", "mdtext", "markdown", "text", "txt"]);

// The text after the last "." (the whole path without one), lower-cased.
export function isEditablePath(path: string): boolean {
  const lower = path.toLowerCase();
  const dot = lower.lastIndexOf(".");
  return EDITABLE_EXTENSIONS.has(dot === -1 ? lower : lower.slice(dot + 1));
}

export function editableChanges(changes: GitFileStatus[]): GitFileStatus[] {
  return changes.filter((c) => isEditablePath(c.path));
}

export function rebaseCandidates(branches: string[], currentBranch: string | null): string[] {
  return branches.filter((b) => b !== currentBranch);
}

export type DiffLineKind = "added" | "removed" | "hunk" | "context";

// Header lines ("+++", "---") take the colours of added and removed lines.
export function diffLineKind(line: string): DiffLineKind {
  if (line.startsWith("+")) return "added";
  if (line.startsWith("-")) return "removed";
  if (line.startsWith("@@")) return "hunk";
  return "context";
}
