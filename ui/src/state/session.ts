// The workspace session: the open files and layout written into the workspace file, and
// what a stored session gives back when the workspace opens again.
import { clampEditorShare, clampSidebarWidth } from "../lib/settings";
import { normalizePath, resolveRelative } from "../lib/paths";
import type { UserSettings } from "./storage";
import { isSpecial, storedSelection, type OpenFileTab, type Selection } from "./tabRecord";

export type SessionFile = { path: string; activeLine: number; selection: Selection };
export type WorkspaceSession = {
  openFiles: SessionFile[];
  activeFileIndex: number;
  sidebarTab: string;
  tocWidth: number;
  editorWidthPct: number;
};

export function buildSession(
  tabs: OpenFileTab[],
  active: number,
  sidebarTab: string | null,
  tocWidth: number,
  editorWidthPct: number,
): WorkspaceSession {
  const openFiles: SessionFile[] = [];
  let activeFileIndex = 0;
  tabs.forEach((t, i) => {
    if (!t.path || isSpecial(t)) return;
    if (i === active) activeFileIndex = openFiles.length;
    openFiles.push({ path: t.path, activeLine: t.activeLine, selection: t.selection });
  });
  return { openFiles, activeFileIndex, sidebarTab: sidebarTab ?? "explorer", tocWidth, editorWidthPct };
}

// A path that names no root ("notes/a.md", "./a.md") is read against `folder`, the
// workspace file's folder: a workspace shared with its folder opens its own files.
const ROOTED = /^(?:\/|[A-Za-z]:(?:\/|$))/;

export function sessionEntries(session: unknown, folder: string): SessionFile[] {
  if (!session || typeof session !== "object") return [];
  const files = (session as Record<string, unknown>).openFiles;
  if (!Array.isArray(files)) return [];
  return files
    .filter((f) => f && typeof f === "object" && typeof (f as SessionFile).path === "string")
    .map((f) => {
      const e = f as SessionFile;
      const path = normalizePath(e.path);
      return {
        path: ROOTED.test(path) ? e.path : resolveRelative(folder, path),
        activeLine: typeof e.activeLine === "number" ? e.activeLine : 0,
        selection: storedSelection(e.selection),
      };
    });
}

// The active tab and the widths a restored session brings: the stored active index held
// to the files that could be read, and only widths that are set (0 means not stored),
// held to the range the resizers allow.
export function restoredSession(
  session: unknown,
  restoredCount: number,
): { active: number; patch: Partial<Pick<UserSettings, "tocWidth" | "editorWidthPct">> } {
  const s = (session ?? {}) as { activeFileIndex?: unknown; tocWidth?: unknown; editorWidthPct?: unknown };
  const stored = typeof s.activeFileIndex === "number" ? Math.max(0, s.activeFileIndex) : 0;
  const patch: Partial<Pick<UserSettings, "tocWidth" | "editorWidthPct">> = {};
  const set = (v: unknown): v is number => typeof v === "number" && v !== 0 && !Number.isNaN(v);
  if (set(s.tocWidth)) patch.tocWidth = clampSidebarWidth(s.tocWidth);
  if (set(s.editorWidthPct)) patch.editorWidthPct = clampEditorShare(s.editorWidthPct);
  return { active: Math.min(stored, restoredCount - 1), patch };
}
