// The tab list: the list rules (closing, bulk closing, reordering, merging opened files)
// and `TabsStore`, which holds the list and the active tab and is the only writer of both.
import { heldText } from "../lib/lineEnds";
import type { FileSnapshot } from "../platform/commands";
import { reconcileSnapshots } from "./reconcile";
import type { DiskState } from "./saveGuard";
import { Store } from "./store";
import { isSpecial, makeSpecialTab, makeUntitledTab, type OpenFileTab, type Selection, type SpecialKind } from "./tabRecord";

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

export type TabsState = { tabs: OpenFileTab[]; active: number };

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
