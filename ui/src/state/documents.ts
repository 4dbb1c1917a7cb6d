// Documents: opening files into tabs, saving (guarded against overwriting a file changed
// outside), asking about unsaved changes before a tab goes (settle), closing one tab or
// many, the outside-change check, and pasting an image into the active document.
// The tab list itself belongs to `TabsStore`; this store reads and writes it through it.
// An open or a save the user asked for that fails is told in a message; so is the first
// failed autosave of a tab.
import { errorText } from "../lib/errors";
import type { Invoke, MessageOptions, OpenDialogOptions, SaveDialogOptions } from "../platform";
import { diskText } from "../lib/lineEnds";
import { MARKDOWN_FILTER, parentPath } from "../lib/paths";
import { lineStartOffset } from "../lib/outline";
import { CLOSE_TITLE, closeChoice, closeMessage, documentName, SaveGuard, settleInOrder } from "./saveGuard";
import { isSpecial, makeFileTab, type OpenFileTab } from "./tabRecord";
import { bulkSelection, mergeOpened, type BulkKind, type TabsStore } from "./tabs";

export type DocumentDeps = {
  invoke: Invoke;
  openDialog: (o: OpenDialogOptions) => Promise<string | string[] | null>;
  saveDialog: (o: SaveDialogOptions) => Promise<string | null>;
  // Yes/No question: true for Yes, false for No, null when dismissed.
  ask: (text: string, o: MessageOptions) => Promise<boolean | null>;
  message: (text: string, o: MessageOptions) => Promise<void>;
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

// How a save was asked for: by autosave (which leaves an undecided tab alone), or after
// the user already chose to overwrite a changed file.
export type SaveHow = { auto?: boolean; checked?: boolean };

export const OPEN_TITLE = "Open File";
export const NOT_KEPT_TITLE = "Vellora - Unsaved Changes Not Kept";
export const notKeptMessage = (paths: (string | null)[]): string =>
  "Page storage is full: the unsaved changes of " +
  paths.map((p) => `"${documentName(p)}"`).join(", ") +
  " cannot be kept for the next start. Save them; closing the window asks about them first.";
export const SAVE_TITLE = "Save File";

// "Failed to open files:" or "Failed to save file:", the file when it is known, and why.
export const failureText = (what: string, path: string | null, e: unknown): string =>
  what + " " + (path ? path + "\n" + errorText(e) : errorText(e));

export class DocumentStore {
  private guard: SaveGuard;
  // Tabs whose failed autosave was told; told again only after one of their saves worked.
  private autosaveTold = new Set<string>();

  // Tabs whose unsaved text page storage refused at its last write, and those of them the
  // user was told about.
  private refused = new Set<string>();
  private refusedTold = new Set<string>();

  constructor(private deps: DocumentDeps) {
    this.guard = new SaveGuard({
      snapshot: async (path) => deps.tabs.heldSnapshot((await deps.invoke("file_snapshots", { paths: [path] }))[0]),
      ask: deps.ask,
      find: (id) => deps.tabs.find(id),
      hold: (id, held) => deps.tabs.hold(id, held),
      take: (id, text, crlf) => deps.tabs.takeDiskText(id, text, crlf),
    });
  }

  private tell(text: string, title: string, kind: "error" | "warning" = "error"): Promise<void> {
    return this.deps.message(text, { title, kind }).catch((e) => console.error("Failed to show message dialog:", e));
  }

  // After each write of the stored tab list: the tabs whose unsaved text it could not
  // keep. The user is told once about each, with the names of all that are not kept.
  storageRefused = (tabs: OpenFileTab[]): void => {
    this.refused = new Set(tabs.map((t) => t.id));
    for (const id of this.refusedTold) if (!this.refused.has(id)) this.refusedTold.delete(id);
    if (tabs.every((t) => this.refusedTold.has(t.id))) return;
    for (const t of tabs) this.refusedTold.add(t.id);
    void this.tell(notKeptMessage(tabs.map((t) => t.path)), NOT_KEPT_TITLE, "warning");
  };

  // Before the window closes: each tab whose unsaved text page storage could not keep is
  // asked about with the close question, shown. False when one of them must stay (the
  // question was dismissed, or the save did not happen), and the window with it.
  settleRefused = async (): Promise<boolean> => {
    for (const id of [...this.refused]) {
      const after = await this.settleTab(id, true);
      if (after === null || after === "stop") return false;
    }
    return true;
  };

  private get tabs(): TabsStore {
    return this.deps.tabs;
  }

  // A wikilink clicked in the preview: the note it names in the workspace at `root`, opened.
  followWikilink = async (name: string, root: string): Promise<void> => {
    try {
      const path = await this.deps.invoke("resolve_wikilink", { name, workspaceRoot: root });
      if (path) await this.openPaths(path);
    } catch (e) {
      console.error("Failed to resolve wikilink", e);
    }
  };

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
        return this.tell(failureText("Failed to open files:", null, e), OPEN_TITLE);
      }
    } else paths = [path];
    const useLine = line !== undefined && paths.length === 1;
    const read: OpenFileTab[] = [];
    for (const p of paths) {
      if (this.tabs.get().tabs.some((t) => t.path === p) || read.some((t) => t.path === p)) continue;
      try {
        const text = await this.deps.invoke("open_file", { path: p });
        read.push(makeFileTab(p, this.tabs.fromDisk(p, text), useLine ? line! - 1 : 0));
      } catch (e) {
        // None of the call's files opens: the user is told which one could not be read.
        console.error("Failed to open files:", e);
        return this.tell(failureText("Failed to open files:", p, e), OPEN_TITLE);
      }
      this.deps.addRecentFile(p);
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
      await this.tell(failureText("Failed to open file in directory:", null, e), OPEN_TITLE);
    }
  };

  // The file a legacy start-up opens; when it is gone the start shows what it would without.
  openLegacy = async (path: string, onMissing: () => void): Promise<void> => {
    try {
      const text = await this.deps.invoke("open_file", { path });
      this.tabs.show({ tabs: [makeFileTab(path, this.tabs.fromDisk(path, text))], active: 0 });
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

  // Saves one tab's current text, with the line ends its file had; answers the tab's id
  // after the save (also when the tab took its changed file's text instead), null when
  // nothing was written (dialog cancelled, write failed, special tab), or "cancelled" when
  // the user cancelled the question about a file changed outside. A failed write is told;
  // autosave tells only a tab's first.
  saveTab = async (id: string, how: SaveHow = {}): Promise<string | null | "cancelled"> => {
    let tab = this.tabs.find(id);
    if (!tab || isSpecial(tab)) return null;
    if (tab.path && !how.checked) {
      const gate = await this.guard.beforeWrite(id, !!how.auto);
      if (gate !== "write") return gate === "taken" ? id : "cancelled";
      tab = this.tabs.find(id);
      if (!tab) return null;
    }
    const text = tab.content;
    const crlf = this.tabs.isCrlf(tab.path);
    let target = tab.path;
    try {
      if (!target) {
        const defaultPath = await this.defaultSavePath();
        target = await this.deps.saveDialog({ filters: [MARKDOWN_FILTER], defaultPath });
        if (!target) return null;
      }
      const path = target;
      await this.guard.writing(() => this.deps.invoke("save_file", { path, content: diskText(text, crlf) }));
    } catch (e) {
      console.error("Failed to save file:", e);
      if (!how.auto || !this.autosaveTold.has(tab.id)) {
        if (how.auto) this.autosaveTold.add(tab.id);
        await this.tell(failureText("Failed to save file:", target, e), SAVE_TITLE);
      }
      return null;
    }
    const saved = target;
    this.autosaveTold.delete(tab.id);
    this.tabs.setCrlf(saved, crlf);
    this.tabs.replace(tab.id, (t) => ({
      ...t,
      id: saved,
      path: saved,
      lastSavedContent: text,
      hasUnsavedChanges: t.content !== text,
      isMissingOnDisk: false,
      isChangedOnDisk: false,
    }));
    this.deps.addRecentFile(saved);
    // Git follows on its own: a close that saves first must not wait for a slow status.
    void this.deps.refreshGit();
    return saved;
  };

  saveActive = (): void => {
    const t = this.tabs.activeTab();
    if (t) void this.saveTab(t.id);
  };

  // Leaving a tab with unsaved changes saves it when autosave is on and it has a file.
  saveOnLeave = (tab: OpenFileTab): void => {
    if (this.deps.autoSaveEnabled() && !isSpecial(tab) && tab.hasUnsavedChanges && tab.path) void this.autoSave(tab.id);
  };

  autoSave = (id: string): Promise<unknown> => this.saveTab(id, { auto: true });

  // One outside-change check of `paths`; false from `live` drops a late answer. A file
  // changed under unsaved text is asked about, and written when the user keeps the text.
  checkFiles = async (paths: string[], times: Map<string, number>, live: () => boolean): Promise<void> => {
    const stamp = this.guard.stamp();
    let snaps;
    try {
      snaps = await this.deps.invoke("file_snapshots", { paths });
    } catch {
      return; // the next check tries again
    }
    // an answer read before a save ended could take a saved tab back to the old text
    if (!live() || !this.guard.quietSince(stamp)) return;
    for (const { id, disk } of this.tabs.applySnapshots(snaps, times)) {
      void this.guard.noticed(id, disk, stamp).then((gate) => {
        if (gate === "write") void this.saveTab(id, { checked: true });
      });
    }
  };

  // Asks about one tab with unsaved changes before it goes. Answers the id it may go by
  // (a save can change it), null when it stays but others may go (the save did not
  // happen), or "stop" when the user cancelled: it and the rest stay. `show` makes it the
  // shown tab first, so that among several questions the user sees which document each
  // one means.
  settleTab = async (id: string, show = false): Promise<string | null | "stop"> => {
    const tab = this.tabs.find(id);
    if (!tab || !tab.hasUnsavedChanges || isSpecial(tab)) return id;
    if (show) this.tabs.switchTo(this.tabs.indexOf(id));
    const choice = closeChoice(await this.deps.ask(closeMessage(tab.path), { title: CLOSE_TITLE, kind: "warning" }));
    if (choice === "cancel") return "stop";
    if (choice === "drop") {
      this.tabs.dropChanges(id);
      return id;
    }
    this.tabs.switchTo(this.tabs.indexOf(id));
    const saved = await this.saveTab(id);
    return saved === "cancelled" ? "stop" : saved;
  };

  // Every tab with unsaved changes asked about in turn; false when one of them must stay.
  settleAll = async (): Promise<boolean> => {
    const ids = this.tabs
      .get()
      .tabs.filter((t) => t.hasUnsavedChanges && !isSpecial(t))
      .map((t) => t.id);
    for (const id of ids) {
      const after = await this.settleTab(id, true);
      if (after === null || after === "stop") return false;
    }
    return true;
  };

  closeTab = async (index: number): Promise<void> => {
    const tab = this.tabs.get().tabs[index];
    if (!tab) return;
    const id = await this.settleTab(tab.id);
    if (id === null || id === "stop") return; // the tab and its text stay
    const i = this.tabs.indexOf(id);
    if (i >= 0) this.tabs.remove(new Set([id]), { closedIndex: i });
  };

  closeActive = (): Promise<void> => this.closeTab(this.tabs.get().active);

  closeBulk = async (kind: BulkKind, index: number): Promise<void> => {
    const start = this.tabs.get();
    const selected = bulkSelection(kind, start.tabs.length, index).map((i) => start.tabs[i].id);
    if (selected.length === 0) return;
    const previousActiveId = start.tabs[start.active]?.id;
    const gone = await settleInOrder(selected, (id) => this.settleTab(id, true));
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
