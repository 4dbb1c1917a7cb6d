// The tab list: the tab record, the pure rules (closing, bulk closing, reordering, the
// workspace session, the first list at start, outside changes) and `TabsStore`, which
// holds the list and the active tab and is the only writer of both.
import { heldText } from "../lib/lineEnds";
import type { FileSnapshot } from "../platform/commands";
import { pollStep, type DiskState } from "./saveGuard";
import { KEYS, readBool, readInt, type KeyValueStore } from "./storage";
import { Store } from "./store";

export type Selection = { start: number; end: number };

export type OpenFileTab = {
  id: string;
  path: string | null;
  content: string;
  lastSavedContent: string;
  hasUnsavedChanges: boolean;
  isMissingOnDisk?: boolean;
  // Its file changed on disk under unsaved text and the user has not decided yet:
  // autosave leaves it alone.
  isChangedOnDisk?: boolean;
  selection: Selection;
  activeLine: number;
  isSettings?: boolean;
  isWelcome?: boolean;
  isGlobalSearch?: boolean;
};

export type SpecialKind = "settings" | "welcome" | "global-search";

export const isSpecial = (t: OpenFileTab | undefined | null): boolean =>
  !!t && (t.isSettings === true || t.isWelcome === true || t.isGlobalSearch === true);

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
  return parsed.filter(isTab).map(({ isChangedOnDisk: _undecided, ...t }) => {
    // A change left undecided is found and asked about again by the first check.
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
    // joined with + rather than join(): a join copies every tab's text once more, while
    // the pieces added up are copied once, by the storage write
    let out = "[";
    tabs.forEach((t, i) => {
      live.add(t.id);
      let json = this.byTab.get(t);
      if (json === undefined) {
        json = this.one(t);
        this.byTab.set(t, json);
      }
      out += (i > 0 ? "," : "") + json;
    });
    for (const id of this.saved.keys()) if (!live.has(id)) this.saved.delete(id);
    return out + "]";
  }

  private one(t: OpenFileTab): string {
    let out = "";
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
      out += (out === "" ? "" : ",") + JSON.stringify(k) + ":" + json;
    }
    return "{" + out + "}";
  }
}

export type TabsState = { tabs: OpenFileTab[]; active: number };

// The first tab list, from page storage. `legacyPath` is the single file an older
// version kept, to be opened once the page runs (only when no tabs were stored).
export function initialTabs(store: KeyValueStore, now: number): { state: TabsState; legacyPath: string | null } {
  const stored = parseStoredTabs(store.getItem(KEYS.openFiles));
  const showWelcome = readBool(store, KEYS.showWelcome, true);
  const legacy = store.getItem(KEYS.currentFile);
  let tabs = stored;
  let active = readInt(store, KEYS.activeFileIndex, 0);
  if (!tabs[active]) active = 0;
  if (tabs.length === 0) {
    tabs = showWelcome || legacy ? [makeSpecialTab("welcome")] : [makeUntitledTab(now)];
    active = 0;
  } else if (showWelcome && !tabs.some((t) => t.isWelcome)) {
    tabs = [...tabs, makeSpecialTab("welcome")];
    active = tabs.length - 1;
  }
  return { state: { tabs, active }, legacyPath: stored.length === 0 && legacy ? legacy : null };
}

// Files just read, merged into the tab list as it is now (edits made while reading stay):
// a path already open keeps its tab, a new one is added at the end. The active index is
// the last path's tab; -1 when no path has a tab.
export function mergeOpened(list: OpenFileTab[], paths: string[], read: OpenFileTab[]): { tabs: OpenFileTab[]; active: number } {
  const tabs = list.slice();
  let active = -1;
  for (const p of paths) {
    let i = tabs.findIndex((t) => t.path === p);
    if (i < 0) {
      const fresh = read.find((t) => t.path === p);
      if (!fresh) continue;
      tabs.push(fresh);
      i = tabs.length - 1;
    }
    active = i;
  }
  return { tabs, active };
}

