// Workspaces: the open workspace (name, file, folders), opening, creating, adding and
// removing folders, closing, and the session (open files, active file, widths) saved in
// the workspace file and restored when it opens again.
import { errorText } from "../lib/errors";
import type { Invoke, MessageOptions, OpenDialogOptions } from "../platform";
import { lastSegment, normalizePath, parentPath } from "../lib/paths";
import type { UserSettings } from "./storage";
import { Store } from "./store";
import { buildSession, restoredSession, sessionEntries } from "./session";
import { makeFileTab, type OpenFileTab } from "./tabRecord";
import type { TabsStore } from "./tabs";

export type WorkspaceFolder = { path: string; relativePath: string };
export type Workspace = { name: string; filePath: string; folders: WorkspaceFolder[] };

export const WORKSPACE_FILTER = { name: "Vellora Workspace", extensions: ["vellora"] };

// relativePath of a folder added to a workspace whose file sits in `base`.
export function relativeFolder(base: string, folder: string): string {
  if (folder === base) return ".";
  if (folder.startsWith(base + "/")) return folder.slice(base.length + 1);
  return folder;
}

export type WorkspaceDeps = {
  invoke: Invoke;
  openDialog: (o: OpenDialogOptions) => Promise<string | string[] | null>;
  message: (text: string, o: MessageOptions) => Promise<void>;
  tabs: TabsStore;
  // Asks about every tab with unsaved changes; false stops the opening.
  settleAll: () => Promise<boolean>;
  settings: () => UserSettings;
  updateSettings: (patch: Partial<UserSettings>) => void;
  addRecentWorkspace: (path: string) => void;
  // The explorer's sidebar tab, kept in page storage by the sidebar.
  sidebarTab: () => string | null;
};

export class WorkspaceStore extends Store<Workspace | null> {
  constructor(private deps: WorkspaceDeps) {
    super(null);
  }

  get = (): Workspace | null => this.state;

  // The folder wikilinks and the graph start from: the workspace's first folder, else the
  // current document's folder.
  root = (currentPath: string | null): string | null =>
    this.state?.folders[0]?.path ?? (currentPath ? parentPath(currentPath) : null);

  saveSession = async (ws: Workspace | null = this.state): Promise<void> => {
    if (!ws) return;
    const s = this.deps.settings();
    const cur = this.deps.tabs.get();
    const session = buildSession(cur.tabs, cur.active, this.deps.sidebarTab(), s.tocWidth, s.editorWidthPct);
    try {
      await this.deps.invoke("save_workspace", {
        path: ws.filePath,
        data: JSON.stringify({ name: ws.name, folders: ws.folders, session }),
      });
    } catch (e) {
      console.error("Failed to save workspace session:", e);
    }
  };

  // Opens `path` or the workspace file picked in the dialog. Tabs with unsaved changes are
  // asked about first; then the old session is saved and the new one's files replace the
  // tabs (files that are gone are skipped; none left shows the welcome tab).
  open = async (path?: string): Promise<void> => {
    try {
      let file = path;
      if (!file) {
        const r = await this.deps.openDialog({ multiple: false, directory: false, filters: [WORKSPACE_FILTER] });
        if (!r) return;
        file = Array.isArray(r) ? r[0] : r;
        if (!file) return;
      }
      // The open workspace keeps the session it had before anything else happens.
      await this.saveSession();
      const text = await this.deps.invoke("load_workspace", { path: file });
      const data = JSON.parse(text) as { name: string; folders: WorkspaceFolder[]; session?: unknown };
      if (!(await this.deps.settleAll())) return;
      const filePath = normalizePath(file);
      this.setState({ name: data.name, filePath, folders: Array.isArray(data.folders) ? data.folders : [] });
      this.deps.addRecentWorkspace(filePath);
      const restored: OpenFileTab[] = [];
      for (const entry of sessionEntries(data.session, parentPath(filePath))) {
        try {
          const content = await this.deps.invoke("open_file", { path: entry.path });
          restored.push(makeFileTab(entry.path, this.deps.tabs.fromDisk(entry.path, content), entry.activeLine, entry.selection));
        } catch {
          /* a session file that is gone is skipped */
        }
      }
      if (restored.length === 0) return this.deps.tabs.showWelcomeOnly();
      const { active, patch } = restoredSession(data.session, restored.length);
      this.deps.tabs.show({ tabs: restored, active });
      this.deps.updateSettings(patch);
    } catch (e) {
      console.error("Failed to open workspace:", e);
      void this.deps.message(errorText(e), { title: "Failed to open workspace", kind: "error" });
    }
  };

  // A workspace file in a picked folder, holding that folder, then opened.
  create = async (): Promise<void> => {
    try {
      const r = await this.deps.openDialog({ directory: true, multiple: false });
      const folder = Array.isArray(r) ? r[0] : r;
      if (!folder) return;
      const name = lastSegment(folder) || "Workspace";
      const file = normalizePath(folder).replace(/\/+$/, "") + "/.vellora";
      await this.deps.invoke("save_workspace", {
        path: file,
        data: JSON.stringify({ name, folders: [{ path: ".", relativePath: "." }] }),
      });
      await this.open(file);
    } catch (e) {
      console.error("Failed to create workspace:", e);
      void this.deps.message(errorText(e), { title: "Failed to create workspace", kind: "error" });
    }
  };

  addFolder = async (): Promise<void> => {
    const ws = this.state;
    if (!ws) return;
    try {
      const r = await this.deps.openDialog({ directory: true, multiple: false });
      const picked = Array.isArray(r) ? r[0] : r;
      if (!picked) return;
      const folder = normalizePath(picked);
      if (ws.folders.some((f) => normalizePath(f.path) === folder)) {
        void this.deps.message("This folder is already in the workspace.", { title: "Folder exists", kind: "warning" });
        return;
      }
      const next = { ...ws, folders: [...ws.folders, { path: folder, relativePath: relativeFolder(parentPath(ws.filePath), folder) }] };
      this.setState(next);
      await this.saveSession(next);
    } catch (e) {
      console.error("Failed to add folder:", e);
    }
  };

  // The last folder stays: a workspace always holds one.
  removeFolder = async (path: string): Promise<void> => {
    const ws = this.state;
    if (!ws || ws.folders.length <= 1) return;
    const n = normalizePath(path);
    const next = { ...ws, folders: ws.folders.filter((f) => normalizePath(f.path) !== n) };
    this.setState(next);
    await this.saveSession(next);
  };

  close = async (): Promise<void> => {
    await this.saveSession();
    this.setState(null);
  };
}
