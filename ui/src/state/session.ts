// The workspace session: the open files and layout written into the workspace file, and
// what a stored session gives back when the workspace opens again.
import { EDITOR_SHARE_MAX, EDITOR_SHARE_MIN, SIDEBAR_WIDTH_MAX, SIDEBAR_WIDTH_MIN } from "../lib/settings";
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
// to the files that could be read, and only widths the resizers could have set (0 means
// not stored). A workspace from elsewhere may hold anything; the user's own layout then
// stays, and so does the settings file it is saved in.
export function restoredSession(
  session: unknown,
  restoredCount: number,
): { active: number; patch: Partial<Pick<UserSettings, "tocWidth" | "editorWidthPct">> } {
  const s = (session ?? {}) as { activeFileIndex?: unknown; tocWidth?: unknown; editorWidthPct?: unknown };
  const stored = typeof s.activeFileIndex === "number" ? Math.max(0, s.activeFileIndex) : 0;
  const patch: Partial<Pick<UserSettings, "tocWidth" | "editorWidthPct">> = {};
  const within = (v: unknown, min: number, max: number): v is number => typeof v === "number" && v >= min && v <= max;
  if (within(s.tocWidth, SIDEBAR_WIDTH_MIN, SIDEBAR_WIDTH_MAX)) patch.tocWidth = s.tocWidth;
  if (within(s.editorWidthPct, EDITOR_SHARE_MIN, EDITOR_SHARE_MAX)) patch.editorWidthPct = s.editorWidthPct;
  return { active: Math.min(stored, restoredCount - 1), patch };
}