// What the outside-change poll makes of the files' snapshots (the rules: pollStep). A tab
// whose file is gone is marked missing (its text stays); a file changed on disk since the
// last poll reloads a tab without unsaved changes; a file that is back clears the mark.
// A tab with unsaved changes whose file changed is listed in `changedOutside`, never
// reloaded. `times` holds each path's last seen modification time and is updated here.
export function reconcileSnapshots(
  tabs: OpenFileTab[],
  active: number,
  snaps: FileSnapshot[],
  times: Map<string, number>,
): {
  tabs: OpenFileTab[];
  changed: boolean;
  activeReloaded: boolean;
  reloaded: string[];
  changedOutside: { id: string; disk: DiskState }[];
} {
  let changed = false;
  let activeReloaded = false;
  const reloaded: string[] = [];
  const changedOutside: { id: string; disk: DiskState }[] = [];
  const list = tabs.slice();
  for (const snap of snaps) {
    const prev = times.get(snap.path);
    if (snap.exists && snap.modifiedMs !== null) times.set(snap.path, snap.modifiedMs);
    list.forEach((t, i) => {
      if (t.path !== snap.path) return;
      const step = pollStep(t, snap, prev);
      let next: OpenFileTab = t;
      if (step.kind === "missing") next = { ...t, isMissingOnDisk: true };
      else if (step.kind === "found") next = { ...t, isMissingOnDisk: false };
      else if (step.kind === "settled") next = { ...t, isMissingOnDisk: false, isChangedOnDisk: false };
      else if (step.kind === "changed") {
        if (t.isMissingOnDisk) next = { ...t, isMissingOnDisk: false };
        changedOutside.push({ id: t.id, disk: snap });
      } else if (step.kind === "reload") {
        next = { ...t, content: step.text, lastSavedContent: step.text, hasUnsavedChanges: false, isMissingOnDisk: false };
        reloaded.push(snap.path);
        if (i === active) activeReloaded = true;
      }
      if (next === t) return;
      list[i] = next;
      changed = true;
    });
  }
  return { tabs: list, changed, activeReloaded, reloaded, changedOutside };
}

// How a removal picks the next active tab: a single close follows `activeAfterClose`; a
// bulk close keeps the tab that was active before it when that one stays.
export type RemoveRule = { closedIndex: number } | { previousActiveId: string; previousIndex: number };

export type TabsDeps = {
  now: () => number;
  // Runs before the active tab is left for another (autosave of the one left).
  onLeave: (tab: OpenFileTab) => void;
  focusEditor: (caret?: number, scrollLine?: number) => void;
};

// The open tabs and the active one. `commit` changes the list in place; `show` also makes
// the views follow the active tab (editor text and selection, outline, preview), which
// they do by listening with `onShow`.
export class TabsStore extends Store<TabsState> {
  private shown = new Set<(tab: OpenFileTab | undefined) => void>();
  // Whether each file's line ends are CRLF, learnt whenever a tab takes the file's text.
  // Not part of the stored tabs: a tab restored from page storage learns it from the
  // file's first snapshot.
  private crlf = new Map<string, boolean>();

  constructor(
    initial: TabsState,
    private deps: TabsDeps,
  ) {
    super(initial);
  }

  get = (): TabsState => this.state;
  activeTab = (): OpenFileTab | undefined => this.state.tabs[this.state.active];
  // The active tab when it is a document (not a special tab).
  activeDocument = (): OpenFileTab | null => {
    const t = this.activeTab();
    return t && !isSpecial(t) ? t : null;
  };
  find = (id: string): OpenFileTab | undefined => this.state.tabs.find((t) => t.id === id);
  indexOf = (id: string): number => this.state.tabs.findIndex((t) => t.id === id);

  onShow(listener: (tab: OpenFileTab | undefined) => void): () => void {
    this.shown.add(listener);
    return () => this.shown.delete(listener);
  }

  commit = (next: TabsState): void => this.setState(next);

  show = (next: TabsState): void => {
    this.setState(next);
    const t = next.tabs[next.active];
    for (const l of this.shown) l(t);
  };

