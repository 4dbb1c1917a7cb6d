// Documents: opening files into tabs, saving, asking about unsaved changes before a tab
// goes (settle), closing one tab or many, and pasting an image into the active document.
// The tab list itself belongs to `TabsStore`; this store reads and writes it through it.
import type { Invoke, MessageOptions, OpenDialogOptions, SaveDialogOptions } from "../platform";
import { lastSegment, MARKDOWN_FILTER, parentPath } from "../lib/paths";
import { lineStartOffset } from "../lib/outline";
import { bulkSelection, isSpecial, makeFileTab, mergeOpened, type BulkKind, type OpenFileTab, type TabsStore } from "./tabs";

export type DocumentDeps = {
  invoke: Invoke;
  openDialog: (o: OpenDialogOptions) => Promise<string | string[] | null>;
  saveDialog: (o: SaveDialogOptions) => Promise<string | null>;
  // Yes/No question: true for Yes, false for No, null when dismissed.
  ask: (text: string, o: MessageOptions) => Promise<boolean | null>;
  // Folders offered to the first save of an untitled document, in order.
  saveFolders: (() => Promise<string>)[];
  join: (...paths: string[]) => Promise<string>;
  tabs: TabsStore;
  autoSaveEnabled: () => boolean;
  addRecentFile: (path: string) => void;
  refreshGit: () => Promise<void>;
  focusEditor: (caret?: number, scrollLine?: number) => void;
  now: () => number;
};

export class DocumentStore {
  constructor(private deps: DocumentDeps) {}

  private get tabs(): TabsStore {
    return this.deps.tabs;
  }

  // Opens `path`, or the files picked in the open dialog; `line` (1-based) places the caret
  // when one file is opened. A file already open is switched to, not read again.
  openPaths = async (path?: string, line?: number): Promise<void> => {
    let paths: string[];
    if (path === undefined) {
      try {
        const r = await this.deps.openDialog({ multiple: true, directory: false, filters: [MARKDOWN_FILTER] });
        if (!r || (Array.isArray(r) && r.length === 0)) return;
        paths = Array.isArray(r) ? r : [r];
      } catch (e) {
        console.error("Failed to open files:", e);
        return;
      }
    } else paths = [path];
    const useLine = line !== undefined && paths.length === 1;
    const read: OpenFileTab[] = [];
    try {
      for (const p of paths) {
        if (this.tabs.get().tabs.some((t) => t.path === p) || read.some((t) => t.path === p)) continue;
        const text = await this.deps.invoke("open_file", { path: p });
        read.push(makeFileTab(p, text, useLine ? line! - 1 : 0));
        this.deps.addRecentFile(p);
      }
    } catch (e) {
      console.error("Failed to open files:", e);
      return;
    }
    const merged = mergeOpened(this.tabs.get().tabs, paths, read);
    if (merged.active < 0) return;
    const t = merged.tabs[merged.active];
    if (useLine) t.activeLine = line! - 1;
    this.tabs.show(merged);
    if (useLine) this.deps.focusEditor(lineStartOffset(t.content, line! - 1), line! - 1);
    else this.deps.focusEditor(0, 0);
  };

  openInDirectory = async (folder: string): Promise<void> => {
    try {
      const r = await this.deps.openDialog({ multiple: true, directory: false, defaultPath: folder, filters: [MARKDOWN_FILTER] });
      if (!r) return;
      for (const p of Array.isArray(r) ? r : [r]) await this.openPaths(p);
    } catch (e) {
      console.error("Failed to open file in directory:", e);
    }
  };

  // The file a legacy start-up opens; when it is gone the start shows what it would without.
  openLegacy = async (path: string, onMissing: () => void): Promise<void> => {
    try {
      const text = await this.deps.invoke("open_file", { path });
      this.tabs.show({ tabs: [makeFileTab(path, text)], active: 0 });
      this.deps.addRecentFile(path);
    } catch (e) {
      console.warn("Failed to restore last file, falling back to welcome:", e);
      onMissing();
    }
  };

  private async defaultSavePath(): Promise<string | undefined> {
    for (const dir of this.deps.saveFolders) {
      try {
        const d = await dir();
        if (d) {
          const p = await this.deps.join(d, "Untitled.md");
          if (p) return p;
        }
      } catch {
        /* try the next folder */
      }
    }
    return undefined;
  }

