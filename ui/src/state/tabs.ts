// The tab record and the pure rules of the tab list: closing, bulk closing,
// reordering, the workspace session.
export type Selection = { start: number; end: number };

export type OpenFileTab = {
  id: string;
  path: string | null;
  content: string;
  lastSavedContent: string;
  hasUnsavedChanges: boolean;
  isMissingOnDisk?: boolean;
  selection: Selection;
  activeLine: number;
  isSettings?: boolean;
  isWelcome?: boolean;
  isGlobalSearch?: boolean;
};

export type SpecialKind = "settings" | "welcome" | "global-search";

export const isSpecial = (t: OpenFileTab | undefined | null): boolean =>
  !!t && (t.isSettings === true || t.isWelcome === true || t.isGlobalSearch === true);

export function specialKind(t: OpenFileTab): SpecialKind | null {
  if (t.isSettings) return "settings";
  if (t.isWelcome) return "welcome";
  if (t.isGlobalSearch) return "global-search";
  return null;
}

export function makeSpecialTab(kind: SpecialKind): OpenFileTab {
  const tab: OpenFileTab = {
    id: kind,
    path: null,
    content: "",
    lastSavedContent: "",
    hasUnsavedChanges: false,
    selection: { start: 0, end: 0 },
    activeLine: 0,
  };
  if (kind === "settings") tab.isSettings = true;
  else if (kind === "welcome") tab.isWelcome = true;
  else tab.isGlobalSearch = true;
  return tab;
}

export function makeUntitledTab(now: number): OpenFileTab {
  return {
    id: "untitled-" + now,
    path: null,
    content: "",
    lastSavedContent: "",
    hasUnsavedChanges: false,
    isMissingOnDisk: false,
    selection: { start: 0, end: 0 },
    activeLine: 0,
  };
}

export function makeFileTab(path: string, text: string, activeLine = 0, selection?: Selection): OpenFileTab {
  return {
    id: path,
    path,
    content: text,
    lastSavedContent: text,
    hasUnsavedChanges: false,
    isMissingOnDisk: false,
    selection: selection ?? { start: 0, end: 0 },
    activeLine,
  };
}

function isTab(v: unknown): v is OpenFileTab {
  if (!v || typeof v !== "object") return false;
  const o = v as Record<string, unknown>;
  return (
    typeof o.id === "string" &&
    (o.path === null || typeof o.path === "string") &&
    typeof o.content === "string" &&
    typeof o.lastSavedContent === "string"
  );
}

// Stored tabs: anything that is not a list of tab records gives no tabs; records
// missing optional parts get their defaults.
export function parseStoredTabs(text: string | null): OpenFileTab[] {
  if (!text) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.filter(isTab).map((t) => {
    const sel = t.selection as Selection | undefined;
    return {
      ...t,
      hasUnsavedChanges: t.hasUnsavedChanges === true,
      selection:
        sel && typeof sel.start === "number" && typeof sel.end === "number" ? sel : { start: 0, end: 0 },
      activeLine: typeof t.activeLine === "number" ? t.activeLine : 0,
    };
  });
}

export const tabCaption = (t: OpenFileTab): string => {
  if (t.isSettings) return "Settings";
  if (t.isWelcome) return "Welcome";
  if (t.isGlobalSearch) return "Search";
  if (!t.path) return "Untitled";
  const parts = t.path.split(/[\\/]/);
  return parts[parts.length - 1];
};

// The active index after the tab at `closed` left a list that had `active` shown;
// `remaining` is the length after the removal (at least 1).
export function activeAfterClose(active: number, closed: number, remaining: number): number {
  if (closed > active) return active;
  if (closed < active) return active - 1;
  return Math.min(Math.max(0, active - 1), remaining - 1);
}

export type BulkKind = "all" | "left" | "right" | "other";

export function bulkSelection(kind: BulkKind, count: number, index: number): number[] {
  const all = Array.from({ length: count }, (_, i) => i);
  switch (kind) {
    case "all":
      return all;
    case "left":
      return all.filter((i) => i < index);
    case "right":
      return all.filter((i) => i > index);
    case "other":
      return all.filter((i) => i !== index);
  }
}

export function moveTab<T>(list: T[], from: number, to: number): T[] {
  const next = list.slice();
  const [item] = next.splice(from, 1);
  next.splice(to, 0, item);
  return next;
}

// The final index of a drag that ended at `target` (the gap before tab `target`).
export const dropIndex = (dragged: number, target: number): number => (target > dragged ? target - 1 : target);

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

export function sessionEntries(session: unknown): SessionFile[] {
  if (!session || typeof session !== "object") return [];
  const files = (session as Record<string, unknown>).openFiles;
  if (!Array.isArray(files)) return [];
  return files
    .filter((f) => f && typeof f === "object" && typeof (f as SessionFile).path === "string")
    .map((f) => {
      const e = f as SessionFile;
      const sel = e.selection;
      return {
        path: e.path,
        activeLine: typeof e.activeLine === "number" ? e.activeLine : 0,
        selection: sel && typeof sel.start === "number" && typeof sel.end === "number" ? sel : { start: 0, end: 0 },
      };
    });
}

// relativePath of a folder added to a workspace whose file sits in `base`.
export function relativeFolder(base: string, folder: string): string {
  if (folder === base) return ".";
  if (folder.startsWith(base + "/")) return folder.slice(base.length + 1);
  return folder;
}

// The stored tab list, written as JSON.stringify would write it, but reusing the
// text of tabs that did not change and of saved texts that stayed the same: the
// list holds every tab's text and is written after each edit.
export class TabListWriter {
  private byTab = new WeakMap<OpenFileTab, string>();
  private saved = new Map<string, { text: string; json: string }>();

  write(tabs: OpenFileTab[]): string {
    const live = new Set<string>();
    const parts = tabs.map((t) => {
      live.add(t.id);
      let json = this.byTab.get(t);
      if (json === undefined) {
        json = this.one(t);
        this.byTab.set(t, json);
      }
      return json;
    });
    for (const id of this.saved.keys()) if (!live.has(id)) this.saved.delete(id);
    return "[" + parts.join(",") + "]";
  }

  private one(t: OpenFileTab): string {
    const fields: string[] = [];
    for (const [k, v] of Object.entries(t)) {
      if (v === undefined) continue;
      let json: string;
      if (k === "lastSavedContent" && typeof v === "string") {
        const c = this.saved.get(t.id);
        if (c && c.text === v) json = c.json;
        else {
          json = JSON.stringify(v);
          this.saved.set(t.id, { text: v, json });
        }
      } else json = JSON.stringify(v);
      fields.push(JSON.stringify(k) + ":" + json);
    }
    return "{" + fields.join(",") + "}";
  }
}