  replace = (id: string, fn: (t: OpenFileTab) => OpenFileTab): void => {
    const cur = this.state;
    const i = cur.tabs.findIndex((t) => t.id === id);
    if (i < 0) return;
    const list = cur.tabs.slice();
    list[i] = fn(list[i]);
    this.commit({ tabs: list, active: cur.active });
  };

  // Changes the active document's tab; false when the active tab is no document.
  private patchActive(fn: (t: OpenFileTab) => OpenFileTab | null): boolean {
    const cur = this.state;
    const t = cur.tabs[cur.active];
    if (!t || isSpecial(t)) return false;
    const next = fn(t);
    if (next) {
      const list = cur.tabs.slice();
      list[cur.active] = next;
      this.commit({ tabs: list, active: cur.active });
    }
    return true;
  }

  editActive = (text: string): boolean =>
    this.patchActive((t) => ({ ...t, content: text, hasUnsavedChanges: text !== t.lastSavedContent }));

  moveCursor = (line: number, sel: Selection): boolean =>
    this.patchActive((t) =>
      t.activeLine !== line || t.selection.start !== sel.start || t.selection.end !== sel.end
        ? { ...t, activeLine: line, selection: { ...sel } }
        : null,
    );

  dropChanges = (id: string): void =>
    this.replace(id, (t) => ({ ...t, content: t.lastSavedContent, hasUnsavedChanges: false }));

  newFile = (): void => {
    const tabs = [...this.state.tabs, makeUntitledTab(this.deps.now())];
    this.show({ tabs, active: tabs.length - 1 });
    this.deps.focusEditor(0);
  };

  switchTo = (index: number): void => {
    const cur = this.state;
    if (index < 0 || index >= cur.tabs.length || index === cur.active) return;
    const leaving = cur.tabs[cur.active];
    if (leaving) this.deps.onLeave(leaving);
    this.show({ tabs: cur.tabs, active: index });
    const t = cur.tabs[index];
    if (!isSpecial(t)) this.deps.focusEditor(t.selection.start);
  };

  previous = (): void => {
    const { tabs, active } = this.state;
    if (tabs.length > 0) this.switchTo((active - 1 + tabs.length) % tabs.length);
  };

  next = (): void => {
    const { tabs, active } = this.state;
    if (tabs.length > 0) this.switchTo((active + 1) % tabs.length);
  };

  // A special tab is opened once: asking again switches to it.
  openSpecial = (kind: SpecialKind): void => {
    const i = this.indexOf(kind);
    if (i >= 0) return this.switchTo(i);
    const tabs = [...this.state.tabs, makeSpecialTab(kind)];
    this.show({ tabs, active: tabs.length - 1 });
  };

  // A new order from the tab bar; the active tab stays active wherever it went.
  reorder = (list: OpenFileTab[]): void => {
    const cur = this.state;
    const id = cur.tabs[cur.active]?.id;
    const i = list.findIndex((t) => t.id === id);
    this.commit({ tabs: list, active: i >= 0 ? i : cur.active });
  };

  showWelcomeOnly = (): void => this.show({ tabs: [makeSpecialTab("welcome")], active: 0 });

  // Removes the tabs with the given ids; the last one gone leaves the welcome tab.
  remove = (ids: Set<string>, rule: RemoveRule): void => {
    const cur = this.state;
    const remaining = cur.tabs.filter((t) => !ids.has(t.id));
    if (remaining.length === cur.tabs.length) return;
    if (remaining.length === 0) return this.showWelcomeOnly();
    const activeId = cur.tabs[cur.active]?.id;
    if ("closedIndex" in rule) {
      const next = activeAfterClose(cur.active, rule.closedIndex, remaining.length);
      if (rule.closedIndex === cur.active) this.show({ tabs: remaining, active: next });
      else this.commit({ tabs: remaining, active: next });
      return;
    }
    let next = remaining.findIndex((t) => t.id === rule.previousActiveId);
    if (next < 0) next = Math.min(rule.previousIndex, remaining.length - 1);
    if (remaining[next]?.id === activeId) this.commit({ tabs: remaining, active: next });
    else this.show({ tabs: remaining, active: next });
  };

