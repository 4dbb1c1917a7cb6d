// The explorer's model: the folder listings, which folders are open, which are being
// read, and the last errors; and the file actions, which call the core. The explorer
// view draws it and keeps only what belongs to drawing (the menu, the edit field, the
// rows in view).
import { errorText } from "../lib/errors";
import { folderKey, joinPath, lastSegment, normalizePath, parentPath, pathContains } from "../lib/paths";
import type { FileEntry, InlineEdit } from "../lib/explorerRows";
import { confirm as platformConfirm, invoke as platformInvoke, type Invoke, type MessageOptions } from "../platform";
import { Store } from "./store";

export type ExplorerState = {
  listings: Record<string, FileEntry[]>;
  expanded: Record<string, boolean>;
  loading: Set<string>;
  loadError: string | null;
  actionError: string | null;
};

export type ExplorerDeps = {
  invoke: Invoke;
  confirm: (text: string, options?: MessageOptions) => Promise<boolean>;
  onFileCreated: (path: string) => void;
  onFileDeleted: (path: string) => void;
  onFileRenamed: (oldPath: string, newPath: string) => void;
};

export class ExplorerStore extends Store<ExplorerState> {
  private deps: ExplorerDeps;
  // Folders being read now; a second read of one waits for nothing and does nothing.
  private reading = new Set<string>();

  constructor(deps: Partial<ExplorerDeps> & Pick<ExplorerDeps, "onFileCreated" | "onFileDeleted" | "onFileRenamed">) {
    super({ listings: {}, expanded: {}, loading: new Set(), loadError: null, actionError: null });
    this.deps = { invoke: platformInvoke, confirm: platformConfirm, ...deps };
  }

  get = (): ExplorerState => this.state;

  // The view's callbacks change with its props; the store keeps calling the latest.
  setCallbacks(c: Pick<ExplorerDeps, "onFileCreated" | "onFileDeleted" | "onFileRenamed">): void {
    Object.assign(this.deps, c);
  }

  private patch(p: Partial<ExplorerState>): void {
    this.setState({ ...this.state, ...p });
  }

  // Reads a folder's entries; again only when `force` (after a change inside it).
  list = async (path: string, force: boolean): Promise<void> => {
    const key = folderKey(path);
    if (!force && (this.state.listings[key] || this.reading.has(key))) return;
    this.reading.add(key);
    this.patch({ loading: new Set(this.reading) });
    try {
      const entries = await this.deps.invoke("read_dir", { path: key });
      const norm = entries.map((e) => ({ ...e, path: folderKey(e.path) }));
      this.patch({ listings: { ...this.state.listings, [key]: norm }, ...(force ? {} : { loadError: null }) });
    } catch (e) {
      this.patch({ loadError: errorText(e) });
    } finally {
      this.reading.delete(key);
      this.patch({ loading: new Set(this.reading) });
    }
  };

  toggle = (path: string): void => {
    const key = folderKey(path);
    this.patch({ expanded: { ...this.state.expanded, [key]: !this.state.expanded[key] } });
    void this.list(path, false);
  };

  expand = (path: string): void => {
    const key = folderKey(path);
    if (!this.state.expanded[key]) this.patch({ expanded: { ...this.state.expanded, [key]: true } });
  };

  // The shown document: every folder on its way from its root is opened and read.
  reveal = async (file: string, roots: string[]): Promise<void> => {
    const root = roots.find((r) => pathContains(r, file));
    if (!root) return;
    const rootN = folderKey(root);
    const rest = folderKey(parentPath(file)).slice(rootN.length).replace(/^\/+/, "");
    const chain = [rootN];
    let acc = rootN;
    for (const part of rest.split("/").filter(Boolean)) {
      acc = joinPath(acc, part);
      chain.push(acc);
    }
    const ex = this.state.expanded;
    if (!chain.every((c) => ex[c])) {
      const next = { ...ex };
      for (const c of chain) next[c] = true;
      this.patch({ expanded: next });
    }
    for (const c of chain) await this.list(c, false);
  };

  clearActionError = (): void => this.patch({ actionError: null });

  // Carries out an inline edit named `name`; true when it is done (the field then goes).
  commit = async (e: InlineEdit, name: string): Promise<boolean> => {
    this.patch({ actionError: null });
    try {
      if (e.type === "new-file") {
        const path = joinPath(e.parentDir, name.includes(".") ? name : name + ".md");
        await this.deps.invoke("create_file", { path });
        await this.list(e.parentDir, true);
        this.deps.onFileCreated(normalizePath(path));
      } else if (e.type === "new-folder") {
        await this.deps.invoke("create_directory", { path: joinPath(e.parentDir, name) });
        await this.list(e.parentDir, true);
      } else {
        const newPath = joinPath(e.parentDir, name);
        await this.deps.invoke("rename_path", { oldPath: e.originalPath!, newPath });
        await this.list(e.parentDir, true);
        this.deps.onFileRenamed(e.originalPath!, normalizePath(newPath));
      }
      return true;
    } catch (err) {
      this.patch({ actionError: errorText(err) });
      return false;
    }
  };

  remove = async (path: string, isDir: boolean): Promise<void> => {
    const ok = await this.deps.confirm(`Delete ${isDir ? "folder" : "file"} "${lastSegment(path)}"? This cannot be undone.`, {
      title: "Vellora",
      kind: "warning",
    });
    if (!ok) return;
    try {
      await this.deps.invoke("delete_path", { path });
      await this.list(parentPath(path), true);
      this.deps.onFileDeleted(normalizePath(path));
    } catch (err) {
      this.patch({ actionError: errorText(err) });
    }
  };
}
