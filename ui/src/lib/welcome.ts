// Path pieces and recent lists of the welcome screen. "/" and "\" both separate pieces;
// results always use "/".

const pieces = (path: string): string[] => path.split(/[/\\]/);

export function fileName(path: string): string {
  return pieces(path).pop() || path;
}

export function folderOf(path: string): string {
  const p = pieces(path);
  p.pop();
  return p.join("/") || "/";
}

export function folderName(folder: string): string {
  const named = pieces(folder).filter((p) => p !== "");
  return named.length ? named[named.length - 1] : folder;
}

export type RecentDirectory = { path: string; name: string; count: number };

// Folders of the recent files, counted, in the order each first occurs, at most `limit`.
export function recentDirectories(recentFiles: string[], limit = 5): RecentDirectory[] {
  const counts = new Map<string, number>();
  for (const f of recentFiles) {
    const dir = folderOf(f);
    counts.set(dir, (counts.get(dir) ?? 0) + 1);
  }
  return [...counts].slice(0, limit).map(([path, count]) => ({ path, name: folderName(path), count }));
}

export const fileCountText = (count: number): string => `${count} ${count === 1 ? "file" : "files"}`;

export type RecentWorkspace = { path: string; folder: string; name: string; isActive: boolean };

export function recentWorkspaceEntries(paths: string[], activeName: string | null | undefined, limit = 5): RecentWorkspace[] {
  return paths.slice(0, limit).map((path) => {
    const folder = folderOf(path);
    const hasNamedPiece = pieces(folder).some((p) => p !== "");
    return {
      path,
      folder,
      name: hasNamedPiece ? folderName(folder) : path,
      isActive: !!activeName && folder.endsWith(activeName),
    };
  });
}