  // The explorer deleted a file: every tab of it closes, unsaved changes or not.
  fileDeleted = (path: string): void => {
    for (;;) {
      const i = this.state.tabs.findIndex((t) => t.path === path);
      if (i < 0) return;
      this.remove(new Set([this.state.tabs[i].id]), { closedIndex: i });
    }
  };

  // The explorer renamed a file: its tabs follow the new path.
  fileRenamed = (oldPath: string, newPath: string): void => {
    const cur = this.state;
    if (!cur.tabs.some((t) => t.path === oldPath)) return;
    this.setCrlf(newPath, this.isCrlf(oldPath));
    this.commit({
      tabs: cur.tabs.map((t) => (t.path === oldPath ? { ...t, id: newPath, path: newPath } : t)),
      active: cur.active,
    });
  };

  // A file's text as a tab holds it; the file's line ends are remembered for its saves.
  fromDisk = (path: string, text: string): string => {
    const held = heldText(text);
    this.crlf.set(path, held.crlf);
    return held.text;
  };

  isCrlf = (path: string | null): boolean => (path ? this.crlf.get(path) === true : false);

  setCrlf = (path: string, crlf: boolean): void => void this.crlf.set(path, crlf);

  // A snapshot with its content in the tabs' form, so that it compares like with like. A
  // file whose line ends are not known yet (its tab came from page storage) takes them
  // from here, and its tabs' texts, kept by an older version with CRLF, are held anew.
  heldSnapshot = <T extends DiskState & { path: string }>(snap: T): T & { crlf?: boolean } => {
    if (typeof snap.content !== "string") return snap;
    const held = heldText(snap.content);
    if (!this.crlf.has(snap.path)) {
      this.crlf.set(snap.path, held.crlf);
      if (held.crlf) this.holdStoredTexts(snap.path);
    }
    return { ...snap, content: held.text, crlf: held.crlf };
  };

  private holdStoredTexts(path: string): void {
    const cur = this.state;
    if (!cur.tabs.some((t) => t.path === path && (t.content.includes("\r") || t.lastSavedContent.includes("\r")))) return;
    const lf = (text: string) => text.replaceAll("\r\n", "\n");
    this.commit({
      tabs: cur.tabs.map((t) =>
        t.path === path ? { ...t, content: lf(t.content), lastSavedContent: lf(t.lastSavedContent) } : t,
      ),
      active: cur.active,
    });
  }

  // The outside-change poll's answer; a reloaded active tab is shown again. Answers the
  // tabs whose file changed under unsaved text.
  applySnapshots = (raw: FileSnapshot[], times: Map<string, number>): { id: string; disk: DiskState }[] => {
    const snaps = raw.map(this.heldSnapshot);
    const cur = this.state;
    const r = reconcileSnapshots(cur.tabs, cur.active, snaps, times);
    for (const path of r.reloaded) this.setCrlf(path, snaps.find((s) => s.path === path)?.crlf === true);
    if (r.activeReloaded) this.show({ tabs: r.tabs, active: cur.active });
    else if (r.changed) this.commit({ tabs: r.tabs, active: cur.active });
    return r.changedOutside;
  };

  // Marks a tab whose file changed under its unsaved text as undecided, or clears it.
  hold = (id: string, held: boolean): void => {
    if (!!this.find(id)?.isChangedOnDisk !== held) this.replace(id, (t) => ({ ...t, isChangedOnDisk: held }));
  };

  // The tab takes its file's text (held form) as its saved text; the editor shows it when
  // it is active.
  takeDiskText = (id: string, text: string, crlf: boolean): void => {
    const i = this.indexOf(id);
    if (i < 0) return;
    const path = this.state.tabs[i].path;
    if (path) this.setCrlf(path, crlf);
    const list = this.state.tabs.slice();
    list[i] = { ...list[i], content: text, lastSavedContent: text, hasUnsavedChanges: false, isMissingOnDisk: false, isChangedOnDisk: false };
    if (i === this.state.active) this.show({ tabs: list, active: i });
    else this.commit({ tabs: list, active: this.state.active });
  };
}
