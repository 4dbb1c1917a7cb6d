// The heading trail's segments for a document path: from the workspace when the path
// lies in one of its folders, else the path's own folders, cut to the last few.
import { lastSegment, normalizePath } from "./paths";

export type Segments = { items: string[]; workspaceFirst: boolean };

export function breadcrumbSegments(
  filePath: string | null,
  workspaceName?: string | null,
  workspaceFolders?: string[] | null,
): Segments {
  if (!filePath) return { items: [], workspaceFirst: false };
  const p = normalizePath(filePath);
  if (workspaceName && workspaceFolders && workspaceFolders.length > 0) {
    const pl = p.toLowerCase();
    for (const raw of workspaceFolders) {
      const f = normalizePath(raw);
      const fl = f.toLowerCase();
      if (pl === fl || pl.startsWith(fl + "/")) {
        const label = lastSegment(f) || f;
        const rest = p.slice(f.length).replace(/^\/+/, "");
        const pieces = rest === "" ? [] : rest.split("/");
        // a folder named as its workspace (the usual "vault" made a workspace) is said once
        const folder = label.toLowerCase() === workspaceName.toLowerCase() ? [] : [label];
        return { items: [workspaceName, ...folder, ...pieces], workspaceFirst: true };
      }
    }
  }
  const pieces = p.split("/").filter((s) => s !== "");
  if (pieces.length === 0) return { items: [], workspaceFirst: false };
  if (p.startsWith("/") && pieces.length > 3) return { items: ["...", ...pieces.slice(-3)], workspaceFirst: false };
  if (pieces.length > 4) return { items: [pieces[0], "...", ...pieces.slice(-2)], workspaceFirst: false };
  return { items: pieces, workspaceFirst: false };
}