  // Saves one tab's current text; answers the tab's id after the save, or null when
  // nothing was written (dialog cancelled, write failed, special tab).
  saveTab = async (id: string): Promise<string | null> => {
    const tab = this.tabs.find(id);
    if (!tab || isSpecial(tab)) return null;
    const text = tab.content;
    let target = tab.path;
    try {
      if (!target) {
        const defaultPath = await this.defaultSavePath();
        target = await this.deps.saveDialog({ filters: [MARKDOWN_FILTER], defaultPath });
        if (!target) return null;
      }
      await this.deps.invoke("save_file", { path: target, content: text });
    } catch (e) {
      console.error("Failed to save file:", e);
      return null;
    }
    const saved = target;
    this.tabs.replace(tab.id, (t) => ({
      ...t,
      id: saved,
      path: saved,
      lastSavedContent: text,
      hasUnsavedChanges: t.content !== text,
      isMissingOnDisk: false,
    }));
    this.deps.addRecentFile(saved);
    await this.deps.refreshGit();
    return saved;
  };

  saveActive = (): void => {
    const t = this.tabs.activeTab();
    if (t) void this.saveTab(t.id);
  };

  // Leaving a tab with unsaved changes saves it when autosave is on and it has a file.
  saveOnLeave = (tab: OpenFileTab): void => {
    if (this.deps.autoSaveEnabled() && !isSpecial(tab) && tab.hasUnsavedChanges && tab.path) void this.saveTab(tab.id);
  };

  // Asks about one tab with unsaved changes before it goes. Answers the id it may go by
  // (a save can change it), or null when it must stay (the save did not happen). `show`
  // makes it the shown tab first, so that among several questions the user sees which
  // document each one means.
  settleTab = async (id: string, show = false): Promise<string | null> => {
    const tab = this.tabs.find(id);
    if (!tab || !tab.hasUnsavedChanges || isSpecial(tab)) return id;
    if (show) this.tabs.switchTo(this.tabs.indexOf(id));
    const name = tab.path ? lastSegment(tab.path) || tab.path : "Untitled";
    const yes = await this.deps.ask(`File "${name}" has unsaved changes. Save before closing?`, {
      title: "Vellora - Unsaved Changes",
      kind: "warning",
    });
    if (!yes) {
      this.tabs.dropChanges(id);
      return id;
    }
    this.tabs.switchTo(this.tabs.indexOf(id));
    return this.saveTab(id);
  };

  // Every tab with unsaved changes asked about in turn; false when one of them must stay.
  settleAll = async (): Promise<boolean> => {
    const ids = this.tabs
      .get()
      .tabs.filter((t) => t.hasUnsavedChanges && !isSpecial(t))
      .map((t) => t.id);
    for (const id of ids) if ((await this.settleTab(id, true)) === null) return false;
    return true;
  };

  closeTab = async (index: number): Promise<void> => {
    const tab = this.tabs.get().tabs[index];
    if (!tab) return;
    const id = await this.settleTab(tab.id);
    if (id === null) return; // the save did not happen: the tab and its text stay
    const i = this.tabs.indexOf(id);
    if (i >= 0) this.tabs.remove(new Set([id]), { closedIndex: i });
  };

  closeActive = (): Promise<void> => this.closeTab(this.tabs.get().active);

  closeBulk = async (kind: BulkKind, index: number): Promise<void> => {
    const start = this.tabs.get();
    const selected = bulkSelection(kind, start.tabs.length, index).map((i) => start.tabs[i].id);
    if (selected.length === 0) return;
    const previousActiveId = start.tabs[start.active]?.id;
    const gone = new Set<string>();
    for (const id of selected) {
      const after = await this.settleTab(id, true);
      if (after !== null) gone.add(after);
    }
    this.tabs.remove(gone, { previousActiveId: previousActiveId ?? "", previousIndex: start.active });
  };

  // Saves a pasted or dropped image beside the active document and answers the document's
  // text with its link put over `selection`, and the caret after it; null when the
  // document has no file, the save failed, or another tab became active meanwhile.
  pasteImage = async (
    file: { name: string },
    dataUrl: () => Promise<string>,
    selection: () => { start: number; end: number } | null,
  ): Promise<{ text: string; caret: number } | null> => {
    const start = this.tabs.activeTab();
    if (!start?.path || isSpecial(start)) return null;
    try {
      const url = await dataUrl();
      const rel = await this.deps.invoke("save_image_asset", {
        targetDir: parentPath(start.path),
        filename: this.deps.now() + "_" + file.name.replace(/\s+/g, "_"),
        base64Data: url.slice(url.indexOf(",") + 1),
      });
      const cur = this.tabs.activeTab();
      if (!cur || cur.id !== start.id) return null;
      const sel = selection();
      const s = sel ? sel.start : cur.content.length;
      const e = sel ? sel.end : s;
      const insert = "![" + file.name + "](" + rel + ")";
      return { text: cur.content.slice(0, s) + insert + cur.content.slice(e), caret: s + insert.length };
    } catch (e) {
      console.error("Failed to save image", e);
      return null;
    }
  };
}
